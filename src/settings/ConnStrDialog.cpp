#include "settings/ConnStrDialog.h"

#include "platform/Database.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace settings {

ConnStrParts SplitConnStr(const QString& connStr) {
  ConnStrParts p;
  QVector<QPair<QString, QString>> pairs;
  try {
    pairs = db::connectionPairs(connStr);
  } catch (const db::DbError&) {
    return p;  // a malformed string starts the dialog empty
  }
  for (const auto& [rawKey, value] : pairs) {
    const QString key = rawKey.toLower();
    if (key == u"provider") p.provider = value;
    else if (key == u"data source" || key == u"server") p.server = value;
    else if (key == u"user id" || key == u"uid") p.user = value;
    else if (key == u"password" || key == u"pwd") p.password = value;
    else if (key == u"initial catalog" || key == u"database") p.database = value;
  }
  return p;
}

QString BuildConnStr(const ConnStrParts& p) {
  return QStringLiteral("Provider=%1;Password=%2;Persist Security Info=True;User ID=%3;Initial Catalog=%4;Data Source=%5")
      .arg(db::quoteConnValue(p.provider), db::quoteConnValue(p.password), db::quoteConnValue(p.user),
           db::quoteConnValue(p.database), db::quoteConnValue(p.server));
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
  if (dlg.exec() != QDialog::Accepted) return connStr;
  p.server = server->text();
  p.user = user->text();
  p.password = password->text();
  p.database = database->text();
  return BuildConnStr(p);
}

}  // namespace settings
