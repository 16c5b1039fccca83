// The registers' program file on a real database: the receipt header, credit
// keys, VAT departments and groups, label groups and labelled keys, scale
// formats, invoice coordinates, meal-voucher firms and the product look-up,
// called the way the program-file editor calls them.
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::Rows;
using testsupport::TestDatabase;

namespace {

// A null typed as a string, for calls that must pass a parameter explicitly as null rather than
// leave it out of the parameter list.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));
// The server's text when no register is defined; %1 names the part that was not saved, such as
// "FİŞ BAŞLIKLARI" for the receipt header or "ETİKETLİ TUŞ" for labelled keys.
const QString kNoRegister = QStringLiteral("HATA : TANIMLI KASA YOK, %1 KAYDEDİLMEDİ");

// Each test gets its own TestDatabase, made in SetUp, so rows written by one test are not seen by
// another.
class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER();
    t = std::make_unique<TestDatabase>();
  }
  // Valid only after SetUp has created t; every helper below goes through this connection.
  db::Connection& c() { return t->conn(); }

  // Registers with the serial numbers given, in key order.
  void addRegisters(const QStringList& codes) {
    // Every register gets CASHREGISTERNO 1 and only its code differs, so rows spread over
    // registers show Sube_No 1 and the code as Sicil_No, e.g. "…|1|S2".
    for (const auto& code : codes)
      c().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, ?)", {code});
  }
  // The server's message of a call that must fail.
  QString failure(const QString& proc, const db::Params& params) {
    try {
      c().callProc(proc, params);
    } catch (const db::DbError& e) {
      return e.text();
    }
    // A call that succeeds yields this marker instead of throwing, so the same helper can also
    // check that a save goes through, as the last test does.
    return QStringLiteral("<no error>");
  }
  // Flattens each result row into its cells joined by '|', with a null cell written '~' (unlike
  // Rows, whose nulls read "<NULL>"), so whole rows can be compared as strings; a credit key with
  // no picture reads "255|KART|1|false|1|~|1".
  QStringList list(const QString& proc, const db::Params& params = {}) {
    QStringList out;
    for (const auto& row : c().callProc(proc, params).rows) {
      QStringList cells;
      for (const auto& v : row) cells << (v.isNull() ? QStringLiteral("~") : v.toString());
      out << cells.join(u'|');
    }
    return out;
  }
  // Calls the procedure with no parameters and keeps only the column names, in the order the
  // result gives them.
  QStringList columns(const QString& proc) { return c().callProc(proc).columns; }

  // All eight logo lines become "<text> <n>" and the six messages "M<n>"; for text "Yeni" LOGO_7
  // is "Yeni 7". The limit is passed as given, so a string keeps every decimal.
  void saveHeader(const QVariant& limit, const QString& text = "X") {
    db::Params p{{"@Limit", limit}};
    for (int i = 1; i <= 8; ++i) p.append({QStringLiteral("@LOGO_%1").arg(i), QStringLiteral("%1 %2").arg(text).arg(i)});
    for (int i = 1; i <= 6; ++i) p.append({QStringLiteral("@Mesaj_%1").arg(i), QStringLiteral("M%1").arg(i)});
    p.append({{"@VDaire", "VD"}, {"@VNo", "123"}, {"@Mersis_No", "MN"}, {"@Resmi_Web_Site", "w.tr"}});
    c().callProc("SP_POS_PROGRAM_INSERT", p);
  }
  // grup may be a typed null, which leaves the key without a group.
  void saveKey(int tusNo, const QString& barkod, const QVariant& grup) {
    c().callProc("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", tusNo}, {"@Barkod", barkod}, {"@GRUP_ID", grup}});
  }
  void saveGroup(int sira, const QString& ad) {
    c().callProc("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", sira}, {"@Grup_Adi", ad}});
  }
  // @Satir gets base and, because ++base runs before each append, X1 to Y3 get base+1 to base+6 in
  // that order; base 60 gives Satir 60, X1 61 and Y3 66.
  void saveCoordinates(int tip, int base) {
    db::Params p{{"@Tip", tip}, {"@Satir", base}};
    for (const char* n : {"@X1", "@Y1", "@X2", "@Y2", "@X3", "@Y3"}) p.append({n, ++base});
    c().callProc("SP_POS_KOORDINAT_INSERT_UPDATE", p);
  }
  // Writes the product and one barcode for it straight into the tables; more barcodes for the same
  // stock code can be inserted afterwards.
  void addProduct(const QString& stokKodu, const QString& ad, const QString& barkod) {
    c().query("INSERT INTO POS_URUN (Stok_Kodu, Urun_Adi) VALUES (?, ?)", {stokKodu, ad});
    c().query("INSERT INTO POS_BARKOD (Barkod, Stok_Kodu) VALUES (?, ?)", {barkod, stokKodu});
  }

  std::unique_ptr<TestDatabase> t;
};

TEST_F(ProgramFileTest, ListsReturnTheColumnsTheEditorReadsInOrder) {
  const struct {
    const char* proc;
    QStringList columns;
  } cases[] = {
      {"SP_POS_PROGRAM_LIST",
       {"id", "Limit", "logo_1", "logo_2", "logo_3", "logo_4", "logo_5", "logo_6", "vdaire", "vno",
        "servercompanyid", "sube_no", "sicil_no", "logo_7", "logo_8", "mersis_no", "resmi_web_site", "mesaj_1",
        "mesaj_2", "mesaj_3", "mesaj_4", "mesaj_5", "mesaj_6"}},
      {"SP_POS_KREDI_LIST", {"tus_no", "info", "servercompanyid", "promosuz", "id", "resim", "fiyat_no"}},
      {"SP_POS_VERGI_LIST",
       {"dep_no", "oran", "ad", "servercompanyid", "gida", "gida_disi", "gecersiz", "gecerlilik", "id", "grup_no"}},
      {"SP_POS_ETIKET_LIST", {"tus_no", "barkod", "urun_adi", "grup_id", "grup_adi"}},
      {"SP_POS_ETIKET_GRUP_LIST", {"id", "grup_sira", "grup_adi"}},
      {"SP_POS_TERAZI_LIST", {"tip", "bayrak", "kod", "servercompanyid", "miktar"}},
      {"SP_POS_KOORDINAT_LIST", {"tip", "x1", "y1", "x2", "y2", "x3", "y3", "satir"}},
      {"SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST",
       {"id", "firma_no", "firma", "satir1", "satir2", "kayit_tarihi", "servercompanyid", "kredino"}},
  };
  // QStringList equality is order-sensitive, so a column that is renamed, missing or moved fails
  // the case.
  for (const auto& k : cases) EXPECT_EQ(columns(k.proc), k.columns) << k.proc;
  // Every list of an empty database is empty, the header included.
  for (const auto& k : cases) EXPECT_TRUE(list(k.proc).isEmpty()) << k.proc;
}

