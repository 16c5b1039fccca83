/*
 * Reads, rewrites and masks connection strings made of key=value pairs, and runs the four-field
 * dialog that edits one. The pairs come from db::connectionPairs, and a string it rejects is
 * treated as having no pairs. fieldOf folds the key aliases into one of four fields. SplitConnStr
 * fills ConnStrParts from the pairs, and ApplyConnStrParts writes the dialog's values back into
 * the original pairs. BuildConnStr makes a whole string from the parts alone. EditConnectionString
 * runs split, then the dialog, then apply, so pairs the dialog does not show survive an edit.
 */
#include "settings/ConnStrDialog.h"

#include "platform/Database.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace settings {

namespace {

using Pairs = QVector<QPair<QString, QString>>;

// The pairs, or none when the string is malformed.
Pairs pairsOf(const QString& connStr) {
  try {
    return db::connectionPairs(connStr);
  } catch (const db::DbError&) {
    // A malformed string and an empty one both give no pairs here, so callers treat them alike.
    return {};
  }
}

// The dialog's fields, by the names a connection string may give them; the
// first name is the one written when the pair is added.
enum Field { kServer, kUser, kPassword, kDatabase, kOther };
Field fieldOf(const QString& rawKey) {
  // The key is lowered, so "SERVER", "Server" and "server" all map to kServer.
  const QString key = rawKey.toLower();
  if (key == u"data source" || key == u"server") return kServer;
  if (key == u"user id" || key == u"uid") return kUser;
  if (key == u"password" || key == u"pwd") return kPassword;
  if (key == u"initial catalog" || key == u"database") return kDatabase;
  return kOther;
}
// This is indexed by Field. kOther has no entry, so it must never be used as an index here.
const char* const kFieldKeys[] = {"Data Source", "User ID", "Password", "Initial Catalog"};

QString fieldValue(const ConnStrParts& p, Field f) {
  switch (f) {
    case kServer: return p.server;
    case kUser: return p.user;
    case kPassword: return p.password;
    case kDatabase: return p.database;
    // kOther has no value of its own and falls through to the empty string.
    case kOther: break;
  }
  return {};
}

}  // namespace

ConnStrParts SplitConnStr(const QString& connStr) {
  ConnStrParts p;  // a malformed string starts the dialog empty
  // When a key appears twice, the later pair's value wins.
  for (const auto& [key, value] : pairsOf(connStr)) {
    switch (fieldOf(key)) {
      case kServer: p.server = value; break;
      case kUser: p.user = value; break;
      case kPassword: p.password = value; break;
      case kDatabase: p.database = value; break;
      case kOther:
        // Provider is read only for BuildConnStr. ApplyConnStrParts keeps the original Provider
        // pair untouched as a kOther entry.
        if (key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0) p.provider = value;
        break;
    }
  }
  return p;
}

QString ApplyConnStrParts(const QString& connStr, const ConnStrParts& parts) {
  const Pairs pairs = pairsOf(connStr);
  // Example: an empty or unreadable string gives the full BuildConnStr form, with the default
  // provider from ConnStrParts.
  if (pairs.isEmpty()) return BuildConnStr(parts);
  QStringList out;
  // There is one flag per dialog field; kOther equals four.
  bool present[kOther] = {};
  for (const auto& [key, value] : pairs) {
    const Field f = fieldOf(key);
    if (f != kOther) present[f] = true;
    // Each key keeps its spelling and position. For example, "server=a" with parts.server "b"
    // becomes "server=b". A field emptied in the dialog keeps its pair with an empty value, and a
    // field given twice gets the dialog's value both times.
    out << key + u'=' + db::quoteConnValue(f == kOther ? value : fieldValue(parts, f));
  }
  // Missing fields are appended in the order password, user, database, server. For example, "Data
  // Source=x" with user "sa" gives "Data Source=x;User ID=sa".
  for (Field f : {kPassword, kUser, kDatabase, kServer})
    if (!present[f] && !fieldValue(parts, f).isEmpty())
      out << QLatin1String(kFieldKeys[f]) + u'=' + db::quoteConnValue(fieldValue(parts, f));
  return out.join(u';');
}

QString BuildConnStr(const ConnStrParts& p) {
  // Every value is quoted, and Persist Security Info is always written as True.
  return QStringLiteral("Provider=%1;Password=%2;Persist Security Info=True;User ID=%3;Initial Catalog=%4;Data Source=%5")
      .arg(db::quoteConnValue(p.provider), db::quoteConnValue(p.password), db::quoteConnValue(p.user),
           db::quoteConnValue(p.database), db::quoteConnValue(p.server));
}

QString MaskedConnStr(const QString& connStr) {
  QVector<QPair<QString, QString>> pairs;
  try {
    pairs = db::connectionPairs(connStr);
  } catch (const db::DbError&) {
    // A string that cannot be read is hidden whole, since its password cannot be located.
    return QStringLiteral("***");
  }
  QStringList out;
  bool masked = false;
  for (const auto& [key, value] : pairs) {
    // Only the Password and Pwd aliases are secret, and an empty password is shown as empty.
    const bool secret = fieldOf(key) == kPassword && !value.isEmpty();
    masked = masked || secret;
    out << key + u'=' + (secret ? QStringLiteral("***") : db::quoteConnValue(value));
  }
  // With nothing masked, the caller gets the input unchanged rather than the re-quoted rebuild.
  return masked ? out.join(u';') : connStr;
}

QString EditConnectionString(QWidget* parent, const QString& connStr) {
  ConnStrParts p = SplitConnStr(connStr);
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Veri Bağlantı Özellikleri"));
  auto* form = new QFormLayout(&dlg);
  auto* server = new QLineEdit(p.server, &dlg);
  auto* user = new QLineEdit(p.user, &dlg);
  auto* password = new QLineEdit(p.password, &dlg);
  password->setEchoMode(QLineEdit::Password);
  auto* database = new QLineEdit(p.database, &dlg);
  form->addRow(QStringLiteral("Sunucu (adres,port)"), server);
  form->addRow(QStringLiteral("Kullanıcı Adı"), user);
  form->addRow(QStringLiteral("Şifre"), password);
  form->addRow(QStringLiteral("Veri Tabanı"), database);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  form->addRow(buttons);
  // Cancel returns the input exactly, so the caller can compare it with what it passed in.
  if (dlg.exec() != QDialog::Accepted) return connStr;
  p.server = server->text();
  p.user = user->text();
  p.password = password->text();
  p.database = database->text();
  // Applying to the original string keeps the provider and any other pairs the dialog does not
  // show.
  return ApplyConnStrParts(connStr, p);
}

}  // namespace settings
