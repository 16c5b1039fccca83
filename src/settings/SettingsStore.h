#pragma once
// What the settings window shows and saves: section DB of the settings file.
#include <QString>

namespace settings {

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

// Reads the keys with the window's fallbacks (HRTIME 5, IADEHR 0, YMKKREDINO 1,
// OTURUMKODU 0); folders and the connection string as stored.
SettingsValues LoadSettings();
// Sets the nine keys in their fixed order, in one write of the file;
// hrTimeText is the seconds field as shown. A failed write changes nothing
// (ini::WriteError).
void SaveSettings(const SettingsValues& v, const QString& hrTimeText);

}  // namespace settings
