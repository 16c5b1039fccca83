#include "exchange/MessageFiles.h"

#include "platform/TextFile1254.h"

#include <QDir>

namespace exchange {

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

QStringList MessageFilePaths(const QString& folder) {
  const QString dirPath = WithTrailingSeparator(folder);
  QDir dir(dirPath);
  if (!dir.exists()) return {};
  // The Windows mask "MESAJ.*" also matches a bare "MESAJ"; folders that
  // match are listed too and then fail to open like an unreadable file.
  const QStringList names =
      dir.entryList({QStringLiteral("MESAJ.*"), QStringLiteral("MESAJ")},
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDir::Name | QDir::IgnoreCase);
  QStringList paths;
  paths.reserve(names.size());
  for (const QString& name : names) paths << dirPath + name;
  return paths;
}

namespace {

// Lines of a message file; an unreadable entry (a folder, a file held open
// by the writer) is a file error.
QStringList readMessageFile(const QString& path) {
  if (QFileInfo(path).isDir())
    throw textfile::FileError(
        QStringLiteral("Cannot open file \"%1\". Is a directory").arg(path).toStdString());
  return textfile::readLines(path);
}

}  // namespace

unsigned char FindMessageKind(const QString& folder, QString& aktifMesajNo, unsigned char skipKind) {
  for (const QString& path : MessageFilePaths(folder)) {
    aktifMesajNo.clear();
    const QStringList lines = readMessageFile(path);
    if (lines.isEmpty()) continue;
    aktifMesajNo = lines.first();
    if (const unsigned char kind = KindOfFirstLine(lines.first()); kind != kNoMessage && kind != skipKind)
      return kind;
  }
  return kNoMessage;
}

void MarkMessageFiles(const QString& folder, unsigned char kind, const QString& statusText) {
  const QString status = StatusLine(statusText);
  for (const QString& path : MessageFilePaths(folder)) {
    QStringList lines = readMessageFile(path);
    if (lines.isEmpty()) continue;
    if (KindOfFirstLine(lines.first()) != kind && !lines.first().startsWith(QLatin1String("200")))
      continue;
    lines << status;
    textfile::writeLines(path, lines);
  }
}

}  // namespace exchange
