#pragma once
// The settings window: edits section DB of the settings file and creates a
// new company database. It has its own database connection.
#include "platform/Database.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSettings(QWidget* parent = nullptr);
  ~TfrmSettings() override;

  void ConnectSettingsDatabase();
  // The connection string: edtConnStr shows it with the password masked,
  // the "..." dialog edits it, "Kayıt" writes it.
  const QString& ConnStr() const { return connStr_; }
  void SetConnStr(const QString& connStr);
  // What "Kayıt" would write differs from what was loaded.
  bool HasUnsavedChanges() const;

  QLineEdit* edtConnStr = nullptr;
  QToolButton* btnConnStr = nullptr;
  QLineEdit* edtPathData = nullptr;
  QLineEdit* edtPathMesaj = nullptr;
  QLineEdit* edtPathHareket = nullptr;
  QSpinBox* edtHrTime = nullptr;
  QCheckBox* chkIade = nullptr;
  QLineEdit* edtFirmaAdi = nullptr;
  QLineEdit* edtVergiDairesi = nullptr;
  QLineEdit* edtVergiNo = nullptr;
  QSpinBox* edtYMKKrediNo = nullptr;
  QSpinBox* edtOturumKodu = nullptr;
  QPushButton* btnUpdate = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;
  db::Connection ConnDB;

 public slots:
  void FormShow();
  void edtConnStrButtonClick();
  void btnSaveClick();
  void btnCancelClick();
  void btnUpdateClick();
  void ScriptiKaydet1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  // Escape, "Kapat" and the close box: asks before changes are dropped.
  void reject() override;

 private:
  QString SavedFieldsState() const;

  bool shown_ = false;
  QString connStr_;
  QString cleanState_;
};

extern TfrmSettings* frmSettings;
