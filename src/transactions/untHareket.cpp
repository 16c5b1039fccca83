/*
 * Builds the transaction dialog and drives its two jobs on the shared transaction worker. The day
 * run is a chain: CreateHr posts one day, and its callback CreateHrDone either posts the next day
 * or ends the run. The Z-report run is one job that ends in ZReportsDone. SetBusy wraps both, and
 * a close asked for meanwhile is kept in closePending_ until the work ends.
 */
#include "transactions/untHareket.h"

#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"
#include "settings/SettingsStore.h"
#include "transactions/HareketWorker.h"
#include "transactions/MaskedDateEdit.h"
#include "transactions/StatusLabel.h"
#include "untGeneral.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Cleared by the destructor only while it still points to this window.
TfrmHareket* frmHareket = nullptr;

namespace {

const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
constexpr int kWidth = 237, kHeight = 211;

MaskedDateEdit* dateEdit(QWidget* parent) { return new MaskedDateEdit(QDate::currentDate(), parent); }

}  // namespace

TfrmHareket::TfrmHareket(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TfrmHareket"));
  setWindowTitle(QStringLiteral("Hareket Oluşturma"));
  setFixedSize(kWidth, kHeight);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlGunSonu = new QFrame(this);
  pnlGunSonu->setFrameShape(QFrame::StyledPanel);
  outer->addWidget(pnlGunSonu);

  auto* grid = new QGridLayout(pnlGunSonu);
  grid->setContentsMargins(12, 6, 12, 4);
  grid->setVerticalSpacing(6);
  lblGunSonuTitle = BoldLabel(QStringLiteral("HAREKET OLUŞTURMA"), pnlGunSonu);
  QFont tf = lblGunSonuTitle->font();
  tf.setUnderline(true);
  lblGunSonuTitle->setFont(tf);
  lblGunSonuTitle->setStyleSheet(QStringLiteral("color: maroon;"));
  lblGunSonuTitle->setAlignment(Qt::AlignHCenter);
  grid->addWidget(lblGunSonuTitle, 0, 0, 1, 2);

  lblGunSonuIlkTarih = BoldLabel(QStringLiteral("İlk Tarih"), pnlGunSonu);
  edtGunSonuIlkTarih = dateEdit(pnlGunSonu);
  lblGunSonuSonTarih = BoldLabel(QStringLiteral("Son Tarih"), pnlGunSonu);
  edtGunSonuSonTarih = dateEdit(pnlGunSonu);
  grid->addWidget(lblGunSonuIlkTarih, 1, 0);
  grid->addWidget(edtGunSonuIlkTarih, 1, 1);
  grid->addWidget(lblGunSonuSonTarih, 2, 0);
  grid->addWidget(edtGunSonuSonTarih, 2, 1);

  btnGunSonuOk = EditorButton(QStringLiteral("Tamam"), pnlGunSonu, true);
  btnGunSonuClose = EditorButton(QStringLiteral("Kapat"), pnlGunSonu, true);
  sBitBtn1 = EditorButton(QStringLiteral("Z Raporu Oluştur"), pnlGunSonu, true);
  grid->addWidget(btnGunSonuOk, 3, 0);
  grid->addWidget(btnGunSonuClose, 3, 1);
  grid->addWidget(sBitBtn1, 4, 0, 1, 2);

  lblInfo = new StatusLabel(pnlGunSonu);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  grid->addWidget(lblInfo, 5, 0, 1, 2);
  // The status row takes any spare height, so the fields and buttons keep their place when the
  // window grows.
  grid->setRowStretch(5, 1);

  setTabOrder(edtGunSonuIlkTarih, edtGunSonuSonTarih);
  setTabOrder(edtGunSonuSonTarih, btnGunSonuOk);
  setTabOrder(btnGunSonuOk, btnGunSonuClose);
  setTabOrder(btnGunSonuClose, sBitBtn1);
  edtGunSonuIlkTarih->setFocus();

  connect(btnGunSonuOk, &QPushButton::clicked, this, &TfrmHareket::btnGunSonuOkClick);
  connect(btnGunSonuClose, &QPushButton::clicked, this, &TfrmHareket::btnGunSonuCloseClick);
  connect(sBitBtn1, &QPushButton::clicked, this, &TfrmHareket::sBitBtn1Click);
  new EnterAsTab(this);
  // The same worker the main window's timer pass uses, so a timer pass and this window's jobs
  // queue one after the other.
  worker_ = transactions::HareketWorker::Shared();
}

TfrmHareket::~TfrmHareket() {
  if (frmHareket == this) frmHareket = nullptr;
}

void TfrmHareket::SetBusy(bool busy) {
  busy_ = busy;
  // Close is disabled too. Escape and the title-bar close then reach reject and closeEvent, which
  // defer the close.
  for (QPushButton* b : {btnGunSonuOk, btnGunSonuClose, sBitBtn1}) b->setEnabled(!busy);
  if (!busy) {
    emit WorkFinished();
    // busy_ is already false here, so the deferred close now goes through.
    if (closePending_) close();
  }
}

