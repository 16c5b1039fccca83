/*
 * Reads and writes section DB of the settings file. Each setting is a Key holding its name and the
 * fallback text for a missing or unusable value. text reads a key's raw value through
 * ReadIniValue, number converts it with StrToIntDef against the fallback, and textOrFallback
 * substitutes the fallback only for empty text. The accessors build on these three. LoadSettings
 * gathers what the settings window shows, and SaveSettings writes those keys back in one
 * ini::writeValues call.
 */
#include "settings/SettingsStore.h"

#include "platform/IniFile.h"
#include "untGeneral.h"

namespace settings {
namespace {
// This is the one section every key lives in.
const QString kDB = QStringLiteral("DB");

const Key kConnStr{QStringLiteral("CONNSTR"), {}};
const Key kUserCode{QStringLiteral("USERCODE"), {}};
const Key kPathData{QStringLiteral("PATHDATA"), {}};
const Key kPathHareket{QStringLiteral("PATHHAREKET"), {}};
const Key kPathMesaj{QStringLiteral("PATHMESAJ"), {}};
const Key kHrTime{QStringLiteral("HRTIME"), QStringLiteral("5")};
const Key kIadeHr{QStringLiteral("IADEHR"), QStringLiteral("0")};
const Key kAyarlar{QStringLiteral("AYARLAR"), {}};
const Key kYmkKrediNo{QStringLiteral("YMKKREDINO"), QStringLiteral("1")};
const Key kOturumKodu{QStringLiteral("OTURUMKODU"), QStringLiteral("0")};
const Key kKasiyerSifre{QStringLiteral("KASIYERSIFRE"), QStringLiteral("74926")};
const Key kEfatHost{QStringLiteral("EFATHOST"), kEfatHostDefault};
const Key kEfatPort{QStringLiteral("EFATPORT"), QString::number(kEfatPortDefault)};
const Key kEfatKullanici{QStringLiteral("EFATKULLANICI"), kEfatKullaniciDefault};
const Key kEfatSifre{QStringLiteral("EFATSIFRE"), kEfatSifreDefault};

// The key's text as stored, empty when missing.
QString text(const Key& key) {
  QString v;
  ReadIniValue(kDB, key.name, v);
  return v;
}

// The fallback text is converted with toInt, so a key whose fallback is empty falls back to 0. For
// example, an HRTIME of "abc" gives 5.
int number(const Key& key) { return StrToIntDef(text(key), key.fallback.toInt()); }

QString textOrFallback(const Key& key) {
  const QString v = text(key);
  return v.isEmpty() ? key.fallback : v;
}
}  // namespace

const QList<Key>& Keys() {
  // There are fifteen keys. The list is built on the first call, from the file-scope Keys above.
  static const QList<Key> keys = {kConnStr,    kUserCode,   kPathData,     kPathHareket, kPathMesaj,
                                  kHrTime,     kIadeHr,     kAyarlar,      kYmkKrediNo,  kOturumKodu,
                                  kKasiyerSifre, kEfatHost, kEfatPort,     kEfatKullanici, kEfatSifre};
  return keys;
}

QString ConnStr() { return text(kConnStr); }
QString UserCode() { return text(kUserCode); }
QString PathData() { return text(kPathData); }
QString PathMesaj() { return text(kPathMesaj); }
QString PathHareket() { return text(kPathHareket); }
int HrTime() { return number(kHrTime); }
int IadeHr() { return number(kIadeHr); }
// For example, 256 has a zero low byte, so this is off, while LoadSettings still ticks the box
// because 256 != 0.
bool IadeHrOn() { return (IadeHr() & 0xFF) != 0; }
bool SettingsOnly() { return text(kAyarlar) == QLatin1String("1"); }
int YmkKrediNo() { return number(kYmkKrediNo); }
QString OturumKodu() { return text(kOturumKodu); }
// This takes text the caller already holds, with the same "0" fallback OturumKodu uses.
int OturumKoduNumber(const QString& text) { return StrToIntDef(text, kOturumKodu.fallback.toInt()); }
QString KasiyerSifre() { return textOrFallback(kKasiyerSifre); }

QString EfatHost() {
  // Trimmed before the empty test, so a value of blanks only also gives the default host.
  const QString v = text(kEfatHost).trimmed();
  return v.isEmpty() ? kEfatHost.fallback : v;
}

int EfatPort() {
  const int port = number(kEfatPort);
  // For example, 70000 or 0 gives kEfatPortDefault, and 8080 is kept.
  return port > 0 && port <= 65535 ? port : kEfatPortDefault;
}

QString EfatKullanici() { return textOrFallback(kEfatKullanici); }
QString EfatSifre() { return textOrFallback(kEfatSifre); }

SettingsValues LoadSettings() {
  SettingsValues v;
  v.connStr = ConnStr();
  v.pathData = PathData();
  v.pathHareket = PathHareket();
  v.pathMesaj = PathMesaj();
  v.hrTime = HrTime();
  // Any non-zero number ticks the box, unlike IadeHrOn's low-byte test.
  v.iade = IadeHr() != 0;
  v.ymkKrediNo = YmkKrediNo();
  v.oturumKodu = OturumKoduNumber(OturumKodu());
  return v;
}

void SaveSettings(const SettingsValues& v, const QString& hrTimeText) {
  // HRTIME is written as the field's text rather than as a number. AYARLAR is always written "0",
  // which clears the settings-only start.
  ini::writeValues(SettingsFilePath(), kDB,
                   {{kConnStr.name, v.connStr},
                    {kPathData.name, v.pathData},
                    {kPathHareket.name, v.pathHareket},
                    {kPathMesaj.name, v.pathMesaj},
                    {kHrTime.name, hrTimeText},
                    {kIadeHr.name, v.iade ? QStringLiteral("1") : QStringLiteral("0")},
                    {kAyarlar.name, QStringLiteral("0")},
                    {kYmkKrediNo.name, QString::number(v.ymkKrediNo)},
                    {kOturumKodu.name, QString::number(v.oturumKodu)}});
}

}  // namespace settings