TEST_F(ProgramFileTest, HeaderIsWrittenForEveryRegisterWithTheMessagesOnce) {
  addRegisters({"S1", "S2", "S3"});
  // Two companies exist, yet every header row is expected to carry SERVERCOMPANYID 1.
  c().exec("INSERT INTO SERVER_COMPANY (NAME) VALUES ('A'), ('B')");
  // Saved twice on purpose: only the second save's values may remain, one POS_PROGRAM row for each
  // of the three registers.
  saveHeader(QString("900"), "Eski");
  saveHeader(QString("12345678901234.5678"), "Yeni");  // exact, not through a float
  // The limit is cast to text in SQL so its 18 significant digits are compared without
  // floating-point rounding.
  EXPECT_EQ(Rows(c(), "SELECT \"Limit\"::text, LOGO_1, LOGO_8, VDaire, VNo, Mersis_No, Resmi_Web_Site, SERVERCOMPANYID, "
                      "Sube_No, Sicil_No FROM POS_PROGRAM ORDER BY ID"),
            QStringList({"12345678901234.5678|Yeni 1|Yeni 8|VD|123|MN|w.tr|1|1|S1",
                         "12345678901234.5678|Yeni 1|Yeni 8|VD|123|MN|w.tr|1|1|S2",
                         "12345678901234.5678|Yeni 1|Yeni 8|VD|123|MN|w.tr|1|1|S3"}));
  // The messages go to a single POS_PRGEXTRA row, whatever the number of registers.
  EXPECT_EQ(Rows(c(), "SELECT Mesaj_1, Mesaj_6, SERVERCOMPANYID, HDK_Not FROM POS_PRGEXTRA"),
            QStringList({"M1|M6|1|<NULL>"}));
  // The list returns one row although three registers were written, and that row is S1's.
  const auto rs = c().callProc("SP_POS_PROGRAM_LIST");
  ASSERT_EQ(rs.size(), 1);
  EXPECT_EQ(rs.value(0, "Sicil_No").toString(), "S1");
  EXPECT_EQ(rs.value(0, "LOGO_7").toString(), "Yeni 7");
  EXPECT_EQ(rs.value(0, "Mesaj_3").toString(), "M3");
  // Called as a set-returning function in SQL so the limit can be read as text, exactly, which
  // list() would pass through a QVariant.
  EXPECT_EQ(Rows(c(), "SELECT \"Limit\"::text FROM SP_POS_PROGRAM_LIST()"), QStringList("12345678901234.5678"));
}

TEST_F(ProgramFileTest, HeaderSaveIsAllOrNothing) {
  addRegisters({"S1", "S2"});
  saveHeader(QString("900"), "Eski");
  // A snapshot of both tables after a good save; every failed save below must leave exactly these
  // rows.
  const QStringList before = Rows(c(), "SELECT * FROM POS_PROGRAM ORDER BY ID") +
                             Rows(c(), "SELECT * FROM POS_PRGEXTRA ORDER BY ID");
  // prepare makes the save fail in one way, undo restores what prepare changed, and error is the
  // server text that must come back.
  const struct {
    const char* name;
    std::function<void()> prepare, undo;
    QVariant limit;
    QString error;
  } cases[] = {
      {"messages refused", [&] { testsupport::RefuseStatements(c(), "POS_PRGEXTRA", "INSERT"); },
       [&] { testsupport::AllowStatements(c(), "POS_PRGEXTRA"); }, QString("1"), "reddedildi"},
      {"limit too large", [] {}, [] {}, QString("100000000000000"), "numeric field overflow"},
      {"no register", [&] { c().exec("DELETE FROM SERVER_CASHREGISTER"); }, [&] { addRegisters({"S1"}); },
       QString("1"), kNoRegister.arg("FİŞ BAŞLIKLARI")},
  };
  // The first case refuses only the POS_PRGEXTRA insert, so an unchanged POS_PROGRAM shows that
  // the header rows written before the refusal are rolled back with it; the second case's
  // 100000000000000 has 15 integer digits, one more than the 14 that "12345678901234.5678" shows
  // to fit.
  for (const auto& k : cases) {
    k.prepare();
    try {
      saveHeader(k.limit, "Yeni");
      // Reached only when the save did not throw.
      ADD_FAILURE() << k.name << ": no error";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.text(), k.error) << k.name;
    }
    // Undo runs before the comparison, so the next case starts with the registers it needs; after
    // the last case only S1 is back.
    k.undo();
    EXPECT_EQ(Rows(c(), "SELECT * FROM POS_PROGRAM ORDER BY ID") + Rows(c(), "SELECT * FROM POS_PRGEXTRA ORDER BY ID"),
              before)
        << k.name;
  }
}

