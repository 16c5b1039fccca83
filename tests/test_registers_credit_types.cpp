// The register and credit-type procedures: list, store and delete, with the
// refusals that keep register numbers, serial numbers, credit numbers and
// banks unique, against the tables of the carried script.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <optional>

using testsupport::Rows;
using testsupport::TestDatabase;

namespace {

// Calls a writer; the server's message, empty on success.
QString Call(db::Connection& c, const QString& proc, const db::Params& params) {
  // Turns a refusal into the server's message text, so tests compare outcomes as strings; any
  // exception other than db::DbError still propagates.
  try {
    c.callProc(proc, params);
    return QString();
  } catch (const db::DbError& e) {
    return e.text();
  }
}

QString SaveKasa(db::Connection& c, std::optional<int> id, const QString& code, int no) {
  db::Params p{{"@REGISTERCODE", code}, {"@CASHREGISTERNO", no}};
  // @ID is passed only when a key is given; without it the call is an insert, as the tests use it.
  if (id) p.prepend({"@ID", *id});
  return Call(c, "SP_KASA_INSERT_UPDATE", p);
}

QString SaveKredi(db::Connection& c, std::optional<int> id, int krediNo, int bkmNo, const QString& name) {
  db::Params p{{"@KREDINO", krediNo}, {"@BKMNO", bkmNo}, {"@BANKAADI", name}};
  if (id) p.prepend({"@ID", *id});
  return Call(c, "SP_KREDI_TIP_INSERT_UPDATE", p);
}

// The rows of a list procedure (one key or all), columns joined by "|".
QStringList ListRows(db::Connection& c, const QString& proc, const QVariant& id = QVariant()) {
  db::Params p;
  // An invalid QVariant means no key, so the procedure gets no @ID and lists every row.
  if (id.isValid()) p << qMakePair(QStringLiteral("@ID"), id);
  QStringList out;
  for (const auto& r : c.callProc(proc, p).rows) {
    QStringList fields;
    // Each field goes through QVariant::toString, so a row reads like "9|C|3".
    for (const QVariant& v : r) fields << v.toString();
    out << fields.join(u'|');
  }
  return out;
}
QStringList KasaList(db::Connection& c, const QVariant& id = QVariant()) { return ListRows(c, "SP_KASA_LIST", id); }
QStringList KrediList(db::Connection& c, const QVariant& id = QVariant()) {
  return ListRows(c, "SP_KREDI_TIP_LIST", id);
}

// The server's refusal texts, compared in full with what Call returns.
const char* const kKasaNoUsed = "BU KASA NUMARASI KULLANILMIS";
const char* const kSeriNoUsed = "BU SERI NUMARASI KULLANILMIS";
const char* const kSeriNoLong = "SERI NUMARASI EN FAZLA 12 KARAKTER OLABILIR";
const char* const kKasaMissing = "KAYDEDILECEK KASA BULUNAMADI";
const char* const kKrediNoUsed = "BU KREDI NUMARASI KULLANILMIS";
const char* const kBankUsed = "BU BANKAYA KREDI NO DAHA ONCE TANIMLANMIS";
const char* const kKrediMissing = "KAYDEDILECEK KREDI TANIMI BULUNAMADI";

}  // namespace

