/*
 * Builds the shared editor frame and routes its buttons: New and Save go to the subclass, Delete
 * runs here, and Save and Delete are refused until the list has been read once. Every list read
 * and every write goes through the one EditorWriter, which is handed the page and the button panel
 * while it runs and calls back with a WriteOutcome. The hidden key edit decides the path: empty
 * means a new row, found again after a save by its number; otherwise the row is found by its key,
 * sent as @ID and checked against how the list showed it. Closing is held off while the writer is
 * busy, and unsaved edits are asked about first.
 */
#include "definitions/DefinitionDialog.h"

#include "definitions/EditorChecks.h"
#include "definitions/EditorWriter.h"
#include "dmMain.h"
#include "gui/WidgetHelpers.h"
#include "platform/ListGrid.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

// Leaves the field grid empty and the list's place unfilled; addFieldRow, makeKeyEdit and setList
// fill them.
DefinitionDialog::DefinitionDialog(Texts texts, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), writer_(std::make_unique<definitions::EditorWriter>(this)) {
  setWindowTitle(texts_.caption);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);
  resize(683, 418);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  pgGenel = new QTabWidget(this);
  pgGenel->tabBar()->setFocusPolicy(Qt::NoFocus);
  sTabSheet2 = new QWidget(pgGenel);
  pgGenel->addTab(sTabSheet2, texts_.caption);
  auto* page = new QVBoxLayout(sTabSheet2);
  fields_ = new QGridLayout();
  // Labels sit in column 0 and edits in column 1; the stretch on the empty column 2 takes the
  // spare width, so edits keep their own sizes.
  fields_->setColumnStretch(2, 1);
  fields_->setHorizontalSpacing(8);
  page->addLayout(fields_);
  root->addWidget(pgGenel, 1);

  sPanel1 = new QWidget(this);
  sPanel1->setFixedHeight(41);
  auto* buttons = new QHBoxLayout(sPanel1);
  btnNew = EditorButton(QStringLiteral("&Yeni"), sPanel1);
  btnDel = EditorButton(QStringLiteral("&Sil"), sPanel1);
  btnSaveProg = EditorButton(QStringLiteral("&Kaydet"), sPanel1);
  btnCancel = EditorButton(QStringLiteral("Kapat"), sPanel1);
  for (QPushButton* b : {btnNew, btnDel, btnSaveProg, btnCancel}) {
    b->setMinimumWidth(90);
    buttons->addWidget(b);
  }
  buttons->addStretch();
  root->addWidget(sPanel1);

  pgGenel->setCurrentIndex(0);
  new EnterAsTab(this);
  // New is not gated by ListWasRead: the refusal text itself sends the user to New to read the
  // list again.
  connect(btnNew, &QPushButton::clicked, this, [this] { ui::guarded([this] { btnNewClick(); }); });
  connect(btnDel, &QPushButton::clicked, this, [this] {
    if (ListWasRead()) ui::guarded([this] { btnDelClick(); });
  });
  connect(btnSaveProg, &QPushButton::clicked, this, [this] {
    if (ListWasRead()) ui::guarded([this] { btnSaveProgClick(); });
  });
  // Cancel goes through close(), so it meets the same busy and unsaved-edit checks as Escape.
  connect(btnCancel, &QPushButton::clicked, this, &DefinitionDialog::btnCancelClick);
}

DefinitionDialog::~DefinitionDialog() = default;

void DefinitionDialog::setList(ListGrid* list) {
  // The user's move to another row replaces the fields: typed edits are given up only when asked.
  list->setLeaveGuard([this] { return definitions::MayDiscardChanges(HasUnsavedChanges()); });
  // The list takes the spare height of the page below the field grid (stretch 1).
  static_cast<QVBoxLayout*>(sTabSheet2->layout())->addWidget(list, 1);
}

// The buddy link lets the label's mnemonic focus the edit, and it is how FieldCaption finds this
// label to name the field in messages.
QLabel* DefinitionDialog::addFieldRow(int row, const QString& label, QWidget* edit) {
  QLabel* l = BoldLabel(label, sTabSheet2);
  l->setBuddy(edit);
  fields_->addWidget(l, row, 0);
  fields_->addWidget(edit, row, 1);
  return l;
}

// Created hidden; its text is what ShowList, ShownRow, btnDelClick and SaveAndReopen test, empty
// meaning the fields hold a new row.
QLineEdit* DefinitionDialog::makeKeyEdit() {
  key_ = new QLineEdit(sTabSheet2);
  key_->hide();
  return key_;
}

void DefinitionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui::guarded([this] { FormShow(); });
}

void DefinitionDialog::FormShow() {
  // IsFirstRun is cleared only after a read succeeds, so a failed first read is tried again on the
  // next show; Saving() keeps a second show from starting a read while one runs.
  if (!IsFirstRun || Saving()) return;
  ReopenList([this] {
    IsFirstRun = false;
    // The controls were waiting when the window opened: the focus goes to the first.
    if (!focusWidget()) focusNextChild();
  });
}

