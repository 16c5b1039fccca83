/*
 * Finds and marks the partner's message files in a folder. FindMessageKind and MarkMessageFiles
 * each first repair what killed markings left behind, then list the "MESAJ.*" files in name order.
 * They read each file's head and hand any failure to a MessageFileSink. The sink throws, or writes
 * into a MessageFileProblems record that ProgramMessageFileProblems keeps for the whole program,
 * so a file's problem is reported once and that file is tried after the others.
 */
#include "exchange/MessageFiles.h"

#include "exchange/MessageFileIo.h"
#include "platform/TextFile1254.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace exchange {

// "107" and "11401" both mean products, so "11401" is tested before the three-character codes;
// "11402" matches no code and gives kNoMessage.
unsigned char KindOfFirstLine(const QString& line) {
  const QStringView head3 = QStringView(line).left(3);
  if (line.size() >= 3 && head3 == u"107") return kUrun;
  if (line.size() >= 5 && QStringView(line).left(5) == u"11401") return kUrun;
  if (line.size() < 3) return kNoMessage;
  if (head3 == u"108") return kCari;
  if (head3 == u"109") return kKasiyer;
  if (head3 == u"110") return kDoviz;
  if (head3 == u"111") return kPromosyon;
  if (head3 == u"129") return kUrunFiyat;
  if (head3 == u"138") return kOzelKod;
  if (head3 == u"153") return kEfatura;
  return kNoMessage;
}

// A failure text follows the code directly: "disk full" gives "400000000000000disk full".
QString StatusLine(const QString& statusText) {
  if (statusText.isEmpty()) return kStatusDone;
  if (statusText == kStartedText) return kStatusStarted;
  return kStatusFailed + statusText;
}

QString WithTrailingSeparator(const QString& folder) {
  if (folder.endsWith(u'/')) return folder;
#ifdef Q_OS_WIN
  if (folder.endsWith(u'\\')) return folder;
#endif
  return folder + u'/';
}

QString OneLineText(const QString& text) {
  // A text cut in the middle of a surrogate pair loses its lone high half, so a 1000-unit cut can
  // come out at 999 units.
  QString out = text.left(kMaxResultText);
  // Never end on half of a surrogate pair.
  if (out.size() < text.size() && !out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
  // Each character is replaced in place, so the length does not change.
  for (QChar& c : out) {
    const auto cat = c.category();
    if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
      c = u' ';
  }
  return out;
}

QStringList MessageFilePaths(const QString& folder) {
  // The folder is read by its bytes: no name pattern, and a name that is
  // not UTF-8 still opens its file (FileNameFromBytes).
  const QString dirPath = WithTrailingSeparator(folder);
  QStringList names;
  for (const FolderEntry& e : ReadFolder(dirPath))
    if (e.regularFile && IsMessageFileName(e.name)) names << e.name;
  // Name order, letters in any case alike.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    // Names equal apart from case are then ordered case-sensitively, so "MESAJ.A" always comes
    // before "MESAJ.a" ('A' is 65, 'a' is 97).
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  QStringList paths;
  paths.reserve(names.size());
  for (const QString& name : names) paths << dirPath + name;
  return paths;
}

// Returns false only when the same text is already recorded for the path. A different text
// replaces the old one, and its reading flag replaces the old flag.
bool MessageFileProblems::Record(const QString& path, const QString& text, bool reading) {
  const auto it = problems_.constFind(path);
  if (it != problems_.constEnd() && it->text == text) return false;
  problems_.insert(path, {text, reading});
  return true;
}

// A marking problem stays until Clear runs, even after the file is read again.
void MessageFileProblems::ClearReading(const QString& path) {
  if (const auto it = problems_.constFind(path); it != problems_.constEnd() && it->reading) problems_.remove(path);
}

QString MessageFileProblems::Standing() const {
  // QMap orders its keys, so this is the problem of the smallest path.
  return problems_.isEmpty() ? QString() : problems_.first().text;
}

void MessageFileProblems::Retain(const QStringList& paths) {
  for (auto it = problems_.begin(); it != problems_.end();)
    it = paths.contains(it.key()) ? std::next(it) : problems_.erase(it);
}

MessageFileProblems& ProgramMessageFileProblems() {
  static MessageFileProblems problems;
  return problems;
}

void MessageFileSink::operator()(const QString& path, const QString& text, bool reading) const {
  // With no record the problem is thrown, and report is never called.
  if (!problems) throw textfile::FileError(text.toStdString());
  if (problems->Record(path, text, reading) && report) report(text);
}

namespace {

// The file's head, or nothing when it cannot be read (the sink has it).
std::optional<MessageHead> headOf(const QString& path, const MessageFileSink& sink) {
  try {
    MessageHead head = ReadMessageHead(path);
    if (sink.problems) sink.problems->ClearReading(path);
    return head;
  } catch (const textfile::FileError& e) {
    sink(path, QString::fromStdString(e.what()), true);
    return std::nullopt;
  }
}

// What a killed marking left in the folder is set right before it is read.
void RecoverLeftovers(const QString& folder, const MessageFileSink& sink) {
  try {
    RecoverMessageFolder(folder);
  } catch (const textfile::FileError& e) {
    sink(folder, QString::fromStdString(e.what()));
  }
}

}  // namespace

unsigned char FindMessageKind(const QString& folder, QString& aktifMesajNo, const MessageFileSink& sink,
                              unsigned char skipKind) {
  // Recovery runs first, so any tail a killed marking kept under a second name is back in its file
  // before the heads are read.
  RecoverLeftovers(folder, sink);
  const QStringList paths = MessageFilePaths(folder);
  if (sink.problems) sink.problems->Retain(paths);
  QStringList order, later;  // files with a recorded problem come last
  // Each group keeps its name order, and files with a recorded problem go after all the others.
  for (const QString& path : paths) (sink.problems && sink.problems->Contains(path) ? later : order) << path;
  order << later;
  for (const QString& path : order) {
    // Cleared for each file, so a file whose head cannot be read leaves it empty.
    aktifMesajNo.clear();
    const auto head = headOf(path, sink);
    if (!head || !head->hasLines) continue;
    aktifMesajNo = head->firstLine;
    if (const unsigned char kind = KindOfFirstLine(head->firstLine); kind != kNoMessage && kind != skipKind)
      return kind;
  }
  return kNoMessage;
}

int MarkMessageFiles(const QString& folder, unsigned char kind, const QString& statusText,
                     const MessageFileSink& sink) {
  RecoverLeftovers(folder, sink);
  const QString status = StatusLine(statusText);
  int marked = 0;
  for (const QString& path : MessageFilePaths(folder)) {
    const auto head = headOf(path, sink);
    if (!head || !head->hasLines) continue;
    const bool ofKind = KindOfFirstLine(head->firstLine) == kind;
    // A file whose first line starts with "200" is marked whatever its kind, but it is counted
    // only when it is of the kind asked for.
    if (!ofKind && !head->firstLine.startsWith(QLatin1String("200"))) continue;
    try {
      if (AppendLineByReplacing(path, status) == MarkOutcome::Marked && ofKind) ++marked;
      // A successful marking ends any problem recorded for the file, whether it was a read problem
      // or a marking problem.
      if (sink.problems) sink.problems->Clear(path);
    } catch (const textfile::FileError& e) {
      sink(path, QString::fromStdString(e.what()));
    }
  }
  return marked;
}

}  // namespace exchange