TEST(KasaProcedures, ListGivesTheThreeColumnsOfEveryRegisterInKeyOrder) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Register 3 is flagged deleted and 9 passive, yet both are listed below, so the list filters on
  // neither flag.
  c.exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE, ISDELETED, ISPASSIVE,"
         " STATUS) VALUES (5, 2, 'B', false, false, 1), (3, 1, 'A', true, false, 1), (9, 3, 'C', false, true, 0)");
  // An update moves a row to the end of the heap; the list keeps key order.
  c.exec("UPDATE SERVER_CASHREGISTER SET REGISTERCODE = 'AA' WHERE SERVERCASHREGISTERID = 3");
  const db::ResultSet rs = c.callProc("SP_KASA_LIST");
  // Exactly three columns in this order; upper-casing absorbs lower-case names from the server.
  EXPECT_EQ(rs.columns.join(u',').toUpper(), "SERVERCASHREGISTERID,REGISTERCODE,CASHREGISTERNO");
  EXPECT_EQ(KasaList(c), QStringList({"3|AA|1", "5|B|2", "9|C|3"}));
  // A key selects only its row, and a key with no row, such as 4, gives an empty list rather than
  // an error.
  EXPECT_EQ(KasaList(c, 9), QStringList({"9|C|3"}));
  EXPECT_EQ(KasaList(c, 4), QStringList());
}

TEST(KasaProcedures, InsertFillsTheRegisterRowAndSubcodeFromCharactersThreeToTen) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  const struct {
    QString code;
    QString subcode;
  } cases[] = {{"AB12345678CD", "12345678"}, {"AB1234567890", "12345678"}, {"ABC", "C"},
               {"AB", ""}, {"A", ""}, {"", ""}};
  // Each case uses a new number so its row can be found by number; the subcode is characters 3 to
  // 10 of the code, so "AB1234567890" gives "12345678", "ABC" gives "C" and codes under three
  // characters give "".
  int no = 1;
  for (const auto& k : cases) {
    ASSERT_EQ(SaveKasa(c, std::nullopt, k.code, no), "") << k.code.toStdString();
    EXPECT_EQ(Rows(c, "SELECT REGISTERCODE, SUBCODE FROM SERVER_CASHREGISTER WHERE CASHREGISTERNO = ?", {no}),
              QStringList({k.code + u'|' + k.subcode}))
        << k.code.toStdString();
    ++no;
  }
  // The fixed values of a new register; no company yet leaves its company empty.
  EXPECT_EQ(Rows(c, "SELECT SERVERCOMPANYID, CASHREGISTERNO, AFFILIATECASHREGISTERNO, TYPE, STATUS, ISDELETED,"
                    " PRECODE, ISPASSIVE, APPVERSION, PENDINGDOCUMENTCOUNT, DATECREATED IS NOT NULL,"
                    " APPVERSIONDATE IS NOT NULL, DATEMODIFIED FROM SERVER_CASHREGISTER WHERE CASHREGISTERNO = 1"),
            QStringList({"<NULL>|1|1|1|1|false|30|false|1.2.1.2|0|true|true|<NULL>"}));
  // With companies, the one of the lowest key.
  c.exec("INSERT INTO SERVER_COMPANY (SERVERCOMPANYID, NAME) VALUES (4, 'D'), (2, 'B')");
  // Company 4 was inserted before 2, and the new register still takes 2, so the choice follows
  // key, not insertion order.
  ASSERT_EQ(SaveKasa(c, std::nullopt, "XY", 200), "");
  EXPECT_EQ(Rows(c, "SELECT SERVERCOMPANYID FROM SERVER_CASHREGISTER WHERE CASHREGISTERNO = 200"),
            QStringList({"2"}));
}

