/*
 * Models cashiers and their rights, and moves them to and from the server. TYetkiList holds one
 * TYetki per right code, with its text from PermissionTexts; each TKasiyer owns such a list and
 * selects the codes granted to it, either given to it or read from POS_KASIYERYETKI.
 * LoadKasiyerler reads every cashier with its codes in one query. KayitlarOf turns the edited
 * cashiers into plain records, and SaveCashiers replaces the whole stored list with them in one
 * transaction, after waiting for any other save. Read and save errors become Turkish texts that
 * explain time-outs.
 */
#include "definitions/KasiyerModel.h"

#include "platform/Database.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QHash>

// The texts in code order: an entry's position plus one is its right code.
const char* const PermissionTexts[kYetkiSayisi] = {
    "Ürün İndirimi",
    "Ara toplam indirimi",
    "Ürün iptali",
    "Belge İptali",
    "Fiyat Gör ekranı",
    "Fiyat gör ekranından satış",
    "Çekmece açma",
    "Müşteri listesi açma",
    "Serbest fiyat olarak tanımlı ürüne fiyat girme",
    "Tanımlanmamış Ayar",
    "Gider pusulası düzenleme",
    "Tanımlanmamış Ayar",
    "X Raporu alma",
    "Z Raporu alma",
    "Mali bellek Raporu alma",
    "Sıfır bakiyeli belge kapatma",
    "Düzeltme tuşunu kullanma",
    "Belgeyi beklemeye (askıya) alma",
    "Tanımlanmamış Ayar",
    "Kasa giriş işlemi",
    "Tanımlanmamış Ayar",
    "Fişi faturaya aktarma",
    "Çekmece açıkken satış yapma",
    "Adet bilgisi girme",
    "Tanımlanmamış Ayar",
    "Döviz menüsü girişi",
    "Bağlantı – yok konumunda Z raporu alma",
    "Müşteri kart numarasını elle girme",
    "Kasa çıkış işlemi",
    "Serbest fiyat ile satış yapma",
    "Hareket aktarma menüsü",
    "Saat değiştirme menüsü",
    "İrsaliye düzenleme",
    "Barkod ile fiyat görme",
    "Tanımlanmamış Ayar",
    "Eküden son fişi bastırma",
    "Müşteri menüsü adres iptal seçimi",
    "Kilitli (Kasa kilitle çık işleminin yapılması) kasaya giriş",
    "Faturamatik – fatura tahsilatı",
    "Faturamatik – kredi kartı tahsilatı",
    "Faturamatik – cep lira satışı",
    "Faturamatik – Ödeme Bildirme (menü) işlemi",
    "Satıcı numarası ile satıcı seçimi",
    "Satıcı listesini görme ve listeden satıcı seçimi",
    "Satıcı raporlarını alma",
    "Belge sonuna yazdırılacak notları girebilme",
    "Müşteri bilgilerinin güncelleme yetkisi",
    "Ürün sipariş yetkisi ( Geliştirme Aşamasında )",
    "Kasiyer ödeme raporu alma yetkisi",
    "Kasiyer detay raporu alma yetkisi",
    "Katkı payı ödemesi alma yetkisi (Eczane, YNOKC)",
    "Firma Taksiti ödemesi alma (Firma içi taksitli kredili satış tahsilatı)",
    "Firma Kartı ödemesi alma (Firma içi kredili satış tahsilatı)",
    "Fatura düzenleme yetkisi",
    "Tanımlanmamış Ayar",
    "E-Fatura düzenleme yetkisi",
    "E-Arşiv düzenleme yetkisi",
    "Arttırım Yetkisi",
};

QString PermissionText(int yetkiKodu) {
  if (yetkiKodu < 1 || yetkiKodu > kYetkiSayisi) return {};
  return QString::fromUtf8(PermissionTexts[yetkiKodu - 1]);
}

TYetkiList::TYetkiList() {
  items_.reserve(kYetkiSayisi);
  // Every code from 1 up gets an entry, none of them selected, so Find can succeed for any valid
  // code once the list is built.
  for (int kod = 1; kod <= kYetkiSayisi; ++kod) Add(std::make_unique<TYetki>(kod, PermissionText(kod), false));
}

TYetki* TYetkiList::Find(int yetkiKodu) const {
  // This is a linear search; a code with no entry gives null, which Grant skips.
  for (const auto& item : items_)
    if (item->YetkiKodu() == yetkiKodu) return item.get();
  return nullptr;
}

