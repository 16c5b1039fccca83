// The program-file editor's rules: the codes of its choice lists, the receipt
// limit as exact decimal text, the register list of a settings message.
#include "definitions/ProgramDosyasiRules.h"

#include <gtest/gtest.h>

using namespace programdosyasi;

TEST(ProgramFileRules, ChoiceCodes) {
  EXPECT_EQ(TeraziTipKodu(0), "G");
  EXPECT_EQ(TeraziTipKodu(1), "A");
  EXPECT_EQ(TeraziTipKodu(2), "T");
  EXPECT_EQ(TeraziTipKodu(-1), "");
  for (const auto& [kod, index] : {std::pair{"G", 0}, {"A", 1}, {"T", 2}, {"g", 0}, {"a", 1}, {"t", 2}, {"X", -1}, {"", -1}})
    EXPECT_EQ(TeraziTipIndex(kod), index) << kod;
  EXPECT_EQ(BelgeTipleri().size(), 5);
  EXPECT_EQ(BelgeTipleri().last(), "");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(BelgeTipiKodu(i), i + 2);
    EXPECT_EQ(BelgeTipiIndex(i + 2), i);
  }
  EXPECT_EQ(BelgeTipiIndex(1), -1);
  EXPECT_EQ(BelgeTipiIndex(7), -1);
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
