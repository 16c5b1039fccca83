// The cashier model: the 58 permissions and their texts, Find, the comma
// list of granted codes and the rights read from POS_KASIYERYETKI.
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"

#include <gtest/gtest.h>

using namespace testsupport;

// Each item's code is its position plus one, so item 0 has code 1 and item 57 has code 58. A new
// list starts with nothing selected. The seven listed codes are the only ones whose text is the
// shared unassigned text.
TEST(CashierModel, PermissionListHoldsTheFiftyEightTextsInCodeOrder) {
  TYetkiList list;
  ASSERT_EQ(list.Count(), 58);
  const QString unassigned = QStringLiteral("Tanımlanmamış Ayar");
  const QList<int> unassignedCodes = {10, 12, 19, 21, 25, 35, 55};
  for (int i = 0; i < list.Count(); ++i) {
    const TYetki* y = list.Items(i);
    EXPECT_EQ(y->YetkiKodu(), i + 1);
    EXPECT_FALSE(y->Selected());
    EXPECT_EQ(y->Aciklama(), PermissionText(i + 1));
    EXPECT_EQ(y->Aciklama() == unassigned, unassignedCodes.contains(i + 1)) << i + 1;
  }
  const struct { int code; const char* text; } samples[] = {
      {1, "Ürün İndirimi"},
      {9, "Serbest fiyat olarak tanımlı ürüne fiyat girme"},
      {27, "Bağlantı \u2013 yok konumunda Z raporu alma"},
      {38, "Kilitli (Kasa kilitle çık işleminin yapılması) kasaya giriş"},
      {39, "Faturamatik \u2013 fatura tahsilatı"},
      {40, "Faturamatik \u2013 kredi kartı tahsilatı"},
      {41, "Faturamatik \u2013 cep lira satışı"},
      {42, "Faturamatik \u2013 Ödeme Bildirme (menü) işlemi"},
      {48, "Ürün sipariş yetkisi ( Geliştirme Aşamasında )"},
      {52, "Firma Taksiti ödemesi alma (Firma içi taksitli kredili satış tahsilatı)"},
      {58, "Arttırım Yetkisi"},
  };
  for (const auto& s : samples) EXPECT_EQ(PermissionText(s.code), QString::fromUtf8(s.text)) << s.code;
  // The en dash stands only where the five texts have it.
  int dashes = 0;
  // Counting U+2013 over all 58 texts must give 5, the number of sample texts that carry it, so a
  // dash added or lost anywhere changes the total.
  for (int code = 1; code <= 58; ++code) dashes += PermissionText(code).count(QChar(0x2013));
  EXPECT_EQ(dashes, 5);
  // Codes outside 1 to 58 give empty text rather than failing.
  EXPECT_EQ(PermissionText(0), "");
  EXPECT_EQ(PermissionText(59), "");
}

TEST(CashierModel, FindInAndOutOfRange) {
  TYetkiList list;
  for (int code : {1, 30, 58}) {
    ASSERT_NE(list.Find(code), nullptr) << code;
    EXPECT_EQ(list.Find(code)->YetkiKodu(), code);
  }
  // Find gives null on both sides of the range and for negative codes.
  for (int code : {0, -1, 59, 255}) EXPECT_EQ(list.Find(code), nullptr) << code;
}

