// The promotion import (PROMO.DAT, file type 111): the record kinds, the
// promotion tables table by table, the expiry test, periods, the point type,
// customer rules, and that a failed import changes nothing.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {

using Fields = std::vector<std::pair<int, QString>>;  // 1-based position, text

// A fixed-width line: each text placed at its position, blanks between.
QString Rec(const Fields& fields) {
  // Fields are applied in list order, each overlaying the line built so far, so a field may start
  // past the current end or overwrite text already placed. For example {{1, "PN"}, {4, "H"}} gives
  // "PN H".
  QString line;
  for (const auto& [pos, text] : fields) {
    // Pads with blanks up to the field's start when the line is still shorter. From "PN" (size 2),
    // a field at position 4 first adds one blank.
    if (line.size() < pos - 1) line += QString(pos - 1 - line.size(), u' ');
    // Replaces exactly text.size() characters at the position and keeps whatever lies after them.
    // A later field can therefore overwrite part of an earlier one without shifting the rest.
    line = line.left(pos - 1) + text + line.mid(pos - 1 + text.size());
  }
  return line;
}

// Default start and end of every helper record. The end lies far enough ahead that a record using
// it is current, and both parse as day.month.year.
const QString kStart = QStringLiteral("01.01.2024 00:00:00");
const QString kEnd = QStringLiteral("31.12.2099 23:59:59");

// A PN record with its fixed fields at 6, 17, 21 and 64 written as "0". ilk and son go to the two
// 19-wide date fields at 86 and 106.
QString PN(const QString& ct, const QString& grp, const QString& puan, const QString& ptl,
           const QString& belge, const QString& acik, const QString& ilk = kStart, const QString& son = kEnd) {
  return Rec({{1, "PN"}, {4, ct}, {6, "0"}, {17, "0"}, {21, "0"}, {32, grp}, {53, puan}, {64, "0"},
              {75, ptl}, {86, ilk}, {106, son}, {125, belge}, {145, acik}});
}
// The tag parameter lets a test write the record's tag in lower case, for example "p1".
QString P1(const QString& ct, const QString& sub, const QString& pct, const QString& amt,
           const QString& ilk = kStart, const QString& son = kEnd, const QString& tag = "P1") {
  return Rec({{1, tag}, {4, ct}, {6, sub}, {17, pct}, {20, amt}, {34, ilk}, {54, son}});
}
QString P2(const QString& ct, const QString& qty, const QString& plu, const QString& pct, const QString& amt,
           const QString& puan, const QString& ilk = kStart, const QString& son = kEnd) {
  return Rec({{1, "P2"}, {4, ct}, {6, qty}, {9, plu}, {16, pct}, {19, amt}, {30, puan}, {34, ilk}, {54, son}});
}
// P3, P4 and PF helpers always write customer type "K" and the default period. Tests of these
// kinds therefore vary only the product and amount fields.
QString P3(const QString& plu, const QString& qty, const QString& vplu, const QString& vqty, const QString& amt) {
  return Rec({{1, "P3"}, {4, "K"}, {6, plu}, {13, qty}, {16, vplu}, {23, vqty}, {26, amt}, {38, kStart},
              {58, kEnd}});
}
QString P4(const QString& sub, const QString& vqty, const QString& vplu, const QString& amt) {
  return Rec({{1, "P4"}, {4, "K"}, {6, sub}, {17, vqty}, {20, vplu}, {27, amt}, {39, kStart}, {59, kEnd}});
}
// PF is P4 with its product and quantity fields swapped: the PLU comes at 17 and the quantity at
// 24, where P4 puts the quantity at 17 and the PLU at 20.
QString PF(const QString& sub, const QString& vplu, const QString& vqty, const QString& amt) {
  return Rec({{1, "PF"}, {4, "K"}, {6, sub}, {17, vplu}, {24, vqty}, {27, amt}, {39, kStart}, {59, kEnd}});
}
// The fields at 37 and 44 are written as "0". vdept is the last field, at 113, after the dates at
// 73 and 93.
QString P7(const QString& dept, const QString& sub, const QString& pct, const QString& amt,
           const QString& vdept, const QString& ilk = kStart, const QString& son = kEnd) {
  return Rec({{1, "P7"}, {4, "K"}, {6, dept}, {11, sub}, {22, pct}, {26, amt}, {37, "0"}, {44, "0"},
              {73, ilk}, {93, son}, {113, vdept}});
}

// Every table the import replaces, with the columns compared (timestamps of
// the import itself left out), in key order.
const std::vector<std::pair<QString, QString>> kTables = {
    {"POS_PROMOSYON_PERIOD", "ID, Aciklama, Baslama_Tarihi, Sonlanma_Tarihi, Baslama_Saati::time, "
                             "Sonlanma_Saati::time, Calisma_Gunleri"},
    {"POS_PROMOSYON_TIP", "ID, Aciklama, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1, Parametre2, Parametre3"},
    {"POS_PROMOSYON", "ID, PeriodID, Havuz_Num, Oncelik, TipID, Aciklama, Kod, Tanim, Max_Calisma, Max_Kullanma, "
                      "Uygulama_Asamasi, Belge_Toplami_Secimi, Kullanim_Sekli, Secim_Flags, Aktif, "
                      "Kasiyer_Aciklama, Max_Limit, Kasiyeri_Bilgilendir, Kasiyeri_Uyar"},
    {"POS_PROMOSYON_TIP_DETAY", "ID, PromosyonID, Min_Miktar, Indirim, Havuz_Param"},
    {"POS_PROMOSYON_URUNKOSUL", "ID, PromosyonId, Aciklama, Min_Adet, Min_Tutar"},
    {"POS_PROMOSYON_URUNKOSUL_DETAY", "ID, KosulPaketID, Kayit_Tipi, Kayit_Degeri, Havuz_Param, Min_Adet, Min_Tutar"},
    {"POS_PROMOSYON_URUNPAKET", "ID, PromosyonID, Aciklama, Limit_Tip, \"LIMIT\""},
    {"POS_PROMOSYON_URUNPAKET_DETAY", "ID, UrunPaketID, Kayit_Tipi, Kayit_Degeri, Min_Limit, Max_Limit, "
                                      "Havuz_Param, Genel_Kriteri_Yoksay, Yeni_Kriter"},
    {"POS_PROMOSYON_MUSTERI", "ID, PromosyonID, Kayit_Tipi, Kayit_Alt_Tipi, Kayit_Degeri, Operator, "
                              "Promosyon_Calissin"},
    {"POS_PROMOSYON_SUBE", "PromosyonID, SubeID"},
    {"POS_PROMOSYON_ODEME", "ID, PromosyonId"},
    {"POS_PROMOSYON_BIRLESTIRME", "ID, PromosyonId"},
    {"POS_PUAN_TIP", "ID, Kod, Aciklama, Secim_Flags, Gecerlilik_Suresi, Varsayilan_Kur"},
};

// Fixture giving each test its own database and temporary directory, plus helpers that import
// lines and read tables back as comparable text. Expected keys start at 1 because the database is
// new for each test.
class PromotionImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the database is built, so a test skipped for lack of a server never touches t.
    // PromotionParse::SetUp checks IsSkipped for the same reason.
    REQUIRE_TEST_SERVER();
    t = std::make_unique<TestDatabase>();
  }
  db::Connection& c() { return t->conn(); }

  // Writes PROMO.DAT (code page 1254) and imports it; the error text or "".
  QString import(const QStringList& lines, const QString& eol = "\r\n") {
    // File type 111 selects the promotion import. eol lets the golden test run the same lines with
    // CRLF and with LF endings.
    return testsupport::ImportLines(c(), dir.file("PROMO.DAT"), 111, lines, eol);
  }
  // Rows of one table as "a|b|c" texts, NULL as "NULL", in the order of the first column.
  QStringList rows(const QString& table, const QString& columns) {
    // Each column is wrapped in parentheses and cast to text, so an expression such as
    // Baslama_Saati::time works as a column. NULL becomes the word NULL, so it differs from an
    // empty text.
    QStringList parts;
    for (const QString& col : columns.split(", ")) parts << QStringLiteral("coalesce((%1)::text, 'NULL')").arg(col);
    // With "ID, PromosyonID" the query is SELECT coalesce((ID)::text, 'NULL') || '|' ||
    // coalesce((PromosyonID)::text, 'NULL') AS r FROM the table ORDER BY ID. Columns must be
    // separated by ", " exactly.
    const auto rs = c().query(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY %3")
                                  .arg(parts.join(" || '|' || "), table, columns.section(", ", 0, 0)));
    QStringList out;
    for (int i = 0; i < rs.size(); ++i) out << rs.value(i, "r").toString();
    return out;
  }
  // Looks up the table's column list in kTables. An unknown name records a test failure and
  // returns an empty list instead of querying.
  QStringList rows(const QString& table) {
    for (const auto& [name, cols] : kTables)
      if (name == table) return rows(name, cols);
    ADD_FAILURE() << "unknown table " << table.toStdString();
    return {};
  }
  // Every promotion table and the message queue, for "nothing changed".
  QStringList snapshot() {
    QStringList all;
    // Each table name is put before its rows. A row that moves from one table to another therefore
    // still changes the snapshot.
    for (const auto& [name, cols] : kTables) all << name << rows(name, cols);
    // The message queue is part of the snapshot, so a failed import that queued messages shows up
    // as a change.
    all << "SERVER_MESSAGE" << rows("SERVER_MESSAGE", "SERVERMESSAGEID, SERVERCASHREGISTERID, CODE");
    return all;
  }
  int messages(int code) {
    // Counts queued messages of one code. The tests expect one message of code 11 per register per
    // successful import.
    return c().query("SELECT count(*) AS n FROM SERVER_MESSAGE WHERE CODE = ?", {code}).value(0, "n").toInt();
  }
  void addRegisters(int n) {
    // Registers are numbered 1 to n. The message counts in the tests follow n.
    for (int i = 1; i <= n; ++i) c().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) VALUES (?)", {i});
  }
  void addProduct(const QString& code, int plu) {
    c().query("INSERT INTO POS_URUN (Stok_Kodu, PLUNO) VALUES (?, ?)", {code, plu});
  }
  // A date-time of the server's clock, as a PROMO.DAT date field.
  QString serverTime(const QString& expr) {
    // Formats with to_char in the file's day.month.year layout, so end dates built from the
    // server's clock can be written into a record directly.
    return c().query(QStringLiteral("SELECT to_char(%1, 'DD.MM.YYYY HH24:MI:SS') AS d").arg(expr))
        .value(0, "d").toString();
  }

  // Held by pointer so the database is created only after REQUIRE_TEST_SERVER lets the test run.
  std::unique_ptr<TestDatabase> t;
  TempDir dir;
};

