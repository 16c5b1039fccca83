// The product import ("URUN.DAT": products, single products) and the
// price-level import ("URUNTKST.DAT") on a real database, from small files in
// code page 1254.
#include "ImportRecords.h"
#include "platform/TextFile1254.h"

#include <gtest/gtest.h>
#include <vector>

using testsupport::TempDir;
using testsupport::TestDatabase;
using testsupport::Urun;

namespace {

// Fixture shared by the product and price-level tests. SetUp gives each test its own TestDatabase;
// import writes lines into a file in dir and runs the import of the given type; dump and
// messageCodes read the outcome back as text, so a whole table is compared in one EXPECT_EQ.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER();
    // Created only after the server check, so a test stopped by that check has no database and t
    // stays null.
    t = std::make_unique<TestDatabase>();
  }
  db::Connection& c() { return t->conn(); }

  // Writes the lines (each followed by eol) in 1254 and imports the file.
  void import(int type, const QStringList& lines, const QString& eol = "\r\n",
              const QString& name = "URUN.DAT") {
    // A failed import becomes a thrown db::DbError, so the test stops at that import instead of
    // going on to compare tables.
    const QString error = importError(type, lines, name, eol);
    if (!error.isEmpty()) throw db::DbError(error.toStdString());
  }
  // The argument order differs from import: here the file name comes before the line end, while
  // import takes the line end first.
  QString importError(int type, const QStringList& lines, const QString& name = "URUN.DAT",
                      const QString& eol = "\r\n") {
    return testsupport::ImportLines(c(), dir.file(name), type, lines, eol);
  }
  void addRegisters(int n) {
    // Register numbers start at 11 and codes at AB1, so addRegisters(2) gives 11/AB1 and 12/AB2,
    // the numbers the message checks expect.
    for (int i = 1; i <= n; ++i)
      c().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (?, ?)",
                {10 + i, QStringLiteral("AB%1").arg(i)});
  }
  // Every row of a query, each row's values joined by "|" (NULL shown as ~).
  QStringList dump(const QString& sql) {
    const auto rs = c().query(sql);
    QStringList out;
    for (const auto& row : rs.rows) {
      QStringList cells;
      // NULL becomes "~" so it stays apart from an empty string, which leaves nothing between two
      // bars (the empty INFO in "11|11|7|1||false").
      for (const auto& v : row) cells << (v.isNull() ? QStringLiteral("~") : v.toString());
      out << cells.join('|');
    }
    return out;
  }
  QList<int> messageCodes() {
    QList<int> out;
    // Ordered by message ID, so codes come back in the order they were queued.
    for (const auto& s : dump("SELECT CODE FROM SERVER_MESSAGE ORDER BY SERVERMESSAGEID")) out << s.toInt();
    return out;
  }

  // Held by pointer so it is built in SetUp, after the server check, not with the fixture.
  std::unique_ptr<TestDatabase> t;
  TempDir dir;
};

using ProductImport = ImportTest;

