// The register message queue: GETPARAMS, SP_SET_KASA_MESSAGE and the status
// list SP_MESAJ_DURUM_LIST, against the tables of the carried script.
#include "MessageListAsFirstWritten.h"
#include "TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <optional>

using testsupport::TestDatabase;

namespace {

// Registers with keys 3, 5 and 7 and the numbers 13, 15 and 17.
void AddRegisters(db::Connection& c) {
  // Keys step by two and each register number is its key plus ten, so checks can derive both from
  // a row index: row 1 is key 5 and number 15.
  c.exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) "
         "VALUES (3, 13, 'S3'), (5, 15, 'S5'), (7, 17, 'S7')");
}

// "key:number" of every queued message, in key order.
QStringList Queued(db::Connection& c) {
  // Sorting by register key, then message key, makes the list independent of insertion order, so a
  // test can compare it with a fixed QStringList; a register with two messages appears twice, e.g.
  // "3:13", "3:13".
  QStringList out;
  for (const auto& r : c.query("SELECT SERVERCASHREGISTERID, CASHREGISTERNO FROM SERVER_MESSAGE "
                               "ORDER BY SERVERCASHREGISTERID, SERVERMESSAGEID").rows)
    out << r[0].toString() + u':' + r[1].toString();
  return out;
}

// A missing value becomes a QVariant that keeps the string type but holds no value, instead of an
// invalid QVariant; this is how the tests pass a NULL list.
QVariant NullableText(const std::optional<QString>& v) {
  return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
}

}  // namespace

// The cases show the splitting rules: an empty, blank or NULL list and every empty item each give
// code 0, repeated codes collapse to one row, spaces around an item are dropped and signs are
// read, so "4," gives 0 and 4.
TEST(GetParams, SplitsAListIntoDistinctCodes) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const struct {
    std::optional<QString> list;
    QString codes;  // sorted
  } cases[] = {
      {QString(""), "0"},     {std::nullopt, "0"},   {QString("   "), "0"},
      {QString("4,,7"), "0,4,7"}, {QString("4,7,4"), "4,7"}, {QString(" 4 , 7 "), "4,7"},
      {QString("4,"), "0,4"}, {QString("-2,+3"), "-2,3"}, {QString("12"), "12"},
  };
  for (const auto& c : cases) {
    QStringList got;
    // ORDER BY CODE makes the comparison independent of the order the function returns rows in;
    // the expected strings are sorted numerically, so "-2" comes before "3".
    for (const auto& r : t.conn().query("SELECT CODE FROM GETPARAMS(?) ORDER BY CODE", {NullableText(c.list)}).rows)
      got << r[0].toString();
    // The streamed text names the failing case, with "NULL" standing for the absent list.
    EXPECT_EQ(got.join(u','), c.codes) << c.list.value_or("NULL").toStdString();
  }
}

// Only spaces are stripped: the tab in "3,\t5" stays part of the item and fails, a decimal is
// refused, and 2147483648, one past the largest int, overflows rather than wrapping.
TEST(GetParams, AnItemThatIsNoWholeNumberIsAConversionError) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const struct {
    const char* list;
    const char* error;
  } cases[] = {
      {"4,x", "Conversion failed when converting the varchar value 'x' to data type int."},
      {"1.5", "Conversion failed when converting the varchar value '1.5' to data type int."},
      {"3,\t5", "Conversion failed when converting the varchar value '\t5' to data type int."},
      {"2147483648", "The conversion of the varchar value '2147483648' overflowed an int column."},
  };
  for (const auto& c : cases) {
    try {
      t.conn().query("SELECT CODE FROM GETPARAMS(?)", {QString(c.list)});
      // Reached only when the query returned instead of raising, meaning a bad item was accepted.
      ADD_FAILURE() << c.list << ": no error";
    } catch (const db::DbError& e) {
      // The server's message is compared exactly, including the quoted offending item.
      EXPECT_EQ(e.text(), c.error);
    }
  }
}