// Every record kind, the kinds mixed in the file, an ignored line, an empty
// line, a lower-case tag and an expired record.
QStringList GoldenFile() {
  return {
      P1("H", "100.00", "10", ""),                                        // 1
      PN("H", "*GOLD*", "5", "0,25", "BK12345678901", "Altın Puan"),      // 2
      "XX bu satır okunmaz",                                              // 3
      P2("H", "03", "100", "15", "", "00"),                               // 4
      P2("K", "01", "200", "", "500", "00", kStart, "31.12.2099 23:59:58"),  // 5
      P2("K", "00", "300", "", "", "07"),                                 // 6
      P3("100", "02", "200", "01", ""),                                   // 7
      P4("5000", "02", "200", "3.00"),                                    // 8
      PF("75.00", "100", "00", "1.00"),                                   // 9
      P7("12", "20.00", "5", "", ""),                                     // 10
      P7("3", "", "", "2.50", "4"),                                       // 11
      PN("K", "", "2", "0,50", "", ""),                                   // 12
      P1("h", "", "20", "", kStart, kEnd, "p1"),                          // 13
      P1("H", "", "30", "", kStart, "31.12.2020 23:59:59"),               // 14, expired
      "",                                                                 // 15
      P3("200", "01", "100", "00", "1.50"),                               // 16
  };
}

// Runs the golden file once per line ending given in INSTANTIATE_TEST_SUITE_P.
class PromotionGolden : public PromotionImport, public ::testing::WithParamInterface<const char*> {};

TEST_P(PromotionGolden, EveryKindLandsInTheTablesInKindAndLineOrder) {
  // Two registers make the import queue two messages, checked at the end.
  addRegisters(2);
  // Three products share PLU 100 and are inserted out of stock-code order. The detail rows expect
  // A100, B300 and C200 in that order, so the import writes them sorted by stock code, not by
  // insertion.
  addProduct("B300", 100);
  addProduct("A100", 100);
  addProduct("C200", 100);
  addProduct("X200", 200);
  ASSERT_EQ(import(GoldenFile(), GetParam()), "");

  // Walk order: PN lines 2, 12; P1 1, 13; P2 4, 5, 6; P3 7, 16; P4 8; PF 9; P7 10, 11.
  // The first PN is promotion 1 and its point-spending promotion 2.
  EXPECT_EQ(rows("POS_PROMOSYON_PERIOD"),
            QStringList({"1|1|2024-01-01 00:00:00|2099-12-31 23:59:59|00:00:00|23:59:59|1111111",
                         "2|2|2024-01-01 00:00:00|2099-12-31 23:59:58|00:00:00|23:59:58|1111111"}));
  // Baslama_Saati and Sonlanma_Saati carry the day of the import as their date. This is why
  // kTables compares them only as ::time.
  EXPECT_EQ(c().query("SELECT count(*) AS n FROM POS_PROMOSYON_PERIOD WHERE Baslama_Saati::date = GETDATE()::date "
                      "AND Sonlanma_Saati::date = GETDATE()::date").value(0, "n").toInt(), 2);
  // Four promotion types result. The PN with point value 0,25 carries 1 and 0.25 in its last two
  // columns, while the other kinds have 0 and NULL.
  EXPECT_EQ(rows("POS_PROMOSYON_TIP"), QStringList({"1|1|2|1|1|1|0.25", "2|2|1|1|1|0|NULL", "3|3|1|2|1|0|NULL",
                                                    "4|4|1|6|1|0|NULL"}));
  EXPECT_EQ(rows("POS_PROMOSYON"),
            QStringList({
                "1|1|1|1|1|Altın Puan|BK12345678|Altın Puan|0|0|2|2|2|1|true|Altın Puan|0.00|false|false",
                "2|1|1|5|1|PUANHARCAMA|HARCAMA|PUANHARCAMA|0|0|2|2|1|1|true|Altın Puan|NULL|NULL|NULL",
                "3|1|1|1|1|Puan||Puan|0|0|2|2|2|1|true|Puan|0.00|false|false",
                "4|1|1|1|2|Ara Toplama İndirim|Ara Toplam|Ara Toplama İndirim|0|0|2|1|2|11|true|"
                "Ara Toplama İndirim|0.00|false|false",
                "5|1|1|1|2|Ara Toplama İndirim|Ara Toplam|Ara Toplama İndirim|0|0|2|2|2|3|true|"
                "Ara Toplama İndirim|0.00|false|false",
                "6|1|1|1|2|Ürün İndirimi|Ürün İndir|Ürün İndirimi|0|0|1|2|2|7|true|Ürün İndirimi|0.00|false|false",
                "7|2|1|1|3|Ürün İndirimi|Ürün İndir|Ürün İndirimi|0|0|1|2|2|3|true|Ürün İndirimi|0.00|false|false",
                "8|1|1|1|1|Ürün İndirimi|Ürün İndir|Ürün İndirimi|0|0|2|2|2|1|true|Ürün İndirimi|0.00|false|false",
                "9|1|1|1|2|Ürüne Ürün İndirimi|Ürüne Ürün|Ürüne Ürün İndirimi|0|0|1|2|2|7|true|"
                "Ürüne Ürün İndirimi|0.00|false|false",
                "10|1|1|1|3|Ürüne Ürün İndirimi|Ürüne Ürün|Ürüne Ürün İndirimi|0|0|1|2|2|7|true|"
                "Ürüne Ürün İndirimi|0.00|false|false",
                "11|1|1|1|4|Ara Toplam Ürün.İnd.|Ara Toplam|Ara Toplam Ürün.İnd.|0|0|2|1|2|27|true|"
                "Ara Toplam Ürün.İnd.|0.00|false|false",
                "12|1|1|1|4|Ara Toplam Ürün.İnd.|Ara Toplam|Ara Toplam Ürün.İnd.|0|0|2|1|2|27|true|"
                "Ara Toplam Ürün.İnd.|0.00|false|false",
                "13|1|1|1|2|Reyon İndirimi|Reyon İndi|Reyon İndirimi|0|0|2|1|2|11|true|Reyon İndirimi|0.00|false|false",
                "14|1|1|1|3|Reyon İndirimi|Reyon İndi|Reyon İndirimi|0|0|2|2|2|3|true|Reyon İndirimi|0.00|false|false",
            }));
  // Points and amounts are converted differently. PN points 5 give Indirim 500 (times 100), while
  // P2's amount "500" gives 5.0000 because a field without a dot is read in hundredths. P4's
  // "5000" likewise gives Min_Miktar 50.
  EXPECT_EQ(rows("POS_PROMOSYON_TIP_DETAY"),
            QStringList({"1|1|0.0000|500.0000|0", "2|2|0.0000|100.0000|0", "3|3|0.0000|200.0000|0",
                         "4|4|100.0000|10.0000|0", "5|5|0.0000|20.0000|0", "6|6|0.0000|15.0000|0",
                         "7|7|0.0000|5.0000|0", "8|8|0.0000|7.0000|0", "9|9|0.0000|100.0000|0",
                         "10|10|0.0000|1.5000|0", "11|11|50.0000|3.0000|0", "12|12|75.0000|1.0000|0",
                         "13|13|20.0000|5.0000|1", "14|14|0.0000|2.5000|1"}));
  EXPECT_EQ(rows("POS_PROMOSYON_URUNKOSUL"),
            QStringList({"1|6||3|0.0000", "2|8||1|0.0000", "3|9||2|0.0000", "4|10||1|0.0000", "5|14||0|0.0000"}));
  EXPECT_EQ(rows("POS_PROMOSYON_URUNKOSUL_DETAY"),
            QStringList({"1|1|1|A100|1|3|0.0000", "2|1|1|B300|1|3|0.0000", "3|1|1|C200|1|3|0.0000",
                         "4|3|1|A100|1|2|0.0000", "5|3|1|B300|1|2|0.0000", "6|3|1|C200|1|2|0.0000",
                         "7|4|1|X200|1|1|0.0000", "8|5|3|3|1|0|0.0000"}));
  // Nine packages. LIMIT comes from the record's quantity or amount: P4's "02" gives 2.00 and PF's
  // "1.00" gives 1.00.
  EXPECT_EQ(rows("POS_PROMOSYON_URUNPAKET"),
            QStringList({"1|6||1|0.00", "2|7||1|0.00", "3|8||1|0.00", "4|9||1|1.00", "5|10||1|0.00",
                         "6|11||1|2.00", "7|12||1|0.00", "8|13||2|20.00", "9|14||1|1.00"}));
  EXPECT_EQ(rows("POS_PROMOSYON_URUNPAKET_DETAY"),
            QStringList({"1|1|8|A100|3.00|3.00|1|false|0.00", "2|1|8|B300|3.00|3.00|1|false|0.00",
                         "3|1|8|C200|3.00|3.00|1|false|0.00", "4|2|8|X200|0.00|0.00|1|false|0.00",
                         "5|4|8|X200|0.00|0.00|1|false|0.00", "6|5|8|A100|1.00|1.00|1|false|0.00",
                         "7|5|8|B300|1.00|1.00|1|false|0.00", "8|5|8|C200|1.00|1.00|1|false|0.00",
                         "9|6|8|X200|0.00|0.00|1|false|0.00", "10|7|8|A100|0.00|0.00|1|false|0.00",
                         "11|7|8|B300|0.00|0.00|1|false|0.00", "12|7|8|C200|0.00|0.00|1|false|0.00",
                         "13|8|3|12|0.00|0.00|1|false|0.00", "14|9|3|4|0.00|1.00|1|false|0.00"}));
  // Customer type H gives Kayit_Alt_Tipi 1 and K gives 2. The group "*GOLD*" gives 4 with the
  // asterisks removed. The point-spending promotion 2 has subtype 1.
  EXPECT_EQ(rows("POS_PROMOSYON_MUSTERI"),
            QStringList({"1|1|1|4|GOLD|1|true", "2|2|1|1||1|true", "3|3|1|2||1|true", "4|4|1|1||1|true",
                         "5|5|1|1||1|true", "6|6|1|1||1|true", "7|7|1|2||1|true", "8|8|1|2||1|true",
                         "9|9|1|2||1|true", "10|10|1|2||1|true", "11|11|1|2||1|true", "12|12|1|2||1|true",
                         "13|13|1|2||1|true", "14|14|1|2||1|true"}));
  QStringList branches;
  // One branch row per promotion, all with SubeID 1.
  for (int i = 1; i <= 14; ++i) branches << QStringLiteral("%1|1").arg(i);
  EXPECT_EQ(rows("POS_PROMOSYON_SUBE"), branches);
  // The company is the smallest SERVERCOMPANYID, or 1 when none exists. Branch keys follow
  // promotion keys at a constant offset, so row n belongs to promotion n.
  EXPECT_EQ(c().query("SELECT count(*) AS n FROM POS_PROMOSYON_SUBE WHERE SERVERCOMPANYID = "
                      "coalesce((SELECT min(SERVERCOMPANYID) FROM SERVER_COMPANY), 1) "
                      "AND ID = PromosyonID + (SELECT min(ID) - 1 FROM POS_PROMOSYON_SUBE)")
                .value(0, "n").toInt(), 14);
  EXPECT_EQ(rows("POS_PUAN_TIP"), QStringList({"1|1|GENEL PUAN|1|999999|0.5000"}));
  // Two registers give two messages of code 11.
  EXPECT_EQ(messages(11), 2);
}

// "\r\n" and "\n" must give identical tables.
INSTANTIATE_TEST_SUITE_P(LineEnds, PromotionGolden, ::testing::Values("\r\n", "\n"));

