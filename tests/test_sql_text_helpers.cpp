// SL, SR, ZL, ZR: cut a value to a width, trim spaces, fill on one side.
#include "TestSupport.h"
#include "platform/TextFile1254.h"

#include <gtest/gtest.h>
#include <optional>

using testsupport::TestDatabase;

namespace {

struct FitCase {
  const char* fn;
  std::optional<QString> value;  // nullopt = NULL
  std::optional<int> width;      // nullopt = NULL
  std::optional<QString> expected;
};

QVariant nullable(const std::optional<QString>& v) {
  return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::QString));
}
QVariant nullable(const std::optional<int>& v) {
  return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Int));
}

}  // namespace

TEST(SqlTextHelpers, CutTrimAndFill) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const FitCase cases[] = {
      {"ZL", "123", 5, "00123"},
      {"ZL", "123456", 4, "1234"},  // the leading digits stay
      {"SR", "AB", 5, "AB   "},
      {"SL", "AB", 5, "   AB"},
      {"ZR", "12", 4, "1200"},
      {"SR", "", 12, "            "},
      {"ZL", "", 3, "000"},
      {"SL", "    ", 3, "   "},     // only spaces count as empty
      {"ZR", "   ", 2, "00"},
      {"SL", "  ABCD", 4, "  AB"},   // cut before trim
      {"SR", " AB ", 4, "AB  "},
      {"SL", "AB", 0, ""},
      {"ZL", "-5", 4, "00-5"},       // the sign stays where it stands
      {"ZL", "12.5000", 6, "12.500"},
      {"SR", "\tA\r", 4, "\tA\r "},  // only the space is trimmed
      {"SL", "A", 1, "A"},
      {"SR", "İşçi Ğ", 8, "İşçi Ğ  "},
      {"SR", "ΩA€", 4, "?A€ "},      // no 1254 byte for Omega
      {"ZL", "中", 2, "0?"},
      {"SL", std::nullopt, 4, std::nullopt},
      {"SR", "AB", std::nullopt, std::nullopt},
      {"ZR", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1('%2', %3)")
                     .arg(c.fn, c.value.value_or("NULL"), c.width ? QString::number(*c.width) : "NULL")
                     .toStdString());
    const auto rs = t.conn().query(QStringLiteral("SELECT %1(?, ?)").arg(c.fn),
                                   {nullable(c.value), nullable(c.width)});
    const QVariant got = rs.rows[0][0];
    if (!c.expected) {
      EXPECT_TRUE(got.isNull());
    } else {
      EXPECT_FALSE(got.isNull());
      EXPECT_EQ(got.toString(), *c.expected);
    }
  }
}

TEST(SqlTextHelpers, NullInsideAConcatenationMakesItNull) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const auto rs = t.conn().query("SELECT '1,' || ZL(NULL, 5) || SR('A', 3)");
  EXPECT_TRUE(rs.rows[0][0].isNull());
}

TEST(SqlTextHelpers, NumbersArePassedAsTheirPlainText) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const auto rs = t.conn().query(
      "SELECT ZL(123, 5), ZL(-5, 4), SL(12.5::numeric(15,4), 9), ZL(42::smallint, 3), "
      "SR(7::bigint, 3), ZR(1234567, 4), ZL(NULL, 2), SL('007', 4)");
  QStringList got;
  for (const QVariant& v : rs.rows[0]) got << (v.isNull() ? "NULL" : v.toString());
  EXPECT_EQ(got, QStringList({"00123", "00-5", "  12.5000", "042", "7  ", "1234", "NULL", " 007"}));
}

TEST(SqlTextHelpers, NegativeWidthIsRejected) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  for (const char* fn : {"SL", "SR", "ZL", "ZR"}) {
    try {
      t.conn().query(QStringLiteral("SELECT %1('AB', ?)").arg(fn), {-1});
      ADD_FAILURE() << fn << ": no error";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.text(), "Invalid length parameter passed to the left function.") << fn;
    }
  }
}

// The database keeps exactly the characters the 1254 text files can hold and
// turns the rest into '?', as the file writer does.
TEST(SqlTextHelpers, KeepsWhatCodePage1254HoldsAndNothingElse) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  QString text;
  for (int b = 0x21; b <= 0xFF; ++b) {
    const QString ch = textfile::decode1254(QByteArray(1, static_cast<char>(b)));
    if (ch.size() == 1 && textfile::encode1254(ch) == QByteArray(1, static_cast<char>(b))) text += ch;
  }
  ASSERT_EQ(text.size(), 0xFF - 0x21 + 1 - 7);  // seven bytes of the upper half are undefined
  text += QStringLiteral("Ωāж中\u2010\u00D0\u00DD\u00DE\u00F0\u00FD\u00FE");
  text += u'x';  // keeps the end from being trimmed
  const QString expected = textfile::decode1254(textfile::encode1254(text));
  ASSERT_EQ(expected.count(u'?'), 1 + 11);
  const auto rs = t.conn().query("SELECT SR(?, ?)", {text, static_cast<int>(text.size())});
  EXPECT_EQ(rs.rows[0][0].toString(), expected);
}