TEST(KasaProcedures, UpdateByKeyChangesOnlyThatRegister) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  ASSERT_EQ(SaveKasa(c, std::nullopt, "AB11111111", 1), "");
  ASSERT_EQ(SaveKasa(c, std::nullopt, "AB22222222", 2), "");
  // The key is read back because the server generates it on insert.
  const int id = c.query("SELECT SERVERCASHREGISTERID FROM SERVER_CASHREGISTER WHERE CASHREGISTERNO = 1")
                     .rows[0][0].toInt();
  // Updating the register numbered 1 to number 7 recomputes the subcode, moves the affiliate
  // number with the number and sets DATEMODIFIED, while register 2 keeps DATEMODIFIED NULL.
  ASSERT_EQ(SaveKasa(c, id, "CD33334444EE", 7), "");
  EXPECT_EQ(Rows(c, "SELECT REGISTERCODE, SUBCODE, CASHREGISTERNO, AFFILIATECASHREGISTERNO, DATEMODIFIED IS NOT NULL,"
                    " APPVERSION FROM SERVER_CASHREGISTER ORDER BY SERVERCASHREGISTERID"),
            QStringList({"CD33334444EE|33334444|7|7|true|1.2.1.2", "AB22222222|22222222|2|2|false|1.2.1.2"}));
  // The key may come as text, as the editors pass it.
  EXPECT_EQ(Call(c, "SP_KASA_INSERT_UPDATE", {{"@ID", QString::number(id)}, {"@REGISTERCODE", "CD33334444EE"},
                                              {"@CASHREGISTERNO", 8}}),
            "");
  EXPECT_EQ(Rows(c, "SELECT CASHREGISTERNO FROM SERVER_CASHREGISTER WHERE SERVERCASHREGISTERID = ?", {id}),
            QStringList({"8"}));
}

TEST(KasaProcedures, RefusalsWriteNothing) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Keys 1 to 3 (a fresh table): numbers 1, 2, 3; register 3 is flagged deleted and still counts,
  // since every register in the table gets transaction files.
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE, ISDELETED)"
         " VALUES (1, 'AB11111111', false), (2, '', false), (3, 'İZ33333333', true)");
  // The number is checked before the serial; an update may not take another register's number or
  // serial, as key 2 taking number 1 or key 1 taking register 3's serial shows, and codes over 12
  // characters are refused whole.
  const struct {
    std::optional<int> id;
    QString code;
    int no;
    const char* error;  // "" when accepted
  } cases[] = {
      {std::nullopt, "XX99999999", 1, kKasaNoUsed},
      {std::nullopt, "XX99999999", 3, kKasaNoUsed},         // the deleted register's number
      {std::nullopt, "AB11111111", 9, kSeriNoUsed},
      {std::nullopt, "ab11111111", 9, kSeriNoUsed},         // without regard to case
      {std::nullopt, "AB11111111", 1, kKasaNoUsed},         // both used: the number first
      {2, "AB11111111", 1, kKasaNoUsed},
      {2, "AB11111111", 2, kSeriNoUsed},
      {1, "İZ33333333", 1, kSeriNoUsed},
      {std::nullopt, "AB11111111223", 9, kSeriNoLong},      // 13 characters: refused, not cut
      {1, "ABCDEFGHIJKLM", 1, kSeriNoLong},
      {42, "QQ", 42, kKasaMissing},                          // a key that no longer exists
  };
  // Taken once: every case is a refusal, so the list must match it after each call.
  const QStringList before = KasaList(c);
  for (const auto& k : cases) {
    EXPECT_EQ(SaveKasa(c, k.id, k.code, k.no), k.error)
        << (k.id ? *k.id : -1) << " " << k.code.toStdString() << " " << k.no;
    EXPECT_EQ(KasaList(c), before);
  }
  // No refused update touched a row: no register has DATEMODIFIED set.
  EXPECT_EQ(Rows(c, "SELECT count(*) FROM SERVER_CASHREGISTER WHERE DATEMODIFIED IS NOT NULL"), QStringList({"0"}));
}

