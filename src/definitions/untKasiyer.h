#pragma once
// "Kasiyer Tanımları": the cashiers with their settings and permissions.
// Changes stay in the cashier objects until "K&aydet ve Kasaya Gönder"
// rewrites every cashier in one transaction and sends the cashier message to
// every register; closing without saving discards them. The list is read and
// saved on a worker with its own connection: the window answers meanwhile,
// its controls are disabled and it cannot be closed until the list is in or
// the save is done (EditorWriter, as every editor).
#include "definitions/KasiyerModel.h"

#include <QDialog>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
namespace definitions {
class EditorWriter;
struct WriteOutcome;
}

class TfrmKasiyer : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKasiyer(QWidget* parent = nullptr);
  ~TfrmKasiyer() override;

  QSpinBox* edtKasiyerNo = nullptr;
  QLineEdit* edtKasiyerAdi = nullptr;
  QLineEdit* edtPassword = nullptr;
  QLineEdit* edtOturumKodu = nullptr;
  QSpinBox* edtIndirimOrani = nullptr;
  QCheckBox* chkAnahtar = nullptr;
  QCheckBox* chkYetkili = nullptr;
  QGroupBox* rgpYetki = nullptr;
  QButtonGroup* rgpYetkiItems = nullptr;  // "X", "R", "Z": key level id + 1
  QLabel* lblInfo = nullptr;
  QProgressBar* prgKayit = nullptr;  // shown when a save takes more than a second
  QListWidget* lstKasiyer = nullptr;
  QListWidget* lstYetki = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnDel = nullptr;
  QPushButton* sBitBtn2 = nullptr;
  QPushButton* btnCancel = nullptr;
  QAction* mnSe1 = nullptr;
  QAction* SeimiTemizle1 = nullptr;
  QAction* KasiyerYetkileriniTmneUygula1 = nullptr;

  // The cashier of the selected entry; nullptr when none is selected.
  TKasiyer* SelectedKasiyer() const;
  // The cashiers of the list's entries, in list order.
  const std::vector<TKasiyer*>& Entries() const { return entries_; }
  // A save is running (started, its result not yet shown).
  bool Saving() const { return saving_; }
  // The list is being read (the window made, the list not yet shown).
  bool Loading() const { return loading_; }
  // Closing (Escape, "Kapat", the close box) does nothing while the list is
  // read or a save runs.
  void done(int result) override;

 public slots:
  void lstKasiyerClick();
  void edtKasiyerNoChange();
  void chkAnahtarClick();
  void rgpYetkiClick();
  void lstYetkiClickCheck(QListWidgetItem* item);
  void btnNewClick();
  void btnDelClick();
  void mnSe1Click();
  void SeimiTemizle1Click();
  void KasiyerYetkileriniTmneUygula1Click();
  void sBitBtn2Click();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;  // Escape, "Kapat" and the close box ask before unsaved edits go

 private:
  void FormCreate();
  void FormShow();
  void ListLoaded(std::vector<std::unique_ptr<TKasiyer>> list, const QString& error);
  void ShowList();
  int MaxKasiyerNo() const;
  void UpdateSelectedKasiyer();
  void AddEntry(TKasiyer* kasiyer);
  void SetAllBoxes(bool checked);
  void ShowAnahtar(int anahtar);
  void StartSave();
  void SaveFinished(const definitions::WriteOutcome& outcome);
  // The controls that wait while the list is read or saved.
  QList<QWidget*> Controls() const;
  // The pop-up menus' items wait with the controls.
  void SetActionsEnabled(bool enabled);

  bool IsChanging = false;
  bool shown_ = false;
  bool saving_ = false;
  bool loading_ = false;
  QString loadError_;
  bool listIncomplete_ = false;  // the list was not read whole: it is never saved
  std::unique_ptr<definitions::EditorWriter> writer_;  // reads the list, then saves it
  QTimer* progressDelay_ = nullptr;
  QString cleanState_;  // the cashiers as last read or saved
  std::vector<std::unique_ptr<TKasiyer>> owned_;  // every cashier made here, deleted entries too
  std::vector<TKasiyer*> entries_;                 // the list's entries, in order
  std::vector<TYetki*> shownYetki_;                // the permission of each box
};

extern TfrmKasiyer* frmKasiyer;
