/*
 * Carries out an editor's guarded write. RunEditorWrite, inside one transaction, takes the list's
 * advisory lock, reads the list again, checks the shown row and the claimed numbers against it,
 * and only then calls the procedure; after that, ReadLists fetches the lists to show. SameName,
 * RowHas, RowsWithKey and Compared do the comparing the way the server matches values. A write
 * with no procedure goes through ReadOnly, and OutcomeOf turns any thrown error into a Failed
 * outcome.
 */
#include "definitions/EditorWrite.h"

#include <QSqlDatabase>
#include <algorithm>
#include <optional>

namespace definitions {

namespace {

// The editors' advisory locks, apart from any other lock of the database.
constexpr int kEditorLockSpace = 20290;

// Null becomes a fixed marker text, so in Compared a null value and an empty string stay
// different.
QString Text(const QVariant& v) { return v.isNull() ? QStringLiteral("\x01") : v.toString(); }

// As the server compares names and numbers: letter case and trailing blanks aside.
bool SameName(const QVariant& a, const QVariant& b) {
  // Null matches only null; otherwise trailing blanks are dropped and case is ignored, so "Abc  "
  // equals "ABC" but " abc" does not.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  auto plain = [](const QVariant& v) {
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
  };
  return plain(a).compare(plain(b), Qt::CaseInsensitive) == 0;
}

// Every listed column must match the value at the same position; a missing value reads as a null
// QVariant, so it matches only a null column.
bool RowHas(const db::ResultSet& rs, int row, const QStringList& columns, const QVariantList& values) {
  for (int i = 0; i < columns.size(); ++i)
    if (!SameName(rs.value(row, columns[i]), values.value(i))) return false;
  return true;
}

// The rows' compared values, in a fixed order, so two lists of one key can
// be told equal whatever order the server gave them in.
QStringList Compared(const db::ResultSet& rs, const QStringList& columns) {
  QStringList out;
  for (int r = 0; r < rs.size(); ++r) {
    QStringList values;
    for (const QString& c : columns) values << Text(rs.value(r, c));
    out << values.join(QChar(0x1F));
  }
  // Sorting makes the result independent of row order: rows [A,B] from the server and [B,A] as
  // shown compare equal, while a changed value, or one row more or fewer, does not.
  std::sort(out.begin(), out.end());
  return out;
}

db::ResultSet RowsWithKey(const db::ResultSet& list, const QStringList& keyColumns, const QVariantList& key) {
  db::ResultSet out;
  out.columns = list.columns;
  for (int r = 0; r < list.size(); ++r)
    if (RowHas(list, r, keyColumns, key)) out.rows << list.rows[r];
  return out;
}

// With exact set, the policy is HighPrecision for this one call, so decimals come back as exact
// text; the old policy is restored even when the call throws.
db::ResultSet ReadList(db::Connection& conn, const QString& proc, bool exact) {
  if (!exact) return conn.callProc(proc);
  QSqlDatabase& handle = conn.handle();
  const QSql::NumericalPrecisionPolicy policy = handle.numericalPrecisionPolicy();
  handle.setNumericalPrecisionPolicy(QSql::HighPrecision);
  db::ResultSet rs;
  try {
    rs = conn.callProc(proc);
  } catch (...) {
    handle.setNumericalPrecisionPolicy(policy);
    throw;
  }
  handle.setNumericalPrecisionPolicy(policy);
  return rs;
}

QVector<db::ResultSet> ReadLists(db::Connection& conn, const EditorWrite& write) {
  QVector<db::ResultSet> lists;
  for (const QString& proc : write.reread) lists << ReadList(conn, proc, write.exact.contains(proc));
  return lists;
}

WriteOutcome ReadOnly(db::Connection& conn, const EditorWrite& read) {
  return OutcomeOf([&](WriteOutcome& out) { out.lists = ReadLists(conn, read); });
}

}  // namespace

EditorWrite ListRead(QStringList lists, QStringList exact) {
  EditorWrite read;
  read.reread = std::move(lists);
  read.exact = std::move(exact);
  return read;
}

