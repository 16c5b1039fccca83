// Cashiers: the merge of KASIYER.DAT through SP_IMPORT_FILE (after any save
// of the list under way), the editor's SP_KASIYER_INSERT and the derived
// password and check value functions.
#include "ImportRecords.h"

#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace testsupport;

namespace {

QString Import(TestDatabase& t, const TempDir& dir, const QStringList& lines, const QString& eol = "\r\n") {
  return ImportLines(t.conn(), dir.file("KASIYER.DAT"), 109, lines, eol);
}

QString One(db::Connection& c, const QString& sql, const QVariantList& binds = {}) {
  const QStringList r = Rows(c, sql, binds);
  return r.isEmpty() ? QStringLiteral("<none>") : r.first();
}

const char* kKasiyer =
    "SELECT Kasiyer_No, Ad, Sifre, Anahtar, AnahtarGirisZorunlu, MaksIndOran, Yonetici, OturumKodu,"
    " Yetki_Grup_No, Yetkili, SERVERCOMPANYID FROM POS_KASIYER ORDER BY Kasiyer_No, ID";

void Insert(db::Connection& c, int no, const QString& name, const QString& password, const QString& rights,
            int discount = 10) {
  c.callProc("SP_KASIYER_INSERT", {{"@KASIYERNO", no}, {"@KASIYERADI", name}, {"@KASIYERSIFRESI", password},
                                   {"@INDIRIMORANI", discount}, {"@ANAHTAR", 1}, {"@ANAHTARZORUNLU", true},
                                   {"@OTURUMKODU", "OT"}, {"@YETKILI", false}, {"@YETKIKODS", rights}});
}

}  // namespace

TEST(CashierImport, MergesTheFileIntoTheCashiersWithoutAMessage) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  AddRegisters(c, 2);
  Insert(c, 1, "Birinci", "eski", "1,2");
  Insert(c, 2, "İkinci", "iki", "3");
  const QString hpwd1 = One(c, "SELECT Hpwd FROM POS_KASIYER WHERE Kasiyer_No = 1");
  // Cashier 2's rights go first, so the numbering goes on from cashier 1's.
  const int maxRightsId = One(c, "SELECT max(ID) FROM POS_KASIYERYETKI WHERE Kasiyer_No = 1").toInt();

  ASSERT_EQ(Import(t, dir, {Kasiyer("1", "Yeni ad yok sayılır", "yeni1", "50"),
                            Kasiyer("3", "ŞÜKRÜ ĞÖÇİ ışık", "şğ1", "15", "0"), "kısa", ""}),
            "");
  EXPECT_EQ(Rows(c, kKasiyer),
            QStringList({"1|Birinci|yeni1|1|true|10|<NULL>|OT|0|false|1",
                         "3|ŞÜKRÜ ĞÖÇİ ışık|şğ1|3|false|15|<NULL>||0|true|1"}));
  // The one in both keeps its rights, sessions and derived values.
  EXPECT_EQ(Rows(c, "SELECT Yetki_Kodu FROM POS_KASIYERYETKI WHERE Kasiyer_No = 1 ORDER BY 1"),
            QStringList({"1", "2"}));
  EXPECT_EQ(One(c, "SELECT Hpwd FROM POS_KASIYER WHERE Kasiyer_No = 1"), hpwd1);
  // The one only in the table is gone with everything of its own.
  EXPECT_EQ(One(c, "SELECT (SELECT count(*) FROM POS_KASIYERYETKI WHERE Kasiyer_No = 2) +"
                   " (SELECT count(*) FROM POS_KASIYEROTURUM WHERE Kasiyer_No = 2)"),
            "0");
  // The added one: 1 to 57 but 48, numbered on from the highest row number,
  // a session per register, no derived values yet.
  const QStringList rights = Rows(c, "SELECT Yetki_Kodu FROM POS_KASIYERYETKI WHERE Kasiyer_No = 3 ORDER BY 1");
  ASSERT_EQ(rights.size(), 56);
  EXPECT_FALSE(rights.contains("48"));
  EXPECT_FALSE(rights.contains("58"));
  EXPECT_EQ(rights.first(), "1");
  EXPECT_EQ(rights.last(), "57");
  EXPECT_EQ(One(c, "SELECT min(Yetki_ID) || '-' || max(Yetki_ID) FROM POS_KASIYERYETKI WHERE Kasiyer_No = 3"),
            QStringLiteral("%1-%2").arg(maxRightsId + 1).arg(maxRightsId + 56));
  EXPECT_EQ(Rows(c, "SELECT Kasa_No, SERVERCOMPANYID FROM POS_KASIYEROTURUM WHERE Kasiyer_No = 3 ORDER BY 1"),
            QStringList({"1|1", "2|1"}));
  EXPECT_EQ(One(c, "SELECT Hpwd || '/' || HCheck FROM POS_KASIYER WHERE Kasiyer_No = 3"), "/");
  EXPECT_EQ(One(c, "SELECT count(*) FROM SERVER_MESSAGE"), "0");
}

