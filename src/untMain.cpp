#include "untMain.h"

#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "exchange/DataPass.h"
#include "exchange/EfaturaLookup.h"
#include "platform/ListGrid.h"
#include "platform/Prompter.h"
#include "platform/Worker.h"
#include "settings/SettingsStore.h"
#include "transactions/HareketWorker.h"
#include "transactions/untHareket.h"
#include "untGeneral.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

bool CanCloseMain = false;
TfrmMain* frmMain = nullptr;

// What a step of the data exchange hands back from the worker.
struct DataPassReport {
  bool ran = false;  // the step ran (the worker's connection was there)
  exchange::DataPassResult pass;
  QString aktifMesajNo;
  exchange::DataFolders folders;
  QString kasiyerResult;                     // the cashier import's result text
  std::optional<db::ResultSet> messageList;  // when the list is to be shown
  QString error;                             // an error that ended the step
};

// The picture lives in the core library's resources.
static void initResources() { Q_INIT_RESOURCE(resources); }

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  initResources();
  setObjectName(QStringLiteral("TfrmMain"));
  // Not freed on close: a pass may still be on the stack when the close is
  // asked for. The program block frees the window after the message loop.
  if (!frmMain) frmMain = this;
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* stage = new QWidget(central);
  Image1 = new QLabel(stage);
  Image1->setPixmap(QPixmap(QStringLiteral(":/background.jpg")));
  Image1->setScaledContents(true);
  lblInfo = new QLabel(stage);
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->move(40, 32);
  // Only the label itself: its tooltip keeps the tooltip's own colours.
  lblInfo->setStyleSheet(QStringLiteral("QLabel#lblInfo { color: white; font-weight: bold; }"));
  lblInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  chkMesajGuncel = new QCheckBox(QStringLiteral("Mesajlar Güncellensin"), stage);
  chkMesajGuncel->setChecked(true);
  // White caption on the picture; the box keeps its light ground and dark
  // tick (a style sheet colour would paint the tick white as well).
  QPalette caption = chkMesajGuncel->palette();
  caption.setColor(QPalette::WindowText, Qt::white);
  chkMesajGuncel->setPalette(caption);
  layout->addWidget(stage, 1);

  grdMesaj = new ListGrid(
      {{QStringLiteral("KASANO"), QStringLiteral("K.No"), 28},
       {QStringLiteral("MESAJTIPI"), QStringLiteral("Mesaj Tipi"), 99},
       {QStringLiteral("DURUM"), QStringLiteral("Durum"), 136},
       {QStringLiteral("ACIKLAMA"), QStringLiteral("Açıklama"), 125},
       {QStringLiteral("MESAJOLUSMATARIHI"), QStringLiteral("Mesaj O.Tarihi"), 90},
       {QStringLiteral("KASANINMESAJIALMATARIHI"), QStringLiteral("Kasa Msj.A.Tarihi"), 90},
       {QStringLiteral("KASANINISLEMINIBITIRMETARIHI"), QStringLiteral("Kasa İşl.Bit.Tarihi"), 90}},
      central);
  grdMesaj->setFixedHeight(132);
  QFont gf(QStringLiteral("Tahoma"));
  gf.setPixelSize(9);
  grdMesaj->setFont(gf);
  grdMesaj->verticalHeader()->setDefaultSectionSize(16);
  spMesajList = grdMesaj->rows();
  layout->addWidget(grdMesaj);
  setCentralWidget(central);

  stage->installEventFilter(this);  // keeps the picture and the box in place
  chkMesajGuncel->adjustSize();

  // Reached from the keyboard: Alt with the underlined letter, F10 or Alt alone.
  auto* anmlar1 = menuBar()->addMenu(QStringLiteral("&Tanımlar"));
  KasaTanmlar1 = anmlar1->addAction(QStringLiteral("&Kasa Tanımları"), this, &TfrmMain::KasaTanmlar1Click);
  KasiyerTanmlar1 = anmlar1->addAction(QStringLiteral("K&asiyer Tanımları"), this, &TfrmMain::KasiyerTanmlar1Click);
  P1 = anmlar1->addAction(QStringLiteral("&Pos Kredi Tip Tanımları"), this, &TfrmMain::P1Click);
  ProgramAyarlar1 = anmlar1->addAction(QStringLiteral("&Cihaz Program Ayarları"), this, &TfrmMain::ProgramAyarlar1Click);
  auto* hareket1 = menuBar()->addMenu(QStringLiteral("&Hareket"));
  HareketDosyasOluturma1 = hareket1->addAction(QStringLiteral("Hareket &Dosyası Oluşturma"), this,
                                               &TfrmMain::HareketDosyasOluturma1Click);

  tmrData = new QTimer(this);
  tmrData->setInterval(1000);
  connect(tmrData, &QTimer::timeout, this, &TfrmMain::tmrDataTimer);
  tmrHareket = new QTimer(this);
  connect(tmrHareket, &QTimer::timeout, this, &TfrmMain::tmrHareketTimer);

  resize(679, 664 + menuBar()->sizeHint().height());
  qApp->installEventFilter(this);  // key preview
  FormCreate();
  tmrData->start();
}

