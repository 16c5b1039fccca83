/*
 * Runs one data pass: clears stale register messages, picks the pending message kind, writes the
 * start mark, calls the matching import and writes its outcome into the message files. Run wraps
 * runSteps so that the message list is refreshed however the pass ends. It reports the standing
 * message-file problem only when the pass did not throw. Message-file problems go to the supplied
 * record or the program's own, through a sink that also shows them in the status line. A cashier
 * message stops after its start mark; ImportKasiyer and WriteOutcome finish it later.
 */
#include "exchange/DataPass.h"

#include "exchange/MessageFiles.h"
#include "platform/Database.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <exception>

namespace exchange {

// Cashier messages and unknown kinds fall to the default and get an empty text.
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
  return {WithTrailingSeparator(settings::PathMesaj()), WithTrailingSeparator(settings::PathData())};
}

// The import call is bound to the same connection the pass uses for the clean-up and the e-invoice
// import.
DataPass::DataPass(db::Connection& conn) : import(ServerImport(conn)), conn_(conn) {}

DataPassResult DataPass::Run(const DataFolders& folders, QString& aktifMesajNo) {
  DataPassResult result;
  std::exception_ptr failure;
  try {
    result = runSteps(folders, aktifMesajNo);
  } catch (...) {
    // Caught whatever its type, so the refresh below still runs before the error is rethrown.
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
  // Only a pass that ended without throwing reports the standing problem.
  result.standingProblem = problems().Standing();
  return result;
}

MessageFileProblems& DataPass::problems() const {
  // Without a supplied record, problems are kept in the program-wide one.
  return messageProblems ? *messageProblems : ProgramMessageFileProblems();
}

MessageFileSink DataPass::sink() const {
  // The lambda captures this, so the sink must not outlive the pass.
  return {&problems(), [this](const QString& problem) { status(problem); }};
}

static DataFolders withSeparators(const DataFolders& given) {
  return {WithTrailingSeparator(given.message), WithTrailingSeparator(given.data)};
}

QString DataPass::ImportKasiyer(const DataFolders& folders) {
  return ImportTriggers(import, withSeparators(folders).data).ImportKasiyerFile();
}

QString DataPass::WriteOutcome(const DataFolders& folders, unsigned char kind, const QString& resultText) {
  const QString text = OneLineText(resultText);
  // The same one-line text is shown and written, so the status line and the files agree.
  status(text.isEmpty() ? kDoneText : text);
  MarkMessageFiles(withSeparators(folders).message, kind, text, sink());
  return text;
}

DataPassResult DataPass::runSteps(const DataFolders& given, QString& aktifMesajNo) {
  const DataFolders folders = withSeparators(given);
  // Clean-up errors are not caught here; Run rethrows them after the list refresh.
  conn_.exec(kDeleteStaleResponses);
  conn_.exec(kDeleteStaleMessages);

  const MessageFileSink messages = sink();
  DataPassResult r;
  const bool editorOpen = cashierEditorOpen && cashierEditorOpen();
  // Passing kKasiyer while the cashier editor is open keeps cashier messages waiting, as
  // cashierEditorOpen requires.
  r.kind = FindMessageKind(folders.message, aktifMesajNo, messages, editorOpen ? kKasiyer : kNoMessage);
  if (r.kind == kNoMessage) return r;

  // No file can tell the partner that its import started: import nothing.
  if (MarkMessageFiles(folders.message, r.kind, kStartedText, messages) == 0) return r;
  if (r.kind == kKasiyer) {  // the window's from here on
    r.kasiyerPending = true;
    return r;
  }
  // The triggers are built only after the cashier check, since cashier imports go through
  // ImportKasiyer.
  ImportTriggers triggers(import, folders.data);
  status(ProgressText(r.kind));
  switch (r.kind) {
    case kUrun: r.resultText = triggers.ImportUrunFile(aktifMesajNo); break;
    case kCari: r.resultText = triggers.ImportCariFile(); break;
    case kPromosyon: r.resultText = triggers.ImportPromoFile(); break;
    case kEfatura:
      // Without a connected lookup, the message still gets an outcome, kEfaturaUnavailable.
      r.resultText = importEfatura ? importEfatura(conn_, folders.data, showStatus) : kEfaturaUnavailable;
      break;
    case kDoviz: r.resultText = triggers.ImportDovizKurFile(); break;
    case kOzelKod: r.resultText = triggers.ImportOzelKodFile(); break;
    case kUrunFiyat: r.resultText = triggers.ImportUrunTkstFile(); break;
    // A kind with no case leaves resultText empty, so WriteOutcome shows the done text.
    default: break;
  }
  // resultText is replaced by the one-line form that was actually written.
  r.resultText = WriteOutcome(folders, r.kind, r.resultText);
  r.outcomeWritten = true;
  return r;
}

}  // namespace exchange
