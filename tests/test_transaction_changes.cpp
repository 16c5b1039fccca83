// What the day pass learns of the registers' writes: the registers' own
// transactions never wait for one another or for the pass because of it, a
// change committed late is still seen, every way the rows can change (a
// truncate, a write under replication) reaches the files, and switching
// IADEHR either way never leaves one return in two files the partner takes.
#include "TransactionTestSupport.h"
#include "settings/CreationScript.h"
#include "transactions/DayPass.h"
#include "transactions/DayPassMemory.h"
#include "transactions/HareketFileNames.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace transactions;

namespace {

// A register's own connection: a wait for a lock shows as an error at once.
struct RegisterWriter {
  db::Connection c;
  explicit RegisterWriter(const QString& connStr) {
    c.open(connStr);
    c.exec("SET lock_timeout = '300ms'");
  }
  // One receipt as a register stores it: eight statements.
  void receipt(const QString& id, const QString& sicil, const QString& at) {
    c.query("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
            "VALUES (?, ?, 7, ?::timestamp, 'FIS', 4321, 10, 0)", {id, sicil, at});
    for (int satir = 1; satir <= 5; ++satir)
      c.query("INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES (?, ?, 'SAT', 5, 1, 2)",
              {id, satir});
    c.query("INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES (?, 6, 0, -1)", {id});
    c.query("INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES (?, 1, 0, 9)", {id});
  }
};

struct TransactionChanges : ::testing::Test, TransactionFixture {
  const QDate day{2024, 9, 16};
  DayPassMemory memory;
  DayPassResult pass() { return CreateHareketFiles(conn(), day, true, DayPassSettings::FromIni(), nullptr, &memory); }
  QString name(const char* tip, int kasa) const {
    return QString(tip).left(1) + QString(tip).mid(1).toLower() + day.toString("ddMMyy") +
           QStringLiteral(".%1").arg(kasa, 3, 10, QChar('0'));
  }
  // Every kind of the registers that has lines is in its file as the line
  // builder gives it now.
  void expectFilesAsBuilt(const QList<int>& registers, const std::string& when) {
    for (int kasa : registers)
      for (const char* tip : {"HR", "HD", "HI"}) {
        const QByteArray want = expected(tip, kasa, day);
        if (!want.isEmpty()) {
          EXPECT_EQ(bytes(name(tip, kasa)).toStdString(), want.toStdString()) << name(tip, kasa).toStdString() << ", " << when;
        }
      }
  }
  // The return documents (register and number) in the files the partner takes.
  QStringList returnsThePartnerGets() const {
    QStringList out;
    const QRegularExpression header(QStringLiteral("^1,\\d{5},24,GPS,(\\d{3})     \\d{4},(\\d{4})"));
    for (const QString& f : files()) {
      bool partners = false;
      for (const QString& prefix : kPartnerFilePrefixes) partners |= f.startsWith(prefix);
      if (!partners) continue;
      for (const QByteArray& line : bytes(f).split('\n')) {
        const auto m = header.match(QString::fromLatin1(line));
        if (m.hasMatch()) out << m.captured(1) + u'/' + m.captured(2);
      }
    }
    out.sort();
    return out;
  }
};

}  // namespace

// Two registers each storing receipts of two register codes, in opposite
// order, both inside open transactions: neither waits for the other (a wait
// would end in the lock time-out), and the files get all four receipts.
TEST_F(TransactionChanges, TwoWritersInOppositeOrderNeitherWaitNorDeadlock) {
  REQUIRE_TEST_SERVER();
  conn();
  RegisterWriter a(database->connStr()), b(database->connStr());
  a.c.begin();
  a.receipt("A-1", "KASA000001", "2024-09-16 10:00");
  b.c.begin();
  b.receipt("B-1", "KASA000002", "2024-09-16 10:01");
  EXPECT_NO_THROW(b.receipt("B-2", "KASA000001", "2024-09-16 10:02"));
  EXPECT_NO_THROW(a.receipt("A-2", "KASA000002", "2024-09-16 10:03"));
  EXPECT_NO_THROW(a.c.commit());
  EXPECT_NO_THROW(b.c.commit());
  EXPECT_EQ(pass().firstError, "");
  expectFilesAsBuilt({1, 2}, "both committed");
  EXPECT_TRUE(bytes(name("HR", 1)).contains(",001     0007,4321"));
  EXPECT_TRUE(bytes(name("HR", 2)).contains(",002     0007,4321"));
}

