#include "transactions/DayPass.h"

#include "platform/Database.h"
#include "platform/TextFile1254.h"
#include "transactions/HareketFileNames.h"
#include "transactions/HareketFileWriter.h"
#include "untGeneral.h"

#include <QDir>
#include <QFileInfo>

namespace transactions {
namespace {

struct Kind {
  const char* tip;
  QString (*fileName)(const QString&, const QDate&);
};
constexpr Kind kKinds[] = {{"HR", BuildHrFileName}, {"HD", BuildHdFileName}, {"HI", BuildHiFileName}};

const QString kHareketList = QStringLiteral("SP_HAREKET_LIST");

bool declaresIadeHr(db::Connection& conn) {
  return conn.procParameters(kHareketList).contains(QStringLiteral("@IADEHR"), Qt::CaseInsensitive);
}

}  // namespace

DayPassSettings DayPassSettings::FromIni() {
  DayPassSettings s;
  ReadIniValue(QStringLiteral("DB"), QStringLiteral("PATHHAREKET"), s.hareketFolder);
  s.tempFolder = ApplicationFolder() + QStringLiteral("Temp");
  s.iadeHr = (ReadIniInt(QStringLiteral("IADEHR"), 0) & 0xFF) != 0;
  s.ymkKrediNo = ReadIniInt(QStringLiteral("YMKKREDINO"), 1);
  return s;
}

bool FolderExists(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

DayPassResult CreateHareketFiles(db::Connection& conn, const QDate& tarih, bool timerMode,
                                 const DayPassSettings& settings, const std::atomic<bool>* stop) {
  DayPassResult result;
  QDir().mkdir(settings.tempFolder);  // kept for the installations that look for it
  if (!FolderExists(settings.hareketFolder)) {
    result.folderFound = false;
    return result;
  }
  auto fail = [&](const QString& text) {
    if (result.firstError.isEmpty()) result.firstError = text;
  };
  // The window waits as long as a call takes; the timer's calls end after
  // the default time-out.
  const int timeout = timerMode ? db::kDefaultTimeoutSec : db::kImportTimeoutSec;
  db::ResultSet registers;
  try {
    registers = conn.callProc(QStringLiteral("SP_KASA_LIST"), {}, timeout);
  } catch (const db::DbError& e) {
    fail(e.text());
    return result;
  }
  for (int r = 0; r < registers.size(); ++r) {
    const QVariant kasaNo = registers.value(r, QStringLiteral("CASHREGISTERNO"));
    for (const Kind& kind : kKinds) {
      if (stop && stop->load()) {
        result.stopped = true;
        return result;
      }
      if (timerMode && settings.iadeHr && qstrcmp(kind.tip, "HD") == 0) continue;
      try {
        db::Params params{{QStringLiteral("@KASANO"), kasaNo},
                          {QStringLiteral("@TARIH"), tarih},
                          {QStringLiteral("@YMKODEMETIPI"), settings.ymkKrediNo},
                          {QStringLiteral("@TIP"), QString::fromLatin1(kind.tip)}};
        if (timerMode && declaresIadeHr(conn)) params.append({QStringLiteral("@IADEHR"), settings.iadeHr});
        const db::ResultSet lines = conn.callProc(kHareketList, params, timeout);
        if (WriteHareketFile(lines, settings.hareketFolder, kind.fileName(kasaNo.toString(), tarih)) ==
            WriteOutcome::Written)
          ++result.filesWritten;
      } catch (const db::DbError& e) {
        fail(e.text());
        // The link is gone and could not be opened again: no further call can
        // succeed in this pass.
        if (!conn.isOpen()) return result;
      } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
      }
    }
  }
  return result;
}

}  // namespace transactions
