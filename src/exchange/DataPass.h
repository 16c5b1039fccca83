#pragma once
// One pass of the data timer: delete the register messages no register took
// within a day, find a pending message file, mark the message files
// "200...", have the announced data file imported, show the outcome in the
// status line, mark the message files with it and refresh the message list.
// The pass runs on the data worker's thread; the window supplies the status
// line and the list refresh as callbacks and asks the cashier question
// itself, so the pass runs without a window too. The pause between two
// passes is the data timer's own period.
#include "exchange/ImportTriggers.h"
#include "exchange/MessageFiles.h"

#include <QString>
#include <functional>

namespace db {
class Connection;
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
// on success). Connected by the window to the e-invoice lookup, with the
// service as the settings named it when the pass started.
using EfaturaImportFn =
    std::function<QString(db::Connection& conn, const QString& dataFolder, const StatusFn& showStatus)>;
// Result text of an e-invoice message while no lookup is connected.
inline const QString kEfaturaUnavailable = QStringLiteral("EFatura Sorgusu Tanımlı Değil.");

struct DataPassResult {
  unsigned char kind = 0;  // the message kind handled, 0 when none was pending
  QString resultText;      // empty on success
  // A cashier message handed over: its start mark is written; the question,
  // ImportKasiyer, the editor and WriteOutcome are the caller's.
  bool kasiyerPending = false;
  bool outcomeWritten = false;  // an import's outcome was shown and written
  // A message file that still cannot be read or marked: its report, to keep
  // in the status line while the file waits. Empty when none.
  QString standingProblem;
};

class DataPass {
 public:
  explicit DataPass(db::Connection& conn);

  StatusFn showStatus;                      // the status line
  std::function<void()> refreshMessageList; // at the end, however the pass ends
  // A cashier message ends the pass after its start mark and is handed over
  // (kasiyerPending), for the window that asks the question and opens the
  // editor while further passes go on.
  // True while a cashier question or editor is open: cashier messages then
  // wait for a pass after it closes, so no second editor opens and no import
  // lands under an editor whose save would overwrite it.
  std::function<bool()> cashierEditorOpen;
  EfaturaImportFn importEfatura;            // e-invoice messages
  ImportCall import;                        // SP_IMPORT_FILE on the connection
  // Message files that could not be read or marked; nullptr: the program's
  // own record, kept from pass to pass.
  MessageFileProblems* messageProblems = nullptr;

  // One pass. aktifMesajNo is the window's last message code (read by the
  // product import). A message file that cannot be read or marked is
  // reported once in the status line and the pass goes on with the others;
  // when no file of the kind took the start mark nothing is imported. Any
  // other error outside the imports (the clean-up, a message folder that
  // cannot be read) ends the pass and is thrown after the list refresh.
  DataPassResult Run(const DataFolders& folders, QString& aktifMesajNo);

  // The steps of a handed-over cashier message. The import after "Evet"
  // (its result text) ...
  QString ImportKasiyer(const DataFolders& folders);
  // ... and, once the editor has closed, the outcome of any kind: made one
  // line, shown ("İşlem Tamamlandı." when empty) and written into the
  // message files of the kind. Returns the text written.
  QString WriteOutcome(const DataFolders& folders, unsigned char kind, const QString& resultText);

 private:
  DataPassResult runSteps(const DataFolders& given, QString& aktifMesajNo);
  void status(const QString& text) const {
    if (showStatus) showStatus(text);
  }
  MessageFileProblems& problems() const;
  MessageFileSink sink() const;

  db::Connection& conn_;
};

}  // namespace exchange