// A register transaction left open: the next receipt of the same register
// and day does not wait for it, the pass does not wait for it either, and
// once it commits (after a later transaction, and after a pass that trimmed
// what it had read) its receipt still reaches the file. What the pass has
// read is trimmed; what it could not see yet is not.
TEST_F(TransactionChanges, AnOpenRegisterTransactionMakesNoOneWaitAndIsSeenWhenItCommitsLate) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 5, day, false);
  conn().exec("SET lock_timeout = '2s'");
  EXPECT_EQ(pass().registersBuilt, 3);
  RegisterWriter early(database->connStr()), late(database->connStr());
  early.c.begin();
  early.receipt("EARLY-1", "KASA000001", "2024-09-16 20:00");
  late.c.begin();
  EXPECT_NO_THROW(late.receipt("LATE-1", "KASA000001", "2024-09-16 20:01"));
  EXPECT_NO_THROW(late.c.commit());
  DayPassResult r = pass();
  EXPECT_EQ(r.firstError, "");
  EXPECT_EQ(r.registersBuilt, 1);
  EXPECT_EQ(bytes(name("HR", 1)).count("0007,4321"), 1);
  EXPECT_EQ(pass().registersBuilt, 0);
  EXPECT_NO_THROW(early.c.commit());
  r = pass();
  EXPECT_EQ(r.registersBuilt, 1);
  expectFilesAsBuilt({1, 2}, "after the late commit");
  EXPECT_EQ(bytes(name("HR", 1)).count("0007,4321"), 2);
  EXPECT_EQ(pass().registersBuilt, 0);
}

// A transaction's rows are logged once per document and register-day it
// touches: rows of the document it logged last cost nothing, any other
// document, a document moved to another register or day, or a savepoint
// rolled back is logged as it ends.
TEST_F(TransactionChanges, EveryRegisterDayAnyTransactionTouchesIsBuiltAgain) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 10, day, true);
  EXPECT_EQ(pass().registersBuilt, 3);
  const QString doc = QStringLiteral(
      "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
      "VALUES ('%1', '%2', 7, '2024-09-16 21:00', 'FIS', %3, 5, 0);");
  const QString line = QStringLiteral(
      "INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('%1', %2, 'SAT', 7, 1, 5);");
  struct Case {
    QString name, sql;
    int built;
  } cases[] = {
      {"two documents, then lines of the first",
       doc.arg("T-1", "KASA000001").arg(801) + doc.arg("T-2", "KASA000002").arg(802) + line.arg("T-1").arg(1), 2},
      {"lines of a document stored earlier", line.arg("T-1").arg(2) + line.arg("T-1").arg(3), 1},
      {"lines of two earlier documents", line.arg("T-1").arg(4) + line.arg("T-2").arg(1) + line.arg("T-1").arg(5), 2},
      {"a document moved to another register after its lines",
       doc.arg("T-3", "KASA000001").arg(803) + line.arg("T-3").arg(1) +
           "UPDATE BELGE SET Sicil_No = 'KASA000003' WHERE Belge_ID = 'T-3';" + line.arg("T-3").arg(2), 2},
      {"a document moved to another day", "UPDATE BELGE SET Tarih = Tarih + interval '1 day' WHERE Belge_ID = 'T-3';", 1},
      {"a move rolled back to a savepoint",
       doc.arg("T-4", "KASA000002").arg(804) + "SAVEPOINT S; UPDATE BELGE SET Sicil_No = 'KASA000001' "
       "WHERE Belge_ID = 'T-4'; ROLLBACK TO SAVEPOINT S;" + line.arg("T-4").arg(1), 1},
      {"a line moved to another document", "UPDATE HAREKET SET Belge_ID = 'T-4' WHERE Belge_ID = 'T-1' AND Satir = 5;", 2},
      {"a payment added", "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('T-2', 1, 0, 5);", 1},
      {"a payment deleted after a change of its document", "UPDATE BELGE SET Toplam = 6 WHERE Belge_ID = 'T-2'; DELETE FROM ODEME WHERE Belge_ID = 'T-2';", 1},
      {"a document deleted with its rows", "DELETE FROM BELGE WHERE Belge_ID = 'T-1';", 1},
  };
  for (const auto& c : cases) {
    conn().exec("BEGIN;" + c.sql + "COMMIT;");
    EXPECT_EQ(pass().registersBuilt, c.built) << c.name.toStdString();
    expectFilesAsBuilt({1, 2, 3}, c.name.toStdString());
    EXPECT_EQ(pass().registersBuilt, 0) << c.name.toStdString();
  }
}

