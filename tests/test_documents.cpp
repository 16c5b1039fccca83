// Register document tables: cascade of a document's rows, and the upgrade
// part that brings stored returns to the sign convention.
#include "TestSupport.h"
#include "settings/CreationScript.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::TestDatabase;

namespace {

// The upgrade part of the carried script, as it stands there.
QStringList UpgradeLines() {
  const QStringList lines = settings::CreationScriptLines();
  const auto begin = lines.indexOf(QRegularExpression("^/\\*+ Upgrade of the register document tables.*"));
  const auto end = lines.indexOf(QRegularExpression("^/\\*+ End of the register document upgrade.*"));
  // These checks are non-fatal because a function that returns a value cannot use ASSERT; a
  // missing banner makes indexOf give -1 and fails the test, but the slice is still returned.
  EXPECT_GE(begin, 0);
  EXPECT_GT(end, begin);
  return lines.mid(begin, end - begin + 1);
}

QString RunUpgrade(db::Connection& conn) {
  return settings::RunCreationScript(conn, UpgradeLines(), QStringLiteral("/tmp"));
}

// Reads the first column of the first row as an int, so the query must return at least one row;
// here that means count(*) or a table holding exactly one row.
int Count(db::Connection& conn, const QString& sql) { return conn.query(sql).rows[0][0].toInt(); }

// Every row of the amounts the upgrade touches, with its row version first.
QString Snapshot(db::Connection& conn) {
  // Each line is the row's xmin, a space, then the row's amounts as a composite text. Because
  // PostgreSQL's xmin changes whenever a row is rewritten, equal snapshots also prove that no
  // UPDATE touched a row, even one that kept its values.
  QString out;
  // BELGE rows come first, ordered by ID, followed by ODEME rows ordered by ODEMEID. The two row
  // lists are joined with +.
  for (const auto& row :
       conn.query("SELECT xmin::text, (Belge_ID, Toplam, CASHTOTAL, DISCOUNTTOTAL, CREDITTOTAL, "
                  "CANCELTOTAL)::text FROM BELGE ORDER BY ID").rows +
           conn.query("SELECT xmin::text, (Belge_ID, Tutar, Doviz_Miktar, Odeme_Miktari, HariciOdemeTutar, "
                      "Doviz_Kur)::text FROM ODEME ORDER BY ODEMEID").rows)
    out += row[0].toString() + u' ' + row[1].toString() + u'\n';
  return out;
}

}  // namespace

TEST(Documents, DeletingADocumentDeletesItsLinesDiscountsAndPayments) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Two documents, so that deleting B1 can be seen to spare B2. B1 has two lines, one discount and
  // one payment; B2 has one of each.
  c.exec(R"(
    INSERT INTO BELGE (Belge_ID, Belge_Tipi) VALUES ('B1', 'FIS'), ('B2', 'FIS');
    INSERT INTO HAREKET (Belge_ID, Satir, Tip) VALUES ('B1', 1, 'SAT'), ('B1', 2, 'IPT'), ('B2', 1, 'SAT');
    INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Tutar) VALUES ('B1', 2, -1), ('B2', 1, -1);
    INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('B1', 1, 0, 5), ('B2', 1, 0, 5);)");
  // Only the BELGE row is deleted. Its lines, discounts and payments must go through the foreign
  // keys on Belge_ID.
  c.exec("DELETE FROM BELGE WHERE Belge_ID = 'B1'");
  for (const char* table : {"HAREKET", "ISKONTO", "ODEME"}) {
    EXPECT_EQ(Count(c, QStringLiteral("SELECT count(*) FROM %1 WHERE Belge_ID = 'B1'").arg(table)), 0) << table;
    // B2 still has exactly one row in each table, so the delete reached only the rows of the
    // deleted key.
    EXPECT_EQ(Count(c, QStringLiteral("SELECT count(*) FROM %1 WHERE Belge_ID = 'B2'").arg(table)), 1) << table;
  }
  // A line of a document that does not exist is refused; the key is unique.
  EXPECT_THROW(c.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip) VALUES ('B9', 1, 'SAT')"), db::DbError);
  // B2 already exists, so a second B2 breaks the unique key and the insert throws.
  EXPECT_THROW(c.exec("INSERT INTO BELGE (Belge_ID) VALUES ('B2')"), db::DbError);
}

