/*
 * Turns the script embedded in the program as UTF-8 bytes into text and lines, and runs those
 * lines as batches on a connection, gathering the text of failed batches.
 */
#include "settings/CreationScript.h"

#include "platform/Database.h"

// The array and its byte count are defined elsewhere in the build; the explicit size means no
// terminator is needed.
extern const unsigned char kCreationScript[];
extern const std::size_t kCreationScriptSize;

namespace settings {

QString CreationScriptText() {
  return QString::fromUtf8(reinterpret_cast<const char*>(kCreationScript),
                           static_cast<qsizetype>(kCreationScriptSize));
}

// Only LF splits, so a CR before it stays at the end of the line.
QStringList CreationScriptLines() { return CreationScriptText().split(u'\n'); }

QString RunCreationScript(db::Connection& conn, const QStringList& lines, const QString& exeFolder) {
  QString log;
  QStringList batch;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("/*"))) continue;
    if (line == QLatin1String("GO")) {
      const QString text = batch.join(QStringLiteral("\r\n"));
      try {
        conn.exec(text);
      } catch (const db::DbError& e) {
        log += QStringLiteral("Hata : ") + e.text() + QStringLiteral("\r\n");
        // A failed batch is logged and the run goes on to the next one.
        for (const QString& l : batch) log += l + QStringLiteral("\r\n");
      }
      batch.clear();
      continue;
    }
    QString l = line;
    // Every occurrence on the line is replaced.
    l.replace(QLatin1String("[PATH]"), exeFolder);
    batch << l;
  }
  return log;
}

}  // namespace settings