TKasiyer::TKasiyer(int aKasiyerNo, const QString& aKasiyerAdi, const QString& aPassword, const QString& aOturumKodu,
                   int aIndirimOrani, int aAnahtar, bool aAnahtarGirisiZorunlu, bool aYetki,
                   const QList<int>& grantedCodes)
    : fKasiyerNo(aKasiyerNo),
      fOturumuKodu(aOturumKodu),
      fAnahtarGirisiZorunlu(aAnahtarGirisiZorunlu),
      fKasiyerAdi(aKasiyerAdi),
      fAnahtar(aAnahtar),
      fPassword(aPassword),
      fIndirimOrani(aIndirimOrani),
      fYetki(aYetki) {
  // Unknown codes are ignored; granting only selects, so codes that are already selected stay
  // selected.
  Grant(grantedCodes);
}

TKasiyer::TKasiyer(db::Connection& conn, int aKasiyerNo, const QString& aKasiyerAdi, const QString& aPassword,
                   const QString& aOturumKodu, int aIndirimOrani, int aAnahtar, bool aAnahtarGirisiZorunlu,
                   bool aYetki)
    : TKasiyer(aKasiyerNo, aKasiyerAdi, aPassword, aOturumKodu, aIndirimOrani, aAnahtar, aAnahtarGirisiZorunlu,
               aYetki) {
  // The stored rights of this cashier number are granted in the order they were written;
  // fKasiyerNo was already set by the delegated constructor.
  const db::ResultSet rs = conn.query(
      QStringLiteral("SELECT Yetki_Kodu FROM POS_KASIYERYETKI WHERE Kasiyer_No = ? ORDER BY ID"), {fKasiyerNo});
  QList<int> codes;
  for (const auto& row : rs.rows) codes << row[0].toInt();
  Grant(codes);
}

void TKasiyer::Grant(const QList<int>& codes) {
  for (int code : codes)
    if (TYetki* yetki = fYetkiList.Find(code)) yetki->SetSelected(true);
}

void TKasiyer::SelectAllYetki() {
  for (const auto& yetki : fYetkiList) yetki->SetSelected(true);
}

void TKasiyer::DeSelectAllYetki() {
  for (const auto& yetki : fYetkiList) yetki->SetSelected(false);
}

// The selected codes are joined with commas in list order: with 3 and 7 selected the result is
// "3,7", and with none selected it is empty.
QString TKasiyer::GetYetkiKods() const {
  QStringList kods;
  for (const auto& yetki : fYetkiList)
    if (yetki->Selected()) kods << QString::number(yetki->YetkiKodu());
  return kods.join(u',');
}

// The target's list is cleared and rebuilt from copies of the source's entries, texts and
// selections included, and its Anahtar follows; its other fields are left unchanged.
void ApplyYetkiler(const TKasiyer& from, TKasiyer& to) {
  TYetkiList& list = to.YetkiList();
  list.Clear();
  for (const auto& yetki : from.YetkiList())
    list.Add(std::make_unique<TYetki>(yetki->YetkiKodu(), yetki->Aciklama(), yetki->Selected()));
  to.SetAnahtar(from.Anahtar());
}

QString KasiyerEntryText(const TKasiyer& kasiyer) {
  // Cashier number 12 named "X" gives "[12] X".
  return u'[' + QString::number(kasiyer.KasiyerNo()) + QStringLiteral("] ") + kasiyer.KasiyerAdi();
}

std::vector<std::unique_ptr<TKasiyer>> LoadKasiyerler(db::Connection& conn, QString& error, int timeoutSec) {
  std::vector<std::unique_ptr<TKasiyer>> list;
  // The error text is empty on success; a DbError leaves the list empty and sets the text, while
  // any other exception reaches the caller.
  error.clear();
  try {
    // Turkish order of the names: Ç after C, İ after I; a missing name first.
    // Each cashier's granted codes come with it, in the order written.
    const db::ResultSet rs = conn.query(
        QStringLiteral(
            "SELECT K.Kasiyer_No, K.Ad, K.Sifre, K.OturumKodu, K.MaksIndOran, K.Anahtar, K.AnahtarGirisZorunlu, "
            "K.Yetkili, Y.Kodlar "
            "FROM POS_KASIYER K LEFT JOIN (SELECT Kasiyer_No, string_agg(Yetki_Kodu::text, ',' ORDER BY ID) AS Kodlar "
            "FROM POS_KASIYERYETKI GROUP BY Kasiyer_No) Y ON Y.Kasiyer_No = K.Kasiyer_No "
            "ORDER BY K.Ad COLLATE \"tr-TR-x-icu\" NULLS FIRST, K.Kasiyer_No, K.ID"),
        {}, timeoutSec);
    for (const auto& r : rs.rows) {
      QList<int> codes;
      // Kodlar is null for a cashier with no rights, which reads as empty and yields no codes;
      // "3,7" yields 3 and 7.
      for (const QString& code : r[8].toString().split(u',', Qt::SkipEmptyParts)) codes << code.toInt();
      list.push_back(std::make_unique<TKasiyer>(r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(),
                                                r[4].toInt(), r[5].toInt(), r[6].toBool(), r[7].toBool(), codes));
    }
  } catch (const db::DbError& e) {
    error = ReadErrorText(e, timeoutSec);
  }
  return list;
}