TfrmMain::~TfrmMain() {
  // A pass that runs stops before its next file; the thread is waited for.
  dataWorker_.reset();
  dataPassHold_.reset();
  kasiyerHold_.reset();
  hareketWorker_.reset();
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
  setWindowTitle(kCaption);
  const int seconds = settings::HrTime();
  // Seconds beyond what a timer holds wait as long as a timer can.
  tmrHareket->setInterval(static_cast<int>(std::min<qint64>(qint64(seconds) * 1000, INT_MAX)));
  // A period of 0 means the timer never fires.
  if (seconds > 0) tmrHareket->start();
}

void TfrmMain::ShowStatus(const QString& text) {
  if (text == lblInfo->text()) return;  // nothing to redraw
  lblInfo->setText(text);
  lblInfo->setToolTip(text);
  lblInfo->adjustSize();
}

QString TfrmMain::StatusText() const { return lblInfo->text(); }

void TfrmMain::ShowMessageList(const db::ResultSet& rows) {
  const db::ResultSet& shown = spMesajList->result();
  if (rows.columns == shown.columns && rows.rows == shown.rows) return;
  grdMesaj->setResult(rows);
}

void TfrmMain::ReportError(const QString& text) {
  if (!ui::showError(text)) ShowStatus(text);
}

bool TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const auto mods = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (key == Qt::Key_K && mods == Qt::ControlModifier) {
    CanCloseMain = true;
    close();  // waits for a running pass
    return true;
  }
  if (key == Qt::Key_F10 && mods == Qt::NoModifier) {
    OpenMenu();
    return true;
  }
  return false;
}

void TfrmMain::OpenMenu() {
  const QList<QAction*> menus = menuBar()->actions();
  if (!menus.isEmpty() && menuBar()->isEnabled()) menuBar()->setActiveAction(menus.first());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      auto* k = static_cast<QKeyEvent*>(event);
      altAlone_ = k->key() == Qt::Key_Alt && !k->isAutoRepeat();
      if (FormKeyDown(k->key(), k->modifiers())) return true;
    }
  } else if (event->type() == QEvent::KeyRelease) {
    // Alt pressed and let go alone opens the menu, where the style does not do it itself.
    auto* w = qobject_cast<QWidget*>(watched);
    auto* k = static_cast<QKeyEvent*>(event);
    if (w && w->window() == this && k->key() == Qt::Key_Alt && !k->isAutoRepeat() &&
        std::exchange(altAlone_, false) && !style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, this))
      OpenMenu();
  } else if (event->type() == QEvent::MouseButtonPress) {
    altAlone_ = false;
  } else if (event->type() == QEvent::Resize && watched == Image1->parentWidget()) {
    auto* stage = Image1->parentWidget();
    Image1->setGeometry(stage->rect());
    chkMesajGuncel->move(stage->width() - chkMesajGuncel->width() - 8,
                         stage->height() - chkMesajGuncel->height() - 4);
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!CanCloseMain) {
    event->ignore();
    return;
  }
  closeRequested_ = true;
  tmrData->stop();
  tmrHareket->stop();
  if (PassRunning()) {
    event->ignore();  // EndPass closes once the last pass has ended
    return;
  }
  event->accept();
}

MainPass::MainPass(TfrmMain* window) : window_(window) {
  if (window_) window_->BeginPass();
}

MainPass::~MainPass() {
  if (window_) window_->EndPass();
}

void TfrmMain::BeginPass() { ++passes_; }

