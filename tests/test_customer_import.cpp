// The customer import: CARI.DAT through SP_IMPORT_FILE into POS_CARI and
// POS_MUSTERIKART, message 8 for every register, all or nothing.
#include "ImportRecords.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace testsupport;

namespace {

// CARI.DAT is always imported as type 108. The result is "" on success.
QString Import(TestDatabase& t, const TempDir& dir, const QStringList& lines, const QString& eol = "\r\n") {
  return ImportLines(t.conn(), dir.file("CARI.DAT"), 108, lines, eol);
}

// Ordering by ID after the code keeps duplicate codes in insertion order. Oran is read as text to
// show its two decimals.
const char* kCari =
    "SELECT Musteri_Kodu, Musteri_Adi, Adres, Il, VDaire, VNo, Oran::text, Fiyat_No, Firma, Musteri_Soyad, Ilce,"
    " TcNo, TelNo, GSMNo, Evli, Secim_Flags, SERVERCOMPANYID, Email, Dogum_Gunu, Kayit_Tarihi IS NOT NULL"
    " FROM POS_CARI ORDER BY Musteri_Kodu, ID";
const char* kKart =
    "SELECT Musteri_Kart_No, Musteri_Kodu, SERVERCOMPANYID, Kayit_Tarihi IS NOT NULL"
    " FROM POS_MUSTERIKART ORDER BY Musteri_Kodu, ID";

}  // namespace

// The second import removes the first import's customer. Duplicate code C002 is kept twice, each
// with its own card. The lines "kısa satır", "" and blanks yield no rows.
TEST(CustomerImport, ReplacesCustomersAndCardsAndQueuesMessage8) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t.conn(), 2);
  ASSERT_EQ(Import(t, dir, {Cari("1", "ESKİ", "Eski", "", "", "", "", "")}), "");
  const QStringList lines = {
      Cari("000001", "C001", "İŞÇİ ĞÜLŞEN Ç", "Atatürk Cad. Işık Sok. No:5 Şişli ağaç", "ÜSKÜDAR", "1234567890", "5.", "00"),
      Cari("2", "C002", "Beta Ltd", "", "KADIKÖY", "9876543210", "10", "03"),
      Cari("3", "C002", "Aynı kod", "", "", "", "", ""),
      "kısa satır",
      "",
      "  ",
  };
  ASSERT_EQ(Import(t, dir, lines), "");
  // The fifth field fills both Il and VDaire. "5." gives Oran 5.00, and the price level "00"
  // becomes 1 while "03" stays 3. Firma is true, Evli false and Secim_Flags 12.
  EXPECT_EQ(Rows(t.conn(), kCari),
            QStringList({"C001|İŞÇİ ĞÜLŞEN Ç|Atatürk Cad. Işık Sok. No:5 Şişli ağaç|ÜSKÜDAR|ÜSKÜDAR|1234567890|5.00|1|true||"
                         "||||false|12|1|<NULL>|<NULL>|true",
                         "C002|Beta Ltd||KADIKÖY|KADIKÖY|9876543210|10.00|3|true||||||false|12|1|<NULL>|<NULL>|true",
                         "C002|Aynı kod|||||0.00|1|true||||||false|12|1|<NULL>|<NULL>|true"}));
  EXPECT_EQ(Rows(t.conn(), kKart), QStringList({"C001|C001|1|true", "C002|C002|1|true", "C002|C002|1|true"}));
  EXPECT_EQ(MessageCount(t.conn(), 8), 4);  // two imports, two registers
}

// The 150 blanks and the record cut to 140 characters yield no rows, so only C007 remains.
TEST(CustomerImport, FullWidthRecordWithBlankTailIsImportedWhateverTheLineEnd) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  // The last four fields are blank: without them the line has 47 characters.
  const QStringList lines = {Cari("7", "C007", "Son alanlar boş", "", "", "", "", ""),
                             QString(150, u' '), Cari("8", "C008", "Kısa", "", "", "", "", "").left(140)};
  ASSERT_EQ(Import(t, dir, lines, "\n"), "");
  const QStringList lf = Rows(t.conn(), kCari);
  // Reimporting with CRLF must reproduce the LF rows exactly.
  ASSERT_EQ(Import(t, dir, lines, "\r\n"), "");
  EXPECT_EQ(Rows(t.conn(), kCari), lf);
  ASSERT_EQ(lf.size(), 1);
  EXPECT_TRUE(lf[0].startsWith("C007|Son alanlar boş|||||0.00|1|")) << lf[0].toStdString();
}





// Every row's Kayit_Tarihi must fall between one minute before and one second after LOCALTIMESTAMP
// of the checking query. bool_and is true only if all of them fit.
TEST(CustomerImport, RowsCarryTheServersCurrentTime) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  ASSERT_EQ(Import(t, dir, {Cari("1", "C1", "Zaman", "", "", "", "", "")}), "");
  const char* recent = "Kayit_Tarihi BETWEEN LOCALTIMESTAMP - interval '1 minute' AND LOCALTIMESTAMP + interval '1 second'";
  EXPECT_EQ(Rows(t.conn(), QStringLiteral("SELECT bool_and(%1) FROM POS_CARI").arg(recent)), QStringList{"true"});
  EXPECT_EQ(Rows(t.conn(), QStringLiteral("SELECT bool_and(%1) FROM POS_MUSTERIKART").arg(recent)),
            QStringList{"true"});
}