// Changes that no ordinary statement trigger sees: a truncate of any of the
// four tables, writes under session_replication_role = replica (logical
// replication, a restore) and writes with the triggers switched off. Each
// reaches the files in the next pass.
TEST_F(TransactionChanges, ATruncateAWriteUnderReplicationOrWithTriggersOffReachesTheFiles) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, day, true);
  EXPECT_EQ(pass().registersBuilt, 3);
  expectFilesAsBuilt({1, 2, 3}, "first pass");
  db::Connection admin;
  admin.open(AdminConnStr(database->name()));
  struct Case {
    const char* name;
    const char* sql;
    bool replica;
    int built;
  } cases[] = {
      {"line changed under replication", "UPDATE HAREKET SET Tutar = Tutar + 1 WHERE Belge_ID = 'DEMO-20240916-2-1'",
       true, 1},
      {"payments deleted under replication", "DELETE FROM ODEME WHERE Belge_ID LIKE 'DEMO-20240916-3-%'", true, 1},
      {"receipt added under replication",
       "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
       "VALUES ('REPL-1', 'KASA000001', 9, '2024-09-16 21:00', 'FIS', 999, 5, 0)", true, 1},
      {"discounts truncated", "TRUNCATE ISKONTO", false, 3},
      {"payments truncated under replication", "TRUNCATE ODEME", true, 3},
      {"lines truncated", "TRUNCATE HAREKET", false, 3},
  };
  for (const auto& c : cases) {
    if (c.replica) {
      admin.exec("SET session_replication_role = replica");
      admin.exec(c.sql);
      admin.exec("SET session_replication_role = origin");
    } else {
      conn().exec(c.sql);
    }
    EXPECT_EQ(pass().registersBuilt, c.built) << c.name;
    expectFilesAsBuilt({1, 2, 3}, c.name);
    EXPECT_EQ(pass().registersBuilt, 0) << c.name;
  }
  EXPECT_FALSE(bytes(name("HR", 1)).contains(",IND,"));
  // Triggers switched off (a restore with triggers off): every pass builds
  // every register-day until they are on again, and once more then.
  conn().exec("ALTER TABLE BELGE DISABLE TRIGGER USER");
  for (int i = 0; i < 2; ++i) {
    conn().exec("UPDATE BELGE SET Toplam = Toplam + 1 WHERE Belge_ID = 'DEMO-20240916-2-1'");
    EXPECT_EQ(pass().registersBuilt, 3);
    expectFilesAsBuilt({1, 2, 3}, "triggers off");
  }
  conn().exec("ALTER TABLE BELGE ENABLE TRIGGER USER");
  EXPECT_EQ(pass().registersBuilt, 3);
  EXPECT_EQ(pass().registersBuilt, 0);
  // Every document gone: every register-day is built again (a day that loses
  // all its lines keeps its last files).
  conn().exec("TRUNCATE BELGE CASCADE");
  EXPECT_EQ(pass().registersBuilt, 3);
}

