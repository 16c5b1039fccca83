// SP_HAREKET_LIST: the 40-character lines of one register's sales, returns
// or cancelled documents of one day, record by record and rule by rule.
#include "../tools/DemoReceipts.h"
#include "TestSupport.h"

#include <QDate>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using testsupport::Rows;
using testsupport::TestDatabase;

namespace {

const QDate kDay(2024, 9, 16);

QVariant NullInt() { return QVariant(QMetaType(QMetaType::Int)); }

// The lines of one call; every line must be 40 characters.
QStringList HareketList(db::Connection& c, const QString& tip, int kasaNo, const QDate& day = kDay,
                        const QVariant& ymk = 1, std::optional<bool> iadeHr = std::nullopt) {
  db::Params params{{"@TIP", tip}, {"@KASANO", kasaNo}, {"@TARIH", day}, {"@YMKODEMETIPI", ymk}};
  if (iadeHr) params.append({"@IADEHR", *iadeHr});
  QStringList lines;
  for (const auto& row : c.callProc("SP_HAREKET_LIST", params).rows) {
    lines << row[0].toString();
    EXPECT_EQ(lines.last().size(), 40) << "line " << lines.size() << ": '" << lines.last().toStdString() << "'";
  }
  return lines;
}

// The 32-character records without their "1,nnnnn," prefix.
QStringList Records(const QStringList& lines) {
  QStringList out;
  for (const QString& l : lines) out << l.mid(8);
  return out;
}

// Register 1 with code KS1, register 2 with code KS2.
void AddTwoRegisters(db::Connection& c) {
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'KS1'), (2, 'KS2')");
}

// One receipt of register 1 on the test day, without lines.
void AddReceipt(db::Connection& c, const QString& id, const QString& extraColumns = {},
                const QString& extraValues = {}) {
  c.exec(QStringLiteral("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, "
                        "Iptal%1) VALUES ('%2', 'KS1', 7, '2024-09-16 09:05:03', 'FIS', 42, 10, 0%3)")
             .arg(extraColumns.isEmpty() ? QString() : ", " + extraColumns, id,
                  extraValues.isEmpty() ? QString() : ", " + extraValues));
}

}  // namespace

// One receipt with every kind of record, in the order the partner reads them.
TEST(TransactionLines, EveryRecordKindOfOneReceipt) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  c.exec(R"(
    INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (7, 62, 'BANKA');
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal, Musteri_Kart_No)
      VALUES ('B1', 'KS1', 7, '2024-09-16 09:05:03.250', 'FIS', 42, 123.455, 0, '12345678901234567890');
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Dep_No, Adet, Tutar, Bagli_Satir, Ind_Flag, Ind_Miktar, Kasiyer_No)
    VALUES ('B1', 1, 'SAT', 1001, 1, 2, 20, 0, 0, 0, 7),
           ('B1', 2, 'SAT', 1002, 2, 1.5, 15.005, NULL, 0, 0, 7),
           ('B1', 3, 'IND', 1001, 1, 0, -2, 1, 1, 10, 8),
           ('B1', 4, 'ART', 1001, 1, 0, 1, 1, 0, 0, 8),
           ('B1', 5, 'IPT', 1002, 2, 1.5, 15.005, 2, 0, 0, 7),
           ('B1', 6, 'GAL', 1003, 3, 0.25, 3.5, 0, 0, 0, 7),
           ('B1', 7, 'XXX', 1009, 1, 1, 9, 0, 0, 0, 7),
           ('B1', 8, 'SAT', 1004, 1, 1, 100, 0, 0, 0, 7);
    INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar) VALUES
      ('B1', 2, 1, 5, -5), ('B1', 6, 0, 0, 2.5);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, AcquirerID) VALUES
      ('B1', 1, 0, 50, NULL), ('B1', 2, 4, 40, 62), ('B1', 3, 3, 33.46, 99);)");
  EXPECT_EQ(HareketList(c, "HR", 1), QStringList({
                                         "1,00001,01,FIS,001     0007,0042    0007",
                                         "1,00002,03,TAR,16/09/2024  ,09:05:03    ",
                                         "1,00003,04,SAT,02.000001001,01     20.00",
                                         "1,00004,08,IND,TOP 0007 %05,        5.00",  // document discount at line 2
                                         "1,00005,06,IND,SNS 0008 %10,        2.00",
                                         "1,00006,39,ART,SNS 0008 %00,        1.00",
                                         "1,00007,04,SAT,01.500001002,02     15.01",
                                         "1,00008,05,IPT,01.500001002,02     15.01",
                                         "1,00009,25,GAL,00.250001003,03      3.50",
                                         "1,00010,39,ART,TOP 0007 %00,        2.50",  // document surcharge at line 6
                                         "1,00011,04,SAT,01.000001004,01    100.00",
                                         "1,00012,08,TOP,            ,      123.46",
                                         "1,00013,09,NAK,            ,       50.00",
                                         "1,00014,10,KRD,          07,       40.00",  // credit type of the bank
                                         "1,00015,10,KRD,          03,       33.46",  // no credit type: the key
                                         "1,00016,11,SON,123456789012,34567890    ",
                                     }));
  EXPECT_TRUE(HareketList(c, "HR", 2).isEmpty());  // the other register has nothing
  EXPECT_TRUE(HareketList(c, "HR", 9).isEmpty());  // no such register
  EXPECT_TRUE(HareketList(c, "HR", 1, kDay.addDays(1)).isEmpty());
}

