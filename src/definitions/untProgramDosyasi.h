#pragma once
// The registers' program file: receipt header and register messages, the
// seven lists the registers load (credit keys, VAT departments, label groups,
// labelled keys, scale barcode formats, invoice coordinates, meal-voucher
// firms) and sending the settings to the registers through the message queue.
#include "definitions/EditorChecks.h"
#include "definitions/EditorWrite.h"
#include "platform/Database.h"
#include "platform/ListGrid.h"

#include <QDialog>
#include <QHash>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class EnterAsTab;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TID;
namespace definitions {
class EditorWriter;
}

// One register of the sending page's list.
class TPosKasa {
 public:
  TPosKasa(int ASERVERCASHREGISTERID, int ACASHREGISTERNO)
      : fSERVERCASHREGISTERID(ASERVERCASHREGISTERID), fCASHREGISTERNO(ACASHREGISTERNO) {}
  int SERVERCASHREGISTERID() const { return fSERVERCASHREGISTERID; }
  void setSERVERCASHREGISTERID(int value) { fSERVERCASHREGISTERID = value; }
  int CASHREGISTERNO() const { return fCASHREGISTERNO; }
  void setCASHREGISTERNO(int value) { fCASHREGISTERNO = value; }

 private:
  int fSERVERCASHREGISTERID;
  int fCASHREGISTERNO;
};

