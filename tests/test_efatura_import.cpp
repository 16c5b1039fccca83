// The e-invoice user import: EFATVNO.DAT records through SP_IMPORT_FILE with
// type 274 into POS_CARI_EFAT, message 274 for every register.
#include "TestSupport.h"
#include "exchange/EfaturaLookup.h"

#include <gtest/gtest.h>
#include <ostream>

// Checks the type-274 import of EFATVNO.DAT records into POS_CARI_EFAT against a PostgreSQL test
// database. Each test seeds registers, customers and existing rows through the helpers, then
// writes lines with Import, which returns the error text and an empty string on success. It then
// compares the sorted table rows and the count of queued 274 messages. Record builds lines with
// the lookup's own EfaturaRecord, so the import is tested on the format the lookup writes, and the
// last test pins the table's columns and constraint.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace testsupport;

namespace {

QString Record(const QString& vno, const QString& title, const QString& alias) {
  // TEfaturaUser takes the alias first, then the tax number and the title, so its argument order
  // differs from this helper's.
  return exchange::EfaturaRecord(exchange::TEfaturaUser(alias, vno, title));
}

QString Import(TestDatabase& t, const TempDir& dir, const QStringList& lines) {
  // Each call writes the lines to EFATVNO.DAT in the temp folder and imports it as type 274; the
  // tests treat an empty return as success.
  return ImportLines(t.conn(), dir.file("EFATVNO.DAT"), 274, lines);
}

QStringList EfatRows(TestDatabase& t) {
  // Sorting on all three columns keeps the expected lists stable when one tax number holds several
  // users.
  return Rows(t.conn(), "SELECT Vergi_No, Ad_Soyad, Alias FROM POS_CARI_EFAT ORDER BY Vergi_No, Ad_Soyad, Alias");
}

int Messages274(TestDatabase& t) {
  // Only messages with status 1 are counted; the tests expect one for each row in
  // SERVER_CASHREGISTER.
  return t.conn().query("SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 274 AND STATUS = 1").rows[0][0].toInt();
}

void AddCustomer(TestDatabase& t, const QString& code, const QString& vno) {
  t.conn().query("INSERT INTO POS_CARI (Musteri_Kodu, VNo) VALUES (?, ?)", {code, vno});
}

void AddRegisters(TestDatabase& t, int count) {
  // Registers are numbered from 1 to count, so each import queues one 274 message per register
  // added.
  for (int i = 1; i <= count; ++i) t.conn().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) VALUES (?)", {i});
}

void AddEfat(TestDatabase& t, const QString& vno, const QString& title, const QString& alias) {
  t.conn().query("INSERT INTO POS_CARI_EFAT (Vergi_No, Ad_Soyad, Alias) VALUES (?, ?, ?)", {vno, title, alias});
}

}  // namespace

TEST(EfaturaImport, ReplacesTheUsersOfTheFilesTaxNumbersForCustomersOnly) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t, 2);
  AddCustomer(t, "C1", "1111111111");
  AddCustomer(t, "C2", "1111111111");  // two customers, one tax number: rows once
  AddCustomer(t, "C3", "3333333333");
  AddCustomer(t, "C4", "4444444444");
  AddEfat(t, "1111111111", "ESKİ ÜNVAN", "urn:old");
  AddEfat(t, "3333333333", "KALIR", "urn:keep");      // not in the file: kept
  AddEfat(t, "5555555555", "MÜŞTERİ DEĞİL", "urn:x");  // in the file, no customer: removed
  // Exactly 150 characters fill the Ad_Soyad column, so this row must be stored whole.
  const QString longTitle = QString("Ç").repeated(150);
  ASSERT_EQ(Import(t, dir,
                   {Record("1111111111", "ÇAĞRI ÖZTÜRK A.Ş.", "urn:mail:a@x.com"),
                    Record("1111111111", "ÇAĞRI ÖZTÜRK A.Ş.", "urn:mail:a@x.com"),  // queried twice: once
                    Record("1111111111", "çağrı öztürk a.ş.", "URN:MAIL:A@X.COM"),  // equal ignoring case
                    Record("1111111111", "İKİNCİ", "urn:mail:b@x.com"),
                    Record("4444444444", longTitle, "urn:4"),
                    Record("5555555555", "YENİ", "urn:5"),
                    Record("1234567890123456", "UZUN VKN", "urn:long"),  // longer than 15: no customer
                    "", "   kısa"}),
            "");
  // The three 1111111111 records that are equal ignoring case collapse to the first, in capitals,
  // and İKİNCİ joins it. 3333333333 is kept. 5555555555 loses its old row and gets no new one
  // because no customer holds it. The 16-digit number and the empty and short lines add nothing
  // and do not fail the import.
  EXPECT_EQ(EfatRows(t), (QStringList{"1111111111|ÇAĞRI ÖZTÜRK A.Ş.|urn:mail:a@x.com",
                                      "1111111111|İKİNCİ|urn:mail:b@x.com", "3333333333|KALIR|urn:keep",
                                      "4444444444|" + longTitle + "|urn:4"}));
  // Two registers give two messages, whatever the number of rows.
  EXPECT_EQ(Messages274(t), 2);
}

