/*
 * Provides the settings dialog, which edits section DB and creates the company database through
 * its own connection ConnDB. The constructor builds the form and wires the buttons. The first show
 * runs FormShow, which loads the stored values, snapshots them as the clean state and connects
 * ConnDB. connStr_ holds the real connection string, and edtConnStr only shows it masked. "Kayıt"
 * checks the number fields, saves and restarts. The create button runs CreateCompanyDatabase with
 * a callback that updates the field and reconnects. reject compares the current fields with the
 * snapshot before closing.
 */
#include "settings/untSettings.h"

#include "definitions/EditorChecks.h"
#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"
#include "settings/CompanyDatabase.h"
#include "settings/ConnStrDialog.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

// The destructor resets this only when it still points at the window being destroyed.
TfrmSettings* frmSettings = nullptr;

namespace {

constexpr int kFieldWidth = 272;

// A text field with a button on its right, as the folder and connection edits.
QWidget* withButton(QLineEdit* edit, QToolButton* button, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(edit);
  h->addWidget(button);
  button->setText(QStringLiteral("..."));
  button->setFocusPolicy(Qt::NoFocus);
  // The width is that of the whole box, so the edit and its button share kFieldWidth together.
  box->setFixedWidth(kFieldWidth);  // the button sits inside the field's width
  return box;
}

QSpinBox* numberField(QWidget* parent, int width = kFieldWidth) {
  auto* s = new QSpinBox(parent);
  // The full int range is allowed, so no stored number is clamped when it is loaded.
  s->setRange(INT_MIN, INT_MAX);  // no bounds: the stored value is shown and saved as it is
  s->setSingleStep(1);
  s->setFixedWidth(width);
  return s;
}

QLineEdit* textField(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setFixedWidth(kFieldWidth);
  return e;
}

}  // namespace

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
  // The window is deleted when it closes, which runs the destructor that clears frmSettings.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Ayarlar"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(407, 460);

  auto* root = new QVBoxLayout(this);
  auto* sPanel1 = new QWidget(this);
  auto* form = new QFormLayout(sPanel1);

  edtConnStr = new QLineEdit(sPanel1);
  // Read-only, because it holds the masked text rather than connStr_.
  edtConnStr->setReadOnly(true);  // shows the password masked; edited through "..."
  btnConnStr = new QToolButton(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Vesk Veri Tabanı"), sPanel1), withButton(edtConnStr, btnConnStr, sPanel1));
  auto folderRow = [&](const QString& label, QLineEdit*& edit) {
    edit = new QLineEdit(sPanel1);
    edit->setMaxLength(255);
    auto* b = new QToolButton(sPanel1);
    // edit is captured by value after the assignment above, so each button fills its own field.
    connect(b, &QToolButton::clicked, this, [this, edit] {
      const QString dir = QFileDialog::getExistingDirectory(
          this, QString(), edit->text().isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                               : edit->text());
      if (!dir.isEmpty()) edit->setText(dir);
    });
    form->addRow(BoldLabel(label, sPanel1), withButton(edit, b, sPanel1));
  };
  folderRow(QStringLiteral("Data Klasörü"), edtPathData);
  folderRow(QStringLiteral("Mesaj Klasörü"), edtPathMesaj);
  folderRow(QStringLiteral("Hareket Klasörü"), edtPathHareket);
  edtHrTime = numberField(sPanel1, 121);
  // 5 is shown until FormShow puts in the stored value.
  edtHrTime->setValue(5);
  form->addRow(BoldLabel(QStringLiteral("HR Zamanı (Sn)"), sPanel1), edtHrTime);
  chkIade = new QCheckBox(QStringLiteral("İadeler Hareket Dosyası İçinde Oluşsun(GPS)"), sPanel1);
  QFont bold = chkIade->font();
  bold.setBold(true);
  chkIade->setFont(bold);
  form->addRow(chkIade);
  auto* line = new QFrame(sPanel1);
  line->setFrameShape(QFrame::HLine);
  form->addRow(line);
  edtFirmaAdi = textField(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Firma Adı"), sPanel1), edtFirmaAdi);
  edtVergiDairesi = textField(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Vergi Dairesi"), sPanel1), edtVergiDairesi);
  edtVergiNo = textField(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Vergi No"), sPanel1), edtVergiNo);
  edtYMKKrediNo = numberField(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Yemek Çeki Kredi No"), sPanel1), edtYMKKrediNo);
  edtOturumKodu = numberField(sPanel1);
  form->addRow(BoldLabel(QStringLiteral("Kasiyer Oturum Kodu"), sPanel1), edtOturumKodu);
  btnUpdate = EditorButton(QStringLiteral("Veri Tabanını Oluştur"), sPanel1);
  btnUpdate->setFont(bold);
  // A right click on the create button opens the "Scripti Kaydet" menu at the cursor.
  btnUpdate->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* popScript = new QMenu(this);
  popScript->addAction(QStringLiteral("Scripti Kaydet"), this, &TfrmSettings::ScriptiKaydet1Click);
  connect(btnUpdate, &QPushButton::customContextMenuRequested, this,
          [this, popScript](const QPoint& pos) { popScript->exec(btnUpdate->mapToGlobal(pos)); });
  form->addRow(btnUpdate);
  root->addWidget(sPanel1, 1);

  auto* sPanel3 = new QWidget(this);
  sPanel3->setFixedHeight(36);
  auto* buttons = new QHBoxLayout(sPanel3);
  buttons->addStretch();
  btnSave = EditorButton(QStringLiteral("Kayıt"), sPanel3);
  btnCancel = EditorButton(QStringLiteral("Kapat"), sPanel3);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  root->addWidget(sPanel3);

  connect(btnConnStr, &QToolButton::clicked, this, &TfrmSettings::edtConnStrButtonClick);
  connect(btnSave, &QPushButton::clicked, this, [this] { ui::guarded([this] { btnSaveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
  connect(btnUpdate, &QPushButton::clicked, this, [this] { ui::guarded([this] { btnUpdateClick(); }); });
}

TfrmSettings::~TfrmSettings() {
  // Another window may have replaced the global by now; it is left alone then.
  if (frmSettings == this) frmSettings = nullptr;
}

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Loading happens on the first show only, so showing the window again keeps the user's edits.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmSettings::FormShow() {
  const settings::SettingsValues v = settings::LoadSettings();
  SetConnStr(v.connStr);
  edtPathData->setText(v.pathData);
  edtPathHareket->setText(v.pathHareket);
  edtPathMesaj->setText(v.pathMesaj);
  edtHrTime->setValue(v.hrTime);
  chkIade->setChecked(v.iade);
  edtYMKKrediNo->setValue(v.ymkKrediNo);
  edtOturumKodu->setValue(v.oturumKodu);
  // The snapshot is taken after every field is filled, so loading alone does not count as a
  // change. It is also taken before connecting, so a failed connect does not alter it.
  cleanState_ = SavedFieldsState();
  ConnectSettingsDatabase();
}

// The values "Kayıt" writes, as shown (the connection string whole: its
// field hides the password).
QString TfrmSettings::SavedFieldsState() const {
  // The 0x1F separator keeps field boundaries distinct, so "a" and "b c" cannot equal "a b" and
  // "c". connStr_ is used instead of the masked field, so a changed password counts as a change.
  return QStringList({connStr_, edtPathData->text(), edtPathMesaj->text(), edtPathHareket->text(),
                      edtHrTime->text(), chkIade->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                      edtYMKKrediNo->text(), edtOturumKodu->text()})
      .join(QChar(0x1F));
}

// Before the first show nothing has been loaded, so there is nothing to lose.
bool TfrmSettings::HasUnsavedChanges() const { return shown_ && SavedFieldsState() != cleanState_; }

void TfrmSettings::reject() {
  // The dialog closes only when MayDiscardChanges returns true.
  if (!definitions::MayDiscardChanges(HasUnsavedChanges())) return;
  QDialog::reject();
}

void TfrmSettings::SetConnStr(const QString& connStr) {
  connStr_ = connStr;
  edtConnStr->setText(settings::MaskedConnStr(connStr));
  // The cursor goes to the start, so a long string shows its beginning.
  edtConnStr->setCursorPosition(0);
}

void TfrmSettings::ConnectSettingsDatabase() {
  // An empty string leaves ConnDB as it is.
  if (connStr_.isEmpty()) return;
  try {
    ConnDB.close();
    ConnDB.open(connStr_);
  } catch (const db::DbError&) {
    // A failed open is closed again, so ConnDB stays closed, and CreateCompanyDatabase then
    // refuses with its own message.
    ConnDB.close();
    ui::showMessage(QStringLiteral("Tulan Veri Tabanına Bağlanılamadı.!"));
  }
}

void TfrmSettings::edtConnStrButtonClick() {
  // A cancelled dialog returns the same string, and the connection is still reopened.
  SetConnStr(settings::EditConnectionString(this, connStr_));
  ConnectSettingsDatabase();
}

void TfrmSettings::btnSaveClick() {
  // A number field left empty would save the value it showed before.
  const auto rule = [](const QString& label) { return definitions::NumberRule{label, double(INT_MIN), double(INT_MAX)}; };
  definitions::RequireNumbers({{edtHrTime, rule(QStringLiteral("HR Zamanı (Sn)"))},
                               {edtYMKKrediNo, rule(QStringLiteral("Yemek Çeki Kredi No"))},
                               {edtOturumKodu, rule(QStringLiteral("Kasiyer Oturum Kodu"))}});
  settings::SettingsValues v;
  v.connStr = connStr_;
  v.pathData = edtPathData->text();
  v.pathHareket = edtPathHareket->text();
  v.pathMesaj = edtPathMesaj->text();
  v.iade = chkIade->isChecked();
  v.ymkKrediNo = edtYMKKrediNo->value();
  v.oturumKodu = edtOturumKodu->value();
  // v.hrTime is not set; HRTIME is saved from the field's text.
  settings::SaveSettings(v, edtHrTime->text());
  RestartApplication(true);
}

void TfrmSettings::btnCancelClick() { close(); }

void TfrmSettings::btnUpdateClick() {
  // The field follows the connection as soon as it names the new database,
  // even when a later step fails.
  QString connStr = connStr_;
  // connStr is captured by reference, and CreateCompanyDatabase sets it once it names the new
  // database. apply copies it into the field only when it changed.
  auto apply = [this, &connStr] {
    if (connStr != connStr_) SetConnStr(connStr);
  };
  try {
    settings::CreateCompanyDatabase(
        ConnDB, {edtFirmaAdi->text(), edtVergiDairesi->text(), edtVergiNo->text()}, connStr,
        [this, &apply] {
          apply();
          ConnectSettingsDatabase();
        });
  } catch (...) {
    // The field follows the new string even when a later step throws, and the exception then goes
    // on to the guard.
    apply();
    throw;
  }
  // After a false return, connStr is still the old string unless the switch to the new database
  // succeeded.
  apply();
}

void TfrmSettings::ScriptiKaydet1Click() {
  ui::guarded([] { settings::SaveCreationScript(); });
}
