#include "definitions/untKasaTanim.h"

#include "definitions/DefinitionRules.h"
#include "definitions/EditorChecks.h"
#include "dmMain.h"
#include "platform/ListGrid.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

TfrmKasaTanim* frmKasaTanim = nullptr;

namespace {
constexpr int kMaxKasaNo = 255;
// Wide enough that a number out of range shows as typed and is refused by name.
constexpr int kTypedLimit = 999999;
// Serial numbers are typed with blanks between their groups of characters.
constexpr int kShownSerialLength = 17;
// A register's messages keep it: those it never took go after a day (the
// data exchange clears them), those it took stay.
const QString kKasaMesajlari = QStringLiteral(
    "Kasa silinemedi: bu kasaya gönderilmiş mesajlar var.\n"
    "Kasanın almadığı mesajlar bir gün sonra kendiliğinden silinir; başka mesajı yoksa kasa o zaman "
    "silinebilir. Kasanın aldığı mesajlar saklanır: mesaj almış bir kasa bu programdan silinemez.");
}

TfrmKasaTanim::TfrmKasaTanim(QWidget* parent)
    : DefinitionDialog({QStringLiteral("Kasa Tanımları"), QStringLiteral("SP_KASA_DELETE"),
                        QStringLiteral("Kasa Tanımını Silmek İstiyor musunuz?"), QStringLiteral("SP_KASA_LIST"),
                        QStringLiteral("SERVERCASHREGISTERID"), QStringLiteral("CASHREGISTERNO"),
                        {QStringLiteral("CASHREGISTERNO"), QStringLiteral("REGISTERCODE")}, kKasaMesajlari},
                       parent) {
  edtSeriNo = new QLineEdit(sTabSheet2);
  // Taken whole: the blanks go and a longer serial number is refused, never cut.
  definitions::FitWholeValue(edtSeriNo, kShownSerialLength);
  edtKasaNo = new QSpinBox(sTabSheet2);
  edtKasaNo->setRange(-kTypedLimit, kTypedLimit);
  edtKasaNo->setValue(0);
  edtKasaNo->setFixedWidth(80);
  Label15 = addFieldRow(0, QStringLiteral("Seri No"), edtSeriNo);
  Label14 = addFieldRow(1, QStringLiteral("Kasa No"), edtKasaNo);
  edtKasaID = makeKeyEdit();

  grdKrediTus = new ListGrid({{QStringLiteral("CASHREGISTERNO"), QStringLiteral("Kasa No"), 80},
                              {QStringLiteral("REGISTERCODE"), QStringLiteral("Seri No"), 154}},
                             sTabSheet2);
  grdKrediTus->horizontalHeader()->setStretchLastSection(true);  // the list's whole width
  setList(grdKrediTus);
  setTabOrder(grdKrediTus, edtSeriNo);
  setTabOrder(edtSeriNo, edtKasaNo);
  connect(grdKrediTus, &ListGrid::currentRowChanged, this, &TfrmKasaTanim::spKasaListAfterScroll);
}

TfrmKasaTanim::~TfrmKasaTanim() {
  if (frmKasaTanim == this) frmKasaTanim = nullptr;
}

void TfrmKasaTanim::spKasaListAfterScroll(int row) {
  // An empty list leaves no register in the fields, and no stale key a save
  // would take for an existing register.
  if (row < 0) {
    edtKasaID->clear();
    edtKasaNo->setValue(0);
    edtSeriNo->clear();
    MarkClean();
    return;
  }
  edtKasaID->setText(grdKrediTus->currentValue(QStringLiteral("SERVERCASHREGISTERID")).toString());
  edtKasaNo->setValue(grdKrediTus->currentValue(QStringLiteral("CASHREGISTERNO")).toInt());
  edtSeriNo->setText(grdKrediTus->currentValue(QStringLiteral("REGISTERCODE")).toString());
  MarkClean();
}

void TfrmKasaTanim::btnNewClick() {
  // The number proposed is free in the list as it is now.
  ReopenList([this] {
    QVector<int> used;
    const db::ResultSet& rs = grdKrediTus->rows()->result();
    for (int r = 0; r < rs.size(); ++r) used << rs.value(r, QStringLiteral("CASHREGISTERNO")).toInt();
    if (definitions::NoFreeNumber(used, kMaxKasaNo))
      return ui::showMessage(definitions::NoFreeNumberText(Label14->text(), kMaxKasaNo));
    definitions::ForgetCurrentRow(grdKrediTus);
    edtKasaID->clear();
    edtKasaNo->setValue(definitions::ProposeFreeNumber(used, kMaxKasaNo));
    edtSeriNo->clear();
    edtSeriNo->setFocus();
    MarkClean();
  });
}

void TfrmKasaTanim::btnSaveProgClick() {
  definitions::RequireNumbers({{edtKasaNo, {Label14->text(), 0, kMaxKasaNo}}});
  SaveAndReopen(QStringLiteral("SP_KASA_INSERT_UPDATE"),
                {{QStringLiteral("@CASHREGISTERNO"), edtKasaNo->value()},
                 {QStringLiteral("@REGISTERCODE"), definitions::RegisterCodeFromInput(edtSeriNo->text())}},
                {{Label14->text(), QStringLiteral("@CASHREGISTERNO")}, {Label15->text(), QStringLiteral("@REGISTERCODE")}});
}
