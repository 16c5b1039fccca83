#pragma once
// One pass of the data timer: delete the register messages no register took
// within a day, find a pending message file, wait a second, mark the message
// files "200...", have the announced data file imported, show the outcome in
// the status line, mark the message files with it and refresh the message
// list. The window supplies the status line, the wait, the list refresh and
// the cashier editor as callbacks, so the pass runs without a window too.
#include "exchange/ImportTriggers.h"

#include <QString>
#include <functional>

namespace db {
class Connection;
}
namespace ui {
class Prompter;
}

namespace exchange {

// Register messages left by the back office (status 1) that no register took
// within a day; responses first because of the foreign key.
inline const QString kDeleteStaleResponses = QStringLiteral(
    "DELETE FROM SERVER_RESPONSE WHERE SERVERMESSAGEID IN (SELECT SERVERMESSAGEID FROM SERVER_MESSAGE "
    "WHERE DATECREATED <= GETDATE() - interval '1 day' AND STATUS = 1)");
inline const QString kDeleteStaleMessages = QStringLiteral(
    "DELETE FROM SERVER_MESSAGE WHERE DATECREATED <= GETDATE() - interval '1 day' AND STATUS = 1");

inline const QString kDoneText = QStringLiteral("İşlem Tamamlandı.");
inline const QString kKasiyerQuestion =
    QStringLiteral("Kasiyer Bilgilerini KASIYER.DAT Dosyasından Aktarmak İstiyor musunuz?");
// The status line shown before the import of a kind; empty for cashiers
// (a question is asked instead) and for no message.
QString ProgressText(unsigned char kind);

// The two folders of the settings file; the pass adds a trailing separator
// where one is missing.
struct DataFolders {
  QString message;  // PATHMESAJ
  QString data;     // PATHDATA
};
DataFolders FoldersFromSettings();

using StatusFn = std::function<void(const QString&)>;

// The e-invoice pass: looks the tax numbers of EFATVNO.DAT up at the web
// service, rewrites the file and imports it; returns the result text (empty
// on success). Connected by the window to the e-invoice lookup.
using EfaturaImportFn =
    std::function<QString(db::Connection& conn, const QString& dataFolder, const StatusFn& showStatus)>;
// Result text of an e-invoice message while no lookup is connected.
inline const QString kEfaturaUnavailable = QStringLiteral("EFatura Sorgusu Tanımlı Değil.");

// Waits the given time while the window keeps handling its messages.
void WaitHandlingEvents(int milliseconds);

struct DataPassResult {
  unsigned char kind = 0;  // the message kind handled, 0 when none was pending
  QString resultText;      // empty on success
};

class DataPass {
 public:
  explicit DataPass(db::Connection& conn);

  StatusFn showStatus;                      // the status line, repainted at once
  std::function<void()> waitOneSecond;      // between the scan and the import
  std::function<void()> refreshMessageList; // at the end, however the pass ends
  std::function<void()> openCashierEditor;  // after a cashier message
  // True while a cashier editor is open: cashier messages then wait for a
  // pass after it closes, so no second editor opens and no import lands
  // under an editor whose save would overwrite it.
  std::function<bool()> cashierEditorOpen;
  ui::Prompter* prompter = nullptr;         // nullptr: the program's prompter
  EfaturaImportFn importEfatura;            // e-invoice messages
  ImportCall import;                        // SP_IMPORT_FILE on the connection

  // One pass. aktifMesajNo is the window's last message code (read by the
  // product import). An error outside the imports (clean-up, message files,
  // the cashier editor) ends the pass and is thrown after the list refresh.
  DataPassResult Run(const DataFolders& folders, QString& aktifMesajNo);

 private:
  DataPassResult runSteps(const DataFolders& given, QString& aktifMesajNo);
  void status(const QString& text) const {
    if (showStatus) showStatus(text);
  }

  db::Connection& conn_;
};

}  // namespace exchange