class TfrmProgramDosyasi : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmProgramDosyasi(QWidget* parent = nullptr);
  ~TfrmProgramDosyasi() override;

  // Reads the header page, the label-group choice, every list and the
  // registers on the worker and shows them (the controls wait meanwhile).
  void LoadProgramSettings();
  // Refills the label-group choice of the labelled-key page; nothing chosen.
  void FillLabelGroupCombo(const db::ResultSet& groups);
  // The group identifier attached to an item of cbxGrup; nullptr when none.
  const TID* GrupTID(int index) const;
  // The register attached to an item of lstKasa; nullptr when none.
  const TPosKasa* Kasa(int index) const;

  QTabWidget* pgGenel = nullptr;
  QWidget* tbsBaslik = nullptr;
  QWidget* tbsKredi = nullptr;
  QWidget* tbsDepartman = nullptr;
  QWidget* tbsGrup = nullptr;
  QWidget* tbsEtiket = nullptr;
  QWidget* tbsTerazi = nullptr;
  QWidget* tbsFatura = nullptr;
  QWidget* tbsYemek = nullptr;
  QWidget* tbsKasa = nullptr;

  QPushButton* btnCancel = nullptr;
  QPushButton* btnNew = nullptr;
  QPushButton* btnDel = nullptr;
  QPushButton* btnSaveProg = nullptr;

  // Receipt header: edtBaslik[0] ... edtBaslik[7] are header lines 1 to 8.
  std::array<QLineEdit*, 8> edtBaslik{};
  QLineEdit* edtLimit = nullptr;
  QLineEdit* edtVD = nullptr;
  QLineEdit* edtVN = nullptr;
  QLineEdit* edtMN = nullptr;
  QLineEdit* edtWeb = nullptr;
  QLineEdit* edtKM1 = nullptr;
  QLineEdit* edtKM2 = nullptr;
  QLineEdit* edtUM1 = nullptr;
  QLineEdit* edtUM2 = nullptr;
  QLineEdit* edtKK1 = nullptr;
  QLineEdit* edtKK2 = nullptr;

  // Credit keys.
  ListGrid* grdKrediTus = nullptr;
  QLineEdit* edtKrediTusAciklama = nullptr;
  QSpinBox* edtKrediTusNo = nullptr;
  QLineEdit* edtKrediTusID = nullptr;
  // VAT departments.
  QSpinBox* edtDeptNo = nullptr;
  QLineEdit* edtDeptID = nullptr;
  QLineEdit* edtDeptAd = nullptr;
  QLineEdit* edtDeptOran = nullptr;  // the rate with its two decimals, the Turkish way ("8,50")
  QCheckBox* chkDeptGida = nullptr;
  ListGrid* grdDept = nullptr;
  // Label groups.
  QSpinBox* edtGrupSiraNo = nullptr;
  QLineEdit* edtGrupAdi = nullptr;
  ListGrid* grdGrup = nullptr;
  // Labelled keys.
  ListGrid* grdEtiket = nullptr;
  QSpinBox* edtTusNo = nullptr;
  QLineEdit* edtBarkod = nullptr;
  QLineEdit* edtUrunAdi = nullptr;
  QComboBox* cbxGrup = nullptr;
  // Scale barcode formats.
  QComboBox* cbxTip = nullptr;
  QSpinBox* edtBayrak = nullptr;
  QSpinBox* edtKod = nullptr;
  QSpinBox* edtMiktar = nullptr;
  ListGrid* grdTerazi = nullptr;
  // Invoice coordinates.
  QComboBox* cbxBelgeTipi = nullptr;
  QSpinBox* edtSatir = nullptr;
  QSpinBox* edtX1 = nullptr;
  QSpinBox* edtY1 = nullptr;
  QSpinBox* edtX2 = nullptr;
  QSpinBox* edtY2 = nullptr;
  QSpinBox* edtX3 = nullptr;
  QSpinBox* edtY3 = nullptr;
  ListGrid* grdKoordinat = nullptr;
  // Meal-voucher firms.
  QSpinBox* edtFirmaNo = nullptr;
  QLineEdit* edtFirma = nullptr;
  QLineEdit* edtFisNotu1 = nullptr;
  QLineEdit* edtFisNotu2 = nullptr;
  QSpinBox* edtKrediNo = nullptr;
  ListGrid* grdYemek = nullptr;
  QLineEdit* edtYemekCekiID = nullptr;
  QPushButton* sBitBtn3 = nullptr;
  // Sending.
  QListWidget* lstKasa = nullptr;
  QPushButton* btnAllSelected = nullptr;
  QPushButton* sBitBtn5 = nullptr;
  QPushButton* sBitBtn1 = nullptr;
  QPushButton* sBitBtn2 = nullptr;

  // The handlers throw db::DbError on a server error; the buttons show it in
  // the error box.
  void btnNewClick();
  void btnDelClick();
  void btnSaveProgClick();
  void btnCancelClick();
  void btnAllSelectedClick();
  void sBitBtn5Click();
  void sBitBtn1Click();
  void sBitBtn2Click();
  void sBitBtn3Click();
  // Looks the barcode field's product up into the product-name field.
  void edtBarkodKeyDown();

  // Some page's fields differ from the row (or proposal) last put into them.
  bool HasUnsavedChanges() const;
  // A save or delete of a list page, or a read of the lists, is running: the
  // window waits for it and does not close.
  bool Saving() const;
  void done(int result) override;

  void spKrediTusListAfterScroll();
  void spDeptListAfterScroll();
  void spGrupListAfterScroll();
  void spEtiketListAfterScroll();
  void spTeraziListAfterScroll();
  void spKoordinatListAfterScroll();
  void spYemekListAfterScroll();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Action = void (TfrmProgramDosyasi::*)();
  struct PageActions {
    QWidget* page;
    Action onNew;
    Action onDel;
    Action onSave;
  };

  void FormCreate();
  void FormShow();
  // The focus to the page's first field, as Tab would reach it.
  void FocusFirstField(QWidget* page);
  QWidget* BuildBaslikPage();
  QWidget* BuildKrediPage();
  QWidget* BuildDepartmanPage();
  QWidget* BuildGrupPage();
  QWidget* BuildEtiketPage();
  QWidget* BuildTeraziPage();
  QWidget* BuildFaturaPage();
  QWidget* BuildYemekPage();
  QWidget* BuildKasaPage();
  void FillKasaList(const db::ResultSet& registers);
  // Shows the header as read; it is what a save of the header must still find.
  void ShowHeader(const db::ResultSet& header);
  // False, and says so, while the settings could not be read: nothing the
  // window did not read is saved or sent.
  bool SettingsRead() const;
  // The lists the window reads when it opens, after the header.
  QVector<ListGrid*> LoadedGrids() const;
  // Shows what LoadProgramSettings read: the header, the lists, the registers.
  void ShowProgramSettings(const QVector<db::ResultSet>& lists);
  void Dispatch(Action PageActions::*which);
  QVector<PageActions> Pages() const;

  // The list pages' common steps.
  ListGrid* MakeList(const QString& proc, QVector<GridColumn> columns, QWidget* parent,
                     Action afterScroll);
  // Shows the list as read: the row the page's fields name stays current
  // (the row just saved), the first row otherwise or when followFields is false.
  void ShowList(ListGrid* grid, db::ResultSet rs, bool followFields = true);
  int RowNamedByFields(const ListGrid* grid, const db::ResultSet& rs) const;
  // New starts from the list as it is now, with no row highlighted: the list
  // is read on the worker (the controls wait), then propose fills the fields
  // and they count as saved; propose returns false when it proposed nothing
  // (no number free), and the row shown stays. A failed read is shown in the error box and
  // proposes nothing.
  void ReopenForNew(ListGrid* grid, std::function<bool()> propose);
  // A save or delete of a list page, on the worker. key names the row the
  // fields were filled from (empty for a new row): it is written only while
  // it is as the list showed it. A new number no other row may hold is
  // refused when one does. A refusal names the field the server refused,
  // when it can be told.
  void SaveRow(const QString& proc, const db::Params& params, ListGrid* grid,
               const QVector<definitions::SentField>& fields, const QVariantList& key,
               const QVector<definitions::NumberInUse>& numbers);
  void DeleteRow(const QString& proc, const db::Params& params, ListGrid* grid, const QVariantList& key);
  // Runs the write of a page's row and shows the lists read again.
  void WriteRow(ListGrid* grid, const QVariantList& key, definitions::EditorWrite write,
                std::function<void(const definitions::WriteOutcome&)> done);
  // Each list's key columns and the columns a change of which counts.
  void SetRowRules();
  void SendToTicked(int code, const QString& doneText);
  // Queues the message for the registers (every one when ids is empty) on the worker.
  void Queue(int code, const QString& ids, const QString& doneText);
  // A call on the worker that changes no shown row (the header, the messages).
  void Call(const QString& proc, const db::Params& params, std::function<void(const definitions::WriteOutcome&)> done);
  // The page's fields as they are now count as saved.
  void MarkClean(const QWidget* page);
  QString PageCaption(const QWidget* page) const;

  void BaslikNew();
  void BaslikDel();
  void BaslikSave();
  void KrediNew();
  void KrediDel();
  void KrediSave();
  void DeptNew();
  void DeptDel();
  void DeptSave();
  void GrupNew();
  void GrupDel();
  void GrupSave();
  void EtiketNew();
  void EtiketDel();
  void EtiketSave();
  void TeraziNew();
  void TeraziDel();
  void TeraziSave();
  // A flag no format of the chosen type uses.
  bool ProposeTeraziBayrak();
  void KoordinatNew();
  void KoordinatDel();
  void KoordinatSave();
  void YemekNew();
  void YemekDel();
  void YemekSave();

  bool IsFirstRun = true;
  bool read_ = false;       // the header, the lists and the registers were read
  db::ResultSet header_;    // the header as last read or saved
  EnterAsTab* enterAsTab_ = nullptr;
  QHash<ListGrid*, QString> listProcs_;
  struct RowRule {
    QStringList keyColumns;
    QStringList columns;
  };
  QHash<const ListGrid*, RowRule> rowRules_;
  std::unique_ptr<definitions::EditorWriter> writer_;
  QHash<const QWidget*, QString> cleanStates_;  // per editing page
  // The key of the row the fields were filled from; null after New. A save
  // names it, so that a row deleted meanwhile is reported, not written anew.
  QVariant grupKaydi_;
  QVariant etiketKaydi_;
  QVariant teraziTipKaydi_;
  QVariant teraziBayrakKaydi_;
  int teraziBayrakOnerisi_ = -1;  // the flag New proposed for a new format
  QVariant koordinatKaydi_;
  std::vector<std::unique_ptr<TID>> grupIDs_;       // one per item of cbxGrup
  std::vector<std::unique_ptr<TPosKasa>> kasalar_;  // one per item of lstKasa
};

extern TfrmProgramDosyasi* frmProgramDosyasi;