// Amounts: absolute value, two decimals, half away from zero on the decimal
// value; the document total passes through a float and rounds the same way.
TEST(TransactionLines, AmountRule) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  struct Case {
    const char* value;  // nullptr = NULL
    QString text;
  };
  const Case cases[] = {
      {"0", "0.00"},
      {"0.0049", "0.00"},
      {"0.005", "0.01"},
      {"-0.005", "0.01"},
      {"1.005", "1.01"},   // no float tie-breaking, also for the total
      {"2.675", "2.68"},
      {"-2.3449", "2.34"},
      {"0.125", "0.13"},
      {"12.5", "12.50"},
      {"1234567.895", "1234567.90"},
      {"12345678.9", "12345678.90"},  // 11 characters: the item field keeps ten
      {"99999999.9949", "99999999.99"},
      {nullptr, "0.00"},
  };
  int i = 0;
  for (const auto& k : cases) {
    ++i;
    const QString v = k.value ? QString(k.value) : QStringLiteral("NULL");
    const QString id = QStringLiteral("A%1").arg(i, 2, 10, QChar('0'));
    AddReceipt(c, id);
    c.exec(QStringLiteral("UPDATE BELGE SET Toplam = %1 WHERE Belge_ID = '%2';"
                          "INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('%2', 1, 'SAT', 1, 1, %1);"
                          "INSERT INTO HAREKET (Belge_ID, Satir, Tip, Ind_Flag, Tutar, Kasiyer_No) "
                          "VALUES ('%2', 2, 'IND', 0, %1, 7);"
                          "INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES ('%2', 1, 0, %1);"
                          "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('%2', 1, 0, %1)")
               .arg(v, id));
  }
  const QStringList records = Records(HareketList(c, "HR", 1));
  ASSERT_EQ(records.size(), 8 * std::size(cases));
  i = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value ? k.value : "NULL");
    const QStringList doc = records.mid(8 * i++, 8);
    const QString in10 = k.text.left(10).rightJustified(10);
    const QString in12 = k.text.rightJustified(12);
    const bool below0 = k.value && k.value[0] == '-';  // a document discount; else a surcharge
    EXPECT_EQ(doc[2], "04,SAT,01.000000001,01" + in10);
    EXPECT_EQ(doc[3], (below0 ? "08,IND,TOP 0007 %00," : "39,ART,TOP 0007 %00,") + in12);
    EXPECT_EQ(doc[4], "06,IND,SNS 0007 %00," + in12);
    EXPECT_EQ(doc[5], "08,TOP,            ," + in12);
    EXPECT_EQ(doc[6], "09,NAK,            ," + in12);
  }
}

// An amount of 100,000,000.00 or more after rounding does not fit the file:
// the call fails as a whole.
TEST(TransactionLines, AmountPastTheLimitFailsTheCall) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  AddReceipt(c, "B1");
  c.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip, Tutar) VALUES ('B1', 1, 'SAT', 99999999.99)");
  EXPECT_EQ(HareketList(c, "HR", 1).size(), 5);
  for (const char* sql : {"UPDATE HAREKET SET Tutar = -99999999.995",
                          "UPDATE HAREKET SET Tutar = 1; UPDATE BELGE SET Toplam = 100000000",
                          "UPDATE BELGE SET Toplam = 1; INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) "
                          "VALUES ('B1', 1, 3, 123456789)"}) {
    SCOPED_TRACE(sql);
    c.exec(sql);
    EXPECT_THROW(HareketList(c, "HR", 1), db::DbError);
  }
}

// Quantities: decimals chosen by size, cut (not rounded), six characters.
TEST(TransactionLines, QuantityRule) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  AddReceipt(c, "B1");
  const std::pair<const char*, const char*> cases[] = {
      {"0", "00.000"},        {"1", "01.000"},        {"2.5", "02.500"},     {"1.2345", "01.234"},
      {"12.75", "12.750"},    {"99.9989", "99.998"},  {"99.999", "99.990"},  {"150", "150.00"},
      {"999.9899", "999.98"}, {"999.99", "999.90"},   {"1234.56", "1234.5"}, {"9999.8999", "9999.8"},
      {"9999.9", "9999.0"},   {"12345.6", "12345."},  {"99998.99", "99998."},
      // 99,999 and more: the whole part, cut to six digits
      {"99999", "99999."},    {"99999.99", "99999."}, {"100000", "100000"},  {"123456.7", "123456"},
      {"1234567", "123456"},  {"-2.5", "02.500"},     {"-150.129", "150.12"}, {"NULL", "00.000"},
  };
  int satir = 0;
  for (const auto& [adet, _] : cases)
    c.exec(QStringLiteral("INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Dep_No, Adet, Tutar) "
                          "VALUES ('B1', %1, 'SAT', 5, 1, %2, 1)")
               .arg(++satir)
               .arg(adet));
  const QStringList records = Records(HareketList(c, "HR", 1));
  ASSERT_EQ(records.size(), 4 + std::size(cases));
  int i = 2;
  for (const auto& [adet, text] : cases)
    EXPECT_EQ(records[i++], "04,SAT," + QString(text) + "000005,01      1.00") << adet;
}