// Whoever calls: no register without a number or outside 0-255, no serial
// number that starts with a blank; serial numbers are one when Turkish letter
// case rules make them one ("istanbul" is "İSTANBUL", "ıstanbul" is not).
TEST(KasaProcedures, NumberRangeLeadingBlanksAndTurkishCase) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'İSTANBUL'), (2, 'IRMAK')");
  // A default-constructed QVariant stands for the missing register number.
  const QVariant null;
  const struct {
    QVariant code, no;
    const char* error;  // "" when accepted
  } cases[] = {
      {"AA", null, "KASA NUMARASI BOS OLAMAZ"},
      {"AA", 256, "KASA NUMARASI 0 ILE 255 ARASINDA OLMALI"},
      {"AA", -1, "KASA NUMARASI 0 ILE 255 ARASINDA OLMALI"},
      {" AA", 9, "SERI NUMARASI BOSLUKLA BASLAYAMAZ"},
      {"istanbul", 9, kSeriNoUsed},
      {"İstanbul  ", 9, kSeriNoUsed},
      {"ırmak", 9, kSeriNoUsed},
      {"ıstanbul", 9, ""},
      {"irmak", 10, ""},
      {"ZZ", 0, ""},
      {"YY", 255, ""},
  };
  for (const auto& k : cases) {
    // Taken per case, since accepted cases add a row each.
    const QStringList before = KasaList(c);
    const QString error = Call(c, "SP_KASA_INSERT_UPDATE", {{"@REGISTERCODE", k.code}, {"@CASHREGISTERNO", k.no}});
    EXPECT_EQ(error, k.error) << k.code.toString().toStdString() << " " << k.no.toString().toStdString();
    // Only refusals are checked for an unchanged list.
    if (!error.isEmpty()) {
      EXPECT_EQ(KasaList(c), before);
    }
  }
  // The four accepted inserts follow the two seeded rows; "İstanbul  " being refused shows
  // trailing blanks are ignored when serials are compared, while a leading blank is refused
  // outright.
  EXPECT_EQ(Rows(c, "SELECT REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY SERVERCASHREGISTERID"),
            QStringList({"İSTANBUL", "IRMAK", "ıstanbul", "irmak", "ZZ", "YY"}));
}

TEST(KasaProcedures, AcceptedSavesKeepingOwnValuesOrEmptySerials) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // A fresh table gives these rows keys 1 and 2, which the cases use.
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB11111111'), (2, '')");
  const struct {
    std::optional<int> id;
    QString code;
    int no;
  } cases[] = {
      {1, "AB11111111", 1},          // its own number and serial
      {1, "ab11111111", 1},          // its own serial, other case
      {std::nullopt, "", 3},         // an empty serial may repeat
      {2, "", 2},
      {std::nullopt, "ABCDEFGHIJKL", 4},  // 12 characters fit
  };
  // A register may keep its own number and serial, even in another case, and an empty serial is
  // never treated as taken.
  for (const auto& k : cases)
    EXPECT_EQ(SaveKasa(c, k.id, k.code, k.no), "") << (k.id ? *k.id : -1) << " " << k.code.toStdString();
  // Register 1 holds the lower-case serial of its second save, so an update stores the code as
  // given.
  EXPECT_EQ(Rows(c, "SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY SERVERCASHREGISTERID"),
            QStringList({"1|ab11111111", "2|", "3|", "4|ABCDEFGHIJKL"}));
}

TEST(KasaProcedures, DeleteRemovesTheRowUnlessMessagesReferToIt) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE)"
         " VALUES (1, 1, 'A'), (2, 2, 'B')");
  // Only register 2 has a message referring to it.
  c.exec("INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, CODE, CASHREGISTERNO) VALUES (2, 7, 2)");
  EXPECT_EQ(Call(c, "SP_KASA_DELETE", {{"@ID", 1}}), "");
  // A second delete of the same key is reported as missing instead of passing silently.
  EXPECT_EQ(Call(c, "SP_KASA_DELETE", {{"@ID", 1}}), "SILINECEK KASA BULUNAMADI");  // already gone
  // Key given as text; this refusal comes from the foreign key on server_message, so only parts of
  // the server's own message are checked.
  const QString fk = Call(c, "SP_KASA_DELETE", {{"@ID", "2"}});
  EXPECT_TRUE(fk.contains("violates foreign key constraint")) << fk.toStdString();
  EXPECT_TRUE(fk.contains("server_message")) << fk.toStdString();
  // Register 2 is the only row left, untouched by its refused delete.
  EXPECT_EQ(KasaList(c), QStringList({"2|B|2"}));
}