TEST_F(PromotionImport, ExpiryUsesTheServersLocalTimeToTheSecond) {
  // Sets a time zone many hours ahead of UTC for the test database. End times are then built from
  // the server's local clock, and reading them in another zone would keep or drop the wrong
  // records.
  c().exec(QStringLiteral("ALTER DATABASE \"%1\" SET TimeZone = 'Pacific/Kiritimati'").arg(t->name()));
  // Reconnecting makes the new session use the database's TimeZone setting, which ALTER DATABASE
  // does not apply to an open session.
  c().close();
  c().open(t->connStr());
  const QString laterToday = serverTime("GETDATE()::date + time '23:59:59'");
  // date_trunc removes the fraction, so this end is a whole second in the past.
  const QString secondAgo = serverTime("date_trunc('second', GETDATE()) - interval '1 second'");
  const QString inAMinute = serverTime("GETDATE() + interval '1 minute'");
  ASSERT_EQ(import({P1("H", "", "10", "", kStart, laterToday), P1("H", "", "11", "", kStart, secondAgo),
                    P1("H", "", "12", "", kStart, inAMinute)}),
            "");
  // Only the record that ended a second ago is dropped. An end later today or a minute from now
  // still counts as current, so the test works to the second and not to the day.
  EXPECT_EQ(rows("POS_PROMOSYON_TIP_DETAY", "Indirim"), QStringList({"10.0000", "12.0000"}));
}

TEST_F(PromotionImport, EqualStartAndEndShareOnePeriod) {
  // The third P1 ends one second earlier than the others, so it needs its own period.
  ASSERT_EQ(import({P1("H", "", "10", ""), P2("H", "02", "5", "10", "", ""),
                    P1("H", "", "20", "", kStart, "31.12.2099 23:59:58"), P1("H", "", "30", "")}),
            "");
  // Walk order P1, P1, P1, P2: the second P1 differs by a second.
  EXPECT_EQ(rows("POS_PROMOSYON_PERIOD", "ID, Aciklama, Sonlanma_Tarihi"),
            QStringList({"1|1|2099-12-31 23:59:59", "2|2|2099-12-31 23:59:58"}));
  // P1s are walked before the P2, so the P2 becomes promotion 4. It shares period 1 with the first
  // and last P1 because their start and end match exactly.
  EXPECT_EQ(rows("POS_PROMOSYON", "ID, PeriodID"), QStringList({"1|1", "2|2", "3|1", "4|1"}));
}

TEST_F(PromotionImport, DatesAreReadDayMonthYearAndAnImpossibleDateIsAParseError) {
  addRegisters(1);
  // The P7 has a start with a time of day and an end with no time. It is walked after the PN, so
  // its period is 2.
  ASSERT_EQ(import({P7("1", "", "5", "", "0", "03.04.2024 08:30:00", "05.06.2099"),
                    PN("H", "", "1", "0,1", "", "Eski")}),
            "");
  // "03.04.2024" is read day first as 3 April. An end without a time becomes midnight, 2099-06-05
  // 00:00:00.
  EXPECT_EQ(rows("POS_PROMOSYON_PERIOD", "ID, Baslama_Tarihi, Sonlanma_Tarihi"),
            QStringList({"1|2024-01-01 00:00:00|2099-12-31 23:59:59", "2|2024-04-03 08:30:00|2099-06-05 00:00:00"}));
  const QStringList before = snapshot();
  // In order: a day the month lacks, month 13, a non-digit, hour 25 and a blank date part. Each
  // must fail the parse.
  for (const char* bad : {"31.02.2099 00:00:00", "12.13.2099 00:00:00", "1x.01.2099 00:00:00",
                             "01.01.2099 25:00:00", "          00:00:00"}) {
    // The good P1 goes before the bad P7 in the same file. The check below then shows that the
    // whole file is discarded, not just the bad record.
    const QString err = import({P1("H", "", "10", ""), P7("1", "", "5", "", "0", kStart, QString::fromUtf8(bad))});
    // The error names the kind of the bad record, P7, and not the P1 that was read without
    // trouble.
    EXPECT_TRUE(err.startsWith("HATA : P7 PROMOSYON DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ")) << err.toStdString();
    EXPECT_EQ(snapshot(), before) << bad;
  }
}

TEST_F(PromotionImport, ParseErrorsNameTheRecordKind) {
  const std::vector<std::pair<QString, QString>> cases = {
      {PN("H", "", "12a", "", "", ""), "PN"},          // points not a number
      {PN("H", "", "1", "Infinity", "", ""), "PN"},    // no Infinity
      {P1("H", "12,50", "10", ""), "P1"},               // amount with a comma
      {P2("H", "02", "1 2", "", "", ""), "P2"},         // PLU with a blank inside
      {P3("100", "02", "NaN", "01", ""), "P3"},
      {P4("50", "2", "200", "1e"), "P4"},
      {PF("50", "200", "-x", ""), "PF"},
      {P7("1", "", "5", "", "4\t"), "P7"},
  };
  // section(" : ", 0, 1) keeps "HATA" and the kind part and drops the server's reason after the
  // second " : ". Only the kind is compared here.
  for (const auto& [line, kind] : cases)
    EXPECT_EQ(import({line}).section(" : ", 0, 1), "HATA : " + kind + " PROMOSYON DOSYASININ PARSE EDİLMESİ SIRASINDA HATA")
        << line.toStdString();
}

TEST_F(PromotionImport, AmountsPercentagesAndPointValuesConvertAsTheFileWritesThem) {
  // 12.50 and 1250 are both 12.5; "1." is 1; a blank amount is 0; 0,25 is 0.25.
  ASSERT_EQ(import({P1("H", " 12.50 ", "1.", "  1250"), P2("H", "02", "7", "", " ", ""),
                    PN("H", "", "3", " 0,25", "", "")}),
            "");
  // Promotion 1 has Indirim 300 from PN points 3. Promotion 4's blank P2 amount reads as 0.
  EXPECT_EQ(rows("POS_PROMOSYON_TIP_DETAY", "ID, Min_Miktar, Indirim"),
            QStringList({"1|0.0000|300.0000", "2|0.0000|100.0000", "3|12.5000|1.0000", "4|0.0000|0.0000"}));
  EXPECT_EQ(rows("POS_PROMOSYON_URUNPAKET", "PromosyonID, \"LIMIT\""), QStringList({"4|0.00"}));
  // " 0,25" with a leading blank still reads as 0.25 for the point value.
  EXPECT_EQ(rows("POS_PUAN_TIP", "Varsayilan_Kur"), QStringList({"0.2500"}));
}

TEST_F(PromotionImport, InsertStepFailureKeepsTheOldPromotionsAndQueuesNothing) {
  addRegisters(2);
  // The golden file is imported first, so there is old content that a failed import must leave in
  // place.
  ASSERT_EQ(import(GoldenFile()), "");
  const QStringList before = snapshot();
  // The points times 100 overflow a whole number at the insert.
  const QString err = import({P1("H", "", "10", ""), PN("H", "", "2147483647", "", "", "")});
  // The text of the insert step ends with the server's own reason.
  EXPECT_EQ(err, "HATA : PROMOSYONA KAYIT EKLENMESİ SIRASINDA HATA : integer out of range");
  EXPECT_EQ(snapshot(), before);
  // So does any other failure of a later table.
  c().exec("ALTER TABLE POS_PROMOSYON_URUNPAKET ADD CONSTRAINT CK_TEST_LIMIT CHECK (\"LIMIT\" < 50)");
  EXPECT_TRUE(import({P4("0", "99", "200", "")}).startsWith("HATA : PROMOSYONA KAYIT EKLENMESİ SIRASINDA HATA : "));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PromotionImport, DeleteStepFailureHasItsOwnText) {
  addRegisters(1);
  ASSERT_EQ(import({P1("H", "", "10", "")}), "");
  const QStringList before = snapshot();
  // A statement-level trigger makes any DELETE on POS_PUAN_TIP raise 'kilitli'. This fails the
  // step that empties the tables before anything is written.
  c().exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
           "RAISE EXCEPTION USING MESSAGE = 'kilitli'; END $$;"
           "CREATE TRIGGER refuse BEFORE DELETE ON POS_PUAN_TIP FOR EACH STATEMENT EXECUTE FUNCTION refuse()");
  // Delete failures carry their own prefix, followed by the message raised by the trigger.
  EXPECT_EQ(import({P1("H", "", "20", "")}), "HATA : POS PROMOSYON SİLİNMESİ SIRASINDA HATA : kilitli");
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PromotionImport, OnlyExpiredOrIgnoredRecordsEmptyEveryTableAndStillQueue) {
  addRegisters(3);
  ASSERT_EQ(import(GoldenFile()), "");
  // Rows in POS_PROMOSYON_ODEME and POS_PROMOSYON_BIRLESTIRME that the file never writes must also
  // be emptied by the next import.
  c().exec("INSERT INTO POS_PROMOSYON_ODEME (ID, PromosyonId) VALUES (1, 1);"
           "INSERT INTO POS_PROMOSYON_BIRLESTIRME (ID, PromosyonId, NonExec_PromosyonId) VALUES (1, 1, 2)");
  // Holds an expired P1, an unknown tag, an empty line, a lone "P", and a PN that ended on
  // 01.01.2021. None of them yields a promotion.
  ASSERT_EQ(import({P1("H", "", "10", "", kStart, "31.12.2020 23:59:59"), "ZZ nothing", "", "P",
                    PN("H", "", "5", "0,5", "", "", kStart, "01.01.2021 00:00:00")}),
            "");
  // Every table in kTables ends empty. An import with no current record still replaces the old
  // content.
  for (const auto& [name, cols] : kTables) EXPECT_TRUE(rows(name, cols).isEmpty()) << name.toStdString();
  // Three registers and two successful imports give six messages. The second import queued
  // messages although it wrote no promotion.
  EXPECT_EQ(messages(11), 6);
}

TEST_F(PromotionImport, NoRegistersReplacesThePromotionsWithoutMessages) {
  // With no registers the import still succeeds and replaces the promotions. It simply queues no
  // message.
  ASSERT_EQ(import({P1("H", "", "10", "")}), "");
  EXPECT_EQ(rows("POS_PROMOSYON", "ID").size(), 1);
  EXPECT_EQ(messages(11), 0);
}

TEST_F(PromotionImport, CustomerTypeAndGroupRules) {
  // Type "H" in either case is 1, any other type 2; a group (blanks are no
  // group) is 4 with its asterisks removed. Tags are read in either case.
  ASSERT_EQ(import({P1("H", "", "1", ""), P1("h", "", "2", "", kStart, kEnd, "p1"), P1("K", "", "3", ""),
                    P1(" ", "", "4", ""), PN("H", "*ALTIN*", "1", "", "", ""), PN("K", "   ", "1", "", "", ""),
                    PN("h", "**", "1", "", "", ""), PN("K", "A*B", "1", "", "", "")}),
            "");
  // "   " counts as no group, so PN K gives subtype 2. "**" still counts as a group, giving
  // subtype 4 with an empty value. "A*B" gives "AB", and the blank type " " of promotion 9 gives
  // 2.
  EXPECT_EQ(rows("POS_PROMOSYON_MUSTERI", "PromosyonID, Kayit_Alt_Tipi, Kayit_Degeri"),
            QStringList({"1|4|ALTIN", "2|1|", "3|2|", "4|4|", "5|4|AB", "6|1|", "7|1|", "8|2|", "9|2|"}));
}