TEST_F(ProgramFileTest, HeaderTextLongerThanItsColumnIsTheServersError) {
  addRegisters({"S1"});
  const struct {
    const char* param;
    int width;
  } cases[] = {{"@LOGO_1", 40}, {"@VDaire", 30}, {"@VNo", 15}, {"@Mersis_No", 16}, {"@Resmi_Web_Site", 50},
               {"@Mesaj_6", 20}};
  for (const auto& k : cases) {
    db::Params p{{"@Limit", 1}};
    // Every parameter but @Limit is filled with "y", and only the one under test gets width+1
    // characters; for @VNo that is 16 x's against varchar(15).
    for (const QString& n : c().procParameters("SP_POS_PROGRAM_INSERT"))
      if (n != "@Limit") p.append({n, n == k.param ? QString(k.width + 1, u'x') : QStringLiteral("y")});
    EXPECT_EQ(failure("SP_POS_PROGRAM_INSERT", p),
              QStringLiteral("value too long for type character varying(%1)").arg(k.width))
        << k.param;
  }
  // Each of the calls failed, so none of them wrote a header row.
  EXPECT_TRUE(Rows(c(), "SELECT * FROM POS_PROGRAM").isEmpty());
}

TEST_F(ProgramFileTest, CreditKeysInsertWithDefaultsAndUpdateNumberAndText) {
  c().exec("INSERT INTO SERVER_COMPANY (NAME) VALUES ('A')");
  // Without @ID both calls insert, so the same key number 3 ends up in two rows, IDs 1 and 2.
  c().callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 3}, {"@Info", "NAKİT"}});
  c().callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 3}, {"@Info", "AYNI NO"}});
  // With @ID 1 the first row is updated in place to key 255 and text KART.
  c().callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@ID", 1}, {"@Tus_No", 255}, {"@Info", "KART"}});
  // An @ID that has no row is reported and nothing is inserted in its place.
  EXPECT_EQ(failure("SP_POS_KREDI_INSERT_UPDATE", {{"@ID", 99}, {"@Tus_No", 1}, {"@Info", "YOK"}}),
            "KAYDEDILECEK KREDILI TUS BULUNAMADI");
  // The defaults show in every row: company 1, promosuz false, no picture, price number 1; rows
  // come in ID order, so key 255 precedes key 3.
  EXPECT_EQ(list("SP_POS_KREDI_LIST"), QStringList({"255|KART|1|false|1|~|1", "3|AYNI NO|1|false|2|~|1"}));
  EXPECT_EQ(list("SP_POS_KREDI_LIST", {{"@ID", 2}}), QStringList({"3|AYNI NO|1|false|2|~|1"}));
  const struct {
    db::Params params;
    QString error;
  } bad[] = {
      {{{"@Tus_No", 256}, {"@Info", "x"}}, "value for domain tinyint violates check constraint \"tinyint_check\""},
      {{{"@Tus_No", -1}, {"@Info", "x"}}, "value for domain tinyint violates check constraint \"tinyint_check\""},
      {{{"@Info", "x"}}, "null value in column \"tus_no\" of relation \"pos_kredi\" violates not-null constraint"},
      {{{"@Tus_No", 1}, {"@Info", QString(21, u'x')}}, "value too long for type character varying(20)"},
  };
  // 255 is accepted above while 256 and -1 break the tinyint domain; a missing key number and a
  // 21-character text against varchar(20) fail as well.
  for (const auto& k : bad) EXPECT_EQ(failure("SP_POS_KREDI_INSERT_UPDATE", k.params), k.error);
  // Deletes by ID, so only the row with ID 1 goes and the other key stays.
  c().callProc("SP_POS_KREDI_DELETE", {{"@ID", 1}});
  EXPECT_EQ(list("SP_POS_KREDI_LIST"), QStringList({"3|AYNI NO|1|false|2|~|1"}));
}

// The database starts with four VAT groups for rates 0, 1, 8 and 18, so rate 18 finds group 4
// without adding one.
TEST_F(ProgramFileTest, DepartmentFindsOrAddsTheVatGroupOfItsRate) {
  const struct {
    QVariant oran;
    int grup;
    int groups;  // VAT groups after the save
  } cases[] = {
      {18, 4, 4}, {10, 5, 5}, {0, 1, 5}, {QString("8.001"), 3, 5}, {10, 5, 5}, {QString("99.99"), 6, 6}, {1, 2, 6},
  };
  // dep is raised before each save, so every case writes a new department.
  int dep = 0;
  // 10 adds group 5 and a second 10 finds it; 8.001 is kept to two decimals, 8.00, and finds group
  // 3; 99.99 is new and gets number 6.
  for (const auto& k : cases) {
    c().callProc("SP_POS_VERGI_INSERT_UPDATE",
                 {{"@Dep_No", ++dep}, {"@Oran", k.oran}, {"@Ad", "D"}, {"@Gida", true}});
    EXPECT_EQ(Rows(c(), "SELECT Grup_No FROM POS_VERGI WHERE Dep_No = ?", {dep}), QStringList(QString::number(k.grup)))
        << k.oran.toString().toStdString();
    EXPECT_EQ(Rows(c(), "SELECT count(*) FROM POS_VERGI_GRUP"), QStringList(QString::number(k.groups)));
  }
  EXPECT_EQ(Rows(c(), "SELECT Grup_No, Oran::text FROM POS_VERGI_GRUP ORDER BY ID"),
            QStringList({"1|0.00", "2|1.00", "3|8.00", "4|18.00", "5|10.00", "6|99.99"}));
}

