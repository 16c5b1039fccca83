// The cashier save without a window: the same final rows as one numbering
// call per cashier, the rights numbered once, progress per cashier, and a
// failure that rolls back cleanly (no statement left for the server to free
// inside the failed transaction).
#include "CashierTestSupport.h"
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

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
