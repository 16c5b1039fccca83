#pragma once
// The settings file: every key the program reads, all in section DB, with
// its name, its default and how its text is taken, declared here once; and
// what the settings window shows and saves. Each read sees the file as it is
// now (it is decoded again only when it changed). No widget needed: the
// passes read their keys here too.
#include <QList>
#include <QString>

namespace settings {

// A key as the file names it, and the text a missing key (or one that is
// not what the key needs) stands for; empty: none.
struct Key {
  QString name;
  QString fallback;
};
// Every key the program reads.
const QList<Key>& Keys();

QString ConnStr();      // CONNSTR, as stored
QString UserCode();     // USERCODE, the application name; empty when missing
QString PathData();     // PATHDATA, as stored
QString PathMesaj();    // PATHMESAJ, as stored
QString PathHareket();  // PATHHAREKET, as stored
int HrTime();           // HRTIME, whole number, 5 when it is not one
int IadeHr();           // IADEHR, whole number, 0 when it is not one
// IADEHR as the transaction timer takes it: on when the lowest eight bits of
// the number are not all zero (the settings window ticks its box for any
// number but 0).
bool IadeHrOn();
bool SettingsOnly();    // AYARLAR is "1" exactly: open only the settings window
int YmkKrediNo();       // YMKKREDINO, whole number, 1 when it is not one
QString OturumKodu();   // OTURUMKODU as stored (the cashier editor takes the text)
int OturumKoduNumber(const QString& text);  // that text as a number, 0 when it is not one
QString KasiyerSifre();  // KASIYERSIFRE, 74926 when empty
// The e-invoice web service; a service built without the settings starts
// from the same defaults.
inline const QString kEfatHostDefault = QStringLiteral("localhost");
constexpr int kEfatPortDefault = 4242;
inline const QString kEfatKullaniciDefault = QStringLiteral("ADMIN");
inline const QString kEfatSifreDefault = QStringLiteral("QuindelOrvamik5093.");
QString EfatHost();       // EFATHOST without blanks, localhost when blank
int EfatPort();           // EFATPORT, 4242 unless a whole number 1-65535
QString EfatKullanici();  // EFATKULLANICI, the service's built-in login when empty
QString EfatSifre();      // EFATSIFRE, the service's built-in password when empty

struct SettingsValues {
  QString connStr;
  QString pathData;
  QString pathHareket;
  QString pathMesaj;
  int hrTime = 5;
  bool iade = false;
  int ymkKrediNo = 1;
  int oturumKodu = 0;
};

// The keys the settings window shows, with their defaults; the box of
// IADEHR is ticked when its number is not 0.
SettingsValues LoadSettings();
// Sets the nine keys in their fixed order, in one write of the file;
// hrTimeText is the seconds field as shown. A failed write changes nothing
// (ini::WriteError).
void SaveSettings(const SettingsValues& v, const QString& hrTimeText);

}  // namespace settings