TEST_F(ProgramFileTest, DepartmentIsFoodOrNonFoodAndUpdatesKeepTheOldGroup) {
  c().exec("INSERT INTO SERVER_COMPANY (NAME) VALUES ('A')");
  const struct {
    QVariant gida;
    QString row;  // Gida|Gida_Disi
  } cases[] = {{true, "true|false"}, {false, "false|true"}, {QVariant(QMetaType(QMetaType::Bool)), "~|true"}};
  for (const auto& k : cases) {
    // Cleared each time so the list's first row is the department just saved.
    c().exec("DELETE FROM POS_VERGI");
    c().callProc("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 1}, {"@Oran", 8}, {"@Ad", "GIDA"}, {"@Gida", k.gida}});
    // Cells 4 and 5 of a list row are gida and gida_disi; a null @Gida leaves Gida null and still
    // marks the department non-food.
    EXPECT_EQ(list("SP_POS_VERGI_LIST").value(0).section(u'|', 4, 5), k.row);
  }
  const QString id = Rows(c(), "SELECT ID FROM POS_VERGI").value(0);
  // An update through @ID rewrites number, rate, name and food flag of the same row; rate 20 is
  // new, so it gets group 5.
  c().callProc("SP_POS_VERGI_INSERT_UPDATE",
               {{"@ID", id}, {"@Dep_No", 2}, {"@Oran", 20}, {"@Ad", "YENİ"}, {"@Gida", true}});
  EXPECT_EQ(list("SP_POS_VERGI_LIST", {{"@ID", id}}), QStringList({"2|20|YENİ|1|true|false|false|1|" + id + "|5"}));
  // The group of the old rate 8 keeps its number after the department moves away from it.
  EXPECT_EQ(Rows(c(), "SELECT Grup_No FROM POS_VERGI_GRUP WHERE Oran = 8"), QStringList("3"));
  c().callProc("SP_POS_VERGI_DELETE", {{"@ID", id}});
  EXPECT_TRUE(list("SP_POS_VERGI_LIST").isEmpty());
  // Deleting a department leaves every VAT group, including the one its update added.
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM POS_VERGI_GRUP"), QStringList("5"));
}

TEST_F(ProgramFileTest, DepartmentValuesThatDoNotFitAddNoGroup) {
  const struct {
    int depNo;
    QVariant oran;
    QString error;
  } cases[] = {
      {1, 100, "numeric field overflow"},
      {1, -100, "numeric field overflow"},
      {256, 15, "value for domain tinyint violates check constraint \"tinyint_check\""},
  };
  // Rate 100 and -100 overflow, though 99.99 fits; department 256 breaks the tinyint domain.
  for (const auto& k : cases)
    EXPECT_EQ(failure("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", k.depNo}, {"@Oran", k.oran}, {"@Ad", "D"}}), k.error);
  EXPECT_EQ(failure("SP_POS_VERGI_INSERT_UPDATE", {{"@Oran", 15}, {"@Ad", "D"}}),
            "null value in column \"dep_no\" of relation \"pos_vergi\" violates not-null constraint");
  // Still the four groups the database starts with: the failed saves with the new rate 15 added
  // none.
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM POS_VERGI_GRUP"), QStringList("4"));
  EXPECT_TRUE(list("SP_POS_VERGI_LIST").isEmpty());
}

