// What the master-data imports (customers, currencies, special codes,
// cashiers, products and price levels) do alike, one table for every kind of file: a file without
// records empties the tables and tells the registers as any other; an import
// that fails at any step (a field that is no number, a row a table refuses, a
// statement a table refuses) reports the step's own text, keeps the old rows
// and queues no register message.
#include "ImportRecords.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace testsupport;

namespace {

enum class Kind { Customer, Currency, SpecialCode, Cashier, Product, PriceLevel };

struct KindInfo {
  int fileType;
  const char* file;
  QStringList tables;  // every row the import may change, as queries
};

KindInfo Info(Kind kind) {
  switch (kind) {
    case Kind::Customer:
      return {108, "CARI.DAT",
              {"SELECT Musteri_Kodu, Musteri_Adi, Adres, Il, VDaire, VNo, Oran::text, Fiyat_No, Firma, Kayit_Tarihi"
               " FROM POS_CARI ORDER BY Musteri_Kodu, ID",
               "SELECT Musteri_Kart_No, Musteri_Kodu, Kayit_Tarihi FROM POS_MUSTERIKART ORDER BY Musteri_Kodu, ID"}};
    case Kind::Currency:
      return {110, "DOVIZKUR.DAT",
              {"SELECT Doviz_No, Doviz_Turu, Doviz_Kuru::text, Kayit_Tarihi FROM POS_DOVIZ ORDER BY Doviz_No"}};
    case Kind::SpecialCode:
      return {138, "OZELKOD.DAT",
              {"SELECT Stok_Kodu, Kod_No, Kod, Kayit_Tarihi FROM POS_URUNKOD ORDER BY Stok_Kodu, Kod_No, Kod"}};
    case Kind::Cashier:
      return {109, "KASIYER.DAT",
              {"SELECT Kasiyer_No, Ad, Sifre, MaksIndOran, Hpwd, HCheck FROM POS_KASIYER ORDER BY 1",
               "SELECT Kasiyer_No, Yetki_ID, Yetki_Kodu FROM POS_KASIYERYETKI ORDER BY 1, 2, 3",
               "SELECT Kasiyer_No, Kasa_No FROM POS_KASIYEROTURUM ORDER BY 1, 2"}};
    case Kind::Product:
    case Kind::PriceLevel:
      return {kind == Kind::Product ? 107 : 129, kind == Kind::Product ? "URUN.DAT" : "URUNTKST.DAT",
              {"SELECT ID, Stok_Kodu, PLUNO, Urun_Adi, Dep_No, Birim, Birim_No FROM POS_URUN ORDER BY ID",
               "SELECT ID, Stok_Kodu, Fiyat_No, Fiyat::text, Kayit_Tarihi FROM POS_URUNFIYAT ORDER BY ID",
               "SELECT ID, Barkod FROM POS_BARKOD ORDER BY ID",
               "SELECT ID, Birim_No, Birim FROM POS_BIRIM ORDER BY ID",
               "SELECT ID, Stok_Kodu, Urun_Adi FROM POS_TEKURUN ORDER BY ID",
               "SELECT ID, Stok_Kodu, Fiyat::text FROM POS_TEKURUNFIYAT ORDER BY ID",
               "SELECT ID, Barkod FROM POS_TEKBARKOD ORDER BY ID"}};
  }
  return {};
}

// Rows from before the import: an earlier import's (for cashiers, the
// editor's save's), and two registers to tell.
void AddOldRows(Kind kind, TestDatabase& t, const TempDir& dir) {
  auto& c = t.conn();
  AddRegisters(c, 2);
  auto import = [&](const QStringList& lines, int fileType = 0) {
    ASSERT_EQ(ImportLines(c, dir.file(Info(kind).file), fileType ? fileType : Info(kind).fileType, lines), "");
  };
  switch (kind) {
    case Kind::Customer: return import({Cari("1", "C1", "Eski müşteri", "", "", "", "", "")});
    case Kind::Currency: return import({Doviz("USD", "000345678")});
    case Kind::SpecialCode: return import({OzelKod("A", "1", "Eski")});
    case Kind::Cashier:
      for (const auto& [no, name, password, rights] :
           {std::tuple{1, "Bir", "1", "1,2"}, std::tuple{2, "İki", "2", "3"}})
        c.callProc("SP_KASIYER_INSERT", {{"@KASIYERNO", no}, {"@KASIYERADI", QString::fromUtf8(name)},
                                         {"@KASIYERSIFRESI", password}, {"@INDIRIMORANI", 10}, {"@ANAHTAR", 1},
                                         {"@ANAHTARZORUNLU", true}, {"@OTURUMKODU", "OT"}, {"@YETKILI", false},
                                         {"@YETKIKODS", rights}});
      return;
    case Kind::Product:  // products and single products
      ASSERT_EQ(ImportLines(c, dir.file("URUN.DAT"), 107, {Urun{.plu = "1", .birim = "KG"}.line()}), "");
      ASSERT_EQ(ImportLines(c, dir.file("URUN.DAT"), 1071, {Urun{.plu = "2"}.line()}), "");
      return;
    case Kind::PriceLevel:  // products, one with two barcodes, and their levels
      ASSERT_EQ(ImportLines(c, dir.file("URUN.DAT"), 1072,
                            {Urun{.plu = "1", .barkod = "B1A", .birim = "KG"}.line(),
                             Urun{.plu = "1", .barkod = "B1B", .birim = "ADET"}.line(),
                             Urun{.plu = "2", .barkod = "B2"}.line(), Urun{.plu = "3", .barkod = "B3"}.line()}),
                "");
      c.exec("INSERT INTO POS_URUNFIYAT (URUNID, Stok_Kodu, Fiyat_No, Fiyat) VALUES (3, 'B3', 5, 9)");
      return import({"000002 4 0000000100"});
  }
}

// What makes a step fail besides the file itself: a check the table's new
// rows break, or a statement of the table refused.
struct Fault {
  const char* table = nullptr;
  const char* check = nullptr;  // a condition the rows must meet
  const char* event = nullptr;  // DELETE, INSERT or UPDATE, refused
};

struct Case {
  Kind kind;
  QStringList file;
  Fault fault;
  // The error text; one ending in ": " is the start of it, the server's own
  // reason following.
  const char* text;
  const char* eol = "\r\n";
  int fileType = 0;  // 0: the kind's own
};

const char kCustomerParse[] = "HATA : CARİ DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";
const char kCurrencyParse[] = "HATA : DÖVİZ DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";
const char kSpecialCodeParse[] = "HATA : ÖZEL KOD DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";
const char kCashierParse[] = "HATA : KASİYER DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";

QStringList BadCustomer(const char* no, const char* discount, const char* level) {
  return {Cari("2", "C2", "Yeni", "", "", "", "", ""), Cari(no, "C3", "Bozuk", "", "", "", discount, level)};
}
QStringList BadCurrency(const char* code, const char* rate) {
  return {Doviz("EUR", "000345678"), Doviz(code, rate)};
}
QStringList BadSpecialCode(const char* no) { return {OzelKod("B", "2", "Yeni"), OzelKod("C", no, "Bozuk")}; }
QStringList BadCashier(const char* no, const char* discount) {
  return {Kasiyer("9", "Yeni", "1", ""), Kasiyer(no, "Bozuk", "1", discount)};
}
QStringList Currencies(int count) {
  QStringList lines;
  for (int i = 0; i < count; ++i) lines << Doviz(QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0')), "10000");
  return lines;
}
const char kProductParse[] = "HATA : ÜRÜN DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";
const char kPriceLevelParse[] = "HATA : URUNTKST DOSYASININ PARSE EDİLMESİ SIRASINDA HATA : ";
// A good record with a new unit (which must not stay behind either), then the bad one.
QStringList BadProduct(const Urun& bad) { return {Urun{.plu = "7", .birim = "YENİ"}.line(), bad.line()}; }
QStringList BadPriceLevel(const char* bad) { return {"000002 2 0000000100", bad}; }
const QStringList kNewCustomer = {Cari("2", "C2", "Yeni", "", "", "", "", "")};
const QStringList kKeptAndNewCashier = {Kasiyer("1", "Bir", "yeni", ""), Kasiyer("8", "Sekiz", "8", "")};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Customers: number, discount or price level that is no whole number.
      {Kind::Customer, BadCustomer("12a", "", ""), {}, kCustomerParse},
      {Kind::Customer, BadCustomer(" NaN", "", ""), {}, kCustomerParse},
      {Kind::Customer, BadCustomer("1_000", "", ""), {}, kCustomerParse},
      {Kind::Customer, BadCustomer("1", "", "x1"), {}, kCustomerParse},
      {Kind::Customer, BadCustomer("1", "1,", ""), {}, kCustomerParse},
      {Kind::Customer, BadCustomer("1", "", "1.5"), {}, kCustomerParse},
      // A negative price level converts but does not fit the tinyint column.
      {Kind::Customer, {Cari("2", "C2", "Yeni", "", "", "", "", "-1")}, {},
       "HATA : POS CARI TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Customer, {Cari("2", "RED", "Yeni", "", "", "", "", "")}, {"POS_MUSTERIKART", "Musteri_Kodu <> 'RED'"},
       "HATA : POS MÜŞTERİ KART TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Customer, kNewCustomer, {"POS_CARI", nullptr, "DELETE"},
       "HATA : POS CARİ TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi"},
      {Kind::Customer, kNewCustomer, {"POS_MUSTERIKART", nullptr, "DELETE"},
       "HATA : POS MÜŞTERİ KART TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi"},
      {Kind::Customer, kNewCustomer, {"POS_CARI", nullptr, "INSERT"},
       "HATA : POS CARI TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi"},
      {Kind::Customer, kNewCustomer, {"POS_MUSTERIKART", nullptr, "INSERT"},
       "HATA : POS MÜŞTERİ KART TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi"},

      // Currencies: a rate that is no number, also on a line without a code.
      {Kind::Currency, BadCurrency("GBP", "NaN"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "Infinity"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "-Infinity"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "1_000"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "12a"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "0x10"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("GBP", "1 2"), {}, kCurrencyParse},
      {Kind::Currency, BadCurrency("", "12a"), {}, kCurrencyParse},
      // 1,000,000 has six integer digits; 256 currencies are one too many.
      {Kind::Currency, {Doviz("EUR", "1E10")}, {}, "HATA : POS DOVIZ TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Currency, Currencies(256), {}, "HATA : POS DOVIZ TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Currency, {Doviz("EUR", "1")}, {"POS_DOVIZ", nullptr, "DELETE"},
       "HATA : POS DOVIZ TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi"},
      {Kind::Currency, {Doviz("EUR", "1")}, {"POS_DOVIZ", nullptr, "INSERT"},
       "HATA : POS DOVIZ TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi"},

      // Special codes: a code number that is no whole number.
      {Kind::SpecialCode, BadSpecialCode("12a"), {}, kSpecialCodeParse},
      {Kind::SpecialCode, BadSpecialCode("1_2"), {}, kSpecialCodeParse},
      {Kind::SpecialCode, BadSpecialCode("NaN"), {}, kSpecialCodeParse},
      {Kind::SpecialCode, BadSpecialCode("1.5"), {}, kSpecialCodeParse},
      {Kind::SpecialCode, BadSpecialCode("1e2"), {}, kSpecialCodeParse},
      {Kind::SpecialCode, {OzelKod("B", "2", "Yeni"), OzelKod("C", "13", "Ret")}, {"POS_URUNKOD", "Kod_No <> 13"},
       "HATA : POS URUN KOD TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::SpecialCode, {OzelKod("B", "2", "Yeni")}, {"POS_URUNKOD", nullptr, "DELETE"},
       "HATA : POS URUN KOD TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi"},
      {Kind::SpecialCode, {OzelKod("B", "2", "Yeni")}, {"POS_URUNKOD", nullptr, "INSERT"},
       "HATA : POS URUN KOD TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi"},

      // Cashiers: a number or discount that is no whole number; a cashier in
      // the file and the table keeps its old password, one only in the table
      // is not deleted.
      {Kind::Cashier, BadCashier("12a", ""), {}, kCashierParse},
      {Kind::Cashier, BadCashier("1_0", ""), {}, kCashierParse},
      {Kind::Cashier, BadCashier("NaN", ""), {}, kCashierParse},
      {Kind::Cashier, BadCashier("1.5", ""), {}, kCashierParse},
      {Kind::Cashier, BadCashier("7", "x"), {}, kCashierParse},
      {Kind::Cashier, BadCashier("7", "1."), {}, kCashierParse},
      {Kind::Cashier, {Kasiyer("1", "Bir", "yeni", ""), Kasiyer("8", "Eksi", "8", "-5")}, {},
       "HATA : KASİYER TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Cashier, kKeptAndNewCashier, {"POS_KASIYEROTURUM", "Kasiyer_No <> 8"},
       "HATA : KASİYER OTURUM TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Cashier, kKeptAndNewCashier, {"POS_KASIYER", nullptr, "UPDATE"},
       "HATA : POS KASİYER TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi", "\n"},
      {Kind::Cashier, kKeptAndNewCashier, {"POS_KASIYER", nullptr, "INSERT"},
       "HATA : KASİYER TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi", "\n"},
      {Kind::Cashier, kKeptAndNewCashier, {"POS_KASIYERYETKI", nullptr, "INSERT"},
       "HATA : KASIYER YETKI TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi", "\n"},
      {Kind::Cashier, kKeptAndNewCashier, {"POS_KASIYEROTURUM", nullptr, "INSERT"},
       "HATA : KASİYER OTURUM TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : reddedildi", "\n"},

      // Products and single products: a field that is no number of its kind.
      {Kind::Product, BadProduct({.plu = "00A001"}), {}, kProductParse},
      {Kind::Product, BadProduct({.dep = "0X"}), {}, kProductParse},
      {Kind::Product, BadProduct({.dep = "1."}), {}, kProductParse},
      {Kind::Product, BadProduct({.nb = "X"}), {}, kProductParse},  // the no-points flag
      {Kind::Product, BadProduct({.fiyat = "      NaN"}), {}, kProductParse},
      {Kind::Product, BadProduct({.fiyat = "Infinity "}), {}, kProductParse},
      {Kind::Product, BadProduct({.fiyat = "00001_000"}), {}, kProductParse},
      {Kind::Product, BadProduct({.plu = "\t12345"}), {}, kProductParse},
      {Kind::Product, BadProduct({.plu = "00A001"}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.dep = "0X"}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.dep = "1."}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.nb = "X"}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.fiyat = "      NaN"}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.fiyat = "Infinity "}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.fiyat = "00001_000"}), {}, kProductParse, "\r\n", 1071},
      {Kind::Product, BadProduct({.plu = "\t12345"}), {}, kProductParse, "\r\n", 1071},
      // A negative department or a price past the column's range.
      {Kind::Product, BadProduct({.dep = "-1"}), {}, "HATA : POS ÜRÜN TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Product, BadProduct({.fiyat = "00001e300"}), {},
       "HATA : POS ÜRÜN FİYAT TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
      {Kind::Product, BadProduct({.dep = "-1"}), {}, "HATA : POS ÜRÜN TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : ",
       "\r\n", 1072},
      {Kind::Product, BadProduct({.dep = "-1"}), {},
       "HATA : POS TEK ÜRÜN TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : ", "\r\n", 1071},
      {Kind::Product, BadProduct({.fiyat = "00001e300"}), {},
       "HATA : POS TEK ÜRÜN FİYAT TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : ", "\r\n", 1071},
      // The deletes before it are undone too.
      {Kind::Product, {Urun{.plu = "5"}.line()}, {"POS_BARKOD", nullptr, "DELETE"},
       "HATA : POS BARKOD TABLOSUNDAN KAYIT SİLİNMESİ SIRASINDA HATA : reddedildi"},

      // Price levels: a product, level or price that is no number.
      {Kind::PriceLevel, BadPriceLevel("00000A 2 0000000100"), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 X 0000000100"), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 2        NaN"), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 2 Infinity  "), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 2 00_0000100"), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 2.5 000000100"), {}, kPriceLevelParse},
      {Kind::PriceLevel, BadPriceLevel("000001 2 000001e300"), {},
       "HATA : POS ÜRÜN FİYAT TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : "},
  };
  return cases;
}