TEST(CashierImport, FullWidthRecordWithBlankTailKeepsTheCashierWhateverTheLineEnd) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  // Blank discount and tail: without trailing blanks the line has 31 characters.
  const QStringList lines = {Kasiyer("5", "Boş sonlu", "123", ""), Kasiyer("    ", "Numarasız", "0", ""),
                             QString(45, u' '), Kasiyer("6", "Kısa satır", "6", "").left(39)};
  for (const char* eol : {"\n", "\r\n"}) {
    Insert(c, 5, "Beş", "eski", "1");
    ASSERT_EQ(Import(t, dir, lines, eol), "");
    EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, Ad, Sifre, MaksIndOran FROM POS_KASIYER ORDER BY 1"),
              QStringList({"0|Numarasız|0|0", "5|Beş|123|10"}))
        << eol;
    c.exec("DELETE FROM POS_KASIYER; DELETE FROM POS_KASIYERYETKI; DELETE FROM POS_KASIYEROTURUM");
  }
}

TEST(CashierImport, ANewNumberGivenTwiceBecomesOneCashierWithItsLastLine) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  AddRegisters(c, 2);
  ASSERT_EQ(Import(t, dir, {Kasiyer("4", "İlk satır", "p1", "10"), Kasiyer("5", "Başka", "p5", "5"),
                            Kasiyer("4", "Son satır", "p2", "20")}),
            "");
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, Ad, Sifre, MaksIndOran FROM POS_KASIYER ORDER BY 1"),
            QStringList({"4|Son satır|p2|20", "5|Başka|p5|5"}));
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, count(*), count(DISTINCT Yetki_Kodu) FROM POS_KASIYERYETKI"
                    " GROUP BY 1 ORDER BY 1"),
            QStringList({"4|56|56", "5|56|56"}));
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, count(*) FROM POS_KASIYEROTURUM GROUP BY 1 ORDER BY 1"),
            QStringList({"4|2", "5|2"}));
  // Rights are numbered without gaps.
  EXPECT_EQ(One(c, "SELECT count(DISTINCT Yetki_ID) || '/' || max(Yetki_ID) FROM POS_KASIYERYETKI"), "112/112");
}





TEST(CashierInsert, WritesCashierSessionsRightsAndDerivedValues) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddRegisters(c, 2);
  Insert(c, 4, "Dördüncü", "şifre", "14,2,1");
  Insert(c, 3, QString(50, u'Ç'), "123456789012", "");  // cut at 40 and 10 as the parameters say
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, Yetki_Kodu, Yetki_ID FROM POS_KASIYERYETKI ORDER BY Yetki_ID"),
            QStringList({"3|0|1", "4|1|2", "4|2|3", "4|14|4"}));
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, Kasa_No FROM POS_KASIYEROTURUM ORDER BY 1, 2"),
            QStringList({"3|1", "3|2", "4|1", "4|2"}));
  EXPECT_EQ(One(c, "SELECT Ad || '|' || Sifre FROM POS_KASIYER WHERE Kasiyer_No = 3"),
            QString(40, u'Ç') + "|1234567890");
  // The derived password is a salted hash of the password; the check value
  // is the one the function gives for the record as written.
  EXPECT_EQ(One(c, "SELECT crypt('şifre', Hpwd) = Hpwd AND crypt('sifre', Hpwd) <> Hpwd FROM POS_KASIYER"
                   " WHERE Kasiyer_No = 4"),
            "true");
  EXPECT_EQ(One(c, "SELECT HCheck = FN_HCHECK('4', 'Dördüncü', '0', Kayit_Tarihi, 'şifre', '14-2-1')"
                   " FROM POS_KASIYER WHERE Kasiyer_No = 4"),
            "true");
  EXPECT_EQ(One(c, "SELECT HCheck = FN_HCHECK('3', Ad, '0', Kayit_Tarihi, '1234567890', '')"
                   " FROM POS_KASIYER WHERE Kasiyer_No = 3"),
            "true");

  // A second call for the same number adds a second cashier and rewrites
  // the derived values of both.
  const QString oldCheck = One(c, "SELECT HCheck FROM POS_KASIYER WHERE Kasiyer_No = 4");
  Insert(c, 4, "Dördüncü", "şifre", "14,2");
  EXPECT_EQ(One(c, "SELECT count(DISTINCT HCheck) || '/' || count(*) FROM POS_KASIYER WHERE Kasiyer_No = 4"), "1/2");
  EXPECT_NE(One(c, "SELECT HCheck FROM POS_KASIYER WHERE Kasiyer_No = 4"), oldCheck);

  EXPECT_THROW(Insert(c, 5, "Beş", "5", "1", 300), db::DbError);   // discount outside tinyint
  EXPECT_THROW(Insert(c, 40000, "Kırk", "5", "1"), db::DbError);   // number outside smallint
}