// IADEHR switched off after it was on: a register-day whose only documents
// are returns has them in its old sales file; that file steps aside as the
// returns file does when the setting goes on, so the partner never gets a
// return in two files, whichever way the setting is switched.
TEST_F(TransactionChanges, SwitchingIadeHrEitherWayNeverLeavesOneReturnInTwoFiles) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 40, day, true);
  conn().exec("UPDATE BELGE SET Belge_Tipi = 'GPS' WHERE Kasa_No = 1");  // register 1: returns only
  const QStringList returns = [&] {
    QStringList out;
    for (const auto& row : conn().query("SELECT lpad(Kasa_No::text, 3, '0') || '/' || lpad(Belge_No::text, 4, '0') "
                                        "FROM BELGE WHERE Belge_Tipi = 'GPS' AND Iptal = 0 ORDER BY 1").rows)
      out << row[0].toString();
    return out;
  }();
  ASSERT_FALSE(returns.isEmpty());
  EXPECT_EQ(pass().firstError, "");  // IADEHR off: the returns file
  EXPECT_EQ(returnsThePartnerGets(), returns);
  for (bool timerMode : {true, false})
    for (const char* value : {"1", "0", "1", "0"}) {
      WriteIniValue("DB", "IADEHR", value);
      const DayPassResult r = CreateHareketFiles(conn(), day, timerMode, DayPassSettings::FromIni(), nullptr, &memory);
      EXPECT_EQ(r.firstError, "") << value;
      EXPECT_EQ(returnsThePartnerGets(), returns) << "IADEHR " << value << (timerMode ? " timer" : " window");
      const bool on = QString(value) == "1";
      EXPECT_EQ(bytes(name(on ? "HR" : "HD", 1)), expected(on ? "HR" : "HD", 1, day, on)) << value;
      EXPECT_EQ(QFileInfo::exists(path(name(on ? "HD" : "HR", 1))), false) << value;
      EXPECT_TRUE(QFileInfo::exists(path(AsideFileName(name(on ? "HD" : "HR", 1))))) << value;
      EXPECT_EQ(bytes(name("HR", 2)), expected("HR", 2, day, on)) << value;
    }
  // A sales file holding returns that cannot step aside: the returns file is
  // not written beside it, and the error names the sales file.
  WriteIniValue("DB", "IADEHR", "1");
  pass();
  QFile::remove(path(AsideFileName(name("HR", 1))));
  ASSERT_TRUE(QDir().mkpath(path(AsideFileName(name("HR", 1))) + "/inner"));
  WriteIniValue("DB", "IADEHR", "0");
  const DayPassResult blocked = pass();
  EXPECT_TRUE(blocked.firstError.startsWith(name("HR", 1) + " yazılamadı: kasa 1, 16.09.2024: "))
      << blocked.firstError.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path(name("HD", 1))));
  EXPECT_EQ(returnsThePartnerGets(), returns);
  ASSERT_TRUE(QDir(path(AsideFileName(name("HR", 1)))).removeRecursively());
  EXPECT_EQ(pass().firstError, "");
  EXPECT_EQ(returnsThePartnerGets(), returns);
  EXPECT_EQ(bytes(name("HD", 1)), expected("HD", 1, day));
}

// Run again over a database of the earlier version (counters kept by the
// registers' own statements), the script leaves the registers' statements
// writing no shared row and the tracking firing in every replication role.
TEST_F(TransactionChanges, TheScriptRunAgainLeavesNoSharedRowToTheRegistersWrites) {
  REQUIRE_TEST_SERVER();
  conn().exec("CREATE OR REPLACE FUNCTION HAREKET_DEGISIKLIK_SAY(\"@SICILLER\" text[], \"@GUNLER\" date[]) "
              "RETURNS void LANGUAGE sql AS $$ INSERT INTO HAREKET_DEGISIKLIK AS D (SICIL, GUN, SAYAC) "
              "SELECT DISTINCT K.SICIL, K.GUN, 1 FROM unnest(\"@SICILLER\", \"@GUNLER\") AS K (SICIL, GUN) "
              "WHERE K.SICIL IS NOT NULL ON CONFLICT (SICIL, GUN) DO UPDATE SET SAYAC = D.SAYAC + 1 $$");
  conn().exec("CREATE OR REPLACE FUNCTION TR_BELGE_DEGISIKLIK() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "PERFORM HAREKET_DEGISIKLIK_SAY(array_agg(N.Sicil_No)::text[], array_agg(N.Tarih::date)) FROM YENI N; "
              "RETURN NULL; END $$");
  conn().exec("CREATE OR REPLACE TRIGGER tr_belge_degisiklik_ekle AFTER INSERT ON BELGE REFERENCING NEW TABLE AS YENI "
              "FOR EACH STATEMENT EXECUTE FUNCTION TR_BELGE_DEGISIKLIK()");
  EXPECT_EQ(settings::RunCreationScript(conn(), settings::CreationScriptLines(), "/tmp/"), "");
  EXPECT_TRUE(conn().query("SELECT 1 FROM pg_proc WHERE proname = 'hareket_degisiklik_say'").isEmpty());
  const auto triggers = conn().query(
      "SELECT tgrelid::regclass::text || '.' || tgname || '=' || tgenabled::text || (tgtype & 1)::text FROM pg_trigger "
      "WHERE NOT tgisinternal AND tgrelid IN ('belge'::regclass, 'hareket'::regclass, 'iskonto'::regclass, "
      "'odeme'::regclass) ORDER BY 1");
  ASSERT_EQ(triggers.size(), 16);
  // Enabled in every replication role; rows followed row by row, a truncate
  // per statement.
  for (const auto& row : triggers.rows) {
    const QString t = row[0].toString();
    EXPECT_TRUE(t.endsWith(t.contains("_bosalt=") ? "=A0" : "=A1")) << t.toStdString();
  }
  RegisterWriter w(database->connStr());
  w.receipt("W-1", "KASA000001", "2024-09-16 10:00");
  EXPECT_TRUE(conn().query("SELECT 1 FROM HAREKET_DEGISIKLIK").isEmpty());
  EXPECT_EQ(pass().registersBuilt, 3);
  expectFilesAsBuilt({1}, "after the script ran again");
}

