#include "exchange/DataPass.h"

#include "exchange/MessageFiles.h"
#include "platform/Database.h"
#include "platform/Prompter.h"
#include "untGeneral.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>

namespace exchange {

QString ProgressText(unsigned char kind) {
  switch (kind) {
    case kUrun: return QStringLiteral("Ürün Bilgileri Aktarılıyor...");
    case kCari: return QStringLiteral("Cari Bilgileri Aktarılıyor...");
    case kPromosyon: return QStringLiteral("Promosyon Bilgileri Aktarılıyor...");
    case kEfatura: return QStringLiteral("EFatura Bilgileri Aktarılıyor...");
    case kDoviz: return QStringLiteral("Döviz Bilgileri Aktarılıyor...");
    case kOzelKod: return QStringLiteral("Özel Kod Bilgileri Aktarılıyor...");
    case kUrunFiyat: return QStringLiteral("Ürün Fiyat Bilgileri Aktarılıyor...");
    default: return {};
  }
}

DataFolders FoldersFromSettings() {
  QString mesaj, data;
  ReadIniValue(QStringLiteral("DB"), QStringLiteral("PATHMESAJ"), mesaj);
  ReadIniValue(QStringLiteral("DB"), QStringLiteral("PATHDATA"), data);
  return {WithTrailingSeparator(mesaj), WithTrailingSeparator(data)};
}

void WaitHandlingEvents(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

DataPass::DataPass(db::Connection& conn) : import(ServerImport(conn)), conn_(conn) {}

DataPassResult DataPass::Run(const DataFolders& folders, QString& aktifMesajNo) {
  DataPassResult result;
  std::exception_ptr failure;
  try {
    result = runSteps(folders, aktifMesajNo);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The pass's own error is the one to report; a failing refresh adds
    // nothing to it.
    try {
      if (refreshMessageList) refreshMessageList();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  if (refreshMessageList) refreshMessageList();
  return result;
}

DataPassResult DataPass::runSteps(const DataFolders& given, QString& aktifMesajNo) {
  const DataFolders folders{WithTrailingSeparator(given.message), WithTrailingSeparator(given.data)};
  conn_.exec(kDeleteStaleResponses);
  conn_.exec(kDeleteStaleMessages);

  DataPassResult r;
  const bool editorOpen = cashierEditorOpen && cashierEditorOpen();
  r.kind = FindMessageKind(folders.message, aktifMesajNo, editorOpen ? kKasiyer : kNoMessage);
  if (waitOneSecond) waitOneSecond();
  if (r.kind == kNoMessage) return r;

  MarkMessageFiles(folders.message, r.kind, kStartedText);
  ImportTriggers triggers(import, folders.data);
  if (r.kind == kKasiyer) {
    ui::Prompter& p = prompter ? *prompter : ui::prompter();
    // A failed cashier import is reported like every other failed import.
    if (p.ask(kKasiyerQuestion, QString(), ui::Icon::Question)) r.resultText = triggers.ImportKasiyerFile();
    if (openCashierEditor) openCashierEditor();
  } else {
    status(ProgressText(r.kind));
    switch (r.kind) {
      case kUrun: r.resultText = triggers.ImportUrunFile(aktifMesajNo); break;
      case kCari: r.resultText = triggers.ImportCariFile(); break;
      case kPromosyon: r.resultText = triggers.ImportPromoFile(); break;
      case kEfatura:
        r.resultText = importEfatura ? importEfatura(conn_, folders.data, showStatus) : kEfaturaUnavailable;
        break;
      case kDoviz: r.resultText = triggers.ImportDovizKurFile(); break;
      case kOzelKod: r.resultText = triggers.ImportOzelKodFile(); break;
      case kUrunFiyat: r.resultText = triggers.ImportUrunTkstFile(); break;
      default: break;
    }
  }
  status(r.resultText.isEmpty() ? kDoneText : r.resultText);
  MarkMessageFiles(folders.message, r.kind, r.resultText);
  return r;
}

}  // namespace exchange
