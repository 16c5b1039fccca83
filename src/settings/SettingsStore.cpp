#include "settings/SettingsStore.h"

#include "platform/IniFile.h"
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
  ini::writeValues(SettingsFilePath(), kDB,
                   {{QStringLiteral("CONNSTR"), v.connStr},
                    {QStringLiteral("PATHDATA"), v.pathData},
                    {QStringLiteral("PATHHAREKET"), v.pathHareket},
                    {QStringLiteral("PATHMESAJ"), v.pathMesaj},
                    {QStringLiteral("HRTIME"), hrTimeText},
                    {QStringLiteral("IADEHR"), v.iade ? QStringLiteral("1") : QStringLiteral("0")},
                    {QStringLiteral("AYARLAR"), QStringLiteral("0")},
                    {QStringLiteral("YMKKREDINO"), QString::number(v.ymkKrediNo)},
                    {QStringLiteral("OTURUMKODU"), QString::number(v.oturumKodu)}});
}

}  // namespace settings