TEST_F(PromotionImport, PointTypeKeepsAnEqualValueAndReplacesADifferentOne) {
  // Calls the insert procedure directly for one PN with points 1, passing the point value as the
  // last of its 17 arguments.
  auto pn = [&](double value) {
    c().query("SELECT SP_PROMOSYON_INSERT('PN', '2024-01-01', '2099-12-31', NULL, 'H', NULL, NULL, NULL, NULL, "
              "NULL, NULL, 1, NULL, '', 'x', NULL, ?)",
              {value});
  };
  // Two point types exist beforehand, with values 0.25 and 0.5.
  c().exec("INSERT INTO POS_PUAN_TIP VALUES (7, 7, 'A', 0, 5, 0.25), (8, 8, 'B', 0, 5, 0.5)");
  // 0.5 equals the value of type 8, so both existing rows are kept unchanged.
  pn(0.5);
  EXPECT_EQ(rows("POS_PUAN_TIP", "ID, Varsayilan_Kur"), QStringList({"7|0.2500", "8|0.5000"}));
  // 0.75 matches no row, so all point types are replaced by one row with ID 1, Aciklama 'GENEL
  // PUAN' and the new value.
  pn(0.75);
  EXPECT_EQ(rows("POS_PUAN_TIP", "ID, Aciklama, Varsayilan_Kur"), QStringList({"1|GENEL PUAN|0.7500"}));
  // A point value of 0 leaves the existing point type alone.
  pn(0);
  EXPECT_EQ(rows("POS_PUAN_TIP", "ID, Varsayilan_Kur"), QStringList({"1|0.7500"}));
  // Only the first PN adds the point-spending promotion.
  EXPECT_EQ(rows("POS_PROMOSYON", "ID, Kullanim_Sekli"), QStringList({"1|2", "2|1", "3|2", "4|2"}));
}

TEST_F(PromotionImport, SingleInsertsFindPeriodsAndTypesByValueAndKeepTheirKeys) {
  // Rows left by an earlier writer with gaps in the keys: a period or type
  // found by value keeps its own key, a new one takes the highest plus one.
  c().exec("INSERT INTO POS_PROMOSYON_PERIOD (ID, Baslama_Tarihi, Sonlanma_Tarihi) VALUES "
           "(4, '2024-01-01', '2099-12-31'), (9, '2024-01-01', '2030-01-01');"
           "INSERT INTO POS_PROMOSYON_TIP (ID, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1) VALUES (3, 1, 1, '1'), (6, 1, 6, '1')");
  // Passes only the first eleven arguments of the procedure: kind, start, end, subtotal, customer
  // type, three zeros and a NULL, then amount and percentage.
  auto call = [&](const QString& tip, const QString& end, double amt, double pct) {
    c().query("SELECT SP_PROMOSYON_INSERT(?, '2024-01-01', ?::timestamp, 0, 'H', 0, NULL, 0, 0, ?, ?)",
              {tip, end, amt, pct});
  };
  // A lower-case "p1" ending 2099-12-31 with percentage 10 matches period 4 and type 3. It keeps
  // those keys.
  call("p1", "2099-12-31", 0, 10);
  // The end 2040-01-01 matches no period, so the new period takes 9 + 1 = 10. An amount with no
  // percentage needs subtype 2, which is new, so the type takes 6 + 1 = 7.
  call("P1", "2040-01-01", 5, 0);
  EXPECT_EQ(rows("POS_PROMOSYON", "ID, PeriodID, TipID"), QStringList({"1|4|3", "2|10|7"}));
  // The new period's Aciklama is 3, not its key 10. Here 3 equals the number of periods then held.
  EXPECT_EQ(rows("POS_PROMOSYON_PERIOD", "ID, Aciklama").last(), "10|3");
  EXPECT_EQ(rows("POS_PROMOSYON_TIP", "ID, Aciklama, Kayit_Alt_Tipi").last(), "7|3|2");
}

TEST_F(PromotionImport, PointValueOfAPointsTypeIsWrittenWithSixSignificantDigits) {
  // Parametre3 holds the point value in six significant digits, with a three-digit exponent once
  // the value needs one. For example, 999999.7 rounds to 1e+006 and 0.000123456789 to 0.000123457.
  const std::vector<std::pair<double, QString>> cases = {
      {0.25, "0.25"},          {1, "1"},           {0, "0"},          {12.5, "12.5"},
      {123456.4, "123456"},    {999999.7, "1e+006"}, {1000000, "1e+006"}, {1234567, "1.23457e+006"},
      {0.0001, "0.0001"},      {0.00001, "1e-005"}, {0.000123456789, "0.000123457"},
  };
  for (const auto& [value, text] : cases) {
    // Emptying the types each time makes the new PN type the only row, so rows() returns exactly
    // its text.
    c().exec("DELETE FROM POS_PROMOSYON_TIP");
    c().query("SELECT SP_PROMOSYON_INSERT('PN', '2024-01-01', '2099-12-31', NULL, 'H', NULL, NULL, NULL, NULL, "
              "NULL, NULL, 1, NULL, '', 'x', NULL, ?::float8)",
              {value});
    EXPECT_EQ(rows("POS_PROMOSYON_TIP", "Parametre3"), QStringList({text})) << value;
  }
}

TEST_F(PromotionImport, APointValueTooLargeForThePointTypeFailsTheImportEvenWhenALaterOneFits) {
  addRegisters(1);
  ASSERT_EQ(import({P1("H", "", "10", "")}), "");
  const QStringList before = snapshot();
  // 1e15 does not fit the point type's value column. The import fails even though the later PN's
  // value 0,5 would replace it. Every PN value is written in turn, not just the last one.
  EXPECT_EQ(import({PN("H", "", "1", "1e15", "", ""), PN("H", "", "1", "0,5", "", "")}),
            "HATA : PROMOSYONA KAYIT EKLENMESİ SIRASINDA HATA : numeric field overflow");
  EXPECT_EQ(snapshot(), before);
}

// The import writes a whole file in one pass; it must leave exactly the rows
// that calling SP_PROMOSYON_INSERT once per current record, in kind and line
// order, leaves. A seeded mix of every kind with colliding periods, types,
// PLUs with zero to three products, departments, point values, customer types
// and groups, expired records and old content is written both ways.
struct PromoRecord {
  // Index into PN, P1, P2, P3, P4, PF, P7, the order in which the import walks the kinds. The walk
  // is replayed by sorting on this field.
  int kindOrder;  // PN, P1, P2, P3, P4, PF, P7
  // Index of the record's line in the file's list of lines, counting the ignored lines placed
  // before it.
  int line;
  // False only when the end date drawn is the one in 2020. Only current records are replayed.
  bool current;
  QString text;   // the file line
  QString call;   // the SP_PROMOSYON_INSERT call with the values the import stages
};

// Draws random records from an mt19937 seeded per test. Each record carries both its fixed-width
// line and the insert call with the values the import is expected to stage from that line.
class PromoRecordMaker {
 public:
  explicit PromoRecordMaker(unsigned seed) : rng_(seed) {}