TEST_F(ProductImport, ReplacesTheProductTablesAndQueuesCode7) {
  addRegisters(2);
  // Old rows in all three product tables; none of them may survive the import.
  c().exec("INSERT INTO POS_URUN (Stok_Kodu, PLUNO) VALUES ('ESKI', 9);"
           "INSERT INTO POS_URUNFIYAT (Stok_Kodu, Fiyat_No, Fiyat) VALUES ('ESKI', 3, 5);"
           "INSERT INTO POS_BARKOD (Barkod, Stok_Kodu) VALUES ('ESKI', 'ESKI')");
  // Fields in order: nb, plu, barkod, ad, fiyat, dep, birim, tart. nb "1" shows as Puansiz true,
  // "000101" as PLU 101, and the nine-digit price 001234567 is read in hundredths as 12345.67.
  Urun a{"1", "000101", "8690000000101", "İğne Şişi Ürün Çay", "001234567", "05", "ADET", "H"};
  // The price with a point, 001234.50, is 1234.50; the padded PLU " 102  " reads as 102; flag "P"
  // gives Tart 1 and Secim_Flags 1.
  Urun b{"0", " 102  ", "2000000000102", "Peynir", "001234.50", "12", "KG", "P"};
  // A blank nb counts as not Puansiz; flag "E" gives Tart 1 but leaves Secim_Flags NULL, and
  // 000000099 is 0.99.
  Urun d{" ", "000103", "Elma", "Elma", "000000099", "01", "kg", "E"};
  import(107, {a.line(), b.line(), d.line()});

  EXPECT_EQ(dump("SELECT Stok_Kodu, PLUNO, URUNID, Urun_Adi, Dep_No, Toptan_Dep, Birim, Tart, Fiyat_No, "
                 "Puansiz, SERVERCOMPANYID, Secim_Flags, Birim_No, Kayit_Tarihi IS NOT NULL FROM POS_URUN ORDER BY ID"),
            QStringList({"8690000000101|101|101|İğne Şişi Ürün Çay|5|5|ADET|0|1|true|1|~|2|true",
                         "2000000000102|102|102|Peynir|12|12|KG|1|1|false|1|1|1|true",
                         "Elma|103|103|Elma|1|1|kg|1|1|false|1|~|1|true"}));
  // Every level of the earlier prices is gone; the price is in hundredths.
  EXPECT_EQ(dump("SELECT URUNID, Stok_Kodu, Sube_No, Fiyat_No, Fiyat::text, Toptan_Fiyat::text, SERVERCOMPANYID, "
                 "Birim_No, Kayit_Tarihi IS NOT NULL FROM POS_URUNFIYAT ORDER BY ID"),
            QStringList({"101|8690000000101|1|1|12345.6700|12345.6700|1|2|true",
                         "102|2000000000102|1|1|1234.5000|1234.5000|1|1|true",
                         "103|Elma|1|1|0.9900|0.9900|1|1|true"}));
  // Barcode rows keep each product's barcode as stock code and carry URUNID 0, unlike the price
  // rows.
  EXPECT_EQ(dump("SELECT Barkod, Stok_Kodu, Tart, Secim_Flags, URUNID, Birim_No, SERVERCOMPANYID FROM POS_BARKOD ORDER BY ID"),
            QStringList({"8690000000101|8690000000101|0|~|0|2|1", "2000000000102|2000000000102|1|1|0|1|1",
                         "Elma|Elma|1|~|0|1|1"}));
  // New units in descending text order; "kg" is the unit "KG".
  EXPECT_EQ(dump("SELECT Birim_No, Birim FROM POS_BIRIM ORDER BY ID"), QStringList({"1|KG", "2|ADET"}));
  // One code-7 message per register, queued with status 1 and an empty INFO.
  EXPECT_EQ(dump("SELECT C.CASHREGISTERNO, M.CASHREGISTERNO, M.CODE, M.STATUS, M.INFO, M.ISDELETED "
                 "FROM SERVER_MESSAGE M JOIN SERVER_CASHREGISTER C USING (SERVERCASHREGISTERID) ORDER BY 1"),
            QStringList({"11|11|7|1||false", "12|12|7|1||false"}));
  // The product import of type 107 writes nothing to the single-product table.
  EXPECT_TRUE(dump("SELECT 1 FROM POS_TEKURUN").isEmpty());
}

TEST_F(ProductImport, ReadsBothPriceFormsAndBlanks) {
  // p63 is the 63-character line, with the price point inside the nine-character field.
  Urun p63{.plu = "1", .fiyat = "001234.50"};
  // 64-character form: seven digits, point at 55, two decimals; the later
  // fields one position further right.
  Urun p64{.plu = "2", .fiyat = "0001234.50", .dep = "07", .birim = "PKT", .tart = "P"};
  // Nine digits without a point: the last two are decimals, so 001234567 is 12345.67.
  Urun whole{.plu = "3", .fiyat = "001234567"};
  // All-blank numeric fields read as 0 (PLU 0, price 0.00, department 0), and the line is still
  // imported.
  Urun blank{.nb = " ", .plu = "      ", .fiyat = "         ", .dep = "  "};
  // Blanks around the digits are dropped before the hundredths rule: "  12345  " is 123.45 and "
  // 3" is department 3.
  Urun spaced{.plu = "  5   ", .fiyat = "  12345  ", .dep = " 3"};
  import(107, {p63.line(), p64.line(), whole.line(), blank.line(), spaced.line()});
  EXPECT_EQ(dump("SELECT F.URUNID, F.Fiyat::text, U.Dep_No, U.Birim, U.Tart, U.Secim_Flags, U.Puansiz "
                 "FROM POS_URUNFIYAT F JOIN POS_URUN U ON U.ID = F.ID ORDER BY F.ID"),
            QStringList({"1|1234.5000|1|ADET|0|~|false", "2|1234.5000|7|PKT|1|1|false",
                         "3|12345.6700|1|ADET|0|~|false", "0|0.0000|0|ADET|0|~|false",
                         "5|123.4500|3|ADET|0|~|false"}));
}