TEST(SetKasaMessage, WithoutAListQueuesOneMessagePerRegister) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 282}});
  // Creation time differs from run to run, so only its presence is read, as STAMPED; num_nulls
  // counts how many of the fourteen listed columns are NULL, so a result of 14 means the call
  // filled none of them.
  const auto rs = c.query(
      "SELECT SERVERCASHREGISTERID, CASHREGISTERNO, INFO, CODE, STATUS, ISDELETED, SESSIONIDCREATED, "
      "DATECREATED IS NOT NULL AS STAMPED, "
      "num_nulls(DATEMODIFIED, SESSIONIDMODIFIED, ISBONUSADAPTERMESSAGE, HASMESSAGE, HASCONTENT, ISBINARY, "
      "MESSAGECODE, FILENAME1, FILENAME2, FILENAME3, BINARYCONTENT, CONTENT1, CONTENT2, CONTENT3) AS NULLS "
      "FROM SERVER_MESSAGE ORDER BY SERVERCASHREGISTERID");
  // ASSERT stops the test before the loop reads rows that are not there.
  ASSERT_EQ(rs.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // Rows are ordered by register key, so row i belongs to key 3 + 2i and number 13 + 2i; row 2
    // is key 7, number 17.
    EXPECT_EQ(rs.value(i, "SERVERCASHREGISTERID").toInt(), 3 + 2 * i);
    EXPECT_EQ(rs.value(i, "CASHREGISTERNO").toInt(), 13 + 2 * i);
    EXPECT_EQ(rs.value(i, "INFO").toString(), "");
    // toString also gives "" for a NULL, so this isNull check is what shows INFO was stored as an
    // empty string.
    EXPECT_FALSE(rs.value(i, "INFO").isNull());
    EXPECT_EQ(rs.value(i, "CODE").toInt(), 282);
    EXPECT_EQ(rs.value(i, "STATUS").toInt(), 1);
    EXPECT_EQ(rs.value(i, "ISDELETED").toBool(), false);
    EXPECT_EQ(rs.value(i, "SESSIONIDCREATED").toInt(), 0);
    EXPECT_TRUE(rs.value(i, "STAMPED").toBool());
    EXPECT_EQ(rs.value(i, "NULLS").toInt(), 14);
  }
}

TEST(SetKasaMessage, ListChoosesTheRegisters) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  const struct {
    const char* list;
    QStringList queued;
  } cases[] = {
      {"3,5", {"3:13", "5:15"}},
      {"3,3", {"3:13"}},
      {"99", {}},
      {"5,99", {"5:15"}},
      {"", {"3:13", "5:15", "7:17"}},
      {"   ", {"3:13", "5:15", "7:17"}},
  };
  for (const auto& k : cases) {
    // Clearing the queue before each case makes Queued show only the rows of that one call.
    c.exec("DELETE FROM SERVER_MESSAGE");
    // Unknown keys such as 99 are skipped without error, "3,3" queues register 3 once, and a blank
    // list queues every register as if no list were given.
    c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 5}, {"@SERVERCASHREGISTERIDS", QString(k.list)}});
    EXPECT_EQ(Queued(c), k.queued) << "'" << k.list << "'";
  }
}

TEST(SetKasaMessage, ABadListQueuesNothingAndNoRegistersIsNoError) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // With no registers at all the call succeeds and queues nothing.
  EXPECT_NO_THROW(c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 9}}));
  EXPECT_TRUE(Queued(c).isEmpty());
  AddRegisters(c);
  try {
    c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 6}, {"@SERVERCASHREGISTERIDS", "3,x"}});
    ADD_FAILURE() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "Conversion failed when converting the varchar value 'x' to data type int.");
  }
  // The first item "3" is valid, so an empty queue shows the failed conversion left no row behind
  // for register 3 either.
  EXPECT_TRUE(Queued(c).isEmpty());
}

TEST(RegisterMessages, ForeignKeysGuardRegistersAndAnsweredMessages) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  // Only register 3 gets a message, answered below, so register 3 is referenced and register 5 is
  // not.
  c.callProc("SP_SET_KASA_MESSAGE", {{"@CODE", 7}, {"@SERVERCASHREGISTERIDS", "3"}});
  c.exec("INSERT INTO SERVER_RESPONSE (SERVERMESSAGEID, RESPONSE) SELECT SERVERMESSAGEID, 'ok' FROM SERVER_MESSAGE");
  // Register 3 is referenced by its message and the message by its response, so both deletes are
  // refused, while register 5, with no message, can go.
  EXPECT_THROW(c.exec("DELETE FROM SERVER_CASHREGISTER WHERE SERVERCASHREGISTERID = 3"), db::DbError);
  EXPECT_THROW(c.exec("DELETE FROM SERVER_MESSAGE"), db::DbError);
  EXPECT_NO_THROW(c.exec("DELETE FROM SERVER_CASHREGISTER WHERE SERVERCASHREGISTERID = 5"));
  // Responses are deleted before messages because they refer to them; once both are gone nothing
  // points at register 3.
  c.exec("DELETE FROM SERVER_RESPONSE; DELETE FROM SERVER_MESSAGE");
  EXPECT_NO_THROW(c.exec("DELETE FROM SERVER_CASHREGISTER WHERE SERVERCASHREGISTERID = 3"));
}