TEST(Documents, TablesCarryTheirDefaultsIndexesAndUpgradeColumns) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Each insert names only a key and at most one upgrade column, so every other column checked
  // below gets its default.
  c.exec("INSERT INTO BELGE (Belge_ID) VALUES ('B1'); "
         "INSERT INTO HAREKET (Belge_ID, Satir, Tip, ReferansId) VALUES ('B1', 1, 'SAT', 'R'); "
         "INSERT INTO ISKONTO (Belge_ID, Puan) VALUES ('B1', 1.5); "
         "INSERT INTO ODEME (Belge_ID, HariciOdemeTutar) VALUES ('B1', 2.5); "
         "INSERT INTO POS_ZRAPORU (Z_No) VALUES (1)");
  const auto b = c.query("SELECT Iptal, Flag, Puan, L_EXPORTED, Merkez_Aktarim FROM BELGE");
  EXPECT_EQ(b.value(0, "Iptal").toInt(), 0);
  EXPECT_EQ(b.value(0, "Flag").toBool(), false);
  EXPECT_EQ(b.value(0, "Puan").toDouble(), 0.0);
  const auto h = c.query("SELECT Dep_No, Adet, Fiyat, Tutar, Ind_Flag, Ind_Miktar, Puan FROM HAREKET");
  EXPECT_EQ(h.value(0, "Dep_No").toInt(), 1);
  EXPECT_EQ(h.value(0, "Tutar").toDouble(), 0.0);
  EXPECT_EQ(Count(c, "SELECT Tus_No FROM ISKONTO"), 0);
  EXPECT_EQ(Count(c, "SELECT Banka_Puan_Odeme FROM ODEME"), 0);
  EXPECT_EQ(Count(c, "SELECT count(*) FROM POS_ZRAPORU WHERE DATECREATED IS NOT NULL"), 1);
  // 256 is one past 255, and the Iptal column refuses it, so the insert throws.
  EXPECT_THROW(c.exec("INSERT INTO BELGE (Belge_ID, Iptal) VALUES ('B2', 256)"), db::DbError);
  // 50 indexes, 5 primary keys and the unique key of BELGE, every name whole,
  // and the two by which the transaction files and Z reports are read.
  EXPECT_EQ(Count(c, "SELECT count(*) FROM pg_indexes WHERE tablename IN "
                     "('belge', 'hareket', 'iskonto', 'odeme', 'pos_zraporu')"),
            58);
}

TEST(Documents, UpgradeBringsReturnsToTheSignConventionOnce) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // G1 and G2 are returns typed GPS, in upper and lower case; F1 is a slip and F2 an invoice.
  // ODEME rows hang on G1, G2 and F1.
  c.exec(R"(
    INSERT INTO BELGE (Belge_ID, Belge_Tipi, Toplam, CASHTOTAL, DISCOUNTTOTAL, CREDITTOTAL, CANCELTOTAL) VALUES
      ('G1', 'GPS', 10, -4, NULL, 6, -3),
      ('G2', 'gps', -10, NULL, 2, NULL, NULL),
      ('F1', 'FIS', 10, 4, NULL, 6, -3),
      ('F2', 'FAT', NULL, NULL, NULL, NULL, 2);
    INSERT INTO ODEME (Belge_ID, Satir, Tutar, Doviz_Miktar, Doviz_Kur, Odeme_Miktari, HariciOdemeTutar) VALUES
      ('G1', 1, 4, NULL, -1.5, 4, NULL),
      ('G2', 1, -10, -2, 30, NULL, 1),
      ('F1', 1, 4, NULL, -1.5, 4, NULL);)");
  // RunCreationScript returns an error text, and an empty string is taken as success.
  ASSERT_EQ(RunUpgrade(c), "");
  QString amounts = Snapshot(c);
  // Strips the leading xmin and its space from every line. MultilineOption makes ^ match at each
  // line start, so only the amounts are compared.
  amounts.remove(QRegularExpression("^[0-9]+ ", QRegularExpression::MultilineOption));
  // Traced for G1: Toplam 10 becomes -10, CASHTOTAL -4 stays, a NULL DISCOUNTTOTAL becomes 0,
  // CREDITTOTAL 6 becomes -6 and CANCELTOTAL -3 becomes 3. Lower-case gps is treated the same, so
  // G2's DISCOUNTTOTAL goes from 2 to -2. G1's payment goes from 4 to -4 and its rate from -1.5 to
  // 1.5, while F1's payment is left as it was.
  EXPECT_EQ(amounts,
            "(G1,-10.0000,-4.0000,0.0000,-6.0000,3.0000)\n"
            "(G2,-10.0000,0.0000,-2.0000,0.0000,0.0000)\n"
            "(F1,10.0000,4.0000,,6.0000,3.0000)\n"  // only the voided total of others
            "(F2,,,,,2.0000)\n"
            "(G1,-4.0000,0.0000,-4.0000,0.0000,1.5000)\n"
            "(G2,-10.0000,-2.0000,0.0000,-1.0000,30.0000)\n"
            "(F1,4.0000,,4.0000,,-1.5000)\n");
  // A second run changes nothing and rewrites no row.
  const QString before = Snapshot(c);
  ASSERT_EQ(RunUpgrade(c), "");
  EXPECT_EQ(Snapshot(c), before);
}