// Percentages: the whole part of the rate when the flag says percentage.
TEST(TransactionLines, PercentageRule) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  AddReceipt(c, "B1");
  struct Case {
    const char* flag;
    const char* rate;
    const char* text;
  };
  const Case cases[] = {
      {"1", "5", "05"},    {"1", "100", "10"},  {"1", "12.99", "12"}, {"1", "-7.5", "07"},  {"1", "0.5", "00"},
      {"0", "15", "00"},   {"2", "15", "00"},   {"NULL", "15", "00"}, {"1", "NULL", "00"},
  };
  int satir = 0;
  for (const auto& k : cases) {
    ++satir;
    c.exec(QStringLiteral("INSERT INTO HAREKET (Belge_ID, Satir, Tip, Ind_Flag, Ind_Miktar, Tutar, Kasiyer_No) "
                          "VALUES ('B1', %1, 'IND', %2, %3, -1, 3);"
                          "INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar) "
                          "VALUES ('B1', %4, %2, %3, -1)")
               .arg(satir)
               .arg(k.flag, k.rate)
               .arg(100 + satir));
  }
  const QStringList records = Records(HareketList(c, "HR", 1));
  ASSERT_EQ(records.size(), 4 + 2 * std::size(cases));
  int i = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(k.flag, k.rate).toStdString());
    EXPECT_EQ(records[2 + i], QStringLiteral("06,IND,SNS 0003 %%1,        1.00").arg(k.text));
    EXPECT_EQ(records[2 + std::size(cases) + i], QStringLiteral("08,IND,TOP 0007 %%1,        1.00").arg(k.text));
    ++i;
  }
}

// Counters are zero-filled and keep their leading digits when too long; a
// number that is missing is written as 0.
TEST(TransactionLines, CountersAndMissingNumbers) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (255, 'KS255'), (1000, 'KS1000'), (3, 'KS3');
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) VALUES
      ('B1', 'KS255', 12345, '2024-09-16 23:59:59.999', 'FIS', 12345, 1, 0),
      ('B2', 'KS1000', NULL, '2024-09-16 00:00:00', 'FIS', NULL, NULL, 0),
      ('B3', 'KS3', 5, '2024-09-16 12:00:00', 'FIS', 1, 1, 0);
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Dep_No, Adet, Tutar, Kasiyer_No, Ind_Flag, Ind_Miktar) VALUES
      ('B1', 1, 'SAT', 1234567, 123, 1, 1, 12345, 0, 0),
      ('B1', 2, 'IND', NULL, NULL, NULL, NULL, NULL, NULL, NULL),
      ('B2', 1, 'SAT', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar) VALUES ('B2', NULL, NULL, NULL, NULL);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('B1', 1, 123, 1), ('B2', NULL, NULL, NULL);
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, Adet, Tutar) SELECT 'B3', s, 'SAT', 1, 1 FROM generate_series(1, 99998) s;)");
  EXPECT_EQ(HareketList(c, "HR", 255), QStringList({
                                           "1,00001,01,FIS,255     1234,1234    1234",
                                           "1,00002,03,TAR,16/09/2024  ,23:59:59    ",
                                           "1,00003,04,SAT,01.000123456,12      1.00",
                                           "1,00004,06,IND,SNS 0000 %00,        0.00",
                                           "1,00005,08,TOP,            ,        1.00",
                                           "1,00006,10,KRD,          12,        1.00",
                                           "1,00007,11,SON,            ,            ",
                                       }));
  // Nothing missing becomes an empty line: numbers read 0, a missing
  // discount amount is a surcharge of 0.00, a payment without key a credit
  // payment under 00; a missing place counts as place 0.
  EXPECT_EQ(HareketList(c, "HR", 1000), QStringList({
                                            "1,00001,01,FIS,100     0000,0000    0000",
                                            "1,00002,03,TAR,16/09/2024  ,00:00:00    ",
                                            "1,00003,39,ART,TOP 0000 %00,        0.00",
                                            "1,00004,04,SAT,00.000000000,00      0.00",
                                            "1,00005,08,TOP,            ,        0.00",
                                            "1,00006,10,KRD,          00,        0.00",
                                            "1,00007,11,SON,            ,            ",
                                        }));
  // Line numbers past 99999 keep their leading digits, as every counter does.
  const QStringList many = HareketList(c, "HR", 3);
  ASSERT_EQ(many.size(), 100002);
  EXPECT_EQ(many[99998].left(8), "1,99999,");
  EXPECT_EQ(many[99999].left(8), "1,10000,");
  EXPECT_EQ(many[100001], "1,10000,11,SON,            ,            ");
}