void TfrmMain::EndPass() {
  if (--passes_ > 0 || !closeRequested_) return;
  // After the handler that held the pass has returned.
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TfrmMain::PostDataStep(DataStep step, void (TfrmMain::*done)(const DataPassReport&)) {
  if (!dataWorker_)
    dataWorker_ = std::make_unique<platform::Worker>(QStringLiteral("DataWorker"),
                                                     dmdPrj ? dmdPrj->ConnDB.connectionString() : QString());
  const bool readList = chkMesajGuncel->isChecked();
  const QPointer<TfrmMain> self(this);
  dataWorker_->Run<DataPassReport>(
      this,
      [self, step = std::move(step), readList](db::Connection& conn) {
        DataPassReport report;
        report.ran = true;
        exchange::DataPass pass(conn);
        // Each text reaches the status line in the order shown, before the
        // step's result.
        pass.showStatus = [self](const QString& text) {
          platform::HandBack(self, [self, text] { self->ShowStatus(text); });
        };
        pass.refreshMessageList = [&] {
          if (readList) report.messageList = conn.callProc(QStringLiteral("SP_MESAJ_DURUM_LIST"));
        };
        try {
          step(pass, report);
        } catch (const db::DbError& e) {
          report.error = e.text();
        } catch (const std::exception& e) {
          report.error = QString::fromUtf8(e.what());
        }
        return report;
      },
      &DataPassReport::error, [this, done](const DataPassReport& report) { (this->*done)(report); });
}

void TfrmMain::tmrDataTimer() {
  // The timer is off while a pass runs; a direct call must not start a second.
  if (dataPassRunning_ || Closing()) return;
  tmrData->stop();
  dataPassRunning_ = true;
  dataPassHold_ = std::make_unique<MainPass>(this);
  const bool kasiyerOpen = kasiyerMessage_ || frmKasiyer != nullptr;
  // The settings are read here, never on the worker.
  const exchange::DataFolders folders = exchange::FoldersFromSettings();
  const exchange::EfaturaService efatura = exchange::EfaturaServiceFromSettings();
  PostDataStep(
      [folders, efatura, kasiyerOpen, aktif = AktifMesajNo](exchange::DataPass& pass, DataPassReport& report) {
        report.folders = folders;
        report.aktifMesajNo = aktif;
        pass.cashierEditorOpen = [kasiyerOpen] { return kasiyerOpen; };
        pass.importEfatura = [efatura](db::Connection& conn, const QString& dataFolder,
                                       const exchange::StatusFn& status) {
          return exchange::EfaturaKullaniciSorgula(conn, dataFolder, status, efatura);
        };
        report.pass = pass.Run(folders, report.aktifMesajNo);
      },
      &TfrmMain::tmrDataPassDone);
}

void TfrmMain::tmrDataPassDone(const DataPassReport& report) {
  dataPassRunning_ = false;
  if (report.ran) AktifMesajNo = report.aktifMesajNo;
  if (report.messageList) ShowMessageList(*report.messageList);
  // A message file that cannot be read or marked stays reported while it
  // waits (an import's outcome shows until the next pass); once it is
  // readable or gone, so is its report.
  if (report.ran && report.error.isEmpty()) {
    const QString& standing = report.pass.standingProblem;
    if (!standing.isEmpty() && !report.pass.outcomeWritten && !report.pass.kasiyerPending)
      ShowStatus(standing);
    else if (standing.isEmpty() && !shownProblem_.isEmpty() && StatusText() == shownProblem_)
      ShowStatus(QString());
    shownProblem_ = standing;
  }
  // The pause until the next pass is the timer's period, counted from here.
  if (!Closing()) tmrData->start();
  if (report.pass.kasiyerPending) {
    kasiyerMessage_ = true;
    kasiyerHold_ = std::make_unique<MainPass>(this);
    dataPassHold_.reset();
    KasiyerTanmlar1->setEnabled(false);  // the message's editor opens after the import
    kasiyerFolders_ = report.folders;
    KasiyerMessageAsk();
  } else {
    dataPassHold_.reset();  // a close asked for meanwhile happens now
  }
  // While the box is open later passes go on and put their errors into the
  // status line. A lost link is shown in a box once per outage.
  if (!ReportOutage(platform::LinkOutage::Pass::Data, report.error) && !report.error.isEmpty())
    ReportError(report.error);
  emit DataPassEnded();
}

bool TfrmMain::ReportOutage(platform::LinkOutage::Pass pass, const QString& error) {
  const auto step = linkOutage_.Next(pass, error, StatusText());
  if (step.status) ShowStatus(*step.status);
  if (!platform::LinkOutage::IsLinkLost(error)) return false;
  if (step.showBox) ui::showError(error);
  return true;
}

void TfrmMain::KasiyerMessageAsk() {
  // Once the program is closing nothing more is asked: the answer is No; so
  // it is under an editor opened from the menu just before the message came.
  if (!Closing() && !frmKasiyer && ui::askYesNo(exchange::kKasiyerQuestion)) {
    PostDataStep(
        [folders = kasiyerFolders_](exchange::DataPass& pass, DataPassReport& report) {
          report.kasiyerResult = pass.ImportKasiyer(folders);
        },
        &TfrmMain::KasiyerMessageImported);
  } else {
    KasiyerMessageImported({});
  }
}

void TfrmMain::KasiyerMessageImported(const DataPassReport& report) {
  // A failed cashier import is reported like every other failed import.
  const QString result = report.error.isEmpty() ? report.kasiyerResult : report.error;
  KasiyerTanmlar1->setEnabled(true);
  if (frmKasiyer) {  // opened from the menu: the outcome waits until it closes
    connect(frmKasiyer, &QObject::destroyed, this, [this, result] { KasiyerMessageOutcome(result); });
    return;
  }
  KasiyerTanmlar1Click();  // modal: returns once the editor has closed
  KasiyerMessageOutcome(result);
}

void TfrmMain::KasiyerMessageOutcome(const QString& result) {
  PostDataStep(
      [folders = kasiyerFolders_, result](exchange::DataPass& pass, DataPassReport& report) {
        report.pass.kind = exchange::kKasiyer;
        report.pass.resultText = pass.WriteOutcome(folders, exchange::kKasiyer, result);
        report.pass.outcomeWritten = true;
        pass.refreshMessageList();
      },
      &TfrmMain::KasiyerMessageDone);
}

void TfrmMain::KasiyerMessageDone(const DataPassReport& report) {
  kasiyerMessage_ = false;
  if (report.messageList) ShowMessageList(*report.messageList);
  kasiyerHold_.reset();
  if (!report.error.isEmpty()) ReportError(report.error);
  emit DataPassEnded();
}

void TfrmMain::tmrHareketTimer() {
  // The timer is off meanwhile; a direct call must not start a second pass.
  // The pass runs on the worker: a close does not wait for it, the window's
  // destructor stops it before its next file.
  if (Closing() || hareketPassRunning_) return;
  hareketPassRunning_ = true;
  tmrHareket->stop();
  if (!hareketWorker_) hareketWorker_ = transactions::HareketWorker::Shared();
  hareketWorker_->RunDayPass(QDate::currentDate(), true, transactions::DayPassSettings::FromIni(), this,
                             [this](const transactions::DayPassResult& r) { tmrHareketPassDone(r); });
}

void TfrmMain::tmrHareketPassDone(const transactions::DayPassResult& result) {
  hareketPassRunning_ = false;
  if (Closing()) return;
  const QString error = result.ErrorText();
  if (ReportOutage(platform::LinkOutage::Pass::Transactions, error)) {
    tmrHareket->start();
    return;
  }
  if (!result.folderFound) {  // the timer stays off for the rest of the run
    ui::showMessage(transactions::kHareketYoluYok);
    return;
  }
  // The period counts from the end of the pass; a database error (a server
  // restarted at night) must not stop the sales feed.
  tmrHareket->start();
  // An error is shown once while it lasts; the status line keeps it.
  const auto step = hareketErrors_.Next(error, StatusText());
  if (step.status) ShowStatus(*step.status);
  if (step.showBox) ui::showError(error);
}

void TfrmMain::KasaTanmlar1Click() { ShowModalWindow(frmKasaTanim, this); }

void TfrmMain::KasiyerTanmlar1Click() { ShowModalWindow(frmKasiyer, this); }

void TfrmMain::P1Click() { ShowModalWindow(frmPosKrediTanim, this); }

void TfrmMain::ProgramAyarlar1Click() { ShowModalWindow(frmProgramDosyasi, this); }

void TfrmMain::HareketDosyasOluturma1Click() { ShowModalWindow(frmHareket, this); }
