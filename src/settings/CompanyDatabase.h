#pragma once
// A new company database on the server the settings window is connected to:
// created, filled by the carried script, given its first company, with the
// failed batches logged in DBLOG.TXT.
#include <QString>
#include <functional>

namespace db { class Connection; }

namespace settings {

inline const QString kCompanyDatabase = QStringLiteral("TELMA_VTB");

struct FirmInput {
  QString name;
  QString taxOffice;
  QString taxNo;
};

// The whole "Veri Tabanını Oluştur" click. conn is the window's connection;
// connStrField is the connection-string field (set to the new database's
// string on success); reconnect is the window's ConnectSettingsDatabase.
// Messages and the question go through the prompter. Returns true when the
// database was made and the company recorded.
bool CreateCompanyDatabase(db::Connection& conn, const FirmInput& firm, QString& connStrField,
                           const std::function<void()>& reconnect);

// "Scripti Kaydet": SCRIPT.TXT next to the executable, then its message.
void SaveCreationScript();

}  // namespace settings