// The end record splits the customer card number into 12 and 8 characters.
TEST(TransactionLines, CustomerCardNumbers) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  const std::pair<const char*, const char*> cases[] = {
      {"NULL", "            ,            "},
      {"''", "            ,            "},
      {"'1234567890'", "1234567890  ,            "},
      {"'123456789012'", "123456789012,            "},
      {"'1234567890123'", "123456789012,3           "},
      {"'12345678901234567890'", "123456789012,34567890    "},
      {"' 12 '", "12          ,            "},
      {"'ÇĞİÖŞÜçğıöşü'", "ÇĞİÖŞÜçğıöşü,            "},
  };
  int i = 0;
  for (const auto& [card, _] : cases)
    AddReceipt(c, QStringLiteral("C%1").arg(++i), "Musteri_Kart_No", card);
  const QStringList records = Records(HareketList(c, "HR", 1));
  ASSERT_EQ(records.size(), 4 * std::size(cases));
  i = 0;
  for (const auto& [card, text] : cases) EXPECT_EQ(records[4 * i++ + 3], QStringLiteral("11,SON,") + text) << card;
}

// Which documents each kind selects: register, day, type and cancel flag.
TEST(TransactionLines, KindSelection) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  // The document number tells the document; register codes and types match
  // without regard to letter case and trailing blanks.
  c.exec(R"(
    INSERT INTO BELGE (Belge_ID, Sicil_No, Tarih, Belge_Tipi, Belge_No, Iptal) VALUES
      ('D01', 'KS1', '2024-09-16 08:00', 'FIS', 1, 0),
      ('D02', 'KS1', '2024-09-16 08:01', 'FAT', 2, 0),
      ('D03', 'KS1', '2024-09-16 08:02', 'YMK', 3, 0),
      ('D04', 'KS1', '2024-09-16 08:03', 'IRS', 4, 0),
      ('D05', 'KS1', '2024-09-16 08:04', 'EFA', 5, 0),
      ('D06', 'KS1', '2024-09-16 08:05', 'EAR', 6, 0),
      ('D07', 'KS1', '2024-09-16 08:06', 'GPS', 7, 0),
      ('D11', 'KS1', '2024-09-16 09:00', 'FIS', 11, 1),
      ('D12', 'KS1', '2024-09-16 09:01', 'FAT', 12, 1),
      ('D13', 'KS1', '2024-09-16 09:02', 'YMK', 13, 1),
      ('D14', 'KS1', '2024-09-16 09:03', 'IRS', 14, 1),
      ('D15', 'KS1', '2024-09-16 09:04', 'EFA', 15, 1),
      ('D16', 'KS1', '2024-09-16 09:05', 'EAR', 16, 1),
      ('D17', 'KS1', '2024-09-16 09:06', 'GPS', 17, 1),
      ('D21', 'KS1', '2024-09-16 10:00', 'FIS', 21, NULL),
      ('D22', 'KS1', '2024-09-16 10:01', 'FIS', 22, 2),
      ('D23', 'KS1', '2024-09-16 10:02', 'XYZ', 23, 0),
      ('D24', 'KS1', '2024-09-16 10:03', NULL, 24, 0),
      ('D31', 'ks1 ', '2024-09-16 11:00', 'fis ', 31, 0),
      ('D32', 'ks1', '2024-09-16 11:01', 'gps', 32, 0),
      ('D41', 'KS2', '2024-09-16 12:00', 'FIS', 41, 0),
      ('D42', NULL, '2024-09-16 12:00', 'FIS', 42, 0),
      ('D43', 'KS1', '2024-09-15 23:59:59.997', 'FIS', 43, 0),
      ('D44', 'KS1', '2024-09-17 00:00', 'FIS', 44, 0),
      ('D45', 'KS1', '2024-09-16 00:00', 'FIS', 45, 0),
      ('D46', 'KS1', '2024-09-16 23:59:59.999', 'FIS', 46, 0),
      ('D47', 'KS1', NULL, 'FIS', 47, 0);)");
  auto numbers = [&](const QString& tip, std::optional<bool> iadeHr = std::nullopt) {
    static const QStringList headers = {"01", "02", "24", "46"};
    QStringList out;  // code, tag and document number of every header
    for (const QString& l : HareketList(c, tip, 1, kDay, 1, iadeHr))
      if (headers.contains(l.mid(8, 2))) out << l.mid(8, 6) + u' ' + l.mid(28, 4);
    return out.join(u' ');
  };
  EXPECT_EQ(numbers("HR"), "01,FIS 0001 02,FAT 0002 01,FIS 0003 46,IRS 0004 02,FAT 0005 02,FAT 0006 "
                           "01,FIS 0031 01,FIS 0045 01,FIS 0046");
  EXPECT_EQ(numbers("HD"), "24,GPS 0007 24,GPS 0032");
  EXPECT_EQ(numbers("HI"), "01,FIS 0011 02,FAT 0012 01,FIS 0013 46,IRS 0014");
  EXPECT_EQ(numbers("hr"), numbers("HR"));
  EXPECT_EQ(numbers("HRX"), numbers("HR"));  // the kind has two characters
  for (const char* other : {"XX", "", "H"}) EXPECT_EQ(numbers(other), "") << other;
  EXPECT_TRUE(HareketList(c, "HR", 1, QDate()).isEmpty());  // no day, nothing
  // With the returns inside the sales file: each in its place among the sales.
  EXPECT_EQ(numbers("HR", true), "01,FIS 0001 02,FAT 0002 01,FIS 0003 46,IRS 0004 02,FAT 0005 02,FAT 0006 "
                                 "24,GPS 0007 01,FIS 0031 24,GPS 0032 01,FIS 0045 01,FIS 0046");
  EXPECT_EQ(numbers("HR", false), numbers("HR"));
  EXPECT_EQ(numbers("HD", true), numbers("HD"));
  EXPECT_EQ(numbers("HI", true), numbers("HI"));
}