ShownRow ShownRowOf(const db::ResultSet& list, const QStringList& keyColumns, const QVariantList& key,
                    const QStringList& columns) {
  return {keyColumns, key, columns, RowsWithKey(list, keyColumns, key)};
}

QString InUseText(const QString& caption) {
  const QString c = caption.trimmed();
  if (c.endsWith(QLatin1String(" No"))) return c.chopped(3) + QStringLiteral(" numarası kullanılıyor.");
  return c + QStringLiteral(" kullanılıyor.");
}

void LockEditorList(db::Connection& conn, const QString& listProc) {
  // The key pairs the fixed space with a hash of the upper-cased procedure name, so two spellings
  // that differ only in case share one lock; as a transaction-level lock it is released at commit
  // or rollback.
  conn.query(QStringLiteral("SELECT count(*) FROM pg_advisory_xact_lock(?, hashtext(?))"),
             {kEditorLockSpace, listProc.toUpper()});
}

WriteOutcome OutcomeOf(const std::function<void(WriteOutcome&)>& work) {
  WriteOutcome out;
  try {
    work(out);
    // The kind becomes Written only after work returns; a throw leaves the default Failed, with
    // the error's text.
    out.kind = WriteOutcome::Written;
  } catch (const db::DbError& e) {
    out.text = e.text();
    out.linkLost = e.linkLost;
  } catch (const std::exception& e) {
    out.text = QString::fromUtf8(e.what());
  }
  return out;
}

WriteOutcome RunEditorWrite(db::Connection& conn, const EditorWrite& write) {
  if (write.proc.isEmpty()) return ReadOnly(conn, write);
  WriteOutcome out;
  try {
    std::optional<WriteOutcome::Kind> refused;
    conn.transaction([&] {
      refused.reset();
      if (write.listProc.isEmpty()) {  // a call that changes no shown row
        conn.callProc(write.proc, write.params);
        return;
      }
      LockEditorList(conn, write.listProc);
      const db::ResultSet now = ReadList(conn, write.listProc, write.exact.contains(write.listProc));
      const ShownRow* shown = write.shown ? &*write.shown : nullptr;
      if (shown) {
        const db::ResultSet current = RowsWithKey(now, shown->keyColumns, shown->key);
        // A row gone meanwhile is the procedure's to report.
        if (!current.isEmpty() && Compared(current, shown->columns) != Compared(shown->rows, shown->columns)) {
          refused = WriteOutcome::RowChanged;
          return;
        }
      }
      for (const NumberInUse& n : write.numbers) {
        // The first shown row stands for what the row already held, so a number it already carried
        // is not checked; with no shown rows, every number is checked.
        if (shown && !shown->rows.isEmpty() && RowHas(shown->rows, 0, n.columns, n.values)) continue;
        for (int r = 0; r < now.size(); ++r) {
          if (shown && RowHas(now, r, shown->keyColumns, shown->key)) continue;  // the row itself
          if (RowHas(now, r, n.columns, n.values)) {
            refused = WriteOutcome::NumberTaken;
            out.text = n.text;
            return;
          }
        }
      }
      conn.callProc(write.proc, write.params);
    });
    // A taken number returns at once without rereading; a changed row falls through, so the lists
    // are read again and show the other user's change.
    if (refused == WriteOutcome::NumberTaken) {
      out.kind = WriteOutcome::NumberTaken;
      return out;
    }
    out.kind = refused ? *refused : WriteOutcome::Written;
  } catch (const db::DbError& e) {
    out.kind = WriteOutcome::Failed;
    out.text = e.text();
    out.linkLost = e.linkLost;
    return out;
  } catch (const std::exception& e) {
    out.kind = WriteOutcome::Failed;
    out.text = QString::fromUtf8(e.what());
    return out;
  }
  // The lists as they are now; a failure to read them leaves the old ones shown.
  try {
    out.lists = ReadLists(conn, write);
  } catch (const db::DbError&) {
    out.lists.clear();
  }
  return out;
}

}  // namespace definitions