TEST(MesajDurumList, OneRowPerResponseAndEmptyTextWithoutOne) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  // Message 1 has two responses and message 2 none, so the list should give three rows: one per
  // response and one for the unanswered message.
  c.exec(R"(
    INSERT INTO SERVER_MESSAGE (SERVERMESSAGEID, SERVERCASHREGISTERID, CODE, STATUS, CASHREGISTERNO, DATECREATED)
      VALUES (1, 3, 7, 3, 13, '2024-05-01 10:00:00'), (2, 5, 8, 1, 15, '2024-05-01 11:00:00');
    INSERT INTO SERVER_RESPONSE (SERVERRESPONSEID, SERVERMESSAGEID, RESPONSE, DATECREATED, DATEMODIFIED)
      VALUES (1, 1, 'alındı', '2024-05-01 10:01:00', '2024-05-01 10:02:00'),
             (2, 1, 'yüklendi', '2024-05-01 10:03:00', '2024-05-01 10:04:00');)");
  const auto rs = c.callProc("SP_MESAJ_DURUM_LIST");
  const QStringList expectedColumns = {"KASANO", "MESAJTIPI", "DURUM", "ACIKLAMA", "MESAJOLUSMATARIHI",
                                       "KASANINMESAJIALMATARIHI", "KASANINISLEMINIBITIRMETARIHI"};
  ASSERT_EQ(rs.columns.size(), expectedColumns.size());
  for (int i = 0; i < expectedColumns.size(); ++i)
    EXPECT_EQ(rs.columns[i].toUpper(), expectedColumns[i]);
  ASSERT_EQ(rs.size(), 3);
  // Newest response first, the unanswered message last.
  EXPECT_EQ(rs.value(0, "ACIKLAMA").toString(), "yüklendi");
  EXPECT_EQ(rs.value(0, "KASANO").toInt(), 13);
  EXPECT_EQ(rs.value(0, "MESAJOLUSMATARIHI").toDateTime().toString("yyyy-MM-dd HH:mm"), "2024-05-01 10:00");
  // Row 0 is the later response: its creation time, 10:03, fills the receive column and its
  // modification time, 10:04, the finish column, while the creation column comes from the message.
  EXPECT_EQ(rs.value(0, "KASANINMESAJIALMATARIHI").toDateTime().toString("HH:mm"), "10:03");
  EXPECT_EQ(rs.value(0, "KASANINISLEMINIBITIRMETARIHI").toDateTime().toString("HH:mm"), "10:04");
  EXPECT_EQ(rs.value(1, "ACIKLAMA").toString(), "alındı");
  EXPECT_EQ(rs.value(2, "KASANO").toInt(), 15);
  EXPECT_EQ(rs.value(2, "MESAJTIPI").toString(), "CARİ BİLGİLERİ");
  EXPECT_EQ(rs.value(2, "DURUM").toString(), "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI");
  // The unanswered message gets an empty description rather than NULL, and both of its response
  // times are NULL.
  EXPECT_FALSE(rs.value(2, "ACIKLAMA").isNull());
  EXPECT_EQ(rs.value(2, "ACIKLAMA").toString(), "");
  EXPECT_TRUE(rs.value(2, "KASANINMESAJIALMATARIHI").isNull());
  EXPECT_TRUE(rs.value(2, "KASANINISLEMINIBITIRMETARIHI").isNull());
}

