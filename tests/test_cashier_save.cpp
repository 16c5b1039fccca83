// The cashier save without a window: the same final rows as one numbering
// call per cashier, the rights numbered once, progress per cashier, a
// failure that rolls back cleanly (no statement left for the server to free
// inside the failed transaction), two saves at once and a server that stops
// answering during a save.
#include "CashierTestSupport.h"
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"

#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace testsupport;

namespace {

QString AllRights() {
  QStringList all;
  for (int code = 1; code <= 58; ++code) all << QString::number(code);
  return all.join(',');
}

// The shapes a save meets: a number given twice (the second call rewrites the
// check values of both rows), no right (code 0), every right, a negative and
// a zero number, a key level outside X, R and Z, texts at their limits.
std::vector<KasiyerKaydi> EditorInput() {
  return {
      {5, "Ali", "111", 10, 1, true, "OT", false, "1,2,14"},
      {2, "Berk", "2222222222", 0, 3, false, "", true, ""},
      {5, "Ali İkinci", "333", 255, 2, false, "X", true, "58"},
      {-3, "Eksi", "", 0, 3, false, QString(250, 'o'), true, AllRights()},
      {0, QString(40, u'Ş'), "0", 7, 7, false, "17", false, "1,3"},
      {32767, "Son", "s", 1, 2, true, "", true, "9,10,48"},
  };
}

struct CashierSaveFixture : ::testing::Test {
  std::unique_ptr<TestDatabase> t;
  CashierSaveFixture() {
    if (!ServerAvailable()) return;
    t = std::make_unique<TestDatabase>();
    AddRegisters(c(), 3);
  }
  db::Connection& c() { return t->conn(); }
};

}  // namespace

TEST_F(CashierSaveFixture, LeavesExactlyTheRowsOfOneNumberingCallPerCashier) {
  REQUIRE_TEST_SERVER();
  const std::vector<KasiyerKaydi> input = EditorInput();
  // Rows of an earlier save and a stray rights row: all replaced.
  c().exec("INSERT INTO POS_KASIYERYETKI (Kasiyer_No, Yetki_Kodu) VALUES (99, 1)");
  SaveCashiersOneCallEach(c(), {{7, "Eski", "e", 0, 3, false, "", true, "1"}});

  SaveCashiersOneCallEach(c(), input);
  const QStringList before = CashierTables(c(), input);
  SaveCashiers(c(), input);
  const QStringList after = CashierTables(c(), input);

  EXPECT_EQ(after, before);
  // The comparison is not empty-handed: every row verified and numbered.
  EXPECT_EQ(before.filter("KASIYER|").size(), 6);
  EXPECT_EQ(before.filter("OTURUM|").size(), 18);
  EXPECT_EQ(before.filter("YETKI|").size(), 3 + 1 + 1 + 58 + 2 + 3);
  EXPECT_TRUE(before.filter("check of -1").isEmpty()) << before.join('\n').toStdString();
  // Both rows of number 5 carry the derived values of the second call: the
  // first one's password does not verify. Every other one does.
  EXPECT_EQ(before.filter(QRegularExpression("^KASIYER\\|5\\|.*check of 2$")).size(), 2);
  EXPECT_EQ(before.filter("|false|check").size(), 1);
  EXPECT_EQ(before.filter("|false|check")[0].left(14), "KASIYER|5|Ali|");
  // The rights numbered in order of cashier, code and writing.
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM (SELECT Yetki_ID, ROW_NUMBER() OVER (ORDER BY Kasiyer_No, Yetki_Kodu, "
                      "ID) AS n FROM POS_KASIYERYETKI) x WHERE Yetki_ID IS DISTINCT FROM n"),
            QStringList({"0"}));
  EXPECT_EQ(MessageCount(c(), 9), 3 * 3);
}

TEST_F(CashierSaveFixture, TheInsertNumbersTheRightsUnlessToldNotTo) {
  REQUIRE_TEST_SERVER();
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM pg_proc WHERE proname = 'sp_kasiyer_insert'"), QStringList({"1"}));
  const auto insert = [&](int no, const QString& kods, const QVariant& numarala) {
    db::Params p{{"@KASIYERNO", no}, {"@KASIYERADI", "A"}, {"@KASIYERSIFRESI", "1"}, {"@INDIRIMORANI", 0},
                 {"@ANAHTAR", 3}, {"@ANAHTARZORUNLU", false}, {"@OTURUMKODU", ""}, {"@YETKILI", true},
                 {"@YETKIKODS", kods}};
    if (numarala.isValid()) p.append({"@YETKI_NUMARALA", numarala});
    c().callProc("SP_KASIYER_INSERT", p);
  };
  const QString rights = "SELECT Kasiyer_No, Yetki_Kodu, Yetki_ID FROM POS_KASIYERYETKI ORDER BY Kasiyer_No, Yetki_Kodu";
  insert(2, "4,5", {});
  insert(1, "7", false);
  EXPECT_EQ(Rows(c(), rights), QStringList({"1|7|<NULL>", "2|4|1", "2|5|2"}));
  insert(3, "1", true);
  EXPECT_EQ(Rows(c(), rights), QStringList({"1|7|1", "2|4|2", "2|5|3", "3|1|4"}));
  insert(0, "", false);
  c().exec("SELECT SP_KASIYER_YETKI_NUMARALA()");
  EXPECT_EQ(Rows(c(), rights), QStringList({"0|0|1", "1|7|2", "2|4|3", "2|5|4", "3|1|5"}));
}

