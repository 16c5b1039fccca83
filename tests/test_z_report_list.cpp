// SP_Z_RAP_LIST: the stored Z reports of a range of days, each with the
// number of the register that stored it.
#include "TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

// "ZNO.KASANO TARIH INFO" per row, in the order returned.
QStringList ZReports(db::Connection& c, const QDate& first, const QDate& last) {
  QStringList out;
  // Each row becomes "ZNO.KASANO TARIH INFO", with the time kept to the second, so a report stored
  // late in a day shows whether the procedure returns only its date.
  const auto rs = c.callProc("SP_Z_RAP_LIST", {{"@ILKTARIH", first}, {"@SONTARIH", last}});
  for (int i = 0; i < rs.size(); ++i)
    out << rs.value(i, "ZNO").toString() + u'.' + rs.value(i, "KASANO").toString() + u' ' +
               rs.value(i, "TARIH").toDateTime().toString("yyyy-MM-dd HH:mm:ss") + u' ' +
               rs.value(i, "INFO").toString();
  return out;
}

}  // namespace

TEST(ZReportList, RangeEdgesNumbersAndRegisters) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // The rows sit on both edges of the range, use a lower-case code with a trailing space, and each
  // of the last five lacks one value (a known register, a register number above 0, a code, a Z
  // number or a date); only four are expected back.
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'KS1'), (2, 'KS2'), (255, 'KS255'), (0, 'KS0');
    INSERT INTO POS_ZRAPORU (Sicil_No, Z_No, Tarih, Info) VALUES
      ('KS1', 7, '2024-09-15 23:59:59.997', 'day before'),
      ('KS1', 8, '2024-09-16 00:00:00', 'first day at midnight'),
      ('KS2', 8, '2024-09-16 22:00:00', 'same Z number, other register'),
      ('ks255 ', 12345, '2024-09-17 10:00:00', 'five digits'),
      ('KS1', 9, '2024-09-18 23:59:59.997', 'last day, last moment'),
      ('KS1', 10, '2024-09-19 00:00:00', 'day after'),
      ('KS9', 11, '2024-09-17 10:00:00', 'unknown register'),
      ('KS0', 12, '2024-09-17 10:00:00', 'register number 0'),
      (NULL, 13, '2024-09-17 10:00:00', 'no register code'),
      ('KS1', NULL, '2024-09-17 10:00:00', 'no Z number'),
      ('KS1', 14, NULL, 'no date');
    -- Documents of another register carrying the same Z numbers do not move
    -- a report to that register.
    INSERT INTO BELGE (Belge_ID, Sicil_No, Z_No) VALUES ('B1', 'KS2', 7), ('B2', 'KS2', 9), ('B3', 'KS255', 8);)");
  // Both days are inclusive: 23:59:59.997 on the 18th is in, midnight on the 19th is out. Times
  // come back as midnight, 12345 as "1234", and 'ks255 ' is matched to register 255.
  EXPECT_EQ(ZReports(c, QDate(2024, 9, 16), QDate(2024, 9, 18)),
            QStringList({
                "0008.001 2024-09-16 00:00:00 first day at midnight",
                "0008.002 2024-09-16 00:00:00 same Z number, other register",
                "1234.255 2024-09-17 00:00:00 five digits",
                "0009.001 2024-09-18 00:00:00 last day, last moment",
            }));
  EXPECT_EQ(ZReports(c, QDate(2024, 9, 17), QDate(2024, 9, 17)),
            QStringList({"1234.255 2024-09-17 00:00:00 five digits"}));
  EXPECT_TRUE(ZReports(c, QDate(2024, 9, 18), QDate(2024, 9, 16)).isEmpty());  // first day after last
  EXPECT_TRUE(ZReports(c, QDate(2024, 9, 20), QDate(2024, 12, 31)).isEmpty());
  // A null first day also yields nothing.
  EXPECT_TRUE(ZReports(c, QDate(), QDate(2024, 12, 31)).isEmpty());
}

// Register codes shared by two register rows: the first row's number. Texts
// come back unchanged; rows in storage order, so the later of two reports
// that share a file name is written last.
TEST(ZReportList, TextsOrderAndSharedCodes) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Code AB belongs to register rows 5 (number 3) and 4 (number 6); the expected 006 is the number
  // of row 4. Row ids differ from insertion and time order.
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES
      (5, 3, 'AB'), (4, 6, 'AB'), (6, 1, 'CD');
    INSERT INTO POS_ZRAPORU (ZRAPORUID, Sicil_No, Z_No, Tarih, Info) VALUES
      (30, 'CD', 1, '2024-09-16 08:00', 'later'),
      (20, 'CD', 1, '2024-09-16 09:00', 'earlier'),
      (10, 'AB', 2, '2024-09-16 10:00', NULL),
      (40, 'AB', 3, '2024-09-16 11:00', E'Satır 1\r\nSatır 2\nŞ€'),
      (50, 'AB', 4, '2024-09-16 12:00', ''))");
  const auto rs = c.callProc("SP_Z_RAP_LIST", {{"@ILKTARIH", QDate(2024, 9, 16)}, {"@SONTARIH", QDate(2024, 9, 16)}});
  // Column names come back in lower case and in this order.
  EXPECT_EQ(rs.columns, QStringList({"zno", "tarih", "info", "kasano"}));
  ASSERT_EQ(rs.size(), 5);
  QStringList got;
  for (int i = 0; i < rs.size(); ++i) got << rs.value(i, "ZNO").toString() + u'.' + rs.value(i, "KASANO").toString();
  // Rows follow ZRAPORUID from 10 to 50, not Tarih: 'earlier' (id 20, 09:00) comes before 'later'
  // (id 30, 08:00).
  EXPECT_EQ(got, QStringList({"0002.006", "0001.001", "0001.001", "0003.006", "0004.006"}));
  // A NULL Info stays null, while the empty one in the last row comes back as an empty string.
  EXPECT_TRUE(rs.value(0, "INFO").isNull());
  EXPECT_EQ(rs.value(1, "INFO").toString(), "earlier");
  EXPECT_EQ(rs.value(2, "INFO").toString(), "later");
  // CR LF, a bare LF and non-ASCII letters come back unchanged.
  EXPECT_EQ(rs.value(3, "INFO").toString(), QStringLiteral("Satır 1\r\nSatır 2\nŞ€"));
  EXPECT_EQ(rs.value(4, "INFO").toString(), "");
  // The procedure takes exactly the two date parameters, in this order.
  EXPECT_EQ(c.procParameters("SP_Z_RAP_LIST"), QStringList({"@ILKTARIH", "@SONTARIH"}));
}