// A document moved to another register by one transaction while another adds
// a line, discount or payment to it: whichever commits first, and with a pass
// between the two commits, the file of the place the document ends in gets
// the addition, also when the adding transaction then changes the document's
// header (the addition logs its document's key, found where the document
// stands when the log is folded).
TEST_F(TransactionChanges, ADocumentMovedWhileAnotherTransactionAddsToItEndsWholeInItsNewFile) {
  REQUIRE_TEST_SERVER();
  const char* line = "INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES (?, 2, 'SAT', 9, 1, 3)";
  struct Case {
    const char* name;
    const char* addition;
    bool moveCommitsFirst;
    bool thenHeader;  // the adding transaction then changes the document's total
  } cases[] = {
      {"line, move first", line, true, false},
      {"line, addition first", line, false, false},
      {"line and then the header, move first", line, true, true},
      {"payment, move first", "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES (?, 2, 3, 1)", true, false},
      {"discount, addition first", "INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES (?, 2, 0, -2)",
       false, false},
  };
  conn();
  RegisterWriter mover(database->connStr()), adder(database->connStr());
  int n = 0;
  for (const auto& c : cases) {
    const QString id = QStringLiteral("MOVE-%1").arg(++n);
    RegisterWriter(database->connStr()).receipt(id, "KASA000001", "2024-09-16 12:00");
    EXPECT_EQ(pass().firstError, "") << c.name;
    mover.c.begin();
    mover.c.query("UPDATE BELGE SET Sicil_No = 'KASA000002' WHERE Belge_ID = ?", {id});
    adder.c.begin();
    ASSERT_NO_THROW(adder.c.query(c.addition, {id})) << c.name;
    RegisterWriter& first = c.moveCommitsFirst ? mover : adder;
    RegisterWriter& second = c.moveCommitsFirst ? adder : mover;
    first.c.commit();
    EXPECT_EQ(pass().firstError, "") << c.name;
    if (c.thenHeader) adder.c.query("UPDATE BELGE SET Toplam = 13 WHERE Belge_ID = ?", {id});
    second.c.commit();
    EXPECT_EQ(pass().firstError, "") << c.name;
    expectFilesAsBuilt({1, 2}, c.name);
    EXPECT_EQ(pass().registersBuilt, 0) << c.name;
  }
  EXPECT_EQ(bytes(name("HR", 2)).count("0007,4321"), int(std::size(cases)));
}