  PromoRecord make(int line) {
    static const char* kKinds[] = {"PN", "P1", "P2", "P3", "P4", "PF", "P7"};
    // Kind is uniform over the seven tags. One draw in six then writes the tag in lower case,
    // which the import must accept.
    const int kind = pick(7);
    QString tag = kKinds[kind];
    if (pick(6) == 0) tag = tag.toLower();
    const QString ct = oneOf({"H", "h", "K", " "});
    const auto [ilkText, ilkSql] = date(false);
    const auto [sonText, sonSql] = date(true);
    // The record is current exactly when its end is not the 2020 date, the only past end in
    // date().
    PromoRecord r{kind, line, !sonText.endsWith("2020 23:59:59"), {}, {}};
    // Trimmed, so a blank customer type becomes '' in the expected call.
    const QString ctSql = q(ct.trimmed());
    // Zero appears twice in the list, so a blank amount is drawn more often. A nonzero amount is
    // written either as plain hundredths or with a dot. For example, 12345 becomes "12345" or
    // "123.45", both staged as 12345 / 100.
    auto amount = [&](QString& text) {
      const int cents = oneOf(std::vector<int>{0, 0, 150, 1000, 12345});
      text = cents == 0 ? "" : pick(2) ? QString::number(cents) : QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar('0'));
      return QStringLiteral("(%1::float8 / 100)").arg(cents);
    };
    // A zero is written blank half the time, so both forms of zero are covered. The value is
    // returned for the expected call.
    auto whole = [&](std::vector<int> values, QString& text) {
      const int v = oneOf(values);
      text = v == 0 && pick(2) ? "" : QString::number(v);
      return v;
    };
    QString subT, amtT, pctT, pluT, qtyT, vpluT, vqtyT, ptsT, deptT, vdeptT;
    // The nineteen arguments of the insert procedure, in the order its calls elsewhere in the file
    // list them.
    QStringList a;  // the 19 values in order
    if (kind == 0) {  // PN
      const QString sub = amount(subT), amt = amount(amtT);
      const int pct = whole({0, 5, 10}, pctT), pts = whole({0, 1, 5}, ptsT);
      const QString grp = oneOf({"", "*GOLD*", "A*B", "   "}), belge = oneOf({"", "BK12345678901"}),
                    acik = oneOf({"", "Altın Puan", "İkinci Şans"}), ptl = oneOf({"", "0,25", "0,5", "1"});
      r.text = Rec({{1, tag}, {4, ct}, {6, subT}, {17, pctT}, {21, amtT}, {32, grp}, {53, ptsT}, {64, "7"},
                    {75, ptl}, {86, ilkText}, {106, sonText}, {125, belge}, {145, acik}});
      // The point value's comma is a decimal point, so "0,25" becomes the float 0.25. A blank
      // point value is passed as 0.
      const QString ptlSql = ptl.isEmpty() ? "0" : q(QString(ptl).replace(',', '.')) + "::float8";
      // Field 64 always holds "7", so the extra-points argument is always 7. The group is trimmed,
      // so "   " is passed as ''.
      a << "'PN'" << ilkSql << sonSql << sub << ctSql << "NULL" << "NULL" << "NULL" << "NULL" << amt
        << QString::number(pct) << QString::number(pts) << "7" << q(belge) << q(acik) << q(grp.trimmed())
        << ptlSql << "NULL" << "0";
    } else if (kind == 1) {  // P1
      const QString sub = amount(subT), amt = amount(amtT);
      const int pct = whole({0, 5, 10}, pctT);
      r.text = Rec({{1, tag}, {4, ct}, {6, subT}, {17, pctT}, {20, amtT}, {34, ilkText}, {54, sonText}});
      a << "'P1'" << ilkSql << sonSql << sub << ctSql << "NULL" << "NULL" << "NULL" << "NULL" << amt
        << QString::number(pct) << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "0";
    } else if (kind == 2) {  // P2
      const int qty = whole({0, 1, 2, 3}, qtyT), plu = whole({0, 1, 2, 3, 4}, pluT);
      const int pct = whole({0, 15}, pctT), pts = whole({0, 0, 7}, ptsT);
      const QString amt = amount(amtT);
      r.text = Rec({{1, tag}, {4, ct}, {6, qtyT}, {9, pluT}, {16, pctT}, {19, amtT}, {30, ptsT}, {34, ilkText},
                    {54, sonText}});
      // A quantity of 1 is expected as 0, while 0, 2 and 3 are passed as they are.
      a << "'P2'" << ilkSql << sonSql << "NULL" << ctSql << QString::number(plu) << QString::number(qty == 1 ? 0 : qty) + "::smallint"
        << "NULL" << "NULL" << amt << QString::number(pct) << QString::number(pts) << "NULL" << "NULL" << "NULL"
        << "NULL" << "NULL" << "NULL" << "0";
    } else if (kind == 3) {  // P3
      const int plu = whole({0, 1, 2, 3, 4}, pluT), qty = whole({0, 1, 2}, qtyT);
      const int vplu = whole({0, 1, 2, 4}, vpluT), vqty = whole({0, 1, 2}, vqtyT);
      const QString amt = amount(amtT);
      r.text = Rec({{1, tag}, {4, ct}, {6, pluT}, {13, qtyT}, {16, vpluT}, {23, vqtyT}, {26, amtT}, {38, ilkText},
                    {58, sonText}});
      // Unlike P2, P3's quantity is passed unchanged, including 1.
      a << "'P3'" << ilkSql << sonSql << "NULL" << ctSql << QString::number(plu) << QString::number(qty) + "::smallint"
        << QString::number(vplu) << QString::number(vqty) << amt << "0" << "NULL" << "NULL" << "NULL" << "NULL"
        << "NULL" << "NULL" << "NULL" << "0";
    } else if (kind == 4 || kind == 5) {  // P4, PF
      const QString sub = amount(subT), amt = amount(amtT);
      const int vqty = whole({0, 1, 2}, vqtyT), vplu = whole({0, 1, 2, 3, 4}, vpluT);
      if (kind == 4)
        r.text = Rec({{1, tag}, {4, ct}, {6, subT}, {17, vqtyT}, {20, vpluT}, {27, amtT}, {39, ilkText}, {59, sonText}});
      else
        r.text = Rec({{1, tag}, {4, ct}, {6, subT}, {17, vpluT}, {24, vqtyT}, {27, amtT}, {39, ilkText}, {59, sonText}});
      // P4 and PF pass PLU 0 and quantity 0, then the reward PLU and reward quantity drawn for
      // them.
      a << (kind == 4 ? "'P4'" : "'PF'") << ilkSql << sonSql << sub << ctSql << "0" << "0::smallint" << QString::number(vplu)
        << QString::number(vqty) << amt << "0" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL"
        << "NULL" << "0";
    } else {  // P7
      const int dept = whole({0, 3, 12}, deptT), pct = whole({0, 5}, pctT);
      const int vplu = whole({0, 0, 2, 4}, vpluT), vqty = whole({0, 1, 2}, vqtyT), vdept = whole({0, 0, 4}, vdeptT);
      const QString sub = amount(subT), amt = amount(amtT);
      r.text = Rec({{1, tag}, {4, ct}, {6, deptT}, {11, subT}, {22, pctT}, {26, amtT}, {37, vpluT}, {44, vqtyT},
                    {73, ilkText}, {93, sonText}, {113, vdeptT}});
      // P7 is the only kind that fills the last two arguments: the department and the reward
      // department.
      a << "'P7'" << ilkSql << sonSql << sub << ctSql << "0" << "0::smallint" << QString::number(vplu) << QString::number(vqty)
        << amt << QString::number(pct) << "NULL" << "NULL" << "NULL" << "NULL" << "NULL" << "NULL"
        << QString::number(dept) << QString::number(vdept);
    }
    r.call = "SELECT SP_PROMOSYON_INSERT(" + a.join(", ") + ")";
    return r;
  }

 private:
  // Uniform from 0 to n - 1. Every choice in the maker goes through this one engine, so the
  // records depend only on the seed.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <typename T>
  T oneOf(const std::vector<T>& v) { return v[pick(int(v.size()))]; }
  // The texts are decoded as UTF-8, so Turkish letters in the drawn texts reach QString intact.
  QString oneOf(std::initializer_list<const char*> v) { return QString::fromUtf8(*(v.begin() + pick(int(v.size())))); }
  // Doubles single quotes so a drawn text is a valid SQL literal.
  static QString q(const QString& s) { return "'" + QString(s).replace('\'', "''") + "'"; }
  // A start or an end as the file writes it and as a timestamp literal.
  std::pair<QString, QString> date(bool end) {
    static const std::vector<std::pair<const char*, const char*>> kStarts = {
        {"01.01.2024 00:00:00", "'2024-01-01 00:00:00'"}, {"15.03.2024 08:30:00", "'2024-03-15 08:30:00'"}};
    static const std::vector<std::pair<const char*, const char*>> kEnds = {
        {"31.12.2099 23:59:59", "'2099-12-31 23:59:59'"}, {"31.12.2099 23:59:58", "'2099-12-31 23:59:58'"},
        {"01.06.2098", "'2098-06-01 00:00:00'"}, {"31.12.2020 23:59:59", "'2020-12-31 23:59:59'"}};
    const auto& [text, sql] = oneOf(end ? kEnds : kStarts);
    // The SQL form is cast to timestamp, so the insert procedure receives the same type the import
    // stages.
    return {QString::fromUtf8(text), QString::fromUtf8(sql) + "::timestamp"};
  }
  std::mt19937 rng_;
};

class PromotionEquivalence : public ::testing::TestWithParam<unsigned> {};

// Rows of every promotion table and the point type, the branch keys relative
// to the first, the import's own timestamps left out.
QStringList AllPromotionRows(db::Connection& conn) {
  QStringList all;
  // cols is taken by value, so the changes below apply only to this query and leave kTables as it
  // is.
  for (auto [name, cols] : kTables) {
    // Branch keys are compared relative to the smallest key, so the two databases may number them
    // from different starts. Kayit_Tarihi is checked only for being today.
    if (name == "POS_PROMOSYON_SUBE")
      cols = "ID - (SELECT min(ID) FROM POS_PROMOSYON_SUBE), PromosyonID, SubeID, SERVERCOMPANYID, "
             "Kayit_Tarihi::date = GETDATE()::date";
    // The time columns carry the day of the import, so only that date is compared, not the full
    // value.
    if (name == "POS_PROMOSYON_PERIOD") cols += ", Baslama_Saati::date = GETDATE()::date, Sonlanma_Saati::date = GETDATE()::date";
    QStringList parts;
    for (const QString& col : cols.split(", ")) parts << QStringLiteral("coalesce((%1)::text, 'NULL')").arg(col);
    const auto rs = conn.query(QStringLiteral("SELECT %1 AS r FROM %2 ORDER BY %3")
                                   .arg(parts.join(" || '|' || "), name, cols.section(", ", 0, 0)));
    all << name;
    for (int i = 0; i < rs.size(); ++i) all << rs.value(i, "r").toString();
  }
  return all;
}

void SeedSharedContent(db::Connection& conn) {
  // Companies 5 and 3 are inserted out of key order. PLUs 1 and 4 have several products, PLU 9 has
  // one, and the old content of every table must be replaced.
  conn.exec("INSERT INTO SERVER_COMPANY (SERVERCOMPANYID, NAME) VALUES (5, 'B'), (3, 'A');"
            "INSERT INTO POS_URUN (Stok_Kodu, PLUNO) VALUES ('C1', 1), ('A1', 1), ('B1', 1), ('X2', 2), "
            "('E4', 4), ('D4', 4), ('Z9', 9);"
            "INSERT INTO POS_PUAN_TIP VALUES (7, 7, 'ESKİ', 0, 5, 0.25);"
            "INSERT INTO POS_PROMOSYON_PERIOD (ID, Baslama_Tarihi, Sonlanma_Tarihi) VALUES (40, '2024-01-01', '2099-12-31 23:59:59');"
            "INSERT INTO POS_PROMOSYON_TIP (ID, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1) VALUES (30, 1, 1, '1');"
            "INSERT INTO POS_PROMOSYON (ID, PeriodID, TipID, Kullanim_Sekli) VALUES (50, 40, 30, 1);"
            "INSERT INTO POS_PROMOSYON_SUBE (PromosyonID, SubeID) VALUES (50, 1);"
            "INSERT INTO POS_PROMOSYON_ODEME (ID, PromosyonId) VALUES (1, 50);"
            "INSERT INTO POS_PROMOSYON_BIRLESTIRME (ID, PromosyonId, NonExec_PromosyonId) VALUES (1, 50, 50)");
}

TEST_P(PromotionEquivalence, ImportLeavesWhatOneInsertPerRecordLeaves) {
  REQUIRE_TEST_SERVER();
  PromoRecordMaker maker(GetParam());
  std::vector<PromoRecord> records;
  QStringList lines;
  // Before records 7, 57, and so on up to 257, an ignored line and an empty line are added. That
  // is six pairs, so line indexes differ from record indexes.
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 7) lines << "XX yok sayılır" << "";
    // lines.size() before the append is the index this record's line will have.
    records.push_back(maker.make(int(lines.size())));
    lines << records.back().text;
  }

  TestDatabase imported, walked;
  TempDir dir;
  SeedSharedContent(imported.conn());
  SeedSharedContent(walked.conn());
  // The file is written in code page 1254 with CRLF endings and a final line end.
  testsupport::WriteText1254(dir.file("PROMO.DAT"), lines.join("\r\n") + "\r\n");
  ASSERT_EQ(testsupport::ImportFile(imported.conn(), dir.file("PROMO.DAT"), 111), "");

  // The replayed database is emptied table by table. Child tables come before the tables they
  // refer to, and POS_PROMOSYON_ODEME and POS_PROMOSYON_BIRLESTIRME are included because the
  // import empties them too.
  walked.conn().exec("DELETE FROM POS_PROMOSYON_TIP_DETAY; DELETE FROM POS_PROMOSYON_BIRLESTIRME; "
                     "DELETE FROM POS_PROMOSYON_MUSTERI; DELETE FROM POS_PROMOSYON_ODEME; "
                     "DELETE FROM POS_PROMOSYON_URUNKOSUL_DETAY; DELETE FROM POS_PROMOSYON_URUNKOSUL; "
                     "DELETE FROM POS_PROMOSYON_URUNPAKET_DETAY; DELETE FROM POS_PROMOSYON_URUNPAKET; "
                     "DELETE FROM POS_PROMOSYON; DELETE FROM POS_PROMOSYON_TIP; DELETE FROM POS_PROMOSYON_PERIOD; "
                     "DELETE FROM POS_PROMOSYON_SUBE; DELETE FROM POS_PUAN_TIP");
  // A stable sort keeps file order within each kind, which gives the import's walk order: kind
  // first, then line.
  std::stable_sort(records.begin(), records.end(),
                   [](const PromoRecord& x, const PromoRecord& y) { return x.kindOrder < y.kindOrder; });
  int current = 0;
  for (const PromoRecord& r : records)
    if (r.current) {
      walked.conn().query(r.call);
      ++current;
    }
  // Three of the four ends are current, so 300 records should give well over 100. This guards
  // against a comparison of nearly empty tables.
  ASSERT_GT(current, 100);

  const QStringList want = AllPromotionRows(walked.conn()), got = AllPromotionRows(imported.conn());
  EXPECT_EQ(got.size(), want.size());
  // Reports only the first row that differs. Later rows usually differ because of it.
  for (int i = 0; i < std::min(got.size(), want.size()); ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "first difference at row " << i << ":\n import: " << got[i].toStdString()
                    << "\n walk:   " << want[i].toStdString();
      break;
    }
}

