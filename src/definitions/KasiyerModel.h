#pragma once
// The cashiers in memory: one TKasiyer per cashier, each owning the list of
// its 58 permissions; the permission texts; reading the cashier list and
// writing it back whole.
#include "platform/Database.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Number of cashier permissions; their codes run from 1 to 58.
inline constexpr int kYetkiSayisi = 58;
// The permission texts, item i for code i + 1 (UTF-8).
extern const char* const PermissionTexts[kYetkiSayisi];
// The text of a permission code; empty outside 1 to 58.
QString PermissionText(int yetkiKodu);

// One permission of one cashier.
class TYetki {
 public:
  TYetki(int aYetkiKodu, const QString& aAciklama, bool aSelected)
      : fSelected(aSelected), fYetkiKodu(aYetkiKodu), fAciklama(aAciklama) {}

  bool Selected() const { return fSelected; }
  void SetSelected(bool value) { fSelected = value; }
  int YetkiKodu() const { return fYetkiKodu; }
  void SetYetkiKodu(int value) { fYetkiKodu = value; }
  const QString& Aciklama() const { return fAciklama; }
  void SetAciklama(const QString& value) { fAciklama = value; }

 private:
  bool fSelected;
  int fYetkiKodu;
  QString fAciklama;
};

// The permissions of one cashier; owns its items. Made with the 58
// permissions in ascending code order, none selected.
class TYetkiList {
 public:
  TYetkiList();

  int Count() const { return static_cast<int>(items_.size()); }
  TYetki* Items(int index) const { return items_.at(static_cast<size_t>(index)).get(); }
  // The first permission with the code; nullptr when there is none.
  TYetki* Find(int yetkiKodu) const;
  void Clear() { items_.clear(); }
  void Add(std::unique_ptr<TYetki> item) { items_.push_back(std::move(item)); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TYetki>> items_;
};

// Key levels of a cashier.
enum KasiyerAnahtar { kAnahtarX = 1, kAnahtarR = 2, kAnahtarZ = 3 };

// One cashier. Made with a connection, it reads its granted permissions
// from POS_KASIYERYETKI (a database error leaves the constructor); made
// without one, it takes the granted codes it is given. Code 0 (a cashier
// saved without permissions) and codes without a permission grant nothing.
class TKasiyer {
 public:
  TKasiyer(db::Connection& conn, int aKasiyerNo, const QString& aKasiyerAdi, const QString& aPassword,
           const QString& aOturumKodu, int aIndirimOrani, int aAnahtar, bool aAnahtarGirisiZorunlu,
           bool aYetki);
  TKasiyer(int aKasiyerNo, const QString& aKasiyerAdi, const QString& aPassword, const QString& aOturumKodu,
           int aIndirimOrani, int aAnahtar, bool aAnahtarGirisiZorunlu, bool aYetki,
           const QList<int>& grantedCodes = {});

  int KasiyerNo() const { return fKasiyerNo; }
  void SetKasiyerNo(int value) { fKasiyerNo = value; }
  const QString& OturumuKodu() const { return fOturumuKodu; }
  void SetOturumuKodu(const QString& value) { fOturumuKodu = value; }
  bool AnahtarGirisiZorunlu() const { return fAnahtarGirisiZorunlu; }
  void SetAnahtarGirisiZorunlu(bool value) { fAnahtarGirisiZorunlu = value; }
  const QString& KasiyerAdi() const { return fKasiyerAdi; }
  void SetKasiyerAdi(const QString& value) { fKasiyerAdi = value; }
  int Anahtar() const { return fAnahtar; }
  void SetAnahtar(int value) { fAnahtar = value; }
  const QString& Password() const { return fPassword; }
  void SetPassword(const QString& value) { fPassword = value; }
  TYetkiList& YetkiList() { return fYetkiList; }
  const TYetkiList& YetkiList() const { return fYetkiList; }
  int IndirimOrani() const { return fIndirimOrani; }
  void SetIndirimOrani(int value) { fIndirimOrani = value; }
  bool Yetki() const { return fYetki; }
  void SetYetki(bool value) { fYetki = value; }

  void SelectAllYetki();
  void DeSelectAllYetki();
  // The granted codes in list order, comma separated ("1,2,14"); empty when
  // none is granted.
  QString YetkiKods() const { return GetYetkiKods(); }

 private:
  QString GetYetkiKods() const;
  void Grant(const QList<int>& codes);

