#pragma once
// One save or delete of an editor: a procedure call that changes only what
// its user saw. In one transaction, with the editors' writes to the same list
// one after the other (an advisory lock per list, so a second copy of the
// program waits), the list is read again and
// - the row the fields were filled from must still be as the list showed it
//   (a row gone meanwhile is left to the procedure, which reports it);
// - a number the user gave a new row, or changed a row to, must not belong to
//   another row;
// only then the procedure runs. Afterwards the lists named are read again.
// A write with no procedure only reads the lists (ListRead): an editor's
// lists are read so, when it opens and on New.
// Plain code on a connection given to it: the windows run it on a worker
// (EditorWriter), the tests call it directly.
#include "platform/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <any>
#include <functional>
#include <optional>

namespace definitions {

inline const QString kRowChangedText =
    QStringLiteral("Kayıt başka bir kullanıcı tarafından değiştirilmiş, liste yeniden okundu.");

// The row the fields were filled from, as its list showed it.
struct ShownRow {
  QStringList keyColumns;  // the columns that name the row
  QVariantList key;        // their values
  QStringList columns;     // the columns a change of which counts
  db::ResultSet rows;      // the shown list's rows with that key (a list may show a key more than once)
};
// The row of the key as the shown list has it.
ShownRow ShownRowOf(const db::ResultSet& list, const QStringList& keyColumns, const QVariantList& key,
                    const QStringList& columns);

// A number (one or more columns) the written row will carry, which no other
// row may hold; refused with the text when one does. A number the shown row
// already held is not checked again.
struct NumberInUse {
  QStringList columns;
  QVariantList values;
  QString text;
};
// "<Tuş> numarası kullanılıyor." for a caption "<Tuş> No", else
// "<caption> kullanılıyor.".
QString InUseText(const QString& caption);

struct EditorWrite {
  QString listProc;            // the list the row was shown in; also names the lock (none: the call alone)
  std::optional<ShownRow> shown;  // none for a new row
  QVector<NumberInUse> numbers;   // checked against the other rows of the list
  QString proc;                // the save or delete procedure
  db::Params params;
  QStringList reread;          // lists read again after the write (or a refusal for a changed row)
  QStringList exact;           // of those, the lists whose decimals are read as their exact text
};

// Reads the lists alone; a failure to read them is the outcome's (Failed).
EditorWrite ListRead(QStringList lists, QStringList exact = {});

struct WriteOutcome {
  enum Kind { Written, RowChanged, NumberTaken, Failed };
  Kind kind = Failed;
  QString text;     // the refusal (NumberTaken) or the server's text (Failed)
  bool linkLost = false;
  QVector<db::ResultSet> lists;  // the reread lists, in order; empty when not read
  std::any payload;              // what a window's own job (EditorWriter::Run) hands back
};

// The outcome of a ListRead: Written with every list, or Failed with the server's text.

// Runs work on conn: Written when it returns, Failed with the server's text
// (and whether the link was lost) when it throws; never throws itself.
WriteOutcome OutcomeOf(const std::function<void(WriteOutcome&)>& work);

// Runs the write on conn; never throws.
WriteOutcome RunEditorWrite(db::Connection& conn, const EditorWrite& write);

// The editors' lock for one list, taken inside a transaction on conn; a
// second writer of the same list waits until this transaction ends.
void LockEditorList(db::Connection& conn, const QString& listProc);

}  // namespace definitions
