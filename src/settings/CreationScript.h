#pragma once
// The creation script the program carries, and the runner that executes it
// batch by batch on a connection.
#include <QString>
#include <QStringList>

namespace db { class Connection; }

namespace settings {

// The carried script exactly as stored, and its lines (split at LF).
QString CreationScriptText();
QStringList CreationScriptLines();

// Runs the lines as batches: a line that is exactly "GO" ends a batch, lines
// beginning with "/*" are skipped, "[PATH]" becomes the executable's folder;
// text after the last "GO" is not run. Returns the log of failed batches,
// each entry "Hata : <error>" CR LF, then the batch's lines each followed by
// CR LF; empty when every batch ran.
QString RunCreationScript(db::Connection& conn, const QStringList& lines, const QString& exeFolder);

}  // namespace settings