void TfrmHareket::SetStatus(const QString& text) {
  lblInfo->setText(text);
  lblInfo->setToolTip(text);
  // The label's width is fixed with the window's; its height gives way.
  setFixedSize(kWidth, kHeight);
  layout()->activate();
  // Extra height the wrapped text needs: a label 20 high that needs 46 gives 26, and the window
  // becomes 237 by 237.
  const int missing = lblInfo->heightForWidth(lblInfo->width()) - lblInfo->height();
  if (missing > 0) {
    setFixedSize(kWidth, kHeight + missing);
    layout()->activate();
  }
}

void TfrmHareket::btnGunSonuOkClick() {
  if (busy_) return;
  if (!DatesValid()) return;  // a date refused is said before the question
  if (!ui::askYesNo(QStringLiteral("Hareket Dosyalarını Oluşturmak İstiyor musunuz?"))) return;
  // Busy before the first day is posted, so a second click meanwhile stops at the busy_ check.
  SetBusy(true);
  CreateHr(edtGunSonuIlkTarih->date());
}

// One day on the worker; the next follows when it is done, against the last
// date as it reads then.
void TfrmHareket::CreateHr(const QDate& tarih) {
  gun_ = tarih;
  if (!edtGunSonuSonTarih->date().isValid()) {  // changed meanwhile
    transactions::DayPassResult stop;
    // Handed on as a failed result, so the run ends through the same path as a failed day.
    stop.AddError(edtGunSonuSonTarih->invalidText());
    CreateHrDone(stop);
    return;
  }
  // Past the last date, the run is complete. When the first date is later than the last, the run
  // ends here at once with the success text and writes nothing.
  if (gun_ > edtGunSonuSonTarih->date()) {
    SetStatus(QStringLiteral("Dosyalar Oluşturuldu."));
    SetBusy(false);
    return;
  }
  SetStatus(gun_.toString(kDateFormat) + QStringLiteral(" Dosyaları Oluşturuluyor..."));
  // timerMode is false for this window's run. The callback comes back on the GUI thread, and only
  // while this window lives.
  worker_->RunDayPass(gun_, false, transactions::DayPassSettings::FromIni(), this,
                      [this](const transactions::DayPassResult& r) { CreateHrDone(r); });
}

void TfrmHareket::CreateHrDone(const transactions::DayPassResult& result) {
  // A day counts as done only when its folder was found and no error came back. From 01.12 to
  // 03.12, three days are posted.
  if (result.folderFound && result.firstError.isEmpty()) {
    CreateHr(gun_.addDays(1));
    return;
  }
  // The run ends with its outcome in the status line, also when no box can
  // be shown (another one is open).
  const QString error = result.folderFound ? result.ErrorText() : transactions::kHareketYoluYok;
  SetStatus(gun_.toString(kDateFormat) + QStringLiteral(" Dosyaları Oluşturulamadı: ") + error);
  // A missing folder gets a plain message; any other error gets the error box.
  if (!result.folderFound)
    ui::showMessage(error);
  else
    ui::showError(error);
  SetBusy(false);
}

void TfrmHareket::btnGunSonuCloseClick() { close(); }

bool TfrmHareket::DatesValid() {
  for (MaskedDateEdit* e : {edtGunSonuIlkTarih, edtGunSonuSonTarih})
    if (!e->date().isValid()) {
      ui::showError(e->invalidText());
      return false;
    }
  return true;
}

void TfrmHareket::sBitBtn1Click() {
  if (busy_) return;
  const QString folder = settings::PathHareket();
  // Unlike the day run, the folder is checked here, before the dates and before the worker is
  // asked.
  if (!transactions::FolderExists(folder)) {
    ui::showMessage(transactions::kHareketYoluYok);
    return;
  }
  if (!DatesValid()) return;
  SetStatus(QStringLiteral("Z Raporları Oluşturuluyor.."));
  SetBusy(true);
  // The dates are read once here, so changing the fields meanwhile does not affect this job.
  worker_->RunZReports(edtGunSonuIlkTarih->date(), edtGunSonuSonTarih->date(), folder, this,
                       [this](const transactions::ZReportResult& r) { ZReportsDone(r); });
}

void TfrmHareket::ZReportsDone(const transactions::ZReportResult& result) {
  if (result.error.isEmpty()) {
    SetStatus(QStringLiteral("İşlem Tamamlandı."));
  } else {
    SetStatus(QStringLiteral("Z Raporları Oluşturulamadı: ") + result.error);
    ui::showError(result.error);
  }
  SetBusy(false);
}

void TfrmHareket::reject() {
  if (busy_) {
    // Escape while busy only marks the close; SetBusy(false) carries it out.
    closePending_ = true;
    return;
  }
  QDialog::reject();
}

void TfrmHareket::closeEvent(QCloseEvent* event) {
  if (busy_) {  // closes when the work is done
    closePending_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
