#pragma once
// The POS credit-type editor: ties a register credit key number to a bank
// chosen from the fixed bank list.
#include "definitions/DefinitionDialog.h"

class ListGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TfrmPosKrediTanim : public DefinitionDialog {
  Q_OBJECT
 public:
  explicit TfrmPosKrediTanim(QWidget* parent = nullptr);
  ~TfrmPosKrediTanim() override;

  QLabel* Label14 = nullptr;
  QSpinBox* edtKrediNo = nullptr;
  QLabel* Label15 = nullptr;
  QComboBox* cbxBkmNo = nullptr;
  QLineEdit* edtId = nullptr;
  ListGrid* grdList = nullptr;

  void spListAfterScroll(int row);
  void btnNewClick() override;
  void btnSaveProgClick() override;

 protected:
  ListGrid* list() const override { return grdList; }
  const QSpinBox* numberEdit() const override { return edtKrediNo; }
};

extern TfrmPosKrediTanim* frmPosKrediTanim;