INSTANTIATE_TEST_SUITE_P(PromotionSeeds, PromotionEquivalence, ::testing::Values(1u, 2u, 3u, 20261214u));

}  // namespace

namespace {

// The text placed at a 1-based position of the line, cut or filled with
// blanks to the width.
QString Put(QString line, int pos, int width, const QString& text) {
  // Extends the line with blanks to pos - 1 + width first, so a field past the end can be placed.
  // Put("PN", 6, 3, "ab") pads to eight characters before replacing three.
  if (line.size() < pos - 1 + width) line = line.leftJustified(pos - 1 + width);
  return line.replace(pos - 1, width, testsupport::Pad(text, width));
}

// How a field is read: an amount (its dots dropped, in hundredths), the
// point value (its comma a decimal point), a whole number, a percentage (a
// whole number, its dots dropped) or a date.
enum class FieldKind { Amount, PointValue, Whole, Percent, Date };

struct FieldPlace {
  // 1-based start and width of a field as the import reads it.
  int pos, width;
  FieldKind kind;
};

// A current record of each kind and where its converted fields lie.
const std::vector<std::pair<QString, std::vector<FieldPlace>>>& RecordKinds() {
  using F = FieldKind;
  // One current record per kind, built with the helpers above, plus the place and reading rule of
  // each of its converted fields. The test cases overwrite one place at a time.
  static const std::vector<std::pair<QString, std::vector<FieldPlace>>> kinds = {
      {PN("H", "*G*", "5", "0,25", "B1", "Puan"),
       {{6, 10, F::Amount}, {17, 3, F::Percent}, {21, 10, F::Amount}, {53, 10, F::Whole}, {64, 10, F::Whole},
        {75, 10, F::PointValue}, {86, 19, F::Date}, {106, 19, F::Date}}},
      {P1("H", "100.00", "10", ""),
       {{6, 10, F::Amount}, {17, 2, F::Percent}, {20, 10, F::Amount}, {34, 19, F::Date}, {54, 19, F::Date}}},
      {P2("H", "02", "100", "15", "", "00"),
       {{6, 2, F::Whole}, {9, 6, F::Whole}, {16, 2, F::Percent}, {19, 10, F::Amount}, {30, 2, F::Percent},
        {34, 19, F::Date}, {54, 19, F::Date}}},
      {P3("100", "02", "200", "01", ""),
       {{6, 6, F::Whole}, {13, 2, F::Whole}, {16, 6, F::Whole}, {23, 2, F::Whole}, {26, 10, F::Amount},
        {38, 19, F::Date}, {58, 19, F::Date}}},
      {P4("5000", "02", "200", "3.00"),
       {{6, 10, F::Amount}, {17, 2, F::Whole}, {20, 6, F::Whole}, {27, 10, F::Amount}, {39, 19, F::Date},
        {59, 19, F::Date}}},
      {PF("75.00", "100", "00", "1.00"),
       {{6, 10, F::Amount}, {17, 6, F::Whole}, {24, 2, F::Whole}, {27, 10, F::Amount}, {39, 19, F::Date},
        {59, 19, F::Date}}},
      {P7("12", "20.00", "5", "", "4"),
       {{6, 4, F::Whole}, {11, 10, F::Amount}, {22, 3, F::Whole}, {26, 10, F::Amount}, {37, 6, F::Whole},
        {44, 2, F::Whole}, {73, 19, F::Date}, {93, 19, F::Date}, {113, 4, F::Whole}}},
  };
  return kinds;
}

// The tables the read numbers and dates land in, for the expected rows.
const char* const kValueTables[] = {"POS_PROMOSYON_PERIOD",    "POS_PROMOSYON_TIP",
                                    "POS_PROMOSYON_TIP_DETAY", "POS_PROMOSYON_URUNKOSUL",
                                    "POS_PROMOSYON_URUNKOSUL_DETAY", "POS_PROMOSYON_URUNPAKET",
                                    "POS_PROMOSYON_URUNPAKET_DETAY", "POS_PUAN_TIP"};

class PromotionParse : public PromotionImport {
 protected:
  void SetUp() override {
    PromotionImport::SetUp();
    // When the server is missing, the base SetUp skips and leaves t empty, so the product inserts
    // must not run.
    if (IsSkipped()) return;
    addProduct("A100", 100);
    addProduct("X200", 200);
  }
  // Stages the lines as SP_IMPORT_FILE does.
  void stage(const QStringList& lines) {
    // Clears lines staged by an earlier call, so each import reads only the lines given.
    c().exec("DELETE FROM TBL_IMPORT_FILE");
    for (int i = 0; i < lines.size(); ++i)
      c().query("INSERT INTO TBL_IMPORT_FILE (LINE_NO, DATA) VALUES (?, ?)", {i + 1, lines[i] + "\r"});
  }
  // Imports the staged lines; the error text, empty on success.
  QString importStaged() {
    try {
      // The procedure is called without going through a file, so only the staged lines are read.
      c().callProc("SP_IMPORT_PROMOSYON_FILE");
      return {};
    } catch (const db::DbError& e) {
      // A database error becomes its text, which the tests compare against the expected parse or
      // insert message.
      return e.text();
    }
  }
  QStringList valueRows() {
    QStringList all;
    // Only tables that hold read numbers and dates are compared, each preceded by its name.
    for (const char* table : kValueTables) all << table << rows(table);
    return all;
  }
};

QString ParseError(const QString& kind, const QString& reason) {
  return "HATA : " + kind + " PROMOSYON DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : " + reason;
}
QString NotWhole(const QString& read) {
  // read is the field as it sits in the line, blanks included. For example, "x" in a six-wide
  // field appears as 'x     '.
  return "Conversion failed when converting the varchar value '" + read + "' to data type int.";
}
const QString kNotANumber = "Error converting data type varchar to float.";
const QString kNotADate = "Conversion failed when converting date and/or time from character string.";
const QString kNoSuchDate =
    "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value.";

// What a field of each kind makes of a text: nothing ("" : it is read) or
// the reason of the parse error.
TEST_F(PromotionParse, EveryFieldOfEveryKindReadsOrFailsByItsKind) {
  // The texts written into every number field, and what each kind of field
  // makes of the text it then holds (cut to its width, blanks after it
  // aside).
  const char* const numbers[] = {"x", "1 2", "-3", "1e2", "1.5", "9999999999", "\t5", ""};
  // Ok expects no error. TooLarge is the integer overflow message, which also quotes the text as
  // read.
  enum Read { Ok, NotANumber, NotWholeNumber, TooLarge };
  struct NumberCase {
    const char* held;
    Read amount, whole, percent;  // the amount's rule is the point value's too
  };
  // Keyed by what a field holds after the written text is cut to the field's width and trailing
  // blanks are dropped. "1 2" in a two-wide field is "1" and reads as 1, while "9999999999" in a
  // three-wide field is "999".
  const NumberCase held[] = {
      {"x", NotANumber, NotWholeNumber, NotWholeNumber},
      {"1 2", NotANumber, NotWholeNumber, NotWholeNumber},
      {"1", Ok, Ok, Ok},  // "1 2" in two characters
      {"-3", Ok, Ok, Ok},
      {"1e2", Ok, NotWholeNumber, NotWholeNumber},
      {"1e", NotANumber, NotWholeNumber, NotWholeNumber},
      {"1.5", Ok, NotWholeNumber, Ok},  // a percentage's dots are dropped
      {"1.", Ok, NotWholeNumber, Ok},
      {"9999999999", Ok, TooLarge, TooLarge},
      {"999999", Ok, Ok, Ok},
      {"9999", Ok, Ok, Ok},
      {"999", Ok, Ok, Ok},
      {"99", Ok, Ok, Ok},
      {"\t5", NotANumber, NotWholeNumber, NotWholeNumber},
      {"", Ok, Ok, Ok},  // blank is 0
  };
  // An empty reason means the date is read. "01-01-2099 8:00" is accepted with other separators
  // and without seconds, while a blank date is not a date at all.
  const std::pair<const char*, QString> dates[] = {
      {"31.02.2099 00:00:00", kNoSuchDate},
      {"01.01.1700 00:00:00", kNoSuchDate},
      {"01-01-2099 8:00", ""},  // the separators are not read; seconds may be left out
      {"", kNotADate},
      {"01.01.2099 24:00:00", kNoSuchDate},
  };
  // One record at a time: a bad field fails the import with its reason and
  // changes nothing; a good one imports.
  QStringList before = snapshot();
  int checked = 0;
  for (const auto& [line, fields] : RecordKinds()) {
    // The kind for the expected message is the record's first two characters.
    const QString kind = line.left(2);
    for (const FieldPlace& f : fields) {
      std::vector<std::pair<QString, QString>> cases;  // text, reason
      if (f.kind == FieldKind::Date) {
        for (const auto& [text, reason] : dates) cases.emplace_back(QString::fromUtf8(text), reason);
      } else {
        for (const char* text : numbers) {
          // Cuts or fills the written text to the field's width, which is exactly what the import
          // sees in that field.
          const QString read = testsupport::Pad(QString::fromUtf8(text), f.width);
          QString shown = read;
          while (shown.endsWith(u' ')) shown.chop(1);
          const auto n = std::find_if(std::begin(held), std::end(held),
                                      [&](const NumberCase& h) { return shown == QString::fromUtf8(h.held); });
          // Every text cut to every width must be covered by the held table. Otherwise the test
          // stops with the missing case.
          ASSERT_NE(n, std::end(held)) << "no case for '" << shown.toStdString() << "'";
          // The point value uses the amount's rule, so only whole numbers and percentages have
          // their own columns.
          const Read r = f.kind == FieldKind::Whole ? n->whole : f.kind == FieldKind::Percent ? n->percent : n->amount;
          const QString reason = r == Ok           ? QString()
                                 : r == NotANumber ? kNotANumber
                                 : r == TooLarge   ? "The conversion of the varchar value '" + read +
                                                       "' overflowed an int column."
                                                   : NotWhole(read);
          cases.emplace_back(QString::fromUtf8(text), reason);
        }
      }
      for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(kind.toStdString() + " at " + std::to_string(f.pos) + ": '" + text.toStdString() + "'");
        // Only one record is staged at a time, so an error can come only from the field just
        // overwritten.
        stage({Put(line, f.pos, f.width, text)});
        if (reason.isEmpty()) {
          EXPECT_EQ(importStaged(), "");
          // A successful import replaces the tables, so the snapshot is renewed. The next failure
          // must then leave this new content.
          before = snapshot();
        } else {
          EXPECT_EQ(importStaged(), ParseError(kind, reason));
          EXPECT_EQ(snapshot(), before);
        }
        ++checked;
      }
    }
  }
  // 34 number fields times 8 texts is 272, and 14 date fields times 5 texts is 70. Together that
  // is 342 cases.
  EXPECT_EQ(checked, 342);
}