// A return is written with positive amounts under 24 GPS; a cancelled receipt
// exactly as it would have stood in the sales file; returns inside the sales
// file are whole documents of their own.
TEST(TransactionLines, ReturnsAndCancelledDocuments) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  c.exec(R"(
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal, Musteri_Kart_No) VALUES
      ('S1', 'KS1', 4, '2024-09-16 10:00', 'FIS', 100, 12.5, 0, NULL),
      ('R1', 'KS1', 4, '2024-09-16 10:05', 'GPS', 101, -12.5, 0, '5555'),
      ('S2', 'KS1', 4, '2024-09-16 10:10', 'FIS', 102, 12.5, 1, NULL);
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Dep_No, Adet, Tutar) VALUES
      ('S1', 1, 'SAT', 77, 2, 2.5, 12.5), ('R1', 1, 'SAT', 77, 2, -2.5, -12.5), ('S2', 1, 'SAT', 77, 2, 2.5, 12.5);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('S1', 1, 0, 12.5), ('R1', 1, 0, -12.5), ('S2', 1, 0, 12.5);)");
  const QStringList sale = {
      "01,FIS,001     0004,0100    0004", "03,TAR,16/09/2024  ,10:00:00    ", "04,SAT,02.500000077,02     12.50",
      "08,TOP,            ,       12.50", "09,NAK,            ,       12.50", "11,SON,            ,            ",
  };
  QStringList ret = sale;
  ret[0] = "24,GPS,001     0004,0101    0004";
  ret[1] = "03,TAR,16/09/2024  ,10:05:00    ";
  ret[5] = "11,SON,5555        ,            ";
  QStringList cancelled = sale;
  cancelled[0] = "01,FIS,001     0004,0102    0004";
  cancelled[1] = "03,TAR,16/09/2024  ,10:10:00    ";
  EXPECT_EQ(Records(HareketList(c, "HR", 1)), sale);
  EXPECT_EQ(Records(HareketList(c, "HD", 1)), ret);
  EXPECT_EQ(Records(HareketList(c, "HI", 1)), cancelled);
  const QStringList both = HareketList(c, "HR", 1, kDay, 1, true);
  EXPECT_EQ(Records(both), sale + ret);
  EXPECT_EQ(both[6].left(8), "1,00007,");  // numbering runs on into the return
}

// Cash, card with and without a credit type, meal-voucher receipts with and
// without a firm.
TEST(TransactionLines, Payments) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  c.exec(R"(
    INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (7, 62, 'A'), (15, 46, 'B');
    INSERT INTO POS_YEMEK_CEKI_KARTI_FIRMALARI (ID, Firma_No, Firma, KREDINO) VALUES
      (10, 3, 'Birinci', 12), (5, 3, 'Önce kayıtlı', 14), (20, 4, 'Numarasız', NULL), (21, 7, 'Başka', 9);
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal, Belge_AltTipi) VALUES
      ('P1', 'KS1', 1, '2024-09-16 10:00', 'FAT', 1, 10, 0, 3),
      ('Y1', 'KS1', 1, '2024-09-16 10:01', 'YMK', 2, 10, 0, 3),
      ('Y2', 'KS1', 1, '2024-09-16 10:02', 'YMK', 3, 10, 0, 4),
      ('Y3', 'KS1', 1, '2024-09-16 10:03', 'ymk', 4, 10, 0, 8),
      ('Y4', 'KS1', 1, '2024-09-16 10:04', 'YMK', 5, 10, 0, NULL);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, AcquirerID) VALUES
      ('P1', 1, 0, 1, 62),
      ('P1', 2, 2, 2, 62),
      ('P1', 3, 2, 3, 46),
      ('P1', 4, 5, 4, 99),
      ('P1', 5, 6, 5, NULL),
      ('P1', 6, NULL, 6, 46),
      ('Y1', 1, 0, 1, NULL), ('Y1', 2, 3, 2, 62),
      ('Y2', 1, 0, 3, NULL),
      ('Y3', 1, 0, 4, NULL),
      ('Y4', 1, 2, 5, 62);)");
  auto payments = [&](const QVariant& ymk) {
    QStringList out;
    for (const QString& r : Records(HareketList(c, "HR", 1, kDay, ymk)))
      if (r.startsWith("09,") || r.startsWith("10,")) out << r.left(6) + u' ' + r.mid(17, 2) + u' ' + r.mid(20).trimmed();
    return out;
  };
  const QStringList plain = {
      "09,NAK    1.00",  // cash, whatever the acquirer
      "10,KRD 07 2.00",  // the bank's credit type
      "10,KRD 15 3.00",
      "10,KRD 05 4.00",  // no credit type for the bank: the key number
      "10,KRD 06 5.00",
      "10,KRD 15 6.00",  // no key, but a credit type
  };
  // Meal vouchers, cash included: the firm's credit number from the firm of
  // that number stored first, once; else the caller's; else 1.
  EXPECT_EQ(payments(5), plain + QStringList({"10,KRD 14 1.00", "10,KRD 14 2.00", "10,KRD 05 3.00",
                                              "10,KRD 05 4.00", "10,KRD 05 5.00"}));
  EXPECT_EQ(payments(NullInt()).mid(6), QStringList({"10,KRD 14 1.00", "10,KRD 14 2.00", "10,KRD 01 3.00",
                                                     "10,KRD 01 4.00", "10,KRD 01 5.00"}));
}