QStringList AllRows(Kind kind, db::Connection& c) {
  QStringList all;
  for (const QString& sql : Info(kind).tables) all << sql << Rows(c, sql);
  return all << "SERVER_MESSAGE" << Rows(c, "SELECT SERVERMESSAGEID, CODE FROM SERVER_MESSAGE ORDER BY 1");
}

class ImportFailure : public ::testing::TestWithParam<Kind> {};

TEST_P(ImportFailure, ReportsTheStepKeepsTheOldRowsAndQueuesNothing) {
  REQUIRE_TEST_SERVER();
  const Kind kind = GetParam();
  TestDatabase t;
  TempDir dir;
  auto& c = t.conn();
  AddOldRows(kind, t, dir);
  const QStringList before = AllRows(kind, c);
  int count = 0;
  for (const Case& k : Cases()) {
    if (k.kind != kind) continue;
    ++count;
    SCOPED_TRACE("case " + std::to_string(&k - Cases().data()) + ": " + k.text);
    if (k.fault.check)
      c.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT CK_TEST CHECK (%2) NOT VALID").arg(k.fault.table, k.fault.check));
    if (k.fault.event) RefuseStatements(c, k.fault.table, k.fault.event);
    const QString error =
        ImportLines(c, dir.file(Info(kind).file), k.fileType ? k.fileType : Info(kind).fileType, k.file, k.eol);
    if (k.fault.check) c.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT CK_TEST").arg(k.fault.table));
    if (k.fault.event) AllowStatements(c, k.fault.table);

    const QString text = QString::fromUtf8(k.text);
    if (text.endsWith(": "))
      EXPECT_TRUE(error.startsWith(text) && error.size() > text.size()) << error.toStdString();
    else
      EXPECT_EQ(error, text);
    EXPECT_EQ(AllRows(kind, c), before);
  }
  EXPECT_GE(count, 6);
}