TEST_F(ProductImport, NewUnitsAreNumberedAfterTheExistingOnes) {
  // Existing numbers 1 to 3 stay; new units are numbered from 4.
  c().exec("INSERT INTO POS_BIRIM (Birim_No, Birim) VALUES (1, 'A'), (2, 'B'), (3, 'C')");
  import(107, {Urun{.plu = "1", .birim = "ADET"}.line(), Urun{.plu = "2", .birim = "KG"}.line(),
               Urun{.plu = "3", .birim = "a"}.line(), Urun{.plu = "4", .birim = "KG"}.line()});
  // KG sorts above ADET in descending order, so KG gets 4 and ADET 5; "a" is the existing "A", not
  // a new unit.
  EXPECT_EQ(dump("SELECT Birim_No, Birim FROM POS_BIRIM ORDER BY ID"),
            QStringList({"1|A", "2|B", "3|C", "4|KG", "5|ADET"}));
  // The second KG reuses number 4 instead of adding a row.
  EXPECT_EQ(dump("SELECT Birim_No FROM POS_URUN ORDER BY ID"), QStringList({"5", "4", "1", "4"}));
}

TEST_F(ProductImport, NewUnitsAreSortedWithoutRegardToCase) {
  // Descending order ignores case as the comparison does: "KG" before "adet",
  // though a plain byte order would put the small letters first.
  import(107, {Urun{.plu = "1", .birim = "adet"}.line(), Urun{.plu = "2", .birim = "KG"}.line()});
  // KG is first in descending order and gets 1; adet gets 2.
  EXPECT_EQ(dump("SELECT Birim_No, Birim FROM POS_BIRIM ORDER BY ID"), QStringList({"1|KG", "2|adet"}));
  EXPECT_EQ(dump("SELECT Birim_No FROM POS_URUN ORDER BY ID"), QStringList({"2", "1"}));
}

TEST_F(ProductImport, NewUnitsFollowTurkishOrderAndMatchTurkishLetterCase) {
  // "kilo" is the unit "KİLO" (i and İ are one letter in Turkish; ı and I
  // another); new units go in descending Turkish order (Ç after C, Ş after S).
  c().exec("INSERT INTO POS_BIRIM (Birim_No, Birim) VALUES (1, 'KİLO')");
  QStringList lines;
  int plu = 0;
  // The "ışık" and "IŞIK" products share one unit, stored as "IŞIK"; "kilo" adds none.
  for (const char* unit : {"kilo", "ŞİŞE", "ÇİFT", "CAM", "ZAR", "SET", "ışık", "IŞIK", "DAM"})
    lines << Urun{.plu = QString::number(++plu), .birim = QString::fromUtf8(unit)}.line();
  import(107, lines);
  // Descending Turkish order gives ZAR 2, ŞİŞE 3, SET 4, IŞIK 5, DAM 6, ÇİFT 7, CAM 8 after the
  // existing KİLO 1.
  EXPECT_EQ(dump("SELECT Birim_No, Birim FROM POS_BIRIM ORDER BY Birim_No"),
            QStringList({"1|KİLO", "2|ZAR", "3|ŞİŞE", "4|SET", "5|IŞIK", "6|DAM", "7|ÇİFT", "8|CAM"}));
  EXPECT_EQ(dump("SELECT Birim_No FROM POS_URUN ORDER BY ID"),
            QStringList({"1", "3", "7", "8", "2", "4", "5", "5", "6"}));
}