// The numbers of every kind of record written in the forms a field takes
// besides plain digits (a sign, an exponent, a decimal point, blanks) and
// dates without their dots and seconds land as these values.
TEST_F(PromotionParse, NumbersInEveryAcceptedFormLandAsTheseValues) {
  QStringList lines;
  for (const auto& [line, fields] : RecordKinds()) {
    // written holds the unusual forms and decimals holds a second form. Both lines go into one
    // file.
    QString written = line, decimals = line;
    bool start = true;
    for (const FieldPlace& f : fields) {
      switch (f.kind) {
        case FieldKind::Date:
          // The first date of a record is the start and the second the end. The written line
          // therefore runs from 1 January 2099 08:00 to 2 January 2099 08:00.
          written = Put(written, f.pos, f.width, start ? "01-01-2099 8:00" : "02-01-2099 8:00");
          start = false;
          break;
        case FieldKind::Amount:
        case FieldKind::PointValue:
          // An amount "1e2" reads as 100 hundredths, which is 1.00, while "1.5" loses its dot and
          // becomes 15 hundredths, which is 0.15. The point value reads "1e2" as 100 and "1.5" as
          // 1.5.
          written = Put(written, f.pos, f.width, "1e2");
          decimals = Put(decimals, f.pos, f.width, "1.5");
          break;
        case FieldKind::Percent:
          written = Put(written, f.pos, f.width, "1.5");
          decimals = Put(decimals, f.pos, f.width, "");
          break;
        case FieldKind::Whole:
          // A whole number with a minus sign is accepted and lands negative, as the -3 in the
          // condition and package details shows.
          written = Put(written, f.pos, f.width, "-3");
          decimals = Put(decimals, f.pos, f.width, "");
          break;
      }
    }
    lines << written << decimals;
  }
  stage(lines);
  ASSERT_EQ(importStaged(), "");
  // The PN's written line has dates in January 2099, giving period 1. The decimals line keeps the
  // default dates, giving period 2. POS_PUAN_TIP holds the last PN's 1.5.
  EXPECT_EQ(valueRows(), QStringList({
      "POS_PROMOSYON_PERIOD",
      "1|1|2099-01-01 08:00:00|2099-01-02 08:00:00|08:00:00|08:00:00|1111111",
      "2|2|2024-01-01 00:00:00|2099-12-31 23:59:59|00:00:00|23:59:59|1111111",
      "POS_PROMOSYON_TIP",
      "1|1|2|1|1|1|100", "2|2|2|2|1|1|1.5", "3|3|1|1|1|0|NULL", "4|4|1|2|1|0|NULL", "5|5|1|6|1|0|NULL",
      "POS_PROMOSYON_TIP_DETAY",
      "1|1|0.0000|-300.0000|0", "2|2|0.0000|100.0000|0", "3|3|0.0000|0.0000|0", "4|4|1.0000|1.0000|0",
      "5|5|0.1500|0.1500|0", "6|6|0.0000|1.0000|0", "7|7|0.0000|0.1500|0", "8|8|0.0000|1.0000|0",
      "9|9|0.0000|0.1500|0", "10|10|1.0000|1.0000|0", "11|11|0.1500|0.1500|0", "12|12|1.0000|1.0000|0",
      "13|13|0.1500|0.1500|0", "14|14|1.0000|-3.0000|1", "15|15|0.1500|0.1500|1",
      "POS_PROMOSYON_URUNKOSUL",
      "1|6||1|0.0000", "2|14||0|1.0000",
      "POS_PROMOSYON_URUNKOSUL_DETAY",
      "1|2|3|-3|1|0|1.0000",
      "POS_PROMOSYON_URUNPAKET",
      "1|6||1|0.00", "2|8||1|0.00", "3|10||1|0.00", "4|12||1|0.00", "5|14||1|1.00", "6|15||2|0.15",
      "POS_PROMOSYON_URUNPAKET_DETAY",
      "1|5|3|-3|0.00|1.00|1|false|0.00",
      "POS_PUAN_TIP",
      "1|1|GENEL PUAN|1|999999|1.5000",
  }));
}

TEST_F(PromotionParse, TheFirstBadRecordInKindAndLineOrderAndItsFirstBadFieldNameTheError) {
  const auto& kinds = RecordKinds();
  // Indexes follow the order of RecordKinds: PN 0, P1 1, P3 3, P7 6.
  const QString pn = kinds[0].first, p1 = kinds[1].first, p3 = kinds[3].first, p7 = kinds[6].first;
  // In each case, the expected error names the first field read in the record that the walk
  // reaches first. That field may stand later on the line than another bad field, as in the P7 and
  // PN cases.
  const std::pair<QStringList, QString> cases[] = {
      // Two bad fields of one record: the one read first.
      {{Put(Put(p3, 6, 6, "x"), 13, 2, "y")}, ParseError("P3", NotWhole("x     "))},
      {{Put(Put(p7, 113, 4, "v"), 6, 4, "r")}, ParseError("P7", NotWhole("r   "))},
      {{Put(Put(pn, 86, 19, "z"), 75, 10, "p")}, ParseError("PN", kNotADate)},
      // Two bad records of one kind: the earlier line.
      {{p1, Put(p1, 17, 2, "a"), Put(p1, 6, 10, "b")}, ParseError("P1", NotWhole("a "))},
      // Bad records of several kinds: the kind read first.
      {{Put(p7, 6, 4, "c"), Put(p3, 6, 6, "d"), Put(pn, 53, 10, "e"), p1}, ParseError("PN", NotWhole("e         "))},
      {{"ZZ yok", Put(p7, 22, 3, "f"), Put(p1, 20, 10, "g")}, ParseError("P1", kNotANumber)},
  };
  const QStringList before = snapshot();
  // Each case must fail without changing anything, so one snapshot taken before the loop serves
  // all of them.
  for (const auto& [lines, error] : cases) {
    SCOPED_TRACE(lines.join(" / ").toStdString());
    stage(lines);
    EXPECT_EQ(importStaged(), error);
    EXPECT_EQ(snapshot(), before);
  }
}

// Number fields written as digits only (the usual way, read by a plain cast)
// at both ends of their width (a PN full of nines overflows its points), and
// a record whose unread gap between two fields holds a character.
TEST_F(PromotionParse, DigitOnlyFieldsAndFilledGapsReadAsTheseValues) {
  QStringList lines;
  for (const auto& [line, fields] : RecordKinds()) {
    QString nines = line, zeros = line;
    for (const FieldPlace& f : fields)
      if (f.kind != FieldKind::Date) {
        // Fills every number field to its full width with nines, and separately with zeros. Dates
        // are left alone so every record stays current.
        nines = Put(nines, f.pos, f.width, QString(f.width, '9'));
        zeros = Put(zeros, f.pos, f.width, QString(f.width, '0'));
      }
    const FieldPlace& first = fields.front();
    // The PN of nines is left out because its points times 100 overflow the insert.
    if (!line.startsWith("PN")) lines << nines;
    // An "x" just after the first field lies in a gap the import does not read, so that record
    // must still import.
    lines << zeros << Put(line, first.pos + first.width, 1, "x");
  }
  stage(lines);
  ASSERT_EQ(importStaged(), "");
  // Every record but the PN of nines, and the point-spending promotion.
  EXPECT_EQ(rows("POS_PROMOSYON", "ID").size(), 3 * 7 - 1 + 1);
  // The nines appear as 99999999.99 in the amount columns, since ten nines read as hundredths. The
  // PN of zeros gives a point value of 0 in the type row, yet POS_PUAN_TIP keeps the RecordKinds
  // PN's 0.25.
  EXPECT_EQ(valueRows(), QStringList({
      "POS_PROMOSYON_PERIOD",
      "1|1|2024-01-01 00:00:00|2099-12-31 23:59:59|00:00:00|23:59:59|1111111",
      "POS_PROMOSYON_TIP",
      "1|1|2|1|1|1|0", "2|2|1|1|1|0|NULL", "3|3|1|2|1|0|NULL", "4|4|1|6|1|0|NULL",
      "POS_PROMOSYON_TIP_DETAY",
      "1|1|0.0000|0.0000|0", "2|2|0.0000|100.0000|0", "3|3|0.0000|500.0000|0",
      "4|4|99999999.9900|99.0000|0", "5|5|0.0000|0.0000|0", "6|6|100.0000|10.0000|0",
      "7|7|0.0000|99.0000|0", "8|8|0.0000|0.0000|0", "9|9|0.0000|15.0000|0",
      "10|10|0.0000|99999999.9900|0", "11|11|0.0000|100.0000|0", "12|12|0.0000|100.0000|0",
      "13|13|99999999.9900|99999999.9900|0", "14|14|0.0000|0.0000|0", "15|15|50.0000|3.0000|0",
      "16|16|99999999.9900|99999999.9900|0", "17|17|0.0000|0.0000|0", "18|18|75.0000|1.0000|0",
      "19|19|99999999.9900|999.0000|1", "20|20|0.0000|0.0000|1", "21|21|20.0000|5.0000|1",
      "POS_PROMOSYON_URUNKOSUL",
      "1|7||1|0.0000", "2|9||2|0.0000", "3|10||99|0.0000", "4|12||2|0.0000", "5|19||0|99999999.9900",
      "6|21||0|20.0000",
      "POS_PROMOSYON_URUNKOSUL_DETAY",
      "1|2|1|A100|1|2|0.0000", "2|4|1|A100|1|2|0.0000", "3|5|3|9999|1|0|99999999.9900", "4|6|3|12|1|0|20.0000",
      "POS_PROMOSYON_URUNPAKET",
      "1|7||1|0.00", "2|9||1|0.00", "3|10||1|99.00", "4|12||1|1.00", "5|13||1|99.00", "6|15||1|2.00",
      "7|16||1|99.00", "8|18||1|0.00", "9|19||1|99.00", "10|20||2|0.00", "11|21||1|1.00",
      "POS_PROMOSYON_URUNPAKET_DETAY",
      "1|2|8|A100|2.00|2.00|1|false|0.00", "2|4|8|X200|0.00|0.00|1|false|0.00",
      "3|6|8|X200|0.00|0.00|1|false|0.00", "4|8|8|A100|0.00|0.00|1|false|0.00",
      "5|9|3|9999|0.00|1.00|1|false|0.00", "6|11|3|4|0.00|1.00|1|false|0.00",
      "POS_PUAN_TIP",
      "1|1|GENEL PUAN|1|999999|0.2500",
  }));
}