TEST(KrediTipProcedures, ListStoreAndRefuseInTheirOrder) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  const struct {
    std::optional<int> id;
    int krediNo;
    int bkmNo;
    const char* name;
    const char* error;
    const char* list;  // rows after the call, "ID|KREDINO|BKMNO|BANKAADI" joined by ";"
  } cases[] = {
      {std::nullopt, 3, 46, "Akbank T.A.Ş.", "", "1|3|46|Akbank T.A.Ş."},
      {std::nullopt, 1, 205, "Kuveyt Türk", "", "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},
      {std::nullopt, 3, 62, "Garanti", kKrediNoUsed, "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},
      {std::nullopt, 4, 46, "Akbank", kBankUsed, "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},
      {std::nullopt, 3, 46, "Akbank", kKrediNoUsed, "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},  // both: credit number first
      {1, 3, 46, "Akbank T.A.Ş.", "", "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},  // its own values
      {1, 1, 46, "Akbank T.A.Ş.", kKrediNoUsed, "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},
      {1, 3, 205, "Kuveyt Türk", kBankUsed, "1|3|46|Akbank T.A.Ş.;2|1|205|Kuveyt Türk"},
      {1, 5, 62, "Türkiye Garanti Bankası A.Ş.", "", "1|5|62|Türkiye Garanti Bankası A.Ş.;2|1|205|Kuveyt Türk"},
      {9, 7, 10, "Ziraat", kKrediMissing, "1|5|62|Türkiye Garanti Bankası A.Ş.;2|1|205|Kuveyt Türk"},
  };
  // Cases run in order on one table, each expected list building on the earlier ones: keys 1 and 2
  // come from the first two inserts, the credit number is checked before the bank number when both
  // clash, and key 1 may keep its own values but not take key 2's.
  for (const auto& k : cases) {
    EXPECT_EQ(SaveKredi(c, k.id, k.krediNo, k.bkmNo, k.name), k.error)
        << (k.id ? *k.id : -1) << " " << k.krediNo << " " << k.bkmNo;
    // The expected list holds Turkish letters in UTF-8 and is decoded as such.
    EXPECT_EQ(KrediList(c).join(u';'), QString::fromUtf8(k.list)) << k.krediNo << " " << k.bkmNo;
  }
  EXPECT_EQ(c.callProc("SP_KREDI_TIP_LIST").columns.join(u',').toUpper(), "ID,KREDINO,BKMNO,BANKAADI");
  EXPECT_EQ(KrediList(c, 2), QStringList({"2|1|205|Kuveyt Türk"}));
  // A race past the checks still ends at the unique indexes.
  EXPECT_THROW(c.exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (5, 1, 'x')"), db::DbError);
  // Direct inserts skip the procedure's checks; the one above repeats key 1's credit number 5 and
  // this one its bank number 62, and each is refused alone, so each column is unique by itself.
  EXPECT_THROW(c.exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (6, 62, 'x')"), db::DbError);
}

TEST(KrediTipProcedures, DeleteRemovesOneRowAndReportsAMissingKey) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  ASSERT_EQ(SaveKredi(c, std::nullopt, 1, 46, "Akbank T.A.Ş."), "");
  ASSERT_EQ(SaveKredi(c, std::nullopt, 2, 62, "Garanti"), "");
  // The key is given as text, then as a number; the second delete finds no row and gets the
  // refusal message.
  EXPECT_EQ(Call(c, "SP_KREDI_TIP_DELETE", {{"@ID", "1"}}), "");
  EXPECT_EQ(Call(c, "SP_KREDI_TIP_DELETE", {{"@ID", 1}}), "SILINECEK KREDI TANIMI BULUNAMADI");
  EXPECT_EQ(KrediList(c), QStringList({"2|2|62|Garanti"}));
}