TEST(CashierModel, RightsComeFromTheTableAndGoOutAsACommaList) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  // Cashier 7: code 0 (saved without rights), a repeat, codes above 58, and
  // rows of other cashiers that must not count.
  c.exec("INSERT INTO POS_KASIYERYETKI (Kasiyer_No, Yetki_Kodu) VALUES "
         "(7, 14), (7, 0), (7, 2), (7, 14), (7, 59), (7, 255), (7, 1), (8, 3), (-7, 4), (70, 5)");
  // The constructor reads cashier 7's rows itself. The repeated 14 yields one code, while 0, 59
  // and 255 select nothing. The rows of 8, -7 and 70 are ignored, so the unsorted rows come out as
  // 1,2,14.
  TKasiyer k(c, 7, "Ayşe", "12", "OT", 10, 2, true, false);
  EXPECT_EQ(k.YetkiKods(), "1,2,14");
  EXPECT_EQ(k.KasiyerNo(), 7);
  EXPECT_EQ(k.KasiyerAdi(), "Ayşe");
  EXPECT_EQ(k.Password(), "12");
  EXPECT_EQ(k.OturumuKodu(), "OT");
  EXPECT_EQ(k.IndirimOrani(), 10);
  EXPECT_EQ(k.Anahtar(), 2);
  EXPECT_TRUE(k.AnahtarGirisiZorunlu());
  EXPECT_FALSE(k.Yetki());
  EXPECT_EQ(k.YetkiList().Count(), 58);

  // Cashier 9 has no rows, so nothing is selected and the comma list is empty.
  TKasiyer none(c, 9, "", "", "", 0, 0, false, false);
  EXPECT_EQ(none.YetkiKods(), "");
  // The number is matched exactly, so -7 sees only its own code 4 and none of cashier 7's rows.
  TKasiyer negative(c, -7, "", "", "", 0, 0, false, false);
  EXPECT_EQ(negative.YetkiKods(), "4");
  // A lone code 0 row still selects nothing.
  c.exec("INSERT INTO POS_KASIYERYETKI (Kasiyer_No, Yetki_Kodu) VALUES (0, 0)");
  EXPECT_EQ(TKasiyer(c, 0, "", "", "", 0, 0, false, false).YetkiKods(), "");

  none.SelectAllYetki();
  QStringList all;
  for (int code = 1; code <= 58; ++code) all << QString::number(code);
  EXPECT_EQ(none.YetkiKods(), all.join(','));
  // Joining 58 codes gives 57 commas and no trailing separator.
  EXPECT_EQ(none.YetkiKods().count(','), 57);
  none.DeSelectAllYetki();
  EXPECT_EQ(none.YetkiKods(), "");
  // An unassigned code is granted like any other.
  none.YetkiList().Find(10)->SetSelected(true);
  none.YetkiList().Find(55)->SetSelected(true);
  EXPECT_EQ(none.YetkiKods(), "10,55");
}

TEST(CashierModel, ApplyingRightsCopiesThemAndTheKeyLevelOnly) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TKasiyer from(t.conn(), 1, "A", "1", "X", 5, 1, true, true);
  from.YetkiList().Find(3)->SetSelected(true);
  from.YetkiList().Find(58)->SetSelected(true);
  TKasiyer to(t.conn(), 2, "B", "2", "Y", 6, 3, false, false);
  to.SelectAllYetki();
  // ApplyYetkiler replaces the target's selection with the source's, so 'to' goes from all
  // selected to 3,58, and it copies the key level 1. The name, password, session code, discount,
  // key flag and Yetki stay as they were.
  ApplyYetkiler(from, to);
  EXPECT_EQ(to.YetkiKods(), "3,58");
  EXPECT_EQ(to.Anahtar(), 1);
  EXPECT_EQ(KasiyerEntryText(to), "[2] B");
  EXPECT_EQ(to.Password(), "2");
  EXPECT_EQ(to.OturumuKodu(), "Y");
  EXPECT_EQ(to.IndirimOrani(), 6);
  EXPECT_FALSE(to.AnahtarGirisiZorunlu());
  EXPECT_FALSE(to.Yetki());
  // Copies, not shared items.
  from.YetkiList().Find(3)->SetSelected(false);
  EXPECT_EQ(to.YetkiKods(), "3,58");
  EXPECT_EQ(to.YetkiList().Find(58)->Aciklama(), "Arttırım Yetkisi");
}

TEST(CashierModel, AFailingRightsQueryLeavesTheConstructor) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("ALTER TABLE POS_KASIYERYETKI RENAME TO POS_KASIYERYETKI_X");
  // The DbError from the rights query passes out of the constructor, so no partly read cashier is
  // built.
  EXPECT_THROW(TKasiyer(t.conn(), 1, "A", "", "", 0, 3, false, true), db::DbError);
}