// A register login with the right to add rows to its four document tables
// only, PUBLIC holding no right on the change log:
// it stores a receipt table by table and a line for a receipt stored
// earlier, and each reaches the file; it can neither write the log itself
// nor keep a change of its documents out of it with a session setting.
TEST_F(TransactionChanges, ARegisterLoginWithRightsOnItsDocumentsOnlyStoresAndIsFollowed) {
  REQUIRE_TEST_SERVER();
  conn().exec("REVOKE ALL ON BELGE_DEGISIKLIK FROM PUBLIC");
  EXPECT_EQ(pass().registersBuilt, 3);
  TestLogin login(database->name(), "GRANT INSERT ON BELGE, HAREKET, ISKONTO, ODEME TO <login>");
  db::Connection reg;
  reg.open(login.connStr());
  // Each statement a transaction of its own.
  reg.exec("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
           "VALUES ('R-1', 'KASA000001', 7, '2024-09-16 10:00', 'FIS', 4321, 10, 0)");
  EXPECT_NO_THROW(reg.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('R-1', 1, 'SAT', 5, 1, 8)"));
  EXPECT_NO_THROW(reg.exec("INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES ('R-1', 2, 0, -1)"));
  EXPECT_NO_THROW(reg.exec("INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('R-1', 1, 0, 7)"));
  EXPECT_EQ(pass().registersBuilt, 1);
  expectFilesAsBuilt({1}, "a receipt stored table by table");
  EXPECT_TRUE(bytes(name("HR", 1)).contains(",001     0007,4321"));
  // A line for the stored receipt, in a transaction of its own.
  EXPECT_NO_THROW(reg.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('R-1', 3, 'SAT', 6, 1, 4)"));
  EXPECT_EQ(pass().registersBuilt, 1);
  expectFilesAsBuilt({1}, "a line for a stored receipt");
  // A session setting of the login's (one an earlier version read) changes
  // nothing of what is logged.
  reg.exec("SET selvo.degisen_belge = 'BR-1'");
  reg.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('R-1', 4, 'SAT', 6, 1, 1)");
  EXPECT_EQ(pass().registersBuilt, 1);
  expectFilesAsBuilt({1}, "with a session setting");
  // The log takes rows from the triggers only.
  EXPECT_THROW(reg.exec("INSERT INTO BELGE_DEGISIKLIK (SICIL, GUN) VALUES (NULL, NULL)"), db::DbError);
}

// A login that may only connect can neither make a pass leave the log
// unfolded (the advisory lock of an earlier version, the counters' lock) nor
// add rows to the log, read it or fold it.
TEST_F(TransactionChanges, AConnectOnlyLoginCannotStopAFoldNorWriteTheLog) {
  REQUIRE_TEST_SERVER();
  EXPECT_EQ(pass().registersBuilt, 3);
  TestLogin login(database->name(), QString());
  db::Connection stranger;
  stranger.open(login.connStr());
  stranger.exec("SELECT pg_advisory_lock(120, 1)");
  const char* refused[] = {
      "INSERT INTO BELGE_DEGISIKLIK (SICIL, GUN) VALUES (NULL, NULL)",
      "INSERT INTO BELGE_DEGISIKLIK (SICIL, GUN) VALUES ('KASA000001', '2024-09-17')",
      "SELECT count(*) FROM BELGE_DEGISIKLIK",
      "SELECT HAREKET_DEGISIKLIK_PARCA(1)",
      "SELECT HAREKET_DEGISIKLIK_TOPLA()",
      "SELECT HAREKET_DEGISIKLIK_IZLE()",
      "INSERT INTO HAREKET_DEGISIKLIK (SICIL, GUN) VALUES ('X', '2024-09-16')",
      "LOCK TABLE HAREKET_DEGISIKLIK IN SHARE UPDATE EXCLUSIVE MODE NOWAIT",
      "LOCK TABLE BELGE_DEGISIKLIK IN ACCESS EXCLUSIVE MODE NOWAIT",
  };
  for (const char* sql : refused) {
    stranger.exec("BEGIN");
    EXPECT_THROW(stranger.exec(sql), db::DbError) << sql;
    stranger.exec("ROLLBACK");
  }
  // Statements prepared in a transaction left open: they take their locks
  // before their rights are checked.
  stranger.exec("BEGIN");
  stranger.exec("PREPARE counters AS INSERT INTO HAREKET_DEGISIKLIK (SICIL, GUN) VALUES ('X', '2024-09-16')");
  stranger.exec("PREPARE log AS DELETE FROM BELGE_DEGISIKLIK");
  RegisterWriter(database->connStr()).receipt("S-1", "KASA000002", "2024-09-16 10:00");
  EXPECT_EQ(pass().registersBuilt, 1);
  EXPECT_TRUE(bytes(name("HR", 2)).contains(",002     0007,4321"));
  EXPECT_TRUE(conn().query("SELECT 1 FROM BELGE_DEGISIKLIK").isEmpty());
}

// Triggers switched off and on again the usual way (which leaves them firing
// in the origin role only): the next pass builds every register-day and sets
// them back to fire in every role, so a later write under replication
// reaches its file.
TEST_F(TransactionChanges, TriggersSwitchedOnTheUsualWayFollowWritesUnderReplicationAgain) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, day, true);
  EXPECT_EQ(pass().registersBuilt, 3);
  db::Connection admin;
  admin.open(AdminConnStr(database->name()));
  const char* switches[] = {
      "ALTER TABLE HAREKET DISABLE TRIGGER USER; ALTER TABLE HAREKET ENABLE TRIGGER USER",
      "ALTER TABLE BELGE ENABLE TRIGGER tr_belge_degisiklik_degistir",
      "ALTER TABLE ODEME ENABLE REPLICA TRIGGER tr_odeme_degisiklik_sil",
  };
  int amount = 0;
  for (const char* sql : switches) {
    conn().exec(sql);
    // Written before the pass, under replication: unseen by the triggers.
    admin.exec("SET session_replication_role = replica");
    admin.exec(QStringLiteral("UPDATE HAREKET SET Tutar = %1 WHERE Belge_ID = 'DEMO-20240916-1-1'").arg(++amount));
    admin.exec("SET session_replication_role = origin");
    EXPECT_EQ(pass().registersBuilt, 3) << sql;
    expectFilesAsBuilt({1, 2, 3}, sql);
    EXPECT_TRUE(conn().query("SELECT 1 FROM pg_trigger WHERE tgname LIKE 'tr\\_%\\_degisiklik\\_%' "
                             "AND tgenabled <> 'A'").isEmpty()) << sql;
    EXPECT_EQ(pass().registersBuilt, 0) << sql;
    admin.exec("SET session_replication_role = replica");
    admin.exec(QStringLiteral("UPDATE HAREKET SET Tutar = %1 WHERE Belge_ID = 'DEMO-20240916-2-1'").arg(++amount));
    admin.exec("SET session_replication_role = origin");
    EXPECT_EQ(pass().registersBuilt, 1) << sql;
    expectFilesAsBuilt({1, 2, 3}, sql);
  }
}

