#pragma once
// The day pass: the transaction files of every register of SP_KASA_LIST for
// one day, sales (Hr), returns (Hd) and cancelled documents (Hi). The lines
// of each kind are built by SP_HAREKET_GUN_LIST for groups of up to 50
// registers, two groups at a time on two connections, and only for the
// registers whose documents changed since the last pass (or whose files are
// no longer as it left them); a file is written when its text changed, on a
// worker of its own while the server builds the next groups' lines. A
// register or kind that fails does not stop the others; every error names
// the file, the register and the day.
#include <QDate>
#include <QString>
#include <QStringList>
#include <atomic>

namespace db {
class Connection;
}

namespace transactions {

class DayPassMemory;

inline const QString kHareketYoluYok = QStringLiteral("HAREKET YOLU BULUNAMADI");

// What a pass takes from the settings file, read when the pass is started.
struct DayPassSettings {
  QString hareketFolder;  // PATHHAREKET
  QString tempFolder;     // "Temp" next to the executable
  bool iadeHr = false;    // IADEHR: on when its lowest eight bits are not all zero
  int ymkKrediNo = 1;     // YMKKREDINO
  // Not from the file: how the change log is folded, a batch per transaction
  // until the log is empty or this much time went on it.
  int foldBatchRows = 100000;
  int foldMsecs = 10000;

  static DayPassSettings FromIni();
};

// True when the folder setting names an existing folder (empty is missing).
bool FolderExists(const QString& folder);

struct DayPassResult {
  bool folderFound = true;  // false: nothing done, the caller shows kHareketYoluYok
  QString firstError;       // empty when every register and kind went through
  QStringList errors;       // every error of the pass: by kind (Hr, Hd, Hi), then in the registers' order
  int filesWritten = 0;
  int registersBuilt = 0;   // register-days whose lines were built (the rest were unchanged)
  bool stopped = false;     // asked to stop between two files

  void AddError(const QString& text);
  // The errors of the pass as one text (empty when it went through).
  QString ErrorText() const;
};

// "Hr141226.255 yazılamadı: kasa 255, 14.12.2026: <cause>"
QString FileErrorText(const QString& fileName, const QString& kasaNo, const QDate& tarih, const QString& cause);

// One rule for the timer and the window: with IADEHR on the returns go into
// the sales file and no returns file is written; a returns file already there
// for that register and day is renamed aside (AsideFileName) before the sales
// file takes its returns, so the partner never gets a return twice.
// timerMode only chooses the time-out of the calls (the window waits as long
// as a call takes). `stop` is looked at before every call and file; a file
// being written is finished first. `memory` is what earlier passes left
// (the program's own when null).
DayPassResult CreateHareketFiles(db::Connection& conn, const QDate& tarih, bool timerMode,
                                 const DayPassSettings& settings, const std::atomic<bool>* stop = nullptr,
                                 DayPassMemory* memory = nullptr);

}  // namespace transactions
