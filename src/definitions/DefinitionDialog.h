#pragma once
// The frame the register and POS credit-type editors share: one page with
// the fields above the list, and "&Yeni", "&Sil", "Kaydet", "Kapat" along the
// bottom. Enter moves to the next field. The list is opened on the first
// show and reopened after every New, Save and Delete; a hidden edit holds
// the key of the row in the fields, empty for a new one. Escape, "Kapat" and
// the close box ask before edits not yet saved are dropped. Everything runs
// on the shared connection.
#include "definitions/EditorChecks.h"
#include "platform/Database.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class DefinitionDialog : public QDialog {
  Q_OBJECT
 public:
  bool IsFirstRun = true;  // the list has not been opened yet

  QTabWidget* pgGenel = nullptr;
  QWidget* sTabSheet2 = nullptr;
  QWidget* sPanel1 = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnDel = nullptr;
  QPushButton* btnSaveProg = nullptr;
  QPushButton* btnCancel = nullptr;

  void FormShow();
  virtual void btnNewClick() = 0;
  virtual void btnSaveProgClick() = 0;
  void btnDelClick();
  void btnCancelClick();
  // The fields differ from the row (or the proposal) last put into them.
  bool HasUnsavedChanges() const;

 protected:
  struct Texts {
    QString caption;         // window and page
    QString deleteProc;      // called with @ID
    QString deleteQuestion;  // asked before a delete
  };
  DefinitionDialog(Texts texts, QWidget* parent);

  // Fills the list anew from its procedure; the fields follow its current row.
  virtual void ReopenList() = 0;

  // The page: fields in a grid of label and edit rows above the list.
  QGridLayout* fields() const { return fields_; }
  void setList(QWidget* list);
  QLabel* addFieldRow(int row, const QString& label, QWidget* edit);
  // The hidden edit holding the key; the window creates it on the page.
  QLineEdit* makeKeyEdit();
  QLineEdit* keyEdit() const { return key_; }

  // Runs the save procedure with the parameters, plus @ID when the key is
  // set; then reopens the list and says so. A failure leaves everything as
  // it was and goes to the error box, naming the field the server refused
  // when it can be told.
  void SaveAndReopen(const QString& proc, db::Params params, const QVector<definitions::SentField>& fields = {});

  // The fields as they are now count as saved.
  void MarkClean();

  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  Texts texts_;
  QGridLayout* fields_ = nullptr;
  QLineEdit* key_ = nullptr;
  QString cleanState_;
};