TEST_F(CashierSaveFixture, TellsTheProgressAndAFailureFreesEverythingAndChangesNothing) {
  REQUIRE_TEST_SERVER();
  const std::vector<KasiyerKaydi> input = EditorInput();
  QList<int> told;
  SaveCashiers(c(), input, [&](int written) { told << written; });
  EXPECT_EQ(told, QList<int>({1, 2, 3, 4, 5, 6}));
  const QStringList saved = CashierTables(c(), input);

  // Refused by the server inside the transaction: a delete, the insert's own
  // statements, a value outside its parameter, the final numbering.
  std::vector<KasiyerKaydi> tooLarge = input;
  tooLarge[3].indirimOrani = 256;
  const struct {
    const char* table;
    const char* event;
    std::vector<KasiyerKaydi> kayitlar;
    QString text;
  } cases[] = {
      {"POS_KASIYEROTURUM", "DELETE", input, "Kasiyer Oturumları Silinirken Hata : reddedildi"},
      {"POS_KASIYEROTURUM", "INSERT", input, "reddedildi"},
      {"POS_KASIYERYETKI", "UPDATE", input, "reddedildi"},
      {nullptr, nullptr, tooLarge, "value for domain tinyint violates check constraint \"tinyint_check\""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    if (k.table) RefuseStatements(c(), k.table, k.event);
    WarningCapture capture;
    told.clear();
    try {
      SaveCashiers(c(), k.kayitlar, [&](int written) { told << written; });
      ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.text(), k.text);
    }
    EXPECT_EQ(capture.warnings(), QStringList());
    if (k.table) AllowStatements(c(), k.table);
    EXPECT_FALSE(c().inTransaction());
    EXPECT_EQ(CashierTables(c(), input), saved);
    EXPECT_EQ(MessageCount(c(), 9), 3);
  }
  // The connection goes on.
  SaveCashiers(c(), input);
  EXPECT_EQ(MessageCount(c(), 9), 6);
}

// Two copies saving at once. ---------------------------------------------

namespace {

std::vector<KasiyerKaydi> NamedList(const QString& prefix, int count) {
  std::vector<KasiyerKaydi> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({i, prefix + QString::number(i), "1", 0, 3, false, "", true, i % 2 ? AllRights() : "1,2"});
  return out;
}

// What a save leaves, without the record times and derived values.
QStringList SavedRows(db::Connection& c) {
  QStringList out = Rows(c, "SELECT 'K', Kasiyer_No, Ad FROM POS_KASIYER ORDER BY ID");
  out << Rows(c, "SELECT 'Y', Yetki_ID, Kasiyer_No, Yetki_Kodu FROM POS_KASIYERYETKI ORDER BY ID");
  out << Rows(c, "SELECT 'O', Kasiyer_No, Kasa_No FROM POS_KASIYEROTURUM ORDER BY Id");
  return out;
}

// Sessions of the database waiting for a lock.
int LockWaiters(db::Connection& c) {
  return c.query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                 "AND wait_event_type = 'Lock'").rows[0][0].toInt();
}

}  // namespace

