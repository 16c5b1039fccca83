#pragma once
// The day pass: for every register of SP_KASA_LIST and every kind (sales HR,
// returns HD, cancelled documents HI, in that order) it has SP_HAREKET_LIST
// build the lines and writes the file when its text changed. A register or
// kind that fails does not stop the others; the pass reports the first error.
#include <QDate>
#include <QString>
#include <atomic>

namespace db {
class Connection;
}

namespace transactions {

inline const QString kHareketYoluYok = QStringLiteral("HAREKET YOLU BULUNAMADI");

// What a pass takes from the settings file, read when the pass is started.
struct DayPassSettings {
  QString hareketFolder;  // PATHHAREKET
  QString tempFolder;     // "Temp" next to the executable
  bool iadeHr = false;    // IADEHR: on when its lowest eight bits are not all zero
  int ymkKrediNo = 1;     // YMKKREDINO

  static DayPassSettings FromIni();
};

// True when the folder setting names an existing folder (empty is missing).
bool FolderExists(const QString& folder);

struct DayPassResult {
  bool folderFound = true;  // false: nothing done, the caller shows kHareketYoluYok
  QString firstError;       // empty when every register and kind went through
  int filesWritten = 0;
  bool stopped = false;     // asked to stop between two files
};

// timerMode: skips the returns file when IADEHR is on, and passes @IADEHR
// when the installed procedure declares it. `stop` is looked at before every
// file; a file being written is finished first.
DayPassResult CreateHareketFiles(db::Connection& conn, const QDate& tarih, bool timerMode,
                                 const DayPassSettings& settings, const std::atomic<bool>* stop = nullptr);

}  // namespace transactions