void DefinitionDialog::ReopenList(std::function<void()> then) {
  // The page and button panel are handed to the writer for the read's duration; on failure read_
  // keeps its value and then is not run.
  writer_->Start(definitions::ListRead({texts_.listProc}), {pgGenel, sPanel1},
                 [this, then = std::move(then)](const definitions::WriteOutcome& r) {
                   if (r.kind != definitions::WriteOutcome::Written) {
                     ui::showError(QStringLiteral("%1 okunamadı:\n%2").arg(texts_.caption, r.text));
                     return;
                   }
                   read_ = true;
                   ShowList(r.lists.value(0));
                   if (then) then();
                 });
}

void DefinitionDialog::ShowList(db::ResultSet rs) {
  const QString& key = texts_.keyColumn;
  // On the first read the row stays -1. A new row (empty key) is found by the number field's value
  // in numberColumn, and a saved row by its key. RowOf gives -1 when nothing matches; rows 0 and
  // -1 are left to setResult, and only a later row is made current.
  const int row = IsFirstRun              ? -1
                  : key_->text().isEmpty() ? definitions::RowOf(rs, texts_.numberColumn, numberEdit()->value(), key)
                                           : definitions::RowOf(rs, key, key_->text(), key);
  list()->setResult(std::move(rs));
  if (row > 0) list()->setCurrentRow(row);
}

// Takes the listed columns of the key's row from the result now shown, so the write can be refused
// if the server's row no longer matches.
std::optional<definitions::ShownRow> DefinitionDialog::ShownRow() const {
  if (key_->text().isEmpty()) return std::nullopt;
  return definitions::ShownRowOf(list()->rows()->result(), {texts_.keyColumn}, {key_->text()}, texts_.columns);
}

void DefinitionDialog::Write(definitions::EditorWrite write,
                             std::function<void(const definitions::WriteOutcome&)> done) {
  // reread names the same list procedure, so a finished write brings the list back read again in
  // outcome.lists for TakeList.
  write.listProc = texts_.listProc;
  write.shown = ShownRow();
  write.reread = QStringList{texts_.listProc};
  writer_->Start(std::move(write), {pgGenel, sPanel1}, std::move(done));
}

bool DefinitionDialog::TakeList(const definitions::WriteOutcome& outcome) {
  // Any list read again is shown first, even after a failed write, so the grid matches the server
  // before the message appears; only RowChanged stops the caller.
  if (!outcome.lists.isEmpty()) ShowList(outcome.lists.first());
  if (outcome.kind != definitions::WriteOutcome::RowChanged) return false;
  ui::showError(definitions::kRowChangedText);
  return true;
}

void DefinitionDialog::SaveAndReopen(const QString& proc, db::Params params,
                                     const QVector<definitions::SentField>& fields) {
  // The server turns the key's text into its number.
  if (!key_->text().isEmpty()) params.prepend({QStringLiteral("@ID"), key_->text()});
  // params is captured after @ID was added, so FieldOfServerError sees exactly what was sent.
  Write({QString(), std::nullopt, {}, proc, params, {}, {}}, [this, params, fields](const definitions::WriteOutcome& r) {
    using definitions::WriteOutcome;
    // The checks run in this order: a changed row ends in TakeList, then success, then a taken
    // number whose server text is shown as it is. Anything else names the refused field when
    // FieldOfServerError can find it.
    if (TakeList(r)) return;
    if (r.kind == WriteOutcome::Written) return ui::showMessage(QStringLiteral("Kayıt Yapıldı."));
    if (r.kind == WriteOutcome::NumberTaken) {
      ui::showError(r.text);
      return;
    }
    ui::showError(definitions::SaveFailureText(texts_.caption, r, definitions::FieldOfServerError(r.text, params, fields)));
  });
}

void DefinitionDialog::btnDelClick() {
  // Without a key the fields hold an unsaved row, so there is nothing to delete.
  if (key_->text().isEmpty()) {
    ui::showMessage(QStringLiteral("Lütfen Bir Kayıt Seçiniz.!"));
    return;
  }
  if (!ui::askYesNo(texts_.deleteQuestion)) return;
  // Only @ID is sent. Through Write, the row is checked as shown and the list is read again.
  Write({QString(), std::nullopt, {}, texts_.deleteProc, {{QStringLiteral("@ID"), key_->text()}}, {}, {}},
        [this](const definitions::WriteOutcome& r) {
          if (TakeList(r)) return;
          if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(QStringLiteral("Kayıt Silindi."));
          ui::showError(definitions::DeleteFailureText(texts_.caption, r, texts_.referencedWhy));
        });
}

void DefinitionDialog::btnCancelClick() { close(); }

bool DefinitionDialog::ListWasRead() const {
  // Shows the refusal every time it answers false, so callers just return.
  if (!read_) ui::showError(kListeOkunamadiKaydedilmez);
  return read_;
}

bool DefinitionDialog::Saving() const { return writer_->Busy(); }

void DefinitionDialog::done(int result) {
  if (Saving()) return;  // nothing closes under a save
  QDialog::done(result);
}

// Compares the page's current FieldsState with the snapshot that MarkClean last took.
bool DefinitionDialog::HasUnsavedChanges() const { return definitions::FieldsState(sTabSheet2) != cleanState_; }

void DefinitionDialog::MarkClean() { cleanState_ = definitions::FieldsState(sTabSheet2); }

// Escape, "Kapat" and the close box all come here.
void DefinitionDialog::reject() {
  if (Saving()) return;
  if (!definitions::MayDiscardChanges(HasUnsavedChanges())) return;
  QDialog::reject();
}