// Places of records that share a line position, and the storage order where
// nothing else decides.
TEST(TransactionLines, OrderOfRecordsThatShareAPlace) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  AddReceipt(c, "B1");
  // Stored out of order on purpose: line 2 first, its void before its
  // discount, two discounts of line 1 and two document discounts at line 1.
  c.exec(R"(
    INSERT INTO HAREKET (HAREKETID, Belge_ID, Satir, Tip, PLUNO, Adet, Tutar, Bagli_Satir, Kasiyer_No) VALUES
      (50, 'B1', 2, 'SAT', 2, 1, 2, 0, 1),
      (40, 'B1', 5, 'IPT', 2, 1, 2, 2, 1),
      (45, 'B1', 4, 'IND', NULL, 0, -0.2, 2, 1),
      (10, 'B1', 1, 'SAT', 1, 1, 1, NULL, 1),
      (31, 'B1', 7, 'IND', NULL, 0, -0.4, 1, 2),
      (30, 'B1', 6, 'IND', NULL, 0, -0.3, 1, 3),
      (60, 'B1', 8, 'GAL', 3, 1, 3, -1, 1),
      (20, 'B1', 3, 'ART', NULL, 0, 0.1, 1, 1);
    INSERT INTO ISKONTO (ISKONTOID, Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES
      (9, 'B1', 1, 0, -0.6), (8, 'B1', 1, 0, -0.5), (7, 'B1', 1, 0, 0.7);
    INSERT INTO ODEME (ODEMEID, Belge_ID, Satir, Tus_No, Tutar, AcquirerID) VALUES
      (3, 'B1', 1, 0, 3, NULL), (2, 'B1', 1, 0, 2, NULL), (4, 'B1', 1, 5, 4, NULL), (1, 'B1', -3, 5, 1, NULL);)");
  QStringList got;  // code, tag and amount
  for (const QString& r : Records(HareketList(c, "HR", 1)))
    got << (r.startsWith("01,") || r.startsWith("03,") || r.startsWith("11,") ? r.left(6)
                                                                                : r.left(6) + u' ' + r.right(10).trimmed());
  EXPECT_EQ(got, QStringList({
                     "01,FIS", "03,TAR",
                     "04,SAT 1.00",                 // place 3: line 1 (no anchor given)
                     "08,IND 0.50", "08,IND 0.60",  // place 3: document discounts after the sale, by storage
                     "39,ART 0.70",                 // place 3: the surcharge after everything else there
                     "06,IND 0.30",                 // places 4, 5: line 1's discounts by storage
                     "06,IND 0.40",
                     "39,ART 0.10",                 // place 6: then its surcharge
                     "04,SAT 2.00",                 // place 7: line 2, its discount, its void
                     "06,IND 0.20", "05,IPT 2.00",
                     "25,GAL 3.00",                 // a negative anchor counts as none
                     "08,TOP 10.00",                // place 11; 14 records so far with it
                     "10,KRD 1.00",                 // payment -3 shares place 11: after the total
                     "09,NAK 2.00", "09,NAK 3.00",  // payments 1 at place 15 by storage, then the credit one
                     "10,KRD 4.00", "11,SON",
                 }));
  // The same text on every call.
  EXPECT_EQ(HareketList(c, "HR", 1), HareketList(c, "HR", 1));
}

// Documents follow each other in storage order and the numbering runs on.
TEST(TransactionLines, NumberingRunsAcrossDocuments) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  AddTwoRegisters(c);
  c.exec(R"(
    INSERT INTO BELGE (ID, Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) VALUES
      (20, 'B2', 'KS1', 1, '2024-09-16 08:00', 'FIS', 2, 0, 0),
      (10, 'B1', 'KS1', 1, '2024-09-16 09:00', 'IRS', 1, NULL, 0);)");
  EXPECT_EQ(HareketList(c, "HR", 1), QStringList({
                                         "1,00001,46,IRS,001     0001,0001    0001",
                                         "1,00002,03,TAR,16/09/2024  ,09:00:00    ",
                                         "1,00003,08,TOP,            ,        0.00",
                                         "1,00004,11,SON,            ,            ",
                                         "1,00005,01,FIS,001     0001,0002    0001",
                                         "1,00006,03,TAR,16/09/2024  ,08:00:00    ",
                                         "1,00007,08,TOP,            ,        0.00",
                                         "1,00008,11,SON,            ,            ",
                                     }));
}