TEST_F(ProductImport, RecordsDoNotDependOnTheLineEnds) {
  // An empty unit and a blank flag still make a full 63-character line; the import keeps the empty
  // unit and reads the blank flag as Tart 1.
  const QString fullWidthBlankEnd = Urun{.plu = "1", .birim = "", .tart = " "}.line();
  ASSERT_EQ(fullWidthBlankEnd.size(), 63);
  // Without a flag character the record is still read, with Tart 1 as for a blank flag.
  const QString flagMissing = Urun{.plu = "2", .tart = ""}.line();
  const QStringList lines = {fullWidthBlankEnd,
                             flagMissing,
                             QString(63, ' '),                      // blank: skipped
                             "",                                    // empty: skipped
                             Urun{.plu = "3"}.line().left(40),      // short: skipped
                             Urun{.plu = "4", .ad = "Çiğ Köfte"}.line()};
  // Index 0 holds the CRLF result, index 1 the LF one.
  QStringList seen[2];
  int i = 0;
  for (const QString eol : {"\r\n", "\n"}) {
    import(107, lines, eol);
    // Each import replaces the tables, so this dump holds only the file just imported.
    seen[i++] = dump("SELECT PLUNO, Urun_Adi, Birim, Tart, Secim_Flags, Birim_No IS NOT NULL FROM POS_URUN ORDER BY ID");
  }
  EXPECT_EQ(seen[0], QStringList({"1|Ürün||1|~|true", "2|Ürün|ADET|1|~|true", "4|Çiğ Köfte|ADET|0|~|true"}));
  EXPECT_EQ(seen[1], seen[0]);
}

TEST_F(ProductImport, AFileWithoutRecordsEmptiesTheTablesAndStillQueues) {
  // One register, so each import queues exactly one message.
  addRegisters(1);
  import(107, {Urun{}.line()});
  import(107, {"kısa", ""});
  // The second file holds only a short line and an empty one: no record, yet the rows of the first
  // import are gone.
  EXPECT_TRUE(dump("SELECT 1 FROM POS_URUN UNION ALL SELECT 1 FROM POS_URUNFIYAT UNION ALL SELECT 1 FROM POS_BARKOD")
                  .isEmpty());
  // Both imports queued code 7, the second with no record to send.
  EXPECT_EQ(messageCodes(), QList<int>({7, 7}));
}




TEST_F(ProductImport, SingleProductsLeaveTheProductTablesAlone) {
  addRegisters(2);
  import(107, {Urun{.plu = "1", .birim = "KG"}.line()});
  const auto productTables = [&] { return dump("SELECT * FROM POS_URUN") + dump("SELECT * FROM POS_BIRIM"); };
  // The earlier 107 import created unit KG as number 1; the single products below match it.
  const QStringList products = productTables();
  // Emptied so that only the messages of the 1071 import are counted.
  c().exec("DELETE FROM SERVER_MESSAGE");
  import(1071, {Urun{.nb = "5", .plu = "21", .barkod = "TEK1", .ad = "Şalgam Suyu İçecek", .fiyat = "000012345",
                     .dep = "09", .birim = "kg", .tart = "P"}
                    .line(),
                Urun{.plu = "22", .barkod = "TEK2", .birim = "YENİ", .tart = "H"}.line()});
  // "kg" matches KG and gets Birim_No 1, and price 000012345 is 123.45. YENİ has no unit row, so
  // its Birim_No stays NULL and no unit is added.
  EXPECT_EQ(dump("SELECT Stok_Kodu, PLUNO, Urun_Adi, Dep_No, Toptan_Dep, Birim, Tart, Fiyat_No, Pasif, Promosuz, "
                 "Birim_No, Secim_Flags, SERVERCOMPANYID, Kayit_Tarihi IS NOT NULL FROM POS_TEKURUN ORDER BY ID"),
            QStringList({"TEK1|21|Şalgam Suyu İçecek|9|9|kg|1|1|false|false|1|1|1|true",
                         "TEK2|22|Ürün|1|1|YENİ|0|1|false|false|~|~|1|true"}));
  EXPECT_EQ(dump("SELECT Stok_Kodu, Sube_No, Fiyat_No, Fiyat::text, Toptan_Fiyat::text, Birim_No, SERVERCOMPANYID "
                 "FROM POS_TEKURUNFIYAT ORDER BY ID"),
            QStringList({"TEK1|1|1|123.4500|123.4500|1|1", "TEK2|1|1|1.0000|1.0000|~|1"}));
  EXPECT_EQ(dump("SELECT Barkod, Stok_Kodu, Tart, Birim_No, Pasif, Secim_Flags, SERVERCOMPANYID FROM POS_TEKBARKOD ORDER BY ID"),
            QStringList({"TEK1|TEK1|1|1|false|1|1", "TEK2|TEK2|0|~|false|~|1"}));
  EXPECT_EQ(productTables(), products);
  // One code-123 message per register; the 1071 import queues no code 7.
  EXPECT_EQ(messageCodes(), QList<int>({123, 123}));
}

