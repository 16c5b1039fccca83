#pragma once
// The main window: menus, the status line, the register message list and the
// two timers on which the background passes run. Only Ctrl+K closes it.
#include "platform/ListGrid.h"
#include "transactions/ErrorNotice.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>

class QCheckBox;
class QLabel;
class QLocalServer;
class QTimer;
class ResultSetModel;
class QAction;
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

  // The status line: shown and repainted at once; pending window messages
  // run meanwhile, as the passes expect.
  void ShowStatus(const QString& text);
  QString StatusText() const;
  // Reopens the message list from SP_MESAJ_DURUM_LIST.
  void RefreshMessageList();
  // An error of a background pass: an error box when none is open, else the
  // status line, so a failing timer never piles boxes up.
  void ReportError(const QString& text);

  // Ctrl+K (and only Ctrl+K) allows the close and closes. True when handled.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

  // Close safety. While a pass runs (see MainPass) the window is not closed:
  // Ctrl+K then only records the close, and the window closes as soon as the
  // last pass has ended. Once the close is recorded no new pass begins.
  bool PassRunning() const { return passes_ > 0; }
  bool Closing() const { return closeRequested_; }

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
  QLocalServer* instanceClaim_ = nullptr;
  // The transaction timer's pass runs on this worker; the timer is off
  // until its result is back.
  std::shared_ptr<transactions::HareketWorker> hareketWorker_;
  bool hareketPassRunning_ = false;
  void tmrHareketPassDone(const transactions::DayPassResult& result);
  transactions::ErrorNotice hareketErrors_;  // shown once while it lasts
};

extern TfrmMain* frmMain;

// One pass of the main window: a timer's pass, a modal window or box that
// one of its handlers opens, a worker thread a pass started. Anything that
// runs a nested event loop (a wait, a status repaint, a box, a modal window)
// or leaves work running for later holds one from start to end, so that
// Ctrl+K never frees the window under it: the close waits until the last
// pass has ended and the application then leaves its message loop; the
// window itself is freed after that loop. Make and destroy it on the GUI
// thread; a worker's owner keeps one (e.g. in a std::optional member) from
// the worker's start until its finished signal has been handled.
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