// A register replaced under its old number keeps its documents in the file;
// the header carries the number asked for.
TEST(TransactionLines, RegistersSharingANumber) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (4, 'OLD'), (4, 'NEW'), (4, 'NEW'), (5, NULL);
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) VALUES
      ('B1', 'OLD', 1, '2024-09-16 08:00', 'FIS', 1, 0, 0),
      ('B2', 'NEW', 1, '2024-09-16 09:00', 'FIS', 2, 0, 0),
      ('B3', NULL, 1, '2024-09-16 09:00', 'FIS', 3, 0, 0);)");
  const QStringList lines = HareketList(c, "HR", 4);
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[0], "1,00001,01,FIS,004     0001,0001    0001");
  EXPECT_EQ(lines[4], "1,00005,01,FIS,004     0001,0002    0001");
  EXPECT_TRUE(HareketList(c, "HR", 5).isEmpty());  // a register without code has no documents
}

// The parameters the callers set by name, and the one column.
TEST(TransactionLines, ParametersAndResultColumn) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  EXPECT_EQ(c.procParameters("SP_HAREKET_LIST"),
            QStringList({"@TIP", "@KASANO", "@TARIH", "@YMKODEMETIPI", "@IADEHR"}));
  AddTwoRegisters(c);
  AddReceipt(c, "B1");
  const auto rs = c.callProc("SP_HAREKET_LIST", {{"@TIP", "HR"}, {"@KASANO", 1}, {"@TARIH", QDateTime(kDay, QTime(17, 30))}});
  EXPECT_EQ(rs.columns, QStringList({"data"}));
  EXPECT_EQ(rs.size(), 4);
  // Nothing is written by a call: it runs in a read-only transaction.
  c.exec("BEGIN READ ONLY");
  EXPECT_EQ(c.callProc("SP_HAREKET_LIST", {{"@TIP", "HR"}, {"@KASANO", 1}, {"@TARIH", kDay}}).size(), 4);
  c.exec("ROLLBACK");
}

// A call reads one register's day through an index range and each document's
// rows through their key; it only reads.
TEST(TransactionLines, CallsReadByIndexAndOnlyRead) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // 20 registers storing side by side for two days, 250 receipts each.
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) SELECT r, 'KS' || r FROM generate_series(1, 20) r;
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal)
    SELECT d || '-' || r || '-' || n, 'KS' || r, 1, date '2024-09-15' + d + n * interval '2 minutes',
           CASE WHEN n % 20 = 0 THEN 'GPS' ELSE 'FIS' END, n, 5, CASE WHEN n % 25 = 0 THEN 1 ELSE 0 END
    FROM generate_series(0, 1) d, generate_series(1, 250) n, generate_series(1, 20) r ORDER BY d, n, r;
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) SELECT Belge_ID, s, 'SAT', s, 1, 1
    FROM BELGE, generate_series(1, 5) s;
    INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) SELECT Belge_ID, 5, 0, -1 FROM BELGE;
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) SELECT Belge_ID, 1, 0, 5 FROM BELGE;
    INSERT INTO POS_ZRAPORU (Sicil_No, Z_No, Tarih) SELECT 'KS' || r, z, date '2024-01-01' + z
    FROM generate_series(1, 20) r, generate_series(1, 300) z;
    ANALYZE)");
  auto plan = [&](const QString& call) {
    QString text;
    for (const auto& row : c.query("EXPLAIN " + call).rows) text += row[0].toString() + u'\n';
    return text.toLower();
  };
  for (const char* tip : {"HR", "HD", "HI"}) {
    const QString p = plan(QStringLiteral("SELECT * FROM SP_HAREKET_LIST('%1', 7, '2024-09-16', 1::tinyint, true)").arg(tip));
    if (QString(tip) == "HR") {  // the other kinds may also take the cancel flag's index
      EXPECT_TRUE(p.contains("on ix_belge_sicil_tarih")) << p.toStdString();
    }
    for (const char* table : {"belge", "hareket", "iskonto", "odeme"})
      EXPECT_FALSE(p.contains(QStringLiteral("seq scan on %1 ").arg(table))) << table << '\n' << p.toStdString();
  }
  EXPECT_EQ(HareketList(c, "HR", 7).size(), 11 * (250 - 12 - 10 + 2));  // less returns and cancelled
  const QString z = plan("SELECT * FROM SP_Z_RAP_LIST('2024-09-16', '2024-09-17')");
  EXPECT_TRUE(z.contains("on ix_zraporu_tarih")) << z.toStdString();
  EXPECT_EQ(Rows(c, "SELECT proname || ' ' || provolatile::text FROM pg_proc WHERE proname IN "
                    "('sp_hareket_list', 'sp_z_rap_list') ORDER BY 1"),
            QStringList({"sp_hareket_list s", "sp_z_rap_list s"}));
}

