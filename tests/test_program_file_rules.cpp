// The program-file editor's rules: the codes of its choice lists, the receipt
// limit as exact decimal text, the register list of a settings message.
#include "definitions/ProgramDosyasiRules.h"

#include <gtest/gtest.h>

using namespace programdosyasi;

// Each item of a choice list stands for the code the server keeps.
TEST(ProgramFileRules, ChoiceCodes) {
  const std::pair<const char*, const char*> scaleTypes[] = {
      {"Gramajlı Barkod", "G"}, {"Adetli Barkod", "A"}, {"Tutarlı Barkod", "T"}};
  EXPECT_EQ(TeraziTipleri().size(), 3);
  for (const auto& [item, code] : scaleTypes) {
    const int index = TeraziTipleri().indexOf(QString::fromUtf8(item));
    ASSERT_GE(index, 0) << item;
    EXPECT_EQ(TeraziTipKodu(index), code) << item;
    // Read back in either case.
    EXPECT_EQ(TeraziTipIndex(code), index) << item;
    EXPECT_EQ(TeraziTipIndex(QString(code).toLower()), index) << item;
  }
  EXPECT_EQ(TeraziTipKodu(-1), "");  // nothing chosen
  for (const char* code : {"X", "", "GA"}) EXPECT_EQ(TeraziTipIndex(code), -1) << code;

  const std::pair<const char*, int> documentTypes[] = {
      {"Fatura", 2}, {"İrsaliye", 3}, {"Gider Pusulası", 4}, {"Tahsilat Makbuzu", 5}, {"", 6}};
  EXPECT_EQ(BelgeTipleri(), QStringList({"Fatura", "İrsaliye", "Gider Pusulası", "Tahsilat Makbuzu", ""}));
  for (const auto& [item, code] : documentTypes) {
    const int index = BelgeTipleri().indexOf(QString::fromUtf8(item));
    EXPECT_EQ(BelgeTipiKodu(index), code) << item;
    EXPECT_EQ(BelgeTipiIndex(code), index) << item;
  }
  for (int code : {0, 1, 7, -1}) EXPECT_EQ(BelgeTipiIndex(code), -1) << code;
}

// The limit is read by the one rule of every number field: the comma is the
// decimal point, dots group thousands only where nothing else can be meant.
TEST(ProgramFileRules, LimitGoesAsExactDecimalText) {
  struct Case { const char* typed; const char* sent; } cases[] = {
      {"900,00", "900.00"}, {"900", "900"}, {"007,10", "7.10"}, {"-0,00", "0.00"}, {" 42 ", "42"},
      {"1.000,50", "1000.50"}, {"1.500.000", "1500000"}, {",5", "0.5"}, {"5,", "5"},
      {"12345678901234,5678", "12345678901234.5678"}, {"99.999.999.999.999,9999", "99999999999999.9999"}};
  for (const Case& c : cases) {
    const auto sent = LimitParameter(QString::fromUtf8(c.typed));
    ASSERT_TRUE(sent.has_value()) << c.typed;
    EXPECT_EQ(*sent, c.sent) << c.typed;
  }
  for (const char* bad : {"", "-", ",", "12.5", "1.500", "-3,5", "-5", "123456789012345", "1,23456", "1e3", "abc",
                          "--1", "NaN", "1.50,0", "1,500.00", "1..500", ".5"})
    EXPECT_FALSE(LimitParameter(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(ProgramFileRules, LimitDisplayKeepsEveryDecimal) {
  struct Case { QVariant value; const char* shown; } cases[] = {
      {QVariant(), "0,00"}, {900.0, "900,00"}, {0.1, "0,10"}, {12.3456, "12,3456"}, {-5.5, "-5,50"},
      {QString("12345678901234.5678"), "12345678901234,5678"}, {QString("900.0000"), "900,00"},
      {QString("7"), "7,00"}};
  for (const Case& c : cases) EXPECT_EQ(LimitDisplay(c.value), c.shown) << c.value.toString().toStdString();
}

TEST(ProgramFileRules, RegisterListIsCommaSeparated) {
  EXPECT_EQ(KasaIdListesi({12, 15, 17}), "12,15,17");
  EXPECT_EQ(KasaIdListesi({12}), "12");
  EXPECT_EQ(KasaIdListesi({}), "");
}
