#pragma once
// The main window: menus, the status line, the register message list and the
// two timers on which the background passes run. Only Ctrl+K closes it.
#include "exchange/DataPass.h"
#include "platform/LinkOutage.h"
#include "platform/ListGrid.h"
#include "transactions/ErrorNotice.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QTimer;
class ResultSetModel;
class QAction;
struct DataPassReport;
class MainPass;
namespace db {
struct ResultSet;
}
namespace platform {
class Worker;
}
namespace transactions {
class HareketWorker;
struct DayPassResult;
}

extern bool CanCloseMain;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  static inline const QString kCaption = QStringLiteral("Kovanta Selvo Arabirim");

  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The status line: set only when the text changed; the whole text is also
  // its tooltip (a long one is cut at the window's edge) and can be selected
  // and copied.
  void ShowStatus(const QString& text);
  QString StatusText() const;
  // Shows the register message list; the grid is redrawn only when its rows
  // changed, so an idle pass leaves it (and its scrolling) alone.
  void ShowMessageList(const db::ResultSet& rows);
  // An error of a background pass: an error box when none is open, else the
  // status line, so a failing timer never piles boxes up.
  void ReportError(const QString& text);

  // Ctrl+K (and only Ctrl+K) allows the close and closes. True when handled.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // Opens the first menu, as F10 does.
  void OpenMenu();

  // Close safety. While a pass runs (see MainPass) the window is not closed:
  // Ctrl+K then only records the close, and the window closes as soon as the
  // last pass has ended. Once the close is recorded no new pass begins.
  bool PassRunning() const { return passes_ > 0; }
  bool Closing() const { return closeRequested_; }
  // A data pass is on the worker, or a cashier message (question, import,
  // editor, outcome) is under way.
  bool DataPassBusy() const { return dataPassRunning_ || kasiyerMessage_; }

  QTimer* tmrData = nullptr;
  QTimer* tmrHareket = nullptr;
  QLabel* lblInfo = nullptr;
  QCheckBox* chkMesajGuncel = nullptr;
  ListGrid* grdMesaj = nullptr;
  ResultSetModel* spMesajList = nullptr;
  QAction* KasaTanmlar1 = nullptr;
  QAction* KasiyerTanmlar1 = nullptr;
  QAction* P1 = nullptr;
  QAction* ProgramAyarlar1 = nullptr;
  QAction* HareketDosyasOluturma1 = nullptr;
  QString AktifMesajNo;

 signals:
  // A data pass's (or a cashier message's) result has been handled.
  void DataPassEnded();

 public slots:
  void tmrDataTimer();
  void tmrHareketTimer();
  void KasaTanmlar1Click();
  void KasiyerTanmlar1Click();
  void P1Click();
  void ProgramAyarlar1Click();
  void HareketDosyasOluturma1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  friend class MainPass;
  void BeginPass();
  void EndPass();

  QLabel* Image1 = nullptr;
  int passes_ = 0;
  bool closeRequested_ = false;
  bool altAlone_ = false;  // Alt is down and no other key or click came since
  // The transaction timer's pass runs on this worker; the timer is off
  // until its result is back.
  std::shared_ptr<transactions::HareketWorker> hareketWorker_;
  bool hareketPassRunning_ = false;
  void tmrHareketPassDone(const transactions::DayPassResult& result);

  // The data exchange runs on this worker, one step at a time; each step
  // holds a MainPass until its result is handled, so Ctrl+K waits for an
  // outcome line but never for the pause between passes.
  std::unique_ptr<platform::Worker> dataWorker_;
  using DataStep = std::function<void(exchange::DataPass&, DataPassReport&)>;
  void PostDataStep(DataStep step, void (TfrmMain::*done)(const DataPassReport&));
  void tmrDataPassDone(const DataPassReport& report);
  bool dataPassRunning_ = false;
  QString shownProblem_;  // a message file's problem kept in the status line
  std::unique_ptr<MainPass> dataPassHold_;
  // A cashier message: the question and the editor here, the import and the
  // outcome on the worker, while passes of other kinds go on.
  void KasiyerMessageAsk();
  void KasiyerMessageImported(const DataPassReport& report);
  void KasiyerMessageOutcome(const QString& result);
  void KasiyerMessageDone(const DataPassReport& report);
  bool kasiyerMessage_ = false;
  exchange::DataFolders kasiyerFolders_;
  std::unique_ptr<MainPass> kasiyerHold_;
  transactions::ErrorNotice hareketErrors_;  // shown once while it lasts
  // A lost link of either pass: in the status line, in a box once per
  // outage. True when the error was a lost link (and is handled).
  platform::LinkOutage linkOutage_;
  bool ReportOutage(platform::LinkOutage::Pass pass, const QString& error);
};

extern TfrmMain* frmMain;

// One pass of the main window: a modal window or box that one of its
// handlers opens, a step a pass started on a worker. Anything that runs a
// nested event loop (a box, a modal window) or leaves work running for
// later holds one from start to end, so that
// Ctrl+K never frees the window under it: the close waits until the last
// pass has ended and the application then leaves its message loop; the
// window itself is freed after that loop. Make and destroy it on the GUI
// thread; a worker's owner keeps one (e.g. in a std::unique_ptr member) from
// the step's start until its result has been handled.
class MainPass {
 public:
  explicit MainPass(TfrmMain* window = frmMain);
  ~MainPass();
  MainPass(const MainPass&) = delete;
  MainPass& operator=(const MainPass&) = delete;

 private:
  QPointer<TfrmMain> window_;
};

// A window of the menu: made on demand, shown modally and freed when it
// closes; `global` points at it meanwhile (the window's destructor clears
// it). A second request while it is open does nothing, nor does one once the
// main window is closing. The main window stays open while it is shown.
template <class W>
void ShowModalWindow(W*& global, QWidget* parent) {
  if (global || (frmMain && frmMain->Closing())) return;
  MainPass pass;
  global = new W(parent);
  global->setAttribute(Qt::WA_DeleteOnClose);
  global->exec();
}