QString ReadErrorText(const db::DbError& e, int timeoutSec) {
  // Only the two time-out states get a Turkish explanation, and the first names timeoutSec; every
  // other error keeps the server's text.
  if (e.sqlState == kZamanAsimi)
    return QStringLiteral("Okuma %1 saniye içinde bitmedi (zaman aşımı); tablolar başka bir işlem tarafından "
                          "kilitli tutuluyor olabilir. Sunucunun iletisi: %2")
        .arg(timeoutSec)
        .arg(e.text());
  if (e.sqlState == kKilitZamanAsimi)
    return QStringLiteral("Tablolar başka bir işlem tarafından kilitli tutuluyor, okuma beklemeyi bıraktı "
                          "(kilit zaman aşımı). Sunucunun iletisi: %1")
        .arg(e.text());
  return e.text();
}

QString OturumKoduToSave(const TKasiyer& kasiyer) {
  const QString setting = settings::OturumKodu();
  // The OturumKodu setting wins when its number is above zero; otherwise the cashier keeps the
  // session code it was loaded with.
  return settings::OturumKoduNumber(setting) > 0 ? setting : kasiyer.OturumuKodu();
}

QString YeniKasiyerSifresi(QString& error) {
  error.clear();
  const QString sifre = settings::KasiyerSifre();
  // A setting exactly kPasswordMax characters long is allowed; a longer one sets the error and
  // returns empty text, so callers tell failure by the error, not by the result.
  if (sifre.size() > kPasswordMax) {
    error = QStringLiteral("KASIYERSIFRE ayarı en çok %1 karakter olabilir (%2 karakter). Yeni kasiyer eklenemez.")
                .arg(kPasswordMax)
                .arg(sifre.size());
    return {};
  }
  return sifre;
}

QString TakenKasiyerNoText(const std::vector<TKasiyer*>& kasiyerler) {
  QHash<int, const TKasiyer*> first;
  for (const TKasiyer* k : kasiyerler) {
    // The first number met twice is reported, naming the earlier cashier and then the later one;
    // numbers 5, 8, 5 name the first and the third. When all numbers differ, the result is empty.
    if (const TKasiyer* other = first.value(k->KasiyerNo()))
      return QStringLiteral("Kasiyer No %1 kullanılıyor: \"%2\" ile \"%3\" aynı numarayı taşıyor. Kayıt yapılmadı.")
          .arg(k->KasiyerNo())
          .arg(other->KasiyerAdi(), k->KasiyerAdi());
    first.insert(k->KasiyerNo(), k);
  }
  return QString();
}

std::vector<KasiyerKaydi> KayitlarOf(const std::vector<TKasiyer*>& kasiyerler) {
  std::vector<KasiyerKaydi> out;
  out.reserve(kasiyerler.size());
  for (const TKasiyer* k : kasiyerler)
    out.push_back({k->KasiyerNo(), k->KasiyerAdi(), k->Password(), k->IndirimOrani(), k->Anahtar(),
                   k->AnahtarGirisiZorunlu(), OturumKoduToSave(*k), k->Yetki(), k->YetkiKods()});
  return out;
}