TEST_F(PromotionParse, TheStagedLinesAreReadOnceForEveryKind) {
  QStringList lines;
  // Two current records of each kind, 14 lines in all.
  for (const auto& kind : RecordKinds()) lines << kind.first << kind.first;
  stage(lines);
  // The server's count of sequential scans of the staged lines during the
  // import, taken within its transaction.
  c().exec(R"(
    CREATE FUNCTION test_staged_scans() RETURNS bigint LANGUAGE plpgsql AS $$
    DECLARE before bigint;
    BEGIN
      SELECT seq_scan INTO before FROM pg_stat_xact_user_tables WHERE relname = 'tbl_import_file';
      PERFORM SP_IMPORT_PROMOSYON_FILE();
      RETURN (SELECT seq_scan FROM pg_stat_xact_user_tables WHERE relname = 'tbl_import_file') - before;
    END $$)");
  // pg_stat_xact_user_tables counts within the current transaction, so the difference taken inside
  // one function is the import's own scans of the staged table. It must be exactly one, however
  // many kinds are read.
  EXPECT_EQ(c().query("SELECT test_staged_scans() AS n").value(0, "n").toInt(), 1);
  // 14 records plus the point-spending promotion.
  EXPECT_EQ(rows("POS_PROMOSYON", "ID").size(), 15);
  // Twice in one session, also after a table of the records' name was left
  // behind in it.
  c().exec("CREATE TEMP TABLE tmp_promosyon_kayit (SIRA bigint)");
  stage(lines);
  EXPECT_EQ(importStaged(), "");
  stage(lines);
  EXPECT_EQ(importStaged(), "");
  EXPECT_EQ(rows("POS_PROMOSYON", "ID").size(), 15);
}

// The quiet conversions return NULL exactly where the strict ones raise and
// the same value everywhere else.
TEST(QuietConversions, AgreeWithTheStrictOnesOnEveryText) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Wraps each strict conversion and turns any error into 'hata'. It can then be compared with the
  // quiet version, whose NULL is turned into the same word.
  c.exec(R"(CREATE FUNCTION test_strict(k text, v text) RETURNS text LANGUAGE plpgsql AS $$
    BEGIN
      RETURN CASE k WHEN 'int' THEN CONV_INT(v)::text WHEN 'float' THEN CONV_FLOAT(v)::text
                    ELSE CONV_DMY_DATETIME(v)::text END;
    EXCEPTION WHEN OTHERS THEN RETURN 'hata';
    END $$)");
  // Mixes signs, blanks, exponents, special float words, integer limits, non-ASCII digits and
  // dates at and past calendar and clock limits. Each text is tried with all three kinds.
  const QStringList texts = {
      "", " ", "0", "00000", "0000000150", "  42  ", "+5", "-5", "+", "-", "1 2", "12a", "x", "1.5", ".5",
      "5.", ".", " . ", "1.2.3", "1e5", "1E-3", "Infinity", "NaN", "\t5", "5\n", "2147483647", "2147483648",
      "0002147483647", "-2147483648", "-2147483649", "9999999999", "12345678901234567890",
      QString(40, '9'), QString(31, '1'), " 12.50 ", "0.25", "0.000000000000001", "١٢",
      "01.01.2024 08:00:00", "31.12.2099 23:59:59", "29.02.2024 00:00:00", "29.02.2023 00:00:00",
      "31.04.2099 00:00:00", "30.04.2099 00:00:00", "28.02.2099 12:00:00", "00.01.2099 00:00:00",
      "01.00.2099 00:00:00", "01.01.1752 00:00:00", "01.01.1753 00:00:00", "01.01.2099 24:00:00",
      "01.01.2099 23:60:00", "01.01.2099 23:59:60", "01-01-2099 08:00", "01/01/2099", " 1. 1.2099 8:00:00",
      "1x.01.2099 00:00:00", "          00:00:00", "01.01.2099T08:00:00", "01.01.2099 08:00:0",
      "01.01.2099 08:00:00 ", "01.01.2099 8:00:00", "01.01.99 08:00:00", "١١.01.2099 08:00:00"};
  for (const QString& v : texts)
    for (const auto& [kind, quiet] : {std::pair{"int", "CONV_INT_OR_NULL"}, std::pair{"float", "CONV_FLOAT_OR_NULL"},
                                      std::pair{"date", "CONV_DMY_DATETIME_OR_NULL"}}) {
      // coalesce maps a quiet NULL to 'hata'. Agreement then means the quiet function is NULL
      // exactly where the strict one raised, and equal to it elsewhere.
      const auto rs = c.query(QStringLiteral("SELECT test_strict(?, ?) AS s, coalesce(%1(?)::text, 'hata') AS q")
                                  .arg(quiet),
                              {QString(kind), v, v});
      EXPECT_EQ(rs.value(0, "q").toString().toStdString(), rs.value(0, "s").toString().toStdString())
          << kind << " '" << v.toStdString() << "'";
    }
  // A NULL input gives NULL from each quiet conversion.
  EXPECT_TRUE(c.query("SELECT CONV_INT_OR_NULL(NULL) IS NULL AND CONV_FLOAT_OR_NULL(NULL) IS NULL "
                      "AND CONV_DMY_DATETIME_OR_NULL(NULL) IS NULL AS n").value(0, "n").toBool());
}


// A float reaches the decimal columns as the plain conversion takes it, the
// whole numbers too, at every size and sign.
TEST(PromotionDecimal, GivesWhatThePlainConversionGives) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  // Compares PROMO_DECIMAL with the plain numeric cast, both as is and rounded to four decimals as
  // the tables hold them. The values include negative zero, values near 1e15 and 1e16, and 0.1 +
  // 0.2.
  const auto rs = t.conn().query(
      "SELECT v::text AS v, PROMO_DECIMAL(v)::text AS got, v::numeric::text AS want, "
      "PROMO_DECIMAL(v)::numeric(38,4)::text AS got4, v::numeric(38,4)::text AS want4 "
      "FROM unnest(ARRAY[0, '-0', 1, -7, 2.5, 123.45, 0.0001, 1e-7, 99999999999999, 999999999999999, 1e15, "
      "1e16, 123456789012345678, -1e15, 2147483648, 0.1 + 0.2]::double precision[]) AS v");
  // Each of the 16 array values gives one row. A different count would mean the query did not run
  // as written.
  ASSERT_EQ(rs.size(), 16);
  for (int i = 0; i < rs.size(); ++i) {
    EXPECT_EQ(rs.value(i, "got").toString(), rs.value(i, "want").toString()) << rs.value(i, "v").toString().toStdString();
    EXPECT_EQ(rs.value(i, "got4").toString(), rs.value(i, "want4").toString()) << rs.value(i, "v").toString().toStdString();
  }
}

// PROMOSYON_KAYITLARINI_EKLE on records the file never yields (a start or end
// missing, periods and types already held, PN among them) leaves what one
// SP_PROMOSYON_INSERT per record leaves.
TEST(PromotionRecordSet, WritesWhatOneInsertPerRecordWrites) {
  REQUIRE_TEST_SERVER();
  // The same held periods, types and PLU 1 products are seeded in both databases, so matches by
  // value and new keys can be compared.
  const QString held = R"(
    INSERT INTO POS_PROMOSYON_PERIOD (ID, Baslama_Tarihi, Sonlanma_Tarihi) VALUES
      (4, '2024-01-01', '2099-12-31'), (9, '2024-01-01', '2030-01-01');
    INSERT INTO POS_PROMOSYON_TIP (ID, Kayit_Tipi, Kayit_Alt_Tipi, Parametre1) VALUES (3, 1, 1, '1'), (6, 1, 6, '1');
    INSERT INTO POS_URUN (Stok_Kodu, PLUNO) VALUES ('B1', 1), ('A1', 1);)";
  // SIRA, TIP, ILKTARIH, SONTARIH, ARATOPLAM, CARITIPI, PLUNO, MIKTAR, VPLUNO, VMIKTAR, INDTUTAR,
  // INDYUZDE, PUAN, ARTIPUAN, BELGEKODU, ACIKLAMA, CARIGRUBU, PUANTL, REYONID, VREYONID
  const QStringList records = {
      "1, 'P1', '2024-01-01', '2099-12-31', 0, 'H', 0, NULL, 0, 0, 0, 10, 0, 0, NULL, NULL, NULL, 0, NULL, 0",
      "2, 'P1', NULL, '2099-12-31', 0, 'H', 0, NULL, 0, 0, 5, 0, 0, 0, NULL, NULL, NULL, 0, NULL, 0",
      "3, 'P2', '2024-02-01', NULL, 0, 'K', 1, 2, 0, 0, 0, 5, 0, 0, NULL, NULL, NULL, 0, NULL, 0",
      "4, 'PN', '2024-01-01', '2030-01-01', 0, 'H', 0, NULL, 0, 0, 0, 0, 3, 0, 'B', 'Puan', '*G*', 0.5, NULL, 0",
      "5, 'P1', NULL, NULL, 0, 'H', 0, NULL, 0, 0, 5, 0, 0, 0, NULL, NULL, NULL, 0, NULL, 0",
      "6, 'P4', '2024-02-01', '2099-12-31', 50, 'K', 0, 0, 1, 2, 3, 0, 0, 0, NULL, NULL, NULL, 0, NULL, 0",
      "7, 'P7', '2024-01-01', '2099-12-31', 20, 'K', 0, 0, 0, 0, 0, 5, 0, 0, NULL, NULL, NULL, 0, 12, 4",
  };
  // The record table matches the argument list of SP_PROMOSYON_INSERT column by column. SIRA gives
  // the order used for the one-by-one walk.
  const QString table =
      "CREATE TEMP TABLE tmp_promosyon_kayit (SIRA bigint, TIP varchar(10), ILKTARIH timestamp(3), "
      "SONTARIH timestamp(3), ARATOPLAM double precision, CARITIPI varchar(1), PLUNO int, MIKTAR smallint, "
      "VPLUNO int, VMIKTAR int, INDTUTAR double precision, INDYUZDE double precision, PUAN int, ARTIPUAN int, "
      "BELGEKODU varchar(20), ACIKLAMA varchar(50), CARIGRUBU varchar(50), PUANTL double precision, REYONID int, "
      "VREYONID int); INSERT INTO tmp_promosyon_kayit VALUES (" + records.join("), (") + ")";
  TestDatabase written, walked;
  for (TestDatabase* d : {&written, &walked}) d->conn().exec(held + table);
  // The set-based writer reads every row of tmp_promosyon_kayit in one call.
  written.conn().exec("SELECT PROMOSYON_KAYITLARINI_EKLE()");
  // The walk calls the insert procedure once per SIRA, in ascending order, reading each record's
  // arguments from the same temporary table.
  for (int sira = 1; sira <= records.size(); ++sira)
    walked.conn().query("SELECT SP_PROMOSYON_INSERT(TIP, ILKTARIH, SONTARIH, ARATOPLAM, CARITIPI, PLUNO, MIKTAR, "
                        "VPLUNO, VMIKTAR, INDTUTAR, INDYUZDE, PUAN, ARTIPUAN, BELGEKODU, ACIKLAMA, CARIGRUBU, "
                        "PUANTL, REYONID, VREYONID) FROM tmp_promosyon_kayit WHERE SIRA = ?",
                        {sira});
  // Every promotion table and the point type must match row for row, with branch keys taken
  // relative to the smallest.
  EXPECT_EQ(AllPromotionRows(written.conn()), AllPromotionRows(walked.conn()));
}

}  // namespace
