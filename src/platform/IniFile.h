#pragma once
// Settings file with the rules of the Windows profile calls: section and key
// names match without regard to case; a value read loses the blanks around it
// and one pair of enclosing quotes and is at most 2,047 characters; a write
// creates the file and the section when missing. The file is kept in code
// page 1254 and readable by its owner only (it holds a database password).
//
// A write replaces the whole file at once (written beside it, flushed to
// the disk, renamed over it): a failed write leaves the old file as it was.
// A read decodes the file only when it changed since the last read (its
// identity, size and times say so), from any thread.
#include <QList>
#include <QPair>
#include <QString>
#include <stdexcept>

namespace ini {

struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& defaultValue = QString());

// Throws WriteError when the file cannot be read or written, with the file
// layer's Turkish text naming the file and the cause ("Dosya Yazılamadı.
// Dosya : <path> Hata : <cause>", or "Dosya Okunamadı. ..." for an old file
// that cannot be read, which is then left as it is).
void writeValue(const QString& path, const QString& section, const QString& key,
                const QString& value);

// Several keys of one section, set in the order given, in one write: all of
// them are written or, on a failure, none.
using KeyValues = QList<QPair<QString, QString>>;
void writeValues(const QString& path, const QString& section, const KeyValues& values);

// How many times a settings file was read and decoded so far (every path
// counted), for tests and the bench.
qint64 fileReads();

}  // namespace ini
