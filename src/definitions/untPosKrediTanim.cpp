/*
 * Edits POS credit types through DefinitionDialog, which is given the list, delete and
 * insert-update procedure names and the key and number columns. This class adds the credit number
 * and bank fields and fills them from the list's current row. "Yeni" proposes a free number
 * between 1 and 99 with the first bank, and saving checks the number and bank pair before it is
 * written.
 */
#include "definitions/untPosKrediTanim.h"

#include "definitions/DefinitionRules.h"
#include "definitions/EditorChecks.h"
#include "dmMain.h"
#include "platform/ListGrid.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

TfrmPosKrediTanim* frmPosKrediTanim = nullptr;

namespace {
constexpr int kMaxKrediNo = 99;
}

TfrmPosKrediTanim::TfrmPosKrediTanim(QWidget* parent)
    : DefinitionDialog({QStringLiteral("Pos Kredi Tanımları"), QStringLiteral("SP_KREDI_TIP_DELETE"),
                        QStringLiteral("Kredi Tanımını Silmek İstiyor musunuz?"), QStringLiteral("SP_KREDI_TIP_LIST"),
                        QStringLiteral("ID"), QStringLiteral("KREDINO"),
                        {QStringLiteral("KREDINO"), QStringLiteral("BKMNO"), QStringLiteral("BANKAADI")}, {}},
                       parent) {
  edtKrediNo = new QSpinBox(sTabSheet2);
  // Wide enough that a number out of range shows as typed and is refused by name.
  edtKrediNo->setRange(-999999, 999999);
  edtKrediNo->setSingleStep(1);
  edtKrediNo->setValue(0);
  edtKrediNo->setFixedWidth(80);
  cbxBkmNo = new QComboBox(sTabSheet2);
  cbxBkmNo->setEditable(false);
  cbxBkmNo->setFixedWidth(305);
  cbxBkmNo->setMaxVisibleItems(20);
  // Bank names in index order; index -1 shows no bank until a row is shown.
  for (int i = 0; i < definitions::kBankCount; ++i) cbxBkmNo->addItem(definitions::BankName(i));
  cbxBkmNo->setCurrentIndex(-1);
  Label14 = addFieldRow(0, QStringLiteral("Kredi No"), edtKrediNo);
  Label15 = addFieldRow(1, QStringLiteral("Banka Adı"), cbxBkmNo);
  edtId = makeKeyEdit();

  grdList = new ListGrid({{QStringLiteral("KREDINO"), QStringLiteral("Kredi No"), 80},
                          {QStringLiteral("BKMNO"), QStringLiteral("Bkm No"), 80},
                          {QStringLiteral("BANKAADI"), QStringLiteral("Banka Adı"), 300}},
                         sTabSheet2);
  grdList->horizontalHeader()->setStretchLastSection(true);  // the list's whole width
  setList(grdList);
  setTabOrder(edtKrediNo, cbxBkmNo);
  setTabOrder(cbxBkmNo, grdList);
  connect(grdList, &ListGrid::currentRowChanged, this, &TfrmPosKrediTanim::spListAfterScroll);
}

TfrmPosKrediTanim::~TfrmPosKrediTanim() {
  if (frmPosKrediTanim == this) frmPosKrediTanim = nullptr;
}

void TfrmPosKrediTanim::spListAfterScroll(int) {
  // An empty list reads as an empty key, 0 and no bank: no stale key stays.
  edtId->setText(grdList->currentValue(QStringLiteral("ID")).toString());
  edtKrediNo->setValue(grdList->currentValue(QStringLiteral("KREDINO")).toInt());
  // FindBankIndex turns the row's BKMNO code back into a combo index.
  cbxBkmNo->setCurrentIndex(definitions::FindBankIndex(grdList->currentValue(QStringLiteral("BKMNO")).toInt()));
  MarkClean();
}

void TfrmPosKrediTanim::btnNewClick() {
  // The number proposed is free in the list as it is now.
  ReopenList([this] {
    QVector<int> used;
    const db::ResultSet& rs = grdList->rows()->result();
    // The numbers of the rows now in the list, which after the reopen may differ from before the
    // click.
    for (int r = 0; r < rs.size(); ++r) used << rs.value(r, QStringLiteral("KREDINO")).toInt();
    // The last argument makes 1 the lowest usable number, so only 1 to 99 count as free.
    if (definitions::NoFreeNumber(used, kMaxKrediNo, 1))
      return ui::showMessage(definitions::NoFreeNumberText(Label14->text(), kMaxKrediNo, 1));
    definitions::ForgetCurrentRow(grdList);
    edtId->clear();
    // Credit numbers from 1: 0 is refused on save.
    edtKrediNo->setValue(definitions::ProposeFreeNumber(used, kMaxKrediNo, 1));
    cbxBkmNo->setCurrentIndex(0);
    MarkClean();
  });
}

void TfrmPosKrediTanim::btnSaveProgClick() {
  const int bank = cbxBkmNo->currentIndex();
  // The range 0 to 99 is checked only for a bank after the first; for index 0 or no bank,
  // CreditTypeInputError alone judges the pair.
  if (bank > 0) definitions::RequireNumbers({{edtKrediNo, {Label14->text(), 0, kMaxKrediNo}}});
  if (const QString error = definitions::CreditTypeInputError(bank, edtKrediNo->value()); !error.isEmpty()) {
    ui::showMessage(error);
    return;
  }
  SaveAndReopen(QStringLiteral("SP_KREDI_TIP_INSERT_UPDATE"),
                {{QStringLiteral("@KREDINO"), edtKrediNo->value()},
                 {QStringLiteral("@BKMNO"), definitions::Banks[bank].code},
                 {QStringLiteral("@BANKAADI"), cbxBkmNo->currentText()}},
                {{Label14->text(), QStringLiteral("@KREDINO")}, {Label15->text(), QStringLiteral("@BANKAADI")}});
}
