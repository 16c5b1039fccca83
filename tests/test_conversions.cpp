// The strict text-to-number conversions the file imports use: a blank whole
// number or float is 0, blanks around are allowed, and nothing else that
// PostgreSQL alone would accept (NaN, Infinity, tabs, underscores) passes.
#include "TestSupport.h"

#include <gtest/gtest.h>

using testsupport::TestDatabase;

TEST(Conversions, TableOfCases) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  // %1 takes the raw value as bound, with any blanks, tab or newline kept, and %2 the type name.
  // For example, intError.arg("1.5", "int") expects "...the varchar value '1.5' to data type
  // int.".
  const QString intError = QStringLiteral("Conversion failed when converting the varchar value '%1' to data type %2.");
  const QString floatError = QStringLiteral("Error converting data type varchar to float.");
  const QString numericError = QStringLiteral("Error converting data type varchar to numeric.");
  // Each case sets either result or error. An empty error means the call must convert, and "+" or
  // " - " alone count as blank and give 0. The tinyint range is checked through CONV_BIGINT's
  // second argument, where 256 and -1 overflow.
  const struct {
    const char* call;  // the value is bound to ?
    QString value;
    QString result;    // the result as text, when it converts
    QString error;     // the error text, when it does not ("*" = any error)
  } cases[] = {
      {"CONV_INT(?)", "", "0", {}},
      {"CONV_INT(?)", "   ", "0", {}},
      {"CONV_INT(?)", " 12 ", "12", {}},
      {"CONV_INT(?)", "-007", "-7", {}},
      {"CONV_INT(?)", "+5", "5", {}},
      {"CONV_INT(?)", "+", "0", {}},
      {"CONV_INT(?)", " - ", "0", {}},
      {"CONV_INT(?)", "+-1", {}, intError.arg("+-1", "int")},
      {"CONV_INT(?)", "1.5", {}, intError.arg("1.5", "int")},
      {"CONV_INT(?)", "NaN", {}, intError.arg("NaN", "int")},
      {"CONV_INT(?)", "1_000", {}, intError.arg("1_000", "int")},
      {"CONV_INT(?)", "\t12", {}, intError.arg("\t12", "int")},
      {"CONV_INT(?)", "12\n", {}, intError.arg("12\n", "int")},
      {"CONV_INT(?)", "0x1A", {}, intError.arg("0x1A", "int")},
      {"CONV_INT(?)", "2147483647", "2147483647", {}},
      {"CONV_INT(?)", "2147483648", {}, "The conversion of the varchar value '2147483648' overflowed an int column."},
      {"CONV_INT(?)", "-2147483649", {}, "The conversion of the varchar value '-2147483649' overflowed an int column."},
      {"CONV_SMALLINT(?)", "32767", "32767", {}},
      {"CONV_SMALLINT(?)", " 32768", {}, "The conversion of the varchar value ' 32768' overflowed an INT2 column. Use a larger integer column."},
      {"CONV_BIGINT(?, 'tinyint')", "255", "255", {}},
      {"CONV_BIGINT(?, 'tinyint')", "256", {}, "The conversion of the varchar value '256' overflowed an INT1 column. Use a larger integer column."},
      {"CONV_BIGINT(?, 'tinyint')", "-1", {}, "The conversion of the varchar value '-1' overflowed an INT1 column. Use a larger integer column."},
      {"CONV_BIGINT(?)", "99999999999999999999", {}, "*"},
      {"CONV_FLOAT(?)", "", "0", {}},
      {"CONV_FLOAT(?)", "  ", "0", {}},
      {"CONV_FLOAT(?)", " 1.5 ", "1.5", {}},
      {"CONV_FLOAT(?)", "-.25", "-0.25", {}},
      {"CONV_FLOAT(?)", "1E3", "1000", {}},
      {"CONV_FLOAT(?)", "NaN", {}, floatError},
      {"CONV_FLOAT(?)", "Infinity", {}, floatError},
      {"CONV_FLOAT(?)", "-inf", {}, floatError},
      {"CONV_FLOAT(?)", "1_000", {}, floatError},
      {"CONV_FLOAT(?)", "\t1.5", {}, floatError},
      {"CONV_FLOAT(?)", "1,5", {}, floatError},
      {"CONV_FLOAT(?)", "1e999", {}, "*"},
      {"CONV_NUMERIC(?)", " 12.3400 ", "12.3400", {}},
      {"CONV_NUMERIC(?)", "-.5", "-0.5", {}},
      {"CONV_NUMERIC(?)", "", {}, numericError},
      {"CONV_NUMERIC(?)", "   ", {}, numericError},
      {"CONV_NUMERIC(?)", "NaN", {}, numericError},
      {"CONV_NUMERIC(?)", "1e3", {}, numericError},
      {"CONV_NUMERIC(?)", "\t1", {}, numericError},
  };
  // A case passes only in one of two ways: the query returns exactly the expected text, or it
  // throws db::DbError with the expected text.
  for (const auto& c : cases) {
    // The trace names the call and the value, so a failing expectation shows which row of the
    // table it came from.
    SCOPED_TRACE((QString::fromLatin1(c.call) + " with '" + c.value + "'").toStdString());
    try {
      // The call is spliced into the statement and the value is bound as its only parameter.
      // Casting to text makes the comparison exact: CONV_FLOAT(' 1.5 ') reads "1.5", and
      // CONV_NUMERIC keeps its scale, as in "12.3400".
      const auto rs = t.conn().query(QStringLiteral("SELECT (%1)::text").arg(c.call), {c.value});
      // If a case that should fail converts anyway, this reports what it converted to.
      EXPECT_TRUE(c.error.isEmpty()) << "converted to " << rs.rows[0][0].toString().toStdString();
      EXPECT_EQ(rs.rows[0][0].toString(), c.result);
    } catch (const db::DbError& e) {
      // An unexpected error fails here with the server's message.
      EXPECT_FALSE(c.error.isEmpty()) << e.what();
      // "*" marks cases whose message is not pinned, such as a 20-digit bigint or 1e999.
      if (c.error != "*") {
        EXPECT_EQ(e.text(), c.error);
      }
    }
  }
  // NULL stays NULL.
  const auto rs = t.conn().query("SELECT CONV_INT(NULL), CONV_FLOAT(NULL), CONV_NUMERIC(NULL)");
  // Each of the three columns must come back NULL rather than 0.
  for (const auto& v : rs.rows[0]) EXPECT_TRUE(v.isNull());
}
