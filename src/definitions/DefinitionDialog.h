#pragma once
// The frame the register and POS credit-type editors share: one page with
// the fields above the list, and "&Yeni", "&Sil", "&Kaydet", "Kapat" along the
// bottom. Enter moves to the next field. The list is opened on the first
// show and reopened after every New, Save and Delete; a hidden edit holds
// the key of the row in the fields, empty for a new one. Escape, "Kapat" and
// the close box ask before edits not yet saved are dropped. The list is read,
// and a save or delete runs, on a worker (EditorWriter): the controls wait
// meanwhile; a write changes the row only while it is as the list showed it.
#include "definitions/EditorChecks.h"
#include "definitions/EditorWrite.h"
#include "platform/Database.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class ListGrid;
namespace definitions {
class EditorWriter;
}

class DefinitionDialog : public QDialog {
  Q_OBJECT
 public:
  // The refusal of a save or delete while the list was never read.
  static inline const QString kListeOkunamadiKaydedilmez = QStringLiteral(
      "Liste okunamadığı için kayıt yapılamaz. Listeyi yeniden okumak için \"Yeni\" düğmesine basınız ya da "
      "pencereyi kapatıp yeniden açınız.");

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
  // A save, delete or read of the list is running: the window waits for it
  // and does not close.
  bool Saving() const;
  void done(int result) override;

 protected:
  struct Texts {
    QString caption;         // window and page
    QString deleteProc;      // called with @ID
    QString deleteQuestion;  // asked before a delete
    QString listProc;        // the list's procedure
    QString keyColumn;       // the list's column the hidden edit holds
    QString numberColumn;    // the list's column of the number field (numberEdit)
    QStringList columns;     // the list's columns a change of which makes a save or delete refused
    QString referencedWhy;   // why a row other rows refer to cannot be deleted, and what then
  };
  DefinitionDialog(Texts texts, QWidget* parent);
  ~DefinitionDialog() override;

  // Reads the list anew on the worker and shows it; the fields follow its
  // current row. then runs after it is shown; a failed read is shown in the
  // error box and leaves the list as it was.
  void ReopenList(std::function<void()> then = {});
  virtual ListGrid* list() const = 0;
  // The field of the number a new row is found by in the list after its save.
  virtual const QSpinBox* numberEdit() const = 0;

  // The page: fields in a grid of label and edit rows above the list.
  QGridLayout* fields() const { return fields_; }
  void setList(ListGrid* list);
  QLabel* addFieldRow(int row, const QString& label, QWidget* edit);
  // The hidden edit holding the key; the window creates it on the page.
  QLineEdit* makeKeyEdit();
  QLineEdit* keyEdit() const { return key_; }

  // Runs the save procedure with the parameters, plus @ID when the key is
  // set, on the worker; then shows the list read again and says so. A
  // failure leaves everything as it was and goes to the error box, naming
  // the field the server refused when it can be told; a row changed since it
  // was shown is not written, and the list is read again.
  void SaveAndReopen(const QString& proc, db::Params params, const QVector<definitions::SentField>& fields = {});

  // The fields as they are now count as saved.
  void MarkClean();

  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  // The row the key names, as the list shows it; none for a new row.
  std::optional<definitions::ShownRow> ShownRow() const;
  void Write(definitions::EditorWrite write, std::function<void(const definitions::WriteOutcome&)> done);
  // A refusal for a row changed meanwhile, or the list read again after a write.
  bool TakeList(const definitions::WriteOutcome& outcome);
  // Shows the list as read. The row the fields name (the one just saved: by
  // its key, a new one by its number) stays current; on the first show, and
  // when it has gone, the first row.
  void ShowList(db::ResultSet rs);

  // False, and says so, while the list was never read: nothing is saved or
  // deleted over rows the window did not show.
  bool ListWasRead() const;

  Texts texts_;
  bool read_ = false;  // the list was read at least once
  std::unique_ptr<definitions::EditorWriter> writer_;
  QGridLayout* fields_ = nullptr;
  QLineEdit* key_ = nullptr;
  QString cleanState_;
};