// ---------------------------------------------------------------------------

class PriceLevelImport : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The base SetUp may have ended the test as skipped with no database made, so nothing below
    // may run.
    if (IsSkipped()) return;
    addRegisters(2);
    // PLU 1 has two barcodes; 1072 queues nothing, the price levels follow.
    import(1072, {Urun{.plu = "1", .barkod = "B1A", .birim = "KG"}.line(),
                  Urun{.plu = "1", .barkod = "B1B", .birim = "ADET"}.line(),
                  Urun{.plu = "2", .barkod = "B2"}.line(), Urun{.plu = "3", .barkod = "B3"}.line()});
    // A level-5 price for PLU 3 that the level import must remove, although the file gives PLU 3
    // no valid level.
    c().exec("INSERT INTO POS_URUNFIYAT (URUNID, Stok_Kodu, Fiyat_No, Fiyat) VALUES (3, 'B3', 5, 9)");
  }
  void importLevels(const QStringList& lines, const QString& eol = "\r\n") {
    import(129, lines, eol, "URUNTKST.DAT");
  }
  QStringList levels() {
    // Only the rows above level 1, the ones the level import replaces.
    return dump("SELECT URUNID, Stok_Kodu, Sube_No, Fiyat_No, Fiyat::text, Toptan_Fiyat::text, Birim_No, "
                "SERVERCOMPANYID, Kayit_Tarihi IS NOT NULL FROM POS_URUNFIYAT WHERE Fiyat_No > 1 ORDER BY ID");
  }
};

TEST_F(PriceLevelImport, ReplacesTheLevelsAboveOneAndQueues7Then129) {
  ASSERT_TRUE(messageCodes().isEmpty());
  // Level-1 rows, written by the product import, kept to compare after.
  const QStringList base = dump("SELECT * FROM POS_URUNFIYAT WHERE Fiyat_No = 1 ORDER BY ID");
  // Each line is a six-character PLU, a blank, the level, a blank and a ten-character price:
  // "0000012345" is 123.45 in hundredths, and "0001234.50" is 1234.50.
  importLevels({"000001 2 0000012345", "000001 3 0001234.50", "000002 2 0000000100",
                "000099 2 0000000500",  // no such product
                "000002 1 0000099999",  // level 1 is the product import's
                "000003 0 0000000777",  // level 0 never is a level
                ""});
  // PLU 1 has two barcodes, so each of its levels is written twice, with the unit number of each
  // barcode (KG 1, ADET 2).
  EXPECT_EQ(levels(), QStringList({"1|B1A|1|2|123.4500|123.4500|1|1|true", "1|B1B|1|2|123.4500|123.4500|2|1|true",
                                   "1|B1A|1|3|1234.5000|1234.5000|1|1|true", "1|B1B|1|3|1234.5000|1234.5000|2|1|true",
                                   "2|B2|1|2|1.0000|1.0000|2|1|true"}));
  EXPECT_EQ(dump("SELECT * FROM POS_URUNFIYAT WHERE Fiyat_No <= 1 ORDER BY ID"), base);
  // All code-7 messages come before the code-129 ones, one of each per register.
  EXPECT_EQ(messageCodes(), QList<int>({7, 7, 129, 129}));
}



TEST_F(PriceLevelImport, BlanksAndLineEnds) {
  QStringList seen[2];
  int i = 0;
  for (const QString eol : {"\r\n", "\n"}) {
    // A blank price reads 0 and the short "25" is 0.25; the blank and empty lines are skipped.
    importLevels({"     2 2           ", "000002 3 25", "000002 4 0000000250", "   ", ""}, eol);
    seen[i++] = levels();
  }
  // The second import replaces the first, so seen[1] holds these three rows again, not six.
  EXPECT_EQ(seen[0], QStringList({"2|B2|1|2|0.0000|0.0000|2|1|true", "2|B2|1|3|0.2500|0.2500|2|1|true",
                                  "2|B2|1|4|2.5000|2.5000|2|1|true"}));
  EXPECT_EQ(seen[1], seen[0]);
}

}  // namespace
