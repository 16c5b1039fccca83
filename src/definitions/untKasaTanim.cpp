#include "definitions/untKasaTanim.h"

#include "definitions/DefinitionRules.h"
#include "dmMain.h"
#include "platform/ListGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

TfrmKasaTanim* frmKasaTanim = nullptr;

namespace {
constexpr int kMaxKasaNo = 255;
}

TfrmKasaTanim::TfrmKasaTanim(QWidget* parent)
    : DefinitionDialog({QStringLiteral("Kasa Tanımları"), QStringLiteral("SP_KASA_DELETE"),
                        QStringLiteral("Kasa Tanımını Silmek İstiyor musunuz?")},
                       parent) {
  edtSeriNo = new QLineEdit(sTabSheet2);
  edtSeriNo->setMaxLength(12);
  edtSeriNo->setFixedWidth(154);
  edtKasaNo = new QSpinBox(sTabSheet2);
  edtKasaNo->setRange(0, kMaxKasaNo);
  edtKasaNo->setValue(0);
  edtKasaNo->setFixedWidth(80);
  Label15 = addFieldRow(0, QStringLiteral("Seri No"), edtSeriNo);
  Label14 = addFieldRow(1, QStringLiteral("Kasa No"), edtKasaNo);
  edtKasaID = makeKeyEdit();

  grdKrediTus = new ListGrid({{QStringLiteral("CASHREGISTERNO"), QStringLiteral("Kasa No"), 80},
                              {QStringLiteral("REGISTERCODE"), QStringLiteral("Seri No"), 154}},
                             sTabSheet2);
  setList(grdKrediTus);
  setTabOrder(grdKrediTus, edtSeriNo);
  setTabOrder(edtSeriNo, edtKasaNo);
  connect(grdKrediTus, &ListGrid::currentRowChanged, this, &TfrmKasaTanim::spKasaListAfterScroll);
}

TfrmKasaTanim::~TfrmKasaTanim() {
  if (frmKasaTanim == this) frmKasaTanim = nullptr;
}

void TfrmKasaTanim::ReopenList() {
  grdKrediTus->setResult(dmdPrj->ConnDB.callProc(QStringLiteral("SP_KASA_LIST")));
}

void TfrmKasaTanim::spKasaListAfterScroll(int row) {
  // An empty list leaves no register in the fields, and no stale key a save
  // would take for an existing register.
  if (row < 0) {
    edtKasaID->clear();
    edtKasaNo->setValue(0);
    edtSeriNo->clear();
    return;
  }
  edtKasaID->setText(grdKrediTus->currentValue(QStringLiteral("SERVERCASHREGISTERID")).toString());
  edtKasaNo->setValue(grdKrediTus->currentValue(QStringLiteral("CASHREGISTERNO")).toInt());
  edtSeriNo->setText(grdKrediTus->currentValue(QStringLiteral("REGISTERCODE")).toString());
}

void TfrmKasaTanim::btnNewClick() {
  ReopenList();
  edtKasaID->clear();
  edtKasaNo->setValue(definitions::ProposeNextNumber(edtKasaNo->value(), kMaxKasaNo));
  edtSeriNo->clear();
  edtSeriNo->setFocus();
}

void TfrmKasaTanim::btnSaveProgClick() {
  SaveAndReopen(QStringLiteral("SP_KASA_INSERT_UPDATE"),
                {{QStringLiteral("@CASHREGISTERNO"), edtKasaNo->value()},
                 {QStringLiteral("@REGISTERCODE"), definitions::RegisterCodeFromInput(edtSeriNo->text())}});
}