TEST(EfaturaImport, AnEmptyFileChangesNothingAndStillQueuesTheMessage) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t, 3);
  AddCustomer(t, "C1", "1111111111");
  AddEfat(t, "1111111111", "KALIR", "urn:keep");
  // An empty line list removes no rows, yet each of the three registers still gets a message.
  ASSERT_EQ(Import(t, dir, {}), "");
  EXPECT_EQ(EfatRows(t), QStringList{"1111111111|KALIR|urn:keep"});
  EXPECT_EQ(Messages274(t), 3);
}

TEST(EfaturaImport, WithoutRegistersTheTableChangesAndNoMessageIsQueued) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddCustomer(t, "C1", "1111111111");
  ASSERT_EQ(Import(t, dir, {Record("1111111111", "A", "urn:a")}), "");
  EXPECT_EQ(EfatRows(t), QStringList{"1111111111|A|urn:a"});
  // The row is inserted, but with no register there is nothing to queue.
  EXPECT_EQ(Messages274(t), 0);
}

TEST(EfaturaImport, AFailedInsertLeavesTableAndQueueAsTheyWere) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  AddRegisters(t, 1);
  AddCustomer(t, "C1", "1111111111");
  AddEfat(t, "1111111111", "ESKİ", "urn:old");
  // A title field over 150 characters (not written by the lookup) does not fit.
  const QString tooLong = "1111111111" + QString(10, ' ') + QString("X").repeated(200).leftJustified(255) +
                          QString("urn:a").leftJustified(255);
  // The record is built by hand: 10 digits and 10 spaces fill the 20-character number field,
  // followed by a 255-wide title holding 200 X and a 255-wide alias.
  const QString error = Import(t, dir, {tooLong});
  EXPECT_TRUE(error.startsWith("HATA : POS CARI EFAT TABLOSUNA KAYIT EKLENMESİ SIRASINDA HATA : ")) << error.toStdString();
  // The old row is still there, so the delete of the file's numbers was undone together with the
  // failed insert, and no message was queued either.
  EXPECT_EQ(EfatRows(t), QStringList{"1111111111|ESKİ|urn:old"});
  EXPECT_EQ(Messages274(t), 0);
}

TEST(EfaturaImport, TheCreationScriptLeavesTheTableInItsForm) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  // PostgreSQL folds unquoted names to lower case, so the catalogue is searched for pos_cari_efat;
  // the id column has no length and reads as 0 through coalesce.
  EXPECT_EQ(Rows(t.conn(), "SELECT column_name, data_type, coalesce(character_maximum_length, 0) "
                           "FROM information_schema.columns WHERE table_name = 'pos_cari_efat' ORDER BY ordinal_position"),
            (QStringList{"id|integer|0", "vergi_no|character varying|15", "ad_soyad|character varying|150",
                         "alias|character varying|150"}));
  // Only the primary key is expected, with its name keeping its capitals and dot, and no other
  // constraint on the table.
  EXPECT_EQ(Rows(t.conn(), "SELECT conname FROM pg_constraint WHERE conrelid = 'pos_cari_efat'::regclass"),
            QStringList{"PK_dbo.POS_CARI_EFAT"});
}