TEST(CashierHash, NeverRaisesAndTheCheckFollowsEveryField) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  const QString big(100000, u'ş');
  for (const char* fn : {"FN_HPWD", "FN_HCHECK"}) {
    const QString call = QStringLiteral("SELECT %1(?, ?, ?, ?::timestamp, ?, ?) IS NOT NULL").arg(fn);
    EXPECT_EQ(One(c, call, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}), "true") << fn;
    EXPECT_EQ(One(c, call, {big, big, big, "2024-05-01 10:00:00", big, big}), "true") << fn;
  }
  const auto check = [&](const QVariant& rights, const QString& password = "pw", const QString& yetkili = "1") {
    return One(c, "SELECT FN_HCHECK('7', 'Ad', ?, '2024-05-01 10:00:00.123', ?, ?)", {yetkili, password, rights});
  };
  const QString base = check("1-2-14");
  EXPECT_EQ(check("1-2-14"), base);
  EXPECT_NE(check("1-2-15"), base);   // a permission changed
  EXPECT_NE(check("1-2"), base);      // a permission taken away
  EXPECT_NE(check("1-2-14", "px"), base);
  EXPECT_NE(check("1-2-14", "pw", "0"), base);
  EXPECT_NE(check(""), check(QVariant()));  // empty and missing differ
  // Salted: the same password gives a different derived value each time.
  EXPECT_EQ(One(c, "SELECT FN_HPWD('7', 'Ad', '1', NULL, 'pw', '') <> FN_HPWD('7', 'Ad', '1', NULL, 'pw', '')"), "true");
}

// The import waits for a save of the cashier list that is under way and then
// merges the file into what that save wrote: no cashier twice.
TEST(CashierImport, WaitsForASaveUnderWayAndMergesIntoWhatItWrote) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  AddRegisters(c, 1);
  // The save, as the editor makes it, before its commit.
  db::Connection saver;
  saver.open(t.connStr());
  saver.begin();
  saver.exec("SELECT SP_KASIYER_KILIDI()");
  saver.exec("DELETE FROM POS_KASIYERYETKI; DELETE FROM POS_KASIYEROTURUM; DELETE FROM POS_KASIYER");
  Insert(saver, 5, "Kaydedilen", "s", "7");
  QString result = "<not ended>";
  std::thread importer([&] {
    db::Connection own;
    own.open(t.connStr());
    result = ImportLines(own, dir.file("KASIYER.DAT"), 109,
                         {Kasiyer("5", "Dosyadaki", "dosya5", "10"), Kasiyer("6", "Yeni", "dosya6", "20")}, "\r\n");
  });
  const bool waited = QTest::qWaitFor([&] {
    return One(c, "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                  "AND wait_event_type = 'Lock'") == "1";
  }, 20000);
  saver.commit();
  importer.join();
  EXPECT_TRUE(waited);
  EXPECT_EQ(result, "");
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, Ad, Sifre FROM POS_KASIYER ORDER BY Kasiyer_No, ID"),
            QStringList({"5|Kaydedilen|dosya5", "6|Yeni|dosya6"}));
  EXPECT_EQ(One(c, "SELECT string_agg(Yetki_Kodu::text, ',') FROM POS_KASIYERYETKI WHERE Kasiyer_No = 5"), "7");
  EXPECT_EQ(Rows(c, "SELECT Kasiyer_No, count(*) FROM POS_KASIYEROTURUM GROUP BY Kasiyer_No ORDER BY 1"),
            QStringList({"5|1", "6|1"}));
}