  int fKasiyerNo;
  QString fOturumuKodu;
  bool fAnahtarGirisiZorunlu;
  QString fKasiyerAdi;
  int fAnahtar;
  QString fPassword;
  TYetkiList fYetkiList;
  int fIndirimOrani;
  bool fYetki;
};

// `to` takes the permissions (code, text and selection, in the same order)
// and the key level of `from`; everything else of it stays.
void ApplyYetkiler(const TKasiyer& from, TKasiyer& to);

// The list entry of a cashier: "[" + number + "] " + name.
QString KasiyerEntryText(const TKasiyer& kasiyer);

// Ranges of the cashier columns, which the editor's fields keep to.
inline constexpr int kKasiyerNoMin = -32768, kKasiyerNoMax = 32767;  // smallint
inline constexpr int kIndirimOraniMax = 255;                        // tinyint
inline constexpr int kKasiyerAdiMax = 40, kPasswordMax = 10, kOturumKoduMax = 250;

// Every cashier of POS_KASIYER, in Turkish alphabetical order of the names,
// each with its permissions, read in one statement (one view of the tables).
// A database error stops the reading: its text (ReadErrorText) goes into
// `error` and the list is empty.
std::vector<std::unique_ptr<TKasiyer>> LoadKasiyerler(db::Connection& conn, QString& error,
                                                      int timeoutSec = db::kDefaultTimeoutSec);
// The text of a failed read: a read stopped by its time-out, or by a lock it
// waited for too long, is said to be so in Turkish before the server's text.
QString ReadErrorText(const db::DbError& e, int timeoutSec);

// The server's codes of a statement stopped by its time-out and of one that
// waited too long for a lock.
inline const QString kZamanAsimi = QStringLiteral("57014");
inline const QString kKilitZamanAsimi = QStringLiteral("55P03");

// Shown when the list could not be read whole (the server's text follows),
// and the refusal of a save over such a list.
inline const QString kKasiyerOkunamadi = QStringLiteral("Kasiyerler okunamadı, liste eksik olabilir : ");
inline const QString kEksikListeKaydedilmez = QStringLiteral(
    "Kasiyerler okunamadığı için liste kaydedilemez. Listeyi yeniden okumak için pencereyi kapatıp yeniden açınız.");

// The starting password of a new cashier: the settings key KASIYERSIFRE,
// "74926" when it is empty. A value longer than the password column is not
// cut: the result is empty and `error` names the setting.
QString YeniKasiyerSifresi(QString& error);

// Error texts of the save's three deletes (the server's message follows).
inline const QString kYetkiSilHata = QStringLiteral("Kasiyer Yetkileri Silinirken Hata : ");
inline const QString kOturumSilHata = QStringLiteral("Kasiyer Oturumları Silinirken Hata : ");
inline const QString kKasiyerSilHata = QStringLiteral("Kasiyerler Silinirken Hata : ");

// A save that waited its whole time-out for another save of the list.
inline const QString kBaskaKayitSuruyor = QStringLiteral(
    "Başka bir kasiyer kaydı sürüyor ve %1 saniye içinde bitmedi. Kasiyerler kaydedilmedi; lütfen yeniden deneyiniz.");

// The session code written for a cashier: the settings key OTURUMKODU when
// it reads as a number above 0, otherwise the cashier's own.
QString OturumKoduToSave(const TKasiyer& kasiyer);

// One cashier as the save writes it: the values of SP_KASIYER_INSERT.
struct KasiyerKaydi {
  int kasiyerNo = 0;
  QString kasiyerAdi;
  QString sifre;
  int indirimOrani = 0;
  int anahtar = 0;
  bool anahtarZorunlu = false;
  QString oturumKodu;  // as OturumKoduToSave gives it
  bool yetkili = false;
  QString yetkiKods;
};
// The cashiers' values as they stand now, in list order (reads the settings).
std::vector<KasiyerKaydi> KayitlarOf(const std::vector<TKasiyer*>& kasiyerler);
// The refusal of a list in which two cashiers have one number, naming the
// first such number and the two cashiers; empty when every number is used once.
QString TakenKasiyerNoText(const std::vector<TKasiyer*>& kasiyerler);

// Replaces every cashier, permission and session row by the given cashiers
// in one transaction (the rights numbered once, after the last cashier), then
// queues the cashier message (9) for every register. Saves of the list run
// one after the other: the transaction first waits for any other one (see
// SP_KASIYER_KILIDI). Every statement has `timeoutSec` and the connection's
// own limit, so a silent server ends the save as a lost link. `progress`,
// when set, is told the number of cashiers written so far. A failure inside
// the transaction rolls it back before the error (db::DbError) leaves.
// Touches no window: runs on any thread that owns the connection.
void SaveCashiers(db::Connection& conn, const std::vector<KasiyerKaydi>& kayitlar,
                  const std::function<void(int)>& progress = {}, int timeoutSec = db::kDefaultTimeoutSec);