// The lines of a whole day come from one call for all registers by the same
// rule as one register's: for every register, kind and day of a fixture with
// every kind of document, the call for all registers gives each register
// exactly SP_HAREKET_LIST's lines, numbered from 1.
TEST(TransactionLines, AllRegistersInOneCallGiveEachRegistersLines) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec(R"(
    INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES
      (1, 'KASA000001'), (2, 'KASA000002'), (3, 'kasa000003 '), (4, 'OLD'), (4, 'NEW'), (6, 'NEW'), (7, NULL);
    INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (7, 62, 'A');
    INSERT INTO POS_YEMEK_CEKI_KARTI_FIRMALARI (ID, Firma_No, Firma, KREDINO) VALUES (10, 3, 'Birinci', 12);)");
  const QDate first(2024, 9, 15);
  for (int d = 0; d < 3; ++d) InsertDemoReceipts(c, 3, 30, first.addDays(d), true);
  c.exec(R"(
    INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal, Belge_AltTipi,
                       Musteri_Kart_No) VALUES
      ('O1', 'OLD', 12345, '2024-09-16 08:00', 'FAT', 12345, -5, 0, NULL, '12345678901234567890'),
      ('N1', 'new', 2, '2024-09-16 09:00', 'YMK', 2, 10, 0, 3, NULL),
      ('N2', 'NEW ', 2, '2024-09-16 09:30', 'IRS', 3, NULL, 0, NULL, NULL),
      ('N3', 'NEW', 2, '2024-09-16 10:00', 'EFA', 4, 7, 0, NULL, NULL),
      ('N4', 'NEW', 2, '2024-09-16 10:30', 'EAR', 5, 7, 1, NULL, NULL),
      ('N5', 'NEW', 2, '2024-09-16 11:00', 'GPS', 6, -7, 1, NULL, NULL),
      ('N6', 'NEW', 2, '2024-09-17 00:00', 'FAT', 7, 7, 1, NULL, NULL),
      ('N7', 'NEW', NULL, '2024-09-16 23:59:59.997', 'GPS', NULL, -3, 0, NULL, NULL);
    INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Dep_No, Adet, Tutar, Ind_Flag, Ind_Miktar, Kasiyer_No, Bagli_Satir)
    VALUES ('O1', 1, 'SAT', 5, 1, 2.5, -5, 0, 0, 1, 0), ('O1', 2, 'IND', 5, 1, 1, -1, 1, 100, 1, 1),
           ('O1', 3, 'ART', 5, 1, 1, 1, 0, 0, 1, 1), ('O1', 4, 'IPT', 5, 1, 1, 5, 0, 0, 1, 1),
           ('N1', 1, 'GAL', NULL, NULL, 150, 3, 0, 0, NULL, NULL), ('N1', 2, 'XXX', 1, 1, 1, 1, 0, 0, 1, 0),
           ('N7', 1, 'sat', 1, 1, 1, -3, 0, 0, 1, 0);
    INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar) VALUES
      ('O1', 4, 1, 10, -0.5), ('O1', 4, 0, 0, 0.25), ('N1', 1, 1, 5, NULL);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, AcquirerID) VALUES
      ('O1', 1, 0, -5, NULL), ('O1', 1, 2, 1, 62), ('N1', 1, 0, 10, NULL), ('N7', 1, 0, -3, NULL);)");
  int compared = 0;
  for (int d = 0; d < 3; ++d)
    for (const char* tip : {"HR", "HD", "HI", "XX"})
      for (bool iadeHr : {false, true}) {
        const QDate day = first.addDays(d);
        std::map<int, QStringList> all;
        std::map<int, qint64> lastNumber;
        for (const auto& row : c.callProc("SP_HAREKET_GUN_LIST", {{"@TIP", tip}, {"@KASALAR", "{1,2,3,4,5,6,7,99}"},
                                                                  {"@TARIH", day}, {"@YMKODEMETIPI", 5},
                                                                  {"@IADEHR", iadeHr}}).rows) {
          EXPECT_EQ(row[1].toLongLong(), ++lastNumber[row[0].toInt()]);  // from 1, in order
          all[row[0].toInt()] << row[2].toString();
        }
        for (int kasa : {1, 2, 3, 4, 5, 6, 7, 99}) {
          const QStringList one = HareketList(c, tip, kasa, day, 5, iadeHr);
          EXPECT_EQ(all[kasa], one) << tip << ' ' << kasa << ' ' << day.toString().toStdString() << ' ' << iadeHr;
          compared += int(one.size());
        }
      }
  EXPECT_GT(compared, 3000);
  // The registers asked for only.
  const auto some = c.callProc("SP_HAREKET_GUN_LIST", {{"@TIP", "HR"}, {"@KASALAR", "{2,4}"}, {"@TARIH", first}});
  for (const auto& row : some.rows) EXPECT_TRUE(row[0].toInt() == 2 || row[0].toInt() == 4);
  EXPECT_FALSE(some.isEmpty());
}
