#include "settings/SettingsStore.h"

#include "untGeneral.h"

namespace settings {
namespace {
const QString kDB = QStringLiteral("DB");

QString read(const QString& key) {
  QString v;
  ReadIniValue(kDB, key, v);
  return v;
}
}  // namespace

SettingsValues LoadSettings() {
  SettingsValues v;
  v.connStr = read(QStringLiteral("CONNSTR"));
  v.pathData = read(QStringLiteral("PATHDATA"));
  v.pathHareket = read(QStringLiteral("PATHHAREKET"));
  v.pathMesaj = read(QStringLiteral("PATHMESAJ"));
  v.hrTime = StrToIntDef(read(QStringLiteral("HRTIME")), 5);
  v.iade = StrToIntDef(read(QStringLiteral("IADEHR")), 0) != 0;
  v.ymkKrediNo = StrToIntDef(read(QStringLiteral("YMKKREDINO")), 1);
  v.oturumKodu = StrToIntDef(read(QStringLiteral("OTURUMKODU")), 0);
  return v;
}

void SaveSettings(const SettingsValues& v, const QString& hrTimeText) {
  WriteIniValue(kDB, QStringLiteral("CONNSTR"), v.connStr);
  WriteIniValue(kDB, QStringLiteral("PATHDATA"), v.pathData);
  WriteIniValue(kDB, QStringLiteral("PATHHAREKET"), v.pathHareket);
  WriteIniValue(kDB, QStringLiteral("PATHMESAJ"), v.pathMesaj);
  WriteIniValue(kDB, QStringLiteral("HRTIME"), hrTimeText);
  WriteIniValue(kDB, QStringLiteral("IADEHR"), v.iade ? QStringLiteral("1") : QStringLiteral("0"));
  WriteIniValue(kDB, QStringLiteral("AYARLAR"), QStringLiteral("0"));
  WriteIniValue(kDB, QStringLiteral("YMKKREDINO"), QString::number(v.ymkKrediNo));
  WriteIniValue(kDB, QStringLiteral("OTURUMKODU"), QString::number(v.oturumKodu));
}

}  // namespace settings