// A file whose lines hold no record. The registers (two) hear of it as of any
// other file of its kind: each gets the kind's message (cashiers get none).
TEST(MasterDataImport, AFileWithoutRecordsEmptiesTheTablesAndIsQueuedAsAnyOther) {
  REQUIRE_TEST_SERVER();
  const struct {
    Kind kind;
    QStringList file;
    int messageCode;  // 0: none
  } cases[] = {
      {Kind::Customer, {"çok kısa", ""}, 8},
      {Kind::Currency, {Doviz("TL", "000010000"), Doviz("tl", "1")}, 10},  // the local currency is none
      {Kind::Cashier, {"kısa"}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(Info(k.kind).file);
    TestDatabase t;
    TempDir dir;
    auto& c = t.conn();
    AddOldRows(k.kind, t, dir);
    const int queued = MessageCount(c, k.messageCode);
    ASSERT_EQ(ImportLines(c, dir.file(Info(k.kind).file), Info(k.kind).fileType, k.file), "");
    for (const QString& sql : Info(k.kind).tables) EXPECT_EQ(Rows(c, sql), QStringList()) << sql.toStdString();
    EXPECT_EQ(MessageCount(c, k.messageCode), k.messageCode ? queued + 2 : 0);
    EXPECT_EQ(Rows(c, "SELECT DISTINCT CODE FROM SERVER_MESSAGE WHERE CODE <> ?", {k.messageCode}), QStringList());
  }
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  static const char* const names[] = {"Customer", "Currency", "SpecialCode", "Cashier", "Product", "PriceLevel"};
  return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportFailure,
                         ::testing::Values(Kind::Customer, Kind::Currency, Kind::SpecialCode, Kind::Cashier,
                                           Kind::Product, Kind::PriceLevel),
                         KindName);

}  // namespace