namespace {

void RollbackQuietly(db::Connection& conn) {
  try {
    conn.rollback();
  } catch (const db::DbError&) {
    // A lost link has no transaction left to roll back.
  }
}

// One save of the list at a time: a second save (another copy of the
// program, the cashier file import) waits here until the first has ended and
// then replaces all the first one wrote.
void WaitForOtherSaves(db::Connection& conn, int timeoutSec) {
  try {
    conn.exec(QStringLiteral("SELECT SP_KASIYER_KILIDI()"), timeoutSec);
  } catch (const db::DbError& e) {
    // Only a time-out is replaced, by kBaskaKayitSuruyor with the seconds filled in; other errors
    // pass on unchanged.
    if (e.sqlState != kZamanAsimi) throw;
    throw db::DbError(kBaskaKayitSuruyor.arg(timeoutSec).toStdString());
  }
}

// A statement of the save stopped by its time-out says so in Turkish.
QString SaveStepText(const db::DbError& e, int timeoutSec) {
  if (e.sqlState != kZamanAsimi) return e.text();
  return QStringLiteral("Kayıt %1 saniye içinde bitmedi (zaman aşımı), kasiyerler kaydedilmedi; tablolar başka bir "
                        "işlem tarafından kilitli tutuluyor olabilir. Sunucunun iletisi: %2")
      .arg(timeoutSec)
      .arg(e.text());
}

void DeleteAll(db::Connection& conn, const QString& sql, const QString& errorText, int timeoutSec) {
  try {
    conn.exec(sql, timeoutSec);
  } catch (const db::DbError& e) {
    // Every failure, time-out or not, gets errorText in front, so the message says which delete
    // failed.
    throw db::DbError((errorText + SaveStepText(e, timeoutSec)).toStdString());
  }
}

// The inserts and the numbering of the rights, inside the save's transaction.
void WriteAll(db::Connection& conn, const std::vector<KasiyerKaydi>& kayitlar, const std::function<void(int)>& progress,
              int timeoutSec) {
  try {
    int written = 0;
    for (const KasiyerKaydi& k : kayitlar) {
      // Values beyond a parameter's type fail at the server, as they always did.
      conn.callProc(QStringLiteral("SP_KASIYER_INSERT"),
                    {{QStringLiteral("@KASIYERNO"), k.kasiyerNo},
                     {QStringLiteral("@KASIYERADI"), k.kasiyerAdi},
                     {QStringLiteral("@KASIYERSIFRESI"), k.sifre},
                     {QStringLiteral("@INDIRIMORANI"), k.indirimOrani},
                     {QStringLiteral("@ANAHTAR"), k.anahtar},
                     {QStringLiteral("@ANAHTARZORUNLU"), k.anahtarZorunlu},
                     {QStringLiteral("@OTURUMKODU"), k.oturumKodu},
                     {QStringLiteral("@YETKILI"), k.yetkili},
                     {QStringLiteral("@YETKIKODS"), k.yetkiKods},
                     {QStringLiteral("@YETKI_NUMARALA"), false}},
                    timeoutSec);
      // progress receives the count written so far (1, 2, 3 for three records); a null callback is
      // skipped.
      if (progress) progress(++written);
    }
    // The rights are numbered once, after the last insert, because each insert asked the procedure
    // not to number them.
    conn.exec(QStringLiteral("SELECT SP_KASIYER_YETKI_NUMARALA()"), timeoutSec);
  } catch (const db::DbError& e) {
    // Only a time-out is rewritten into Turkish; other errors pass on unchanged.
    if (e.sqlState != kZamanAsimi) throw;
    throw db::DbError(SaveStepText(e, timeoutSec).toStdString());
  }
}

}  // namespace

void SaveCashiers(db::Connection& conn, const std::vector<KasiyerKaydi>& kayitlar,
                  const std::function<void(int)>& progress, int timeoutSec) {
  // begin stands outside the try, so a failure to start the transaction is thrown without a
  // rollback.
  conn.begin();
  try {
    WaitForOtherSaves(conn, timeoutSec);
    // The list is replaced, not merged: all rights, sessions and cashiers are deleted, then every
    // record is inserted again, and any failure rolls all of it back to the old list.
    DeleteAll(conn, QStringLiteral("DELETE FROM POS_KASIYERYETKI"), kYetkiSilHata, timeoutSec);
    DeleteAll(conn, QStringLiteral("DELETE FROM POS_KASIYEROTURUM"), kOturumSilHata, timeoutSec);
    DeleteAll(conn, QStringLiteral("DELETE FROM POS_KASIYER"), kKasiyerSilHata, timeoutSec);
    WriteAll(conn, kayitlar, progress, timeoutSec);
    conn.commit();
  } catch (...) {
    RollbackQuietly(conn);
    throw;
  }
  // This runs after the commit, outside the transaction: if it throws, the cashiers are already
  // saved.
  conn.callProc(QStringLiteral("SP_SET_KASA_MESSAGE"), {{QStringLiteral("@CODE"), 9}}, timeoutSec);
}