TEST(MesajDurumList, LabelsOfCodesAndStatuses) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  const struct {
    int code;
    int status;
    const char* label;
    const char* state;  // nullptr = NULL
  } cases[] = {
      {5, 1, "POS AYARLARI", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
      {6, 2, "RNK PROGRAMLAMA", "KASA MESAJI ALDI"},
      {7, 3, "ÜRÜN BİLGİLERİ", "KASA BİLGİLERİ ALDI"},
      {8, 4, "CARİ BİLGİLERİ", "HATA OLUŞTU"},
      {9, 5, "KASİYER BİLGİLERİ", "KASANIN İŞLEM YAPMASI BEKLENİYOR"},
      {10, 6, "10", nullptr},
      {11, 0, "PROMOSYON BİLGİLERİ", nullptr},
      {123, 1, "123", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
      {129, 1, "129", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
      {138, 1, "138", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
      {274, 1, "E-FATURA BİLGİLERİ", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
      {282, 1, "YEMEK ÇEKİ BİLGİLERİ", "MESAJ ARKA OFİS TARAFINDAN BIRAKILDI"},
  };
  // Each message answered once, its response naming the case.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    // Messages get keys 1, 2, 3 and so on in case order, all on register 3; each response text is
    // the case index, so the list's row order does not matter.
    c.query("INSERT INTO SERVER_MESSAGE (SERVERMESSAGEID, SERVERCASHREGISTERID, CODE, STATUS, CASHREGISTERNO) "
            "VALUES (?, 3, ?, ?, 13)",
            {i + 1, cases[i].code, cases[i].status});
    c.query("INSERT INTO SERVER_RESPONSE (SERVERMESSAGEID, RESPONSE) VALUES (?, ?)", {i + 1, QString::number(i)});
  }
  const auto rs = c.callProc("SP_MESAJ_DURUM_LIST");
  ASSERT_EQ(rs.size(), static_cast<int>(std::size(cases)));
  for (int r = 0; r < rs.size(); ++r) {
    // The description is parsed back to the case index to find which case a row belongs to.
    const auto& k = cases[rs.value(r, "ACIKLAMA").toInt()];
    // Per the table, codes with no label come back as their number in text, e.g. 10 as "10" and
    // 123 as "123", and statuses 0 and 6 give a NULL state.
    EXPECT_EQ(rs.value(r, "MESAJTIPI").toString(), k.label) << k.code;
    if (k.state)
      EXPECT_EQ(rs.value(r, "DURUM").toString(), k.state) << k.status;
    else
      EXPECT_TRUE(rs.value(r, "DURUM").isNull()) << k.status;
  }
}

TEST(MesajDurumList, FiftyRowsWithTheHighestResponseIdsComeFirst) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  // 70 messages; the first 55 answered, in reverse message order.
  c.exec(R"(
    INSERT INTO SERVER_MESSAGE (SERVERMESSAGEID, SERVERCASHREGISTERID, CODE, CASHREGISTERNO)
      SELECT g, 3, 7, 13 FROM generate_series(1, 70) g;
    INSERT INTO SERVER_RESPONSE (SERVERRESPONSEID, SERVERMESSAGEID, RESPONSE)
      SELECT 56 - g, g, 'r' || (56 - g) FROM generate_series(1, 55) g;)");
  // Message g gets response key 56 - g, so message 1 holds the highest key, 55, message 55 the
  // lowest, 1, and messages 56 to 70 stay unanswered.
  auto rs = c.callProc("SP_MESAJ_DURUM_LIST");
  ASSERT_EQ(rs.size(), 50);
  // Rows follow response keys from the highest down, not message order: row 0 shows r55, row 49
  // shows r6, and r5 to r1 fall past the 50-row cap.
  for (int r = 0; r < 50; ++r) EXPECT_EQ(rs.value(r, "ACIKLAMA").toString(), QStringLiteral("r%1").arg(55 - r));

  // With fewer than 50 answered rows, unanswered messages fill the list.
  c.exec("DELETE FROM SERVER_RESPONSE WHERE SERVERRESPONSEID > 30");
  // After the delete only keys 1 to 30 remain, held by messages 26 to 55; the other 40 messages
  // are unanswered and 20 of them complete the 50 rows.
  rs = c.callProc("SP_MESAJ_DURUM_LIST");
  ASSERT_EQ(rs.size(), 50);
  // The answered rows still come first, r30 down to r1, and each unanswered row after them has an
  // empty description and no receive time.
  for (int r = 0; r < 30; ++r) EXPECT_EQ(rs.value(r, "ACIKLAMA").toString(), QStringLiteral("r%1").arg(30 - r));
  for (int r = 30; r < 50; ++r) {
    EXPECT_EQ(rs.value(r, "ACIKLAMA").toString(), "");
    EXPECT_TRUE(rs.value(r, "KASANINMESAJIALMATARIHI").isNull());
  }
}

namespace {

// A history of `messages` messages on the registers 3, 5 and 7, each answered
// `responses` times, the newest `unanswered` of them without a response.
void AddHistory(db::Connection& c, int messages, int responses, int unanswered) {
  // Register key and number both cycle with g % 3, so g = 4 gives key 5 and number 15; creation
  // times rise one second per message, so later messages are newer.
  c.query("INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, CODE, STATUS, CASHREGISTERNO, DATECREATED) "
          "SELECT 3 + 2 * (g % 3), 7, 3, 13 + 2 * (g % 3), timestamp '2024-01-01' + g * interval '1 second' "
          "FROM generate_series(1, ?) g",
          {messages});
  // The cross join repeats each answered message `responses` times; the filter treats the lowest
  // message keys as the oldest, assuming keys run from 1 in insertion order, so 5,000 messages
  // with 10 unanswered give keys 1 to 4,990 two responses each, 9,980 in all.
  c.query("INSERT INTO SERVER_RESPONSE (SERVERMESSAGEID, RESPONSE, DATECREATED, DATEMODIFIED) "
          "SELECT M.SERVERMESSAGEID, 'r', M.DATECREATED, M.DATECREATED "
          "FROM SERVER_MESSAGE M, generate_series(1, ?) k WHERE M.SERVERMESSAGEID <= ? ORDER BY 1, k",
          {responses, messages - unanswered});
  // ANALYZE refreshes the planner statistics, so plans examined afterwards are chosen for the real
  // table sizes.
  c.exec("ANALYZE SERVER_MESSAGE; ANALYZE SERVER_RESPONSE; ANALYZE SERVER_CASHREGISTER");
}

}  // namespace

TEST(MesajDurumList, SameRowsInTheSameOrderAsTheListAsFirstWritten) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  // Creates the reference function mesaj_durum_list_ilk, whose rows each pass below compares with
  // those of SP_MESAJ_DURUM_LIST.
  c.exec(testsupport::kMessageListAsFirstWritten);
  // 80 messages: every eleventh on no register, creation times shared by
  // four; message g answered g % 4 times, the response keys shuffled, plus a
  // response to no message.
  c.exec(R"(
    INSERT INTO SERVER_MESSAGE (SERVERMESSAGEID, SERVERCASHREGISTERID, CODE, STATUS, CASHREGISTERNO, DATECREATED)
      SELECT g, CASE WHEN g % 11 = 0 THEN NULL ELSE (ARRAY[3, 5, 7])[1 + g % 3] END,
             (ARRAY[5, 7, 9, 10, 11, 282])[1 + g % 6], g % 7, 13 + g % 3,
             timestamp '2024-05-01 10:00' + (g / 4) * interval '1 minute'
      FROM generate_series(1, 80) g;
    INSERT INTO SERVER_RESPONSE (SERVERRESPONSEID, SERVERMESSAGEID, RESPONSE, DATECREATED, DATEMODIFIED)
      SELECT row_number() OVER (ORDER BY md5(g || '-' || k)), g, 'yanıt ' || g || '/' || k,
             timestamp '2024-05-02 08:00' + (g / 3) * interval '1 minute',
             CASE WHEN k = 2 THEN NULL ELSE timestamp '2024-05-02 09:00' END
      FROM generate_series(1, 80) g, generate_series(1, 3) k WHERE k <= g % 4;
    INSERT INTO SERVER_RESPONSE (SERVERRESPONSEID, SERVERMESSAGEID, RESPONSE) VALUES (1000, NULL, 'sahipsiz');)");
  // Both queries go through testsupport::Rows, so the comparison covers every column and the row
  // order.
  const QString now = "SELECT * FROM SP_MESAJ_DURUM_LIST()";
  const QString first = "SELECT * FROM mesaj_durum_list_ilk()";
  // From many answered rows down to none: fewer than, exactly and more than
  // the 50 rows the list shows.
  for (int keep : {1000, 70, 55, 54, 53, 52, 51, 50, 49, 30, 1, 0}) {
    // Deletes accumulate, each pass removing keys above keep; since response keys were handed out
    // in shuffled order, the survivors are spread over many messages. keep 1000 still holds the
    // response to no message, and keep 70 drops it.
    c.query("DELETE FROM SERVER_RESPONSE WHERE SERVERRESPONSEID > ?", {keep});
    const QStringList expected = testsupport::Rows(c, first);
    EXPECT_EQ(testsupport::Rows(c, now), expected) << "responses up to " << keep;
    // With 80 messages the list stays full at 50 rows in every pass, even with no responses left,
    // because unanswered messages fill it.
    EXPECT_EQ(expected.size(), 50) << keep;
  }
  // Fewer than 50 messages in all.
  c.exec("DELETE FROM SERVER_MESSAGE WHERE SERVERMESSAGEID > 20");
  // The last pass left no responses, so deleting messages above 20 meets no foreign key; the 20
  // left, all unanswered, give fewer than 50 rows.
  EXPECT_EQ(testsupport::Rows(c, now), testsupport::Rows(c, first));
  c.exec("DELETE FROM SERVER_MESSAGE");
  // With no messages the list is empty.
  EXPECT_TRUE(testsupport::Rows(c, now).isEmpty());
}

TEST(MesajDurumList, ReadsTheTopRowsThroughTheIndexesWithoutSortingTheHistory) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c);
  // 5,000 messages, each answered twice except the newest 10.
  AddHistory(c, 5000, 2, 10);
  // Each part takes the row limit 50 and is planned on its own.
  for (const char* part : {"MESAJ_DURUM_YANITLI(50)", "MESAJ_DURUM_YANITSIZ(50)"}) {
    const QString plan = testsupport::Rows(c, QStringLiteral("EXPLAIN SELECT * FROM %1").arg(part)).join('\n');
    // No Sort node means rows come out of an index already in the required order instead of after
    // sorting the whole history; Index Scan Backward walks an index from its highest value down.
    EXPECT_FALSE(plan.contains("Sort")) << plan.toStdString();
    EXPECT_TRUE(plan.contains("Index Scan Backward")) << plan.toStdString();
  }
  // Rows one call of the list reads of the history's 5,000 messages and
  // 9,980 responses: the server's counters before and after it, in one
  // transaction (they also hold earlier work not yet reported).
  c.exec(R"(
    CREATE FUNCTION test_list_reads() RETURNS TABLE (relname name, seq_scans bigint, rows_read bigint)
    LANGUAGE plpgsql AS $$
    BEGIN
      CREATE TEMP TABLE test_before ON COMMIT DROP AS
        SELECT S.relname, S.seq_scan, S.seq_tup_read + S.idx_tup_fetch AS n FROM pg_stat_xact_user_tables S;
      PERFORM count(*) FROM SP_MESAJ_DURUM_LIST();
      RETURN QUERY
        SELECT S.relname, S.seq_scan - B.seq_scan, S.seq_tup_read + S.idx_tup_fetch - B.n
        FROM pg_stat_xact_user_tables S JOIN test_before B ON B.relname = S.relname
        WHERE S.relname IN ('server_message', 'server_response') ORDER BY 1;
      DROP TABLE test_before;
    END $$)");
  // "table|sequential scans|rows read" of each table.
  const auto checkReads = [&](int maxResponses, const char* what) {
    // Everything runs in one transaction because pg_stat_xact_user_tables counts only this
    // transaction's accesses, and the earlier counts are subtracted; tables come in name order, so
    // server_message is first. An ASSERT here only returns from the lambda.
    const QStringList r = testsupport::Rows(c, "SELECT * FROM test_list_reads()");
    ASSERT_EQ(r.size(), 2) << what;
    EXPECT_TRUE(r[0].startsWith("server_message|0|")) << what << ": " << r[0].toStdString();
    // At most 100 message rows read out of 5,000 shows the list stops early instead of walking the
    // history.
    EXPECT_LE(r[0].section('|', 2, 2).toInt(), 100) << what << ": " << r[0].toStdString();
    EXPECT_LE(r[1].section('|', 2, 2).toInt(), maxResponses) << what << ": " << r[1].toStdString();
  };
  // 50 answered rows exist: the unanswered messages are not looked for.
  checkReads(100, "answered");
  // Only 30 answered rows: the newest 20 of the 4,985 unanswered messages
  // fill the list, each looked up among the 30 responses.
  c.exec("DELETE FROM SERVER_RESPONSE WHERE SERVERRESPONSEID > 30; ANALYZE SERVER_RESPONSE");
  // With 50 answered rows present, response reads stay at most 100; with only 30 responses left
  // the bound rises to 1,000, still far below reading all responses.
  checkReads(1000, "few answered");
}