// The list reads every cashier's rights in the same statement as the
// cashiers: each cashier is granted what the one-cashier read grants it.
TEST(CashierModel, TheListGrantsWhatEachCashiersOwnReadGrants) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO POS_KASIYER (Kasiyer_No, Ad, Sifre, OturumKodu, MaksIndOran, Anahtar, AnahtarGirisZorunlu, "
         "Yetkili) VALUES (7, 'Ayşe', '12', 'OT', 10, 2, true, false), (8, 'Can', NULL, NULL, NULL, NULL, NULL, "
         "NULL), (7, 'Ayşe İki', '', '', 0, 3, false, true), (9, 'Deniz', '', '', 0, 1, false, true), "
         "(0, 'Sıfır', '', '', 0, 1, false, true)");
  // Code 0, a repeat, codes above 58, rows of a number without a cashier;
  // cashier 9 has no row.
  c.exec("INSERT INTO POS_KASIYERYETKI (Kasiyer_No, Yetki_Kodu) VALUES "
         "(7, 14), (7, 0), (7, 2), (7, 14), (7, 59), (7, 255), (7, 1), (8, 3), (8, 58), (70, 5), (0, 0)");
  QString error;
  // On success, LoadKasiyerler leaves error empty.
  const auto list = LoadKasiyerler(c, error);
  EXPECT_EQ(error, "");
  QStringList read;
  for (const auto& k : list) {
    // A fresh single-cashier read is the reference, so the list must filter the same way: both
    // rows of cashier 7 get 1,2,14, and cashiers 9 and 0 get nothing.
    const TKasiyer own(c, k->KasiyerNo(), "", "", "", 0, 0, false, false);
    EXPECT_EQ(k->YetkiKods(), own.YetkiKods()) << k->KasiyerNo();
    read << KasiyerEntryText(*k) + ":" + k->YetkiKods();
  }
  EXPECT_EQ(read, QStringList({"[7] Ayşe:1,2,14", "[7] Ayşe İki:1,2,14", "[8] Can:3,58", "[9] Deniz:",
                               "[0] Sıfır:"}));
  EXPECT_EQ(list[0]->Password(), "12");
  EXPECT_EQ(list[0]->OturumuKodu(), "OT");
  EXPECT_EQ(list[0]->IndirimOrani(), 10);
  EXPECT_EQ(list[0]->Anahtar(), 2);
  EXPECT_TRUE(list[0]->AnahtarGirisiZorunlu());
  EXPECT_FALSE(list[0]->Yetki());
  // Can's NULL password, key level and Yetki come back as empty text, 0 and false.
  EXPECT_EQ(list[2]->Password(), "");
  EXPECT_EQ(list[2]->Anahtar(), 0);
  EXPECT_FALSE(list[2]->Yetki());
}

// A read stopped by its time-out, or by a lock it waited for too long, says
// so in Turkish before the server's text.
TEST(CashierModel, AReadThatRunsOutOfTimeSaysSoInTurkish) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("INSERT INTO POS_KASIYER (Kasiyer_No, Ad) VALUES (1, 'Ali')");
  db::Connection locker;
  locker.open(t.connStr());
  // The exclusive lock is held in an open transaction on another connection, so any read of
  // POS_KASIYERYETKI waits on it.
  locker.exec("BEGIN; LOCK TABLE POS_KASIYERYETKI IN ACCESS EXCLUSIVE MODE");
  db::Connection reader;
  reader.open(t.connStr());
  QString error;
  // The third argument is the time-out in seconds. With the table locked, the statement time-out
  // ends the read, which returns an empty list and puts the Turkish text before the server's
  // message.
  EXPECT_TRUE(LoadKasiyerler(reader, error, 1).empty());
  EXPECT_EQ(error, "Okuma 1 saniye içinde bitmedi (zaman aşımı); tablolar başka bir işlem tarafından kilitli "
                   "tutuluyor olabilir. Sunucunun iletisi: canceling statement due to statement timeout");
  // A lock time-out shorter than the statement time-out ends the wait first, which selects the
  // lock-specific wording.
  reader.exec("SET lock_timeout = '100ms'");
  EXPECT_TRUE(LoadKasiyerler(reader, error, 1).empty());
  EXPECT_EQ(error, "Tablolar başka bir işlem tarafından kilitli tutuluyor, okuma beklemeyi bıraktı (kilit zaman "
                   "aşımı). Sunucunun iletisi: canceling statement due to lock timeout");
  locker.exec("ROLLBACK");
  // After the rollback the same reader succeeds and error is set back to empty, so the earlier
  // message does not remain.
  EXPECT_EQ(LoadKasiyerler(reader, error, 1).size(), 1u);
  EXPECT_EQ(error, "");
}
