#pragma once
// The register editor: lists, adds, changes and deletes the shop's registers
// (register number and fiscal serial number).
#include "definitions/DefinitionDialog.h"

class ListGrid;
class QLabel;
class QLineEdit;
class QSpinBox;

class TfrmKasaTanim : public DefinitionDialog {
  Q_OBJECT
 public:
  explicit TfrmKasaTanim(QWidget* parent = nullptr);
  ~TfrmKasaTanim() override;

  QLabel* Label14 = nullptr;
  QSpinBox* edtKasaNo = nullptr;
  QLabel* Label15 = nullptr;
  QLineEdit* edtSeriNo = nullptr;
  QLineEdit* edtKasaID = nullptr;
  ListGrid* grdKrediTus = nullptr;

  void spKasaListAfterScroll(int row);
  void btnNewClick() override;
  void btnSaveProgClick() override;

 protected:
  ListGrid* list() const override { return grdKrediTus; }
  const QSpinBox* numberEdit() const override { return edtKasaNo; }
};

extern TfrmKasaTanim* frmKasaTanim;