// The second of two saves started together waits for the first and then
// replaces the whole list: the tables hold one list, never both or a mix.
TEST_F(CashierSaveFixture, TwoSavesAtOnceLeaveOneWholeListNeverADouble) {
  REQUIRE_TEST_SERVER();
  const std::vector<KasiyerKaydi> a = NamedList("A", 12), b = NamedList("B", 7);
  SaveCashiers(c(), a);
  const QStringList onlyA = SavedRows(c());
  SaveCashiers(c(), b);
  const QStringList onlyB = SavedRows(c());
  // A third session holds the rights table, so that both saves are under way
  // before either of them writes.
  db::Connection locker;
  locker.open(t->connStr());
  locker.exec("BEGIN; LOCK TABLE POS_KASIYERYETKI IN SHARE MODE");
  QString errors[2];
  const auto save = [&](const std::vector<KasiyerKaydi>* list, QString* error) {
    return std::thread([this, list, error] {
      try {
        db::Connection own;
        own.open(t->connStr());
        SaveCashiers(own, *list);
      } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
      }
    });
  };
  std::thread first = save(&a, &errors[0]);
  std::thread second = save(&b, &errors[1]);
  const bool bothWaiting = QTest::qWaitFor([&] { return LockWaiters(c()) == 2; }, 20000);
  locker.exec("ROLLBACK");
  first.join();
  second.join();
  ASSERT_TRUE(bothWaiting);
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  const QStringList saved = SavedRows(c());
  EXPECT_TRUE(saved == onlyA || saved == onlyB) << saved.size() << " rows, one list has " << onlyA.size() << " or "
                                                << onlyB.size();
  EXPECT_EQ(MessageCount(c(), 9), 4 * 3);
}

// A save whose statement runs out of time, waiting for another save or for a
// table another session holds, says so in Turkish and changes nothing.
TEST_F(CashierSaveFixture, ASaveThatRunsOutOfTimeSaysSoInTurkishAndChangesNothing) {
  REQUIRE_TEST_SERVER();
  SaveCashiers(c(), NamedList("A", 3));
  const QStringList before = SavedRows(c());
  const QString ranOut = "Kayıt 1 saniye içinde bitmedi (zaman aşımı), kasiyerler kaydedilmedi; tablolar başka bir "
                         "işlem tarafından kilitli tutuluyor olabilir. Sunucunun iletisi: canceling statement due to "
                         "statement timeout";
  const struct {
    const char* held;
    QString text;
  } cases[] = {
      {"SELECT SP_KASIYER_KILIDI()",
       "Başka bir kasiyer kaydı sürüyor ve 1 saniye içinde bitmedi. Kasiyerler kaydedilmedi; lütfen yeniden "
       "deneyiniz."},
      {"LOCK TABLE POS_KASIYERYETKI IN SHARE MODE", "Kasiyer Yetkileri Silinirken Hata : " + ranOut},
      {"LOCK TABLE SERVER_CASHREGISTER IN ACCESS EXCLUSIVE MODE", ranOut},  // read by each insert
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.held);
    db::Connection other;
    other.open(t->connStr());
    other.begin();
    other.exec(k.held);
    try {
      SaveCashiers(c(), NamedList("B", 2), {}, 1);
      ADD_FAILURE() << "saved";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.text(), k.text);
    }
    other.rollback();
    EXPECT_FALSE(c().inTransaction());
    EXPECT_EQ(SavedRows(c()), before);
    EXPECT_EQ(MessageCount(c(), 9), 3);
  }
}

// A server that stops answering in the middle of a save: the statement
// waiting for it is given up after the save's time-out and the client's
// margin, the save ends with a Turkish text while the server is still
// stopped, and nothing of it is left once the server goes on.
TEST(CashierSaveStoppedServer, TheSaveEndsWithinItsTimeoutInTurkishAndLeavesNothingHalfSaved) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  AddRegisters(t.conn(), 2);
  const std::vector<KasiyerKaydi> old = NamedList("Eski", 3);
  SaveCashiers(t.conn(), old);
  const QStringList before = SavedRows(t.conn());
  db::Connection own;
  own.open(t.connStr());
  const int pid = own.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  std::atomic<bool> stopped{false}, ended{false};
  QString error;
  constexpr int kTimeoutSec = 2;
  std::thread saver([&] {
    try {
      SaveCashiers(own, NamedList("Yeni", 300), [&](int written) {
        if (written == 10) stopped = ::kill(pid, SIGSTOP) == 0;
      }, kTimeoutSec);
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    ended = true;
  });
  // Bounded only so that a save that never ends fails the test instead of
  // holding it.
  const bool endedWhileStopped = QTest::qWaitFor([&] { return ended.load(); }, 60000);
  ::kill(pid, SIGCONT);
  saver.join();
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(endedWhileStopped);
  EXPECT_EQ(error, QString("Veritabanı bağlantısı koptu: sunucu %1 saniye içinde yanıt vermedi.")
                       .arg(kTimeoutSec + db::kClientMarginSec));
  // The stopped session, going on, finds its link gone and drops its work.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return t.conn().query("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {pid}).rows[0][0].toInt() == 0;
  }, 20000));
  EXPECT_TRUE(SavedRows(t.conn()) == before) << SavedRows(t.conn()).size() << " rows instead of " << before.size();
  EXPECT_EQ(MessageCount(t.conn(), 9), 2);
  // The same connection saves again, on a new link.
  SaveCashiers(own, old);
  EXPECT_EQ(MessageCount(t.conn(), 9), 4);
}