TEST_F(ProgramFileTest, LabelGroupsAreNamedByOrderNumberAndListedInThatOrder) {
  saveGroup(5, "BEŞ");
  saveGroup(2, "İKİ");
  saveGroup(5, "BEŞ YENİ");  // renames
  saveGroup(9, "DOKUZ");
  // IDs follow insertion order (5 got 1, 2 got 2, 9 got 3), the rename of 5 keeps ID 1, and the
  // list is ordered by order number.
  EXPECT_EQ(list("SP_POS_ETIKET_GRUP_LIST"), QStringList({"2|2|İKİ", "1|5|BEŞ YENİ", "3|9|DOKUZ"}));
  c().callProc("SP_POS_ETIKET_GRUP_DELETE", {{"@Grup_Sira", 5}});
  // None of that number: reported, nothing deleted.
  EXPECT_EQ(failure("SP_POS_ETIKET_GRUP_DELETE", {{"@Grup_Sira", 7}}), "SILINECEK ETIKET GRUBU BULUNAMADI");
  // The failed delete of number 7 removed nothing either.
  EXPECT_EQ(list("SP_POS_ETIKET_GRUP_LIST"), QStringList({"2|2|İKİ", "3|9|DOKUZ"}));
  saveGroup(1, "BİR");  // one above the highest ID
  // The freed ID 1 is not given out again.
  EXPECT_EQ(list("SP_POS_ETIKET_GRUP_LIST"), QStringList({"4|1|BİR", "2|2|İKİ", "3|9|DOKUZ"}));
  // A 21-character name fails against varchar(20).
  EXPECT_EQ(failure("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 3}, {"@Grup_Adi", QString(21, u'x')}}),
            "value too long for type character varying(20)");
}

TEST_F(ProgramFileTest, KeysOfADeletedGroupKeepItAndAreNotTakenByANewGroup) {
  addRegisters({"S1"});
  saveGroup(1, "A");
  saveGroup(2, "B");
  // Key 7 belongs to the group with ID 2.
  saveKey(7, "111", 2);
  c().callProc("SP_POS_ETIKET_GRUP_DELETE", {{"@Grup_Sira", 2}});
  // After the group is deleted the key still holds GRUP_ID 2 and its group name is an empty cell;
  // a barcode with no product is shown as "BİLİNMEYEN ÜRÜN".
  EXPECT_EQ(list("SP_POS_ETIKET_LIST"), QStringList({"7|111|BİLİNMEYEN ÜRÜN|2|"}));
  saveGroup(3, "C");  // gets 3: 2 is still held by key 7
  EXPECT_EQ(list("SP_POS_ETIKET_GRUP_LIST"), QStringList({"1|1|A", "3|3|C"}));
  // The new group does not take over key 7.
  EXPECT_EQ(list("SP_POS_ETIKET_LIST"), QStringList({"7|111|BİLİNMEYEN ÜRÜN|2|"}));
}

TEST_F(ProgramFileTest, LabelledKeysAreSpreadOverEveryRegister) {
  addRegisters({"S1", "S2"});
  saveGroup(1, "MEYVE");
  addProduct("ST1", "ELMA", "869001");
  saveKey(1, "869001", 1);
  saveKey(2, "999", 1);
  const QString keyRows = "SELECT Tus_No, Barkod, Sube_No, Sicil_No, GRUP_ID FROM POS_ETIKET ORDER BY Tus_No, Sicil_No";
  // Each key is written once for every register, so two keys and two registers give four rows.
  EXPECT_EQ(Rows(c(), keyRows), QStringList({"1|869001|1|S1|1", "1|869001|1|S2|1", "2|999|1|S1|1", "2|999|1|S2|1"}));
  addRegisters({"S3"});
  // The barcode with a trailing space is stored as typed, and key 2 is also rewritten for S3
  // although only key 1 was saved.
  saveKey(1, "869001 ", 1);  // a register added later gets every key at the next save
  EXPECT_EQ(Rows(c(), keyRows), QStringList({"1|869001 |1|S1|1", "1|869001 |1|S2|1", "1|869001 |1|S3|1",
                                             "2|999|1|S1|1", "2|999|1|S2|1", "2|999|1|S3|1"}));
  // "869001 " still finds ELMA: the trailing space does not stop the product look-up.
  EXPECT_EQ(list("SP_POS_ETIKET_LIST"), QStringList({"1|869001 |ELMA|1|MEYVE", "2|999|BİLİNMEYEN ÜRÜN|1|MEYVE"}));
  c().exec("DELETE FROM SERVER_CASHREGISTER WHERE REGISTERCODE = 'S2'");
  saveKey(3, "5", QVariant(QMetaType(QMetaType::Int)));  // a removed register's keys go at the next save
  // The distinct ID count shows one row per remaining register for each key, each row with its own
  // ID.
  EXPECT_EQ(Rows(c(), "SELECT Tus_No, string_agg(Sicil_No, ',' ORDER BY Sicil_No), count(DISTINCT ID) "
                      "FROM POS_ETIKET GROUP BY Tus_No ORDER BY Tus_No"),
            QStringList({"1|S1,S3|2", "2|S1,S3|2", "3|S1,S3|2"}));
  // A key saved without a group shows a null group ID and an empty group name.
  EXPECT_EQ(list("SP_POS_ETIKET_LIST").value(2), "3|5|BİLİNMEYEN ÜRÜN|~|");
  // Deleting by key number removes that key's rows of every register.
  c().callProc("SP_POS_ETIKET_DELETE", {{"@Tus_No", 2}});
  EXPECT_EQ(Rows(c(), "SELECT DISTINCT Tus_No FROM POS_ETIKET ORDER BY 1"), QStringList({"1", "3"}));
}

TEST_F(ProgramFileTest, ALabelledKeySaveThatFailsLeavesEveryKey) {
  addRegisters({"S1", "S2"});
  saveKey(1, "111", 1);
  saveKey(2, "222", 1);
  const QString all = "SELECT * FROM POS_ETIKET ORDER BY ID";
  // The rows of both registers before any failing save.
  const QStringList before = Rows(c(), all);
  const struct {
    const char* name;
    db::Params params;
    QString error;
  } cases[] = {
      {"barcode too long", {{"@Tus_No", 1}, {"@Barkod", QString(31, u'1')}, {"@GRUP_ID", 1}},
       "value too long for type character varying(30)"},
      {"key number 256", {{"@Tus_No", 256}, {"@Barkod", "1"}, {"@GRUP_ID", 1}},
       "value for domain tinyint violates check constraint \"tinyint_check\""},
      {"no key number", {{"@Tus_No", kNull}, {"@Barkod", "1"}, {"@GRUP_ID", 1}},
       "null value in column \"tus_no\" of relation \"pos_etiket\" violates not-null constraint"},
  };
  // Each failure must leave every row as it was, the other key's rows and the other register's
  // rows included.
  for (const auto& k : cases) {
    EXPECT_EQ(failure("SP_POS_ETIKET_INSERT_UPDATE", k.params), k.error) << k.name;
    EXPECT_EQ(Rows(c(), all), before) << k.name;
  }
  c().exec("DELETE FROM SERVER_CASHREGISTER");
  // With no register defined the save is refused with the register message and the existing rows
  // stay.
  EXPECT_EQ(failure("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 3}, {"@Barkod", "3"}, {"@GRUP_ID", 1}}),
            kNoRegister.arg("ETİKETLİ TUŞ"));
  EXPECT_EQ(Rows(c(), all), before);
}

TEST_F(ProgramFileTest, ScaleFormatsAreReplacedByTypeAndFlag) {
  const struct {
    const char* tip;
    int bayrak, kod, miktar;
    QStringList list;  // Tip|Bayrak|Kod|Miktar after the save
  } cases[] = {
      {"G", 27, 5, 5, {"G|27|5|5"}},
      {"G", 27, 6, 4, {"G|27|6|4"}},
      {"G", 28, 5, 5, {"G|27|6|4", "G|28|5|5"}},
      {"A", 27, 7, 3, {"A|27|7|3", "G|27|6|4", "G|28|5|5"}},
      {"T", 0, 5, 5, {"A|27|7|3", "G|27|6|4", "G|28|5|5", "T|0|5|5"}},
  };
  // Rows are matched by type and flag: a second (G, 27) replaces code and quantity, while flag 28
  // adds a row; the list is ordered by type and then flag.
  for (const auto& k : cases) {
    c().callProc("SP_POS_TERAZI_INSERT_UPDATE",
                  {{"@Tip", k.tip}, {"@Bayrak", k.bayrak}, {"@Kod", k.kod}, {"@Miktar", k.miktar}});
    EXPECT_EQ(Rows(c(), "SELECT Tip, Bayrak, Kod, Miktar FROM SP_POS_TERAZI_LIST()"), k.list) << k.tip << k.bayrak;
  }
  // The type compares without regard to letter case, as the registers read it.
  c().callProc("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "g"}, {"@Bayrak", 28}, {"@Kod", 4}, {"@Miktar", 4}});
  // The lower-case "g" replaced the (G, 28) row and is stored as typed.
  EXPECT_EQ(Rows(c(), "SELECT Tip, Kod FROM POS_TERAZI WHERE Bayrak = 28"), QStringList("g|4"));
  c().callProc("SP_POS_TERAZI_DELETE", {{"@Tip", "T"}, {"@Bayrak", 0}});  // flag 0 can be deleted
  c().callProc("SP_POS_TERAZI_DELETE", {{"@Tip", "G"}, {"@Bayrak", 28}});
  // The delete with "G" removed the row stored as "g", so deletes ignore letter case too.
  EXPECT_EQ(Rows(c(), "SELECT Tip, Bayrak FROM SP_POS_TERAZI_LIST()"), QStringList({"A|27", "G|27"}));
  const QStringList before = list("SP_POS_TERAZI_LIST");
  // A code of 256 breaks the tinyint domain and a null code the not-null rule.
  EXPECT_EQ(failure("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "A"}, {"@Bayrak", 27}, {"@Kod", 256}, {"@Miktar", 1}}),
            "value for domain tinyint violates check constraint \"tinyint_check\"");
  EXPECT_EQ(failure("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "A"}, {"@Bayrak", 27}, {"@Kod", kNull}, {"@Miktar", 1}}),
            "null value in column \"kod\" of relation \"pos_terazi\" violates not-null constraint");
  EXPECT_EQ(list("SP_POS_TERAZI_LIST"), before);  // the replaced row is still there
}

TEST_F(ProgramFileTest, CoordinatesAreReplacedPerDocumentTypeForEveryRegister) {
  addRegisters({"S1", "S2"});
  saveCoordinates(2, 60);
  saveCoordinates(3, 30);
  const QString type2 = "SELECT ID, Sicil_No FROM POS_KOORDINAT WHERE Tip = 2 ORDER BY ID";
  // The IDs of the type-2 rows, to show that saving another type does not rewrite them.
  const QStringList type2Rows = Rows(c(), type2);
  saveCoordinates(3, 40);
  EXPECT_EQ(Rows(c(), type2), type2Rows);
  EXPECT_EQ(Rows(c(), "SELECT Tip, Sicil_No, Satir, X1, Y3 FROM POS_KOORDINAT ORDER BY Tip, Sicil_No"),
            QStringList({"2|S1|60|61|66", "2|S2|60|61|66", "3|S1|40|41|46", "3|S2|40|41|46"}));
  // The list gives one row per document type rather than per register, with the six coordinates
  // before the line number.
  EXPECT_EQ(list("SP_POS_KOORDINAT_LIST"), QStringList({"2|61|62|63|64|65|66|60", "3|41|42|43|44|45|46|40"}));
  addRegisters({"S3"});
  // Only the type saved after S3 was added gets three rows; types 2 and 3 keep their two until
  // saved again.
  saveCoordinates(6, 10);
  EXPECT_EQ(Rows(c(), "SELECT Tip, count(*) FROM POS_KOORDINAT GROUP BY Tip ORDER BY Tip"),
            QStringList({"2|2", "3|2", "6|3"}));
  // Deleting by type removes that type's rows of every register.
  c().callProc("SP_POS_KOORDINAT_DELETE", {{"@Tip", 3}});
  EXPECT_EQ(Rows(c(), "SELECT DISTINCT Tip FROM SP_POS_KOORDINAT_LIST() ORDER BY 1"), QStringList({"2", "6"}));
}

TEST_F(ProgramFileTest, ACoordinateSaveThatFailsLeavesTheOldRows) {
  addRegisters({"S1", "S2"});
  saveCoordinates(2, 60);
  const QString all = "SELECT * FROM POS_KOORDINAT ORDER BY ID";
  const QStringList before = Rows(c(), all);
  // Builds type-2 coordinates in which only X1 varies; all the others and the line number are 1.
  const auto coordinates = [](int x1) {
    db::Params p{{"@Tip", 2}, {"@X1", x1}, {"@Satir", 1}};
    for (const char* n : {"@Y1", "@X2", "@Y2", "@X3", "@Y3"}) p.append({n, 1});
    return p;
  };
  // X1 300 is outside the tinyint domain.
  EXPECT_EQ(failure("SP_POS_KOORDINAT_INSERT_UPDATE", coordinates(300)),
            "value for domain tinyint violates check constraint \"tinyint_check\"");
  testsupport::RefuseStatements(c(), "POS_KOORDINAT", "INSERT");
  // A refused insert fails after the old type-2 rows would be replaced, and the unchanged snapshot
  // below shows the replacement rolled back.
  EXPECT_EQ(failure("SP_POS_KOORDINAT_INSERT_UPDATE", coordinates(1)), "reddedildi");
  testsupport::AllowStatements(c(), "POS_KOORDINAT");
  EXPECT_EQ(Rows(c(), all), before);
  c().exec("DELETE FROM SERVER_CASHREGISTER");
  // With no register defined the save is refused and the old rows stay.
  EXPECT_EQ(failure("SP_POS_KOORDINAT_INSERT_UPDATE", coordinates(1)), kNoRegister.arg("FATURA KOORDİNATLARI"));
  EXPECT_EQ(Rows(c(), all), before);
}

TEST_F(ProgramFileTest, FirmUpdateKeepsTheValuesOfNullParameters) {
  c().exec("INSERT INTO SERVER_COMPANY (NAME) VALUES ('A')");
  const db::Params full{{"@Firma_No", 1}, {"@Firma", "SODEX"}, {"@Satir1", "N1"}, {"@Satir2", "N2"}, {"@KREDINO", 40}};
  const struct {
    const char* param;
    QVariant value;
    QString row;  // Firma_No|Firma|Satir1|Satir2|KREDINO after the update
  } cases[] = {
      {"@KREDINO", kNull, "1|SODEX|N1|N2|40"},   {"@KREDINO", 41, "1|SODEX|N1|N2|41"},
      {"@Firma_No", kNull, "1|SODEX|N1|N2|40"},  {"@Firma_No", 2, "2|SODEX|N1|N2|40"},
      {"@Firma", kNull, "1|SODEX|N1|N2|40"},     {"@Firma", "MULTI", "1|MULTI|N1|N2|40"},
      {"@Satir1", kNull, "1|SODEX|N1|N2|40"},    {"@Satir2", "", "1|SODEX|N1||40"},
  };
  c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", full);
  const QString firm = "SELECT Firma_No, Firma, Satir1, Satir2, KREDINO FROM SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST()";
  // The first save got ID 1, company 1 and a registration date.
  EXPECT_EQ(Rows(c(), "SELECT ID, SERVERCOMPANYID, Kayit_Tarihi IS NOT NULL FROM POS_YEMEK_CEKI_KARTI_FIRMALARI"),
            QStringList("1|1|true"));
  for (const auto& k : cases) {
    // Each case starts from the full firm again, so one case's change does not carry into the
    // next.
    c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", full + db::Params{{"@ID", 1}});
    db::Params p{{"@ID", 1}};
    // Every parameter of the full firm is sent as null except the one under test; a null keeps the
    // stored value, while an empty Satir2 is not null and clears it.
    for (const auto& [name, value] : full) p.append({name, name == k.param ? k.value : kNull});
    c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", p);
    EXPECT_EQ(Rows(c(), firm), QStringList(k.row)) << k.param;
  }
  // A new firm saved without lines gets null lines, shown as '~'.
  c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@Firma_No", 2}, {"@Firma", "İKİNCİ"}});
  // Cells 0 to 4 are ID, firm number, firm and the two lines.
  EXPECT_EQ(list("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST", {{"@ID", 2}}).value(0).section(u'|', 0, 4),
            "2|2|İKİNCİ|~|~");
  // 32768 is one past the largest smallint.
  EXPECT_EQ(failure("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@Firma_No", 32768}}),
            "smallint out of range");
  // Deleting firm 1 leaves firm 2.
  c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE", {{"@ID", 1}});
  EXPECT_EQ(Rows(c(), "SELECT ID FROM SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST()"), QStringList("2"));
}

TEST_F(ProgramFileTest, ProductLookUpTakesTheWholeBarcode) {
  const QString longBarkod = QString("1234567890123456789012345678AB");  // 30 characters
  addProduct("ST1", "ELMA", "869001");
  addProduct("ST2", "UZUN", longBarkod);
  addProduct("ST3", "KISA", longBarkod.left(20));
  c().query("INSERT INTO POS_BARKOD (Barkod, Stok_Kodu) VALUES ('869002', 'ST1')");
  const struct {
    QString barkod;
    QStringList names;
  } cases[] = {
      {"869001", {"ELMA"}}, {"869002", {"ELMA"}},        {"869001 ", {"ELMA"}},
      {"000000", {}},       {longBarkod, {"UZUN"}},      {longBarkod.left(20), {"KISA"}},
      {longBarkod.toLower(), {"UZUN"}}, {"", {}},
  };
  for (const auto& k : cases) {
    const auto rs = c().callProc("SP_STOK_LIST", {{"@BARKOD", k.barkod}});
    QStringList names;
    // Names are collected in the order of the result rows.
    for (int i = 0; i < rs.size(); ++i) names << rs.value(i, "Urun_Adi").toString();
    EXPECT_EQ(names, k.names) << k.barkod.toStdString();
  }
  EXPECT_EQ(c().callProc("SP_STOK_LIST", {{"@BARKOD", "869001"}}).columns.mid(0, 3),
            QStringList({"stok_kodu", "pluno", "urun_adi"}));
}

TEST_F(ProgramFileTest, WritersOfATableWaitForEachOtherReadersDoNot) {
  addRegisters({"S1"});
  // A second connection to the same test database, to hold a transaction open while c() works.
  db::Connection other;
  other.open(t->connStr());
  const struct {
    const char* proc;
    db::Params params;
    const char* table;
  } cases[] = {
      {"SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 1}, {"@Barkod", "1"}, {"@GRUP_ID", 1}}, "POS_ETIKET"},
      {"SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "A"}}, "POS_ETIKET_GRUP"},
      {"SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 1}, {"@Oran", 10}}, "POS_VERGI_GRUP"},
      {"SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 1}, {"@Kod", 5}, {"@Miktar", 5}}, "POS_TERAZI"},
  };
  for (const auto& k : cases) {
    // The save runs inside an open transaction on the other connection.
    other.begin();
    other.callProc(k.proc, k.params);  // holds the table until its transaction ends
    // A plain read of the same table from c() must not wait for that transaction; for the VAT case
    // the table read is POS_VERGI_GRUP, where department saves add groups.
    EXPECT_NO_THROW(c().query(QStringLiteral("SELECT count(*) FROM %1").arg(k.table)));
    try {
      // The third argument gives this call a statement timeout, so a save that waits for the other
      // transaction fails with the timeout message instead of hanging.
      c().callProc(k.proc, k.params, 1);
      ADD_FAILURE() << k.proc << ": did not wait";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.text(), "canceling statement due to statement timeout") << k.proc;
    }
    // Rolling back releases the table, and the same save then goes through.
    other.rollback();
    EXPECT_NO_THROW(c().callProc(k.proc, k.params)) << k.proc;
  }
}

}  // namespace

// A row that another user deleted meanwhile is not written anew, nor is a
// delete that found nothing reported as done.
TEST_F(ProgramFileTest, SavesAndDeletesOfVanishedRowsAreRefused) {
  c().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'S1')");
  c().callProc("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "Meyve"}});  // ID 1
  c().callProc("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 7}, {"@Barkod", "1"}, {"@GRUP_ID", 1}});
  // The scale type is stored as lower-case "g", so the edits below check that letter case is
  // ignored.
  c().callProc("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "g"}, {"@Bayrak", 27}, {"@Kod", 5}, {"@Miktar", 5}});
  db::Params koordinat{{"@Tip", 2}, {"@Satir", 1}};
  for (const char* n : {"@X1", "@Y1", "@X2", "@Y2", "@X3", "@Y3"}) koordinat.append({n, 1});
  c().callProc("SP_POS_KOORDINAT_INSERT_UPDATE", koordinat);
  // The whole program file in one string: counts for credit keys, departments and firms, and the
  // contents of the other tables, so one comparison shows any change.
  const QString everything =
      "SELECT (SELECT count(*) FROM POS_KREDI) || '/' || (SELECT count(*) FROM POS_VERGI) || '/' ||"
      " (SELECT string_agg(ID || ':' || Grup_Sira || Grup_Adi, ',') FROM POS_ETIKET_GRUP) || '/' ||"
      " (SELECT string_agg(Tus_No || Barkod, ',') FROM POS_ETIKET) || '/' ||"
      " (SELECT string_agg(Tip || Bayrak || ':' || Kod, ',') FROM POS_TERAZI) || '/' ||"
      " (SELECT string_agg(Tip || ':' || Satir, ',') FROM POS_KOORDINAT) || '/' ||"
      " (SELECT count(*) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI)";
  const QStringList before = Rows(c(), everything);
  // The type-2 coordinates marked as an edit of type 3, of which no row exists.
  db::Params koordinatOf9 = koordinat;
  koordinatOf9.append({"@ONCEKI_Tip", 3});
  const struct {
    const char* proc;
    db::Params params;
    const char* error;
  } cases[] = {
      {"SP_POS_KREDI_INSERT_UPDATE", {{"@ID", 5}, {"@Tus_No", 1}, {"@Info", "x"}}, "KAYDEDILECEK KREDILI TUS BULUNAMADI"},
      {"SP_POS_VERGI_INSERT_UPDATE", {{"@ID", 5}, {"@Dep_No", 1}, {"@Oran", 8}, {"@Ad", "x"}, {"@Gida", true}},
       "KAYDEDILECEK KDV DEPARTMANI BULUNAMADI"},
      {"SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 1}, {"@Oran", -5}, {"@Ad", "x"}, {"@Gida", true}},
       "KDV ORANI EKSI OLAMAZ"},
      {"SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "x"}, {"@ID", 5}},
       "KAYDEDILECEK ETIKET GRUBU BULUNAMADI"},
      {"SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 8}, {"@Barkod", "2"}, {"@GRUP_ID", 1}, {"@ONCEKI_Tus_No", 9}},
       "KAYDEDILECEK ETIKETLI TUS BULUNAMADI"},
      {"SP_POS_TERAZI_INSERT_UPDATE",
       {{"@Tip", "G"}, {"@Bayrak", 27}, {"@Kod", 6}, {"@Miktar", 6}, {"@ONCEKI_Tip", "G"}, {"@ONCEKI_Bayrak", 28}},
       "KAYDEDILECEK TERAZI BAYRAGI BULUNAMADI"},
      {"SP_POS_KOORDINAT_INSERT_UPDATE", koordinatOf9, "KAYDEDILECEK KOORDINAT BULUNAMADI"},
      {"SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@ID", 5}, {"@Firma", "x"}}, "KAYDEDILECEK FIRMA BULUNAMADI"},
      {"SP_POS_TERAZI_DELETE", {{"@Tip", "G"}, {"@Bayrak", 0}}, "SILINECEK TERAZI BAYRAGI BULUNAMADI"},
      {"SP_POS_KOORDINAT_DELETE", {{"@Tip", 3}}, "SILINECEK KOORDINAT BULUNAMADI"},
      {"SP_POS_KREDI_DELETE", {{"@ID", 5}}, "SILINECEK KREDILI TUS BULUNAMADI"},
      {"SP_POS_VERGI_DELETE", {{"@ID", 5}}, "SILINECEK KDV DEPARTMANI BULUNAMADI"},
      {"SP_POS_ETIKET_GRUP_DELETE", {{"@Grup_Sira", 9}}, "SILINECEK ETIKET GRUBU BULUNAMADI"},
      {"SP_POS_ETIKET_DELETE", {{"@Tus_No", 9}}, "SILINECEK ETIKETLI TUS BULUNAMADI"},
      {"SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE", {{"@ID", 5}}, "SILINECEK FIRMA BULUNAMADI"},
  };
  // A refused save or delete leaves every table as the snapshot had it; the negative VAT rate gets
  // its own message, while -100 above overflowed.
  for (const auto& k : cases) {
    EXPECT_EQ(failure(k.proc, k.params), k.error) << k.proc;
    EXPECT_EQ(Rows(c(), everything), before) << k.proc;
  }
  // The rows an edit started from still there: the saves go through, the
  // scale type letter case aside.
  EXPECT_EQ(failure("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "Sebze"}, {"@ID", 1}}),
            "<no error>");
  // Key 7 is rewritten with barcode 3.
  EXPECT_EQ(failure("SP_POS_ETIKET_INSERT_UPDATE",
                    {{"@Tus_No", 7}, {"@Barkod", "3"}, {"@GRUP_ID", 1}, {"@ONCEKI_Tus_No", 7}}),
            "<no error>");
  // The previous type "G" finds the row stored as "g", and the row is saved with upper-case "G".
  EXPECT_EQ(failure("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 27}, {"@Kod", 6}, {"@Miktar", 6},
                                                    {"@ONCEKI_Tip", "G"}, {"@ONCEKI_Bayrak", 27}}),
            "<no error>");
  // The original coordinates, now naming type 2 as the type the edit started from, which exists.
  koordinat.append({"@ONCEKI_Tip", 2});
  EXPECT_EQ(failure("SP_POS_KOORDINAT_INSERT_UPDATE", koordinat), "<no error>");
  EXPECT_EQ(Rows(c(), everything), QStringList({"0/0/1:1Sebze/73/G27:6/2:1/0"}));
  // Deleting with "g" finds the row now stored as "G".
  EXPECT_EQ(failure("SP_POS_TERAZI_DELETE", {{"@Tip", "g"}, {"@Bayrak", 27}}), "<no error>");
}
