// The exchange-rate import (DOVIZKUR.DAT into POS_DOVIZ, message 10) and the
// special-code import (OZELKOD.DAT into POS_URUNKOD, message 138), both
// through SP_IMPORT_FILE, all or nothing.
#include "ImportRecords.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace testsupport;

namespace {

// The file name follows the type: 110 gives DOVIZKUR.DAT and any other type gives OZELKOD.DAT. The
// result is ImportLines' text, and the tests treat "" as success.
QString Import(TestDatabase& t, const TempDir& dir, int type, const QStringList& lines,
               const QString& eol = "\r\n") {
  return ImportLines(t.conn(), dir.file(type == 110 ? "DOVIZKUR.DAT" : "OZELKOD.DAT"), type, lines, eol);
}

// The rate is read as text so that its four decimals show exactly.
const char* kDoviz =
    "SELECT Doviz_No, Doviz_Turu, Doviz_Kuru::text FROM POS_DOVIZ ORDER BY Doviz_No";
// NULLS FIRST puts the all-NULL record from a blank line at the top. The last column only checks
// that the record date was set.
const char* kUrunKod =
    "SELECT Stok_Kodu, Kod_No, Kod, SERVERCOMPANYID, Kayit_Tarihi IS NOT NULL FROM POS_URUNKOD"
    " ORDER BY Stok_Kodu NULLS FIRST, Kod_No, Kod";

}  // namespace

// TL is dropped in any case, and an empty rate becomes 0.0000. "000345678" gives 34.5678 and
// "34.5" gives 0.0345, as the expected rows show. Message 10 is queued once per register, so three
// registers give three messages.
TEST(CurrencyImport, RatesInTenThousandthsNumberedByCodeWithoutTl) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t.conn(), 3);
  ASSERT_EQ(Import(t, dir, 110,
                   {Doviz("USD", "0034.5678"), Doviz("TL", "000010000"), Doviz("EUR", "000345678"),
                    Doviz("tl", "1"), Doviz("GBP", "34.5"), Doviz("ŞİĞÜÇ", "1.0000"), Doviz("AUD", "")}),
            "");
  // Numbered in Turkish alphabetical order: Ş before U.
  EXPECT_EQ(Rows(t.conn(), kDoviz), QStringList({"1|AUD|0.0000", "2|EUR|34.5678", "3|GBP|0.0345",
                                                 "4|ŞİĞÜÇ|1.0000", "5|USD|34.5678"}));
  // DISTINCT folds the rows into one, which proves that every row shares company 1, the same
  // validity settings and one timestamp across the three date columns.
  EXPECT_EQ(Rows(t.conn(), "SELECT DISTINCT SERVERCOMPANYID, Gecerlilik, Gecerlilik_Tipi, GecerliGun,"
                           " Doviz_Tarihi = Kayit_Tarihi AND Kayit_Tarihi = Gecerlilik_Tarihi FROM POS_DOVIZ"),
            QStringList({"1|true|1|30|true"}));
  EXPECT_EQ(MessageCount(t.conn(), 10), 3);
}

// Case is ignored when numbering, but the codes are stored as given. In Turkish order ç follows C,
// ı comes before İ, and Ş follows S.
TEST(CurrencyImport, CodesAreNumberedInTurkishOrderWithoutRegardToCase) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  ASSERT_EQ(Import(t, dir, 110,
                   {Doviz("usd", "1"), Doviz("ŞEK", "1"), Doviz("CAD", "1"), Doviz("çny", "1"), Doviz("DKK", "1"),
                    Doviz("İSK", "1"), Doviz("ırr", "1"), Doviz("ZAR", "1")}),
            "");
  EXPECT_EQ(Rows(t.conn(), "SELECT Doviz_Turu FROM POS_DOVIZ ORDER BY Doviz_No"),
            QStringList({"CAD", "çny", "DKK", "ırr", "İSK", "ŞEK", "usd", "ZAR"}));
}

// Blank lines are skipped, and the short rate "345" gives 0.0345.
TEST(CurrencyImport, BlankAndCrOnlyLinesAreNoCurrencyWhateverTheLineEnd) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  // Empty lines, a line of blanks and a short rate field that the line end follows.
  const QStringList lines = {"", Doviz("USD", "345678"), "          ", "EUR      345", ""};
  ASSERT_EQ(Import(t, dir, 110, lines, "\n"), "");
  const QStringList lf = Rows(t.conn(), kDoviz);
  // The second import replaces the first, so its rows must match the LF rows exactly.
  ASSERT_EQ(Import(t, dir, 110, lines, "\r\n"), "");
  EXPECT_EQ(Rows(t.conn(), kDoviz), lf);
  EXPECT_EQ(lf, QStringList({"1|EUR|0.0345", "2|USD|34.5678"}));
}


// 255 currencies fit (one more fails: see the import failures).
TEST(CurrencyImport, TwoHundredFiftyFiveCurrenciesFit) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  QStringList many;
  // The codes run C000 to C254, zero-padded to three digits.
  for (int i = 0; i < 255; ++i) many << Doviz(QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0')), "10000");
  EXPECT_EQ(Import(t, dir, 110, many), "");
  // The numbering ends at 255 with no gaps.
  EXPECT_EQ(Rows(t.conn(), "SELECT count(*), max(Doviz_No) FROM POS_DOVIZ"), QStringList{"255|255"});
}

// Every line becomes a record, the empty one included, and it gives all NULLs. Kod_No "  12"
// becomes 12 and a blank one becomes 0. Two imports across two registers queue 4 messages.
TEST(SpecialCodeImport, EveryLineIsARecordAndMessage138IsQueued) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t.conn(), 2);
  const QStringList lines = {OzelKod("8690001", "  12", "İÇECEK ŞIŞE ĞÜÇ"), OzelKod("8690001", "7", "Süt şişesi ğ"),
                             OzelKod("STK-2", "", ""), ""};
  ASSERT_EQ(Import(t, dir, 138, lines, "\n"), "");
  const QStringList lf = Rows(t.conn(), kUrunKod);
  EXPECT_EQ(lf, QStringList({"<NULL>|<NULL>|<NULL>|1|true", "8690001|7|Süt şişesi ğ|1|true",
                             "8690001|12|İÇECEK ŞIŞE ĞÜÇ|1|true", "STK-2|0||1|true"}));
  ASSERT_EQ(Import(t, dir, 138, lines, "\r\n"), "");
  EXPECT_EQ(Rows(t.conn(), kUrunKod), lf);
  EXPECT_EQ(MessageCount(t.conn(), 138), 4);
}