// A log of millions of rows (what restoring a year of documents leaves) is
// folded a bounded batch per transaction: every pass makes progress and
// commits it, the log shrinks pass by pass, and once it is empty the files
// hold every change.
TEST_F(TransactionChanges, ALargeLogIsFoldedBatchByBatchOverSuccessivePasses) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, day, true);
  EXPECT_EQ(pass().registersBuilt, 3);
  constexpr int kRows = 2000000, kBatch = 500000;
  db::Connection admin;
  admin.open(AdminConnStr(database->name()));
  admin.exec(QStringLiteral("INSERT INTO BELGE_DEGISIKLIK (SICIL, GUN, BELGEID) "
                            "SELECT CASE WHEN g % 2 = 0 THEN 'KASA' || lpad((1 + g % 10)::text, 6, '0') END, "
                            "CASE WHEN g % 2 = 0 THEN date '2024-01-01' + g % 300 END, "
                            "CASE WHEN g % 2 = 1 THEN 'DEMO-20240916-3-' || (1 + g % 20) END "
                            "FROM generate_series(1, %1) g").arg(kRows), 300);
  conn().exec("UPDATE HAREKET SET Tutar = 77 WHERE Belge_ID = 'DEMO-20240916-3-1' AND Satir = 1");
  DayPassSettings settings = DayPassSettings::FromIni();
  settings.foldBatchRows = kBatch;
  settings.foldMsecs = 0;  // one batch a pass
  const auto left = [&] { return conn().query("SELECT count(*) FROM BELGE_DEGISIKLIK").rows[0][0].toLongLong(); };
  ASSERT_EQ(left(), kRows + 1);
  for (long expected = kRows + 1 - kBatch; expected > 0; expected -= kBatch) {
    const DayPassResult r = CreateHareketFiles(conn(), day, true, settings, nullptr, &memory);
    EXPECT_EQ(r.firstError, "");
    EXPECT_EQ(left(), expected);
  }
  EXPECT_EQ(CreateHareketFiles(conn(), day, true, settings, nullptr, &memory).firstError, "");
  EXPECT_EQ(left(), 0);
  expectFilesAsBuilt({1, 2, 3}, "log folded");
  EXPECT_EQ(pass().registersBuilt, 0);
}
