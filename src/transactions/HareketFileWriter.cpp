#include "transactions/HareketFileWriter.h"

#include "platform/TextFile1254.h"
#include "transactions/HareketFileNames.h"
#include "untGeneral.h"

#include <QDir>
#include <QFileInfo>

namespace transactions {

QString HareketFileText(const db::ResultSet& rows) {
  QString text;
  for (const auto& row : rows.rows) {
    if (!row.isEmpty()) text += row.first().toString();  // NULL reads as ""
    text += QStringLiteral("\r\n");
  }
  if (TrimControl(text).isEmpty()) return {};
  return text + QStringLiteral("\r\n");
}

WriteOutcome WriteHareketFile(const db::ResultSet& rows, const QString& folder, const QString& fileName) {
  if (rows.isEmpty()) return WriteOutcome::NoRows;
  const QString text = HareketFileText(rows);
  const QString path = QDir(folder).filePath(fileName);
  // The file as lines, each followed by CR LF: what this program wrote reads
  // back the same.
  // A link by that name is not this program's file: it is replaced whatever
  // it points to.
  QString old;
  const QFileInfo info(path);
  if (info.isSymLink())
    old = QStringLiteral("\n");
  else if (info.isFile())  // anything else there fails the replacement with its text
    for (const QString& line : textfile::readLines(path)) old += line + QStringLiteral("\r\n");
  if (old == text) return WriteOutcome::Unchanged;
  ReplaceTransactionFile(folder, fileName, text);
  return WriteOutcome::Written;
}

bool HoldsReturns(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return false;
  for (const QString& line : textfile::readLines(path))
    if (line.startsWith(QLatin1String("1,")) && QStringView(line).mid(7, 8) == QLatin1String(",24,GPS,")) return true;
  return false;
}

void ReplaceTransactionFile(const QString& folder, const QString& fileName, const QString& text) {
  textfile::replaceFile(QDir(folder).filePath(fileName), textfile::encode1254(text),
                        TemporaryFileName(fileName));
}

}  // namespace transactions
