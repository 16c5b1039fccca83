#pragma once
// The main window: menus, the status line, the register message list and the
// two timers on which the background passes run. Only Ctrl+K closes it.
#include "platform/ListGrid.h"

#include <QMainWindow>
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

  QLabel* Image1 = nullptr;
  QLocalServer* instanceClaim_ = nullptr;
  // The transaction timer's pass runs on this worker; the timer is off
  // until its result is back.
  std::shared_ptr<transactions::HareketWorker> hareketWorker_;
  bool hareketPassRunning_ = false;
  void tmrHareketPassDone(const transactions::DayPassResult& result);
};

extern TfrmMain* frmMain;

// A window of the menu: made on demand, shown modally and freed when it
// closes; `global` points at it meanwhile (the window's destructor clears
// it). A second request while it is open does nothing.
template <class W>
void ShowModalWindow(W*& global, QWidget* parent) {
  if (global) return;
  global = new W(parent);
  global->setAttribute(Qt::WA_DeleteOnClose);
  global->exec();
}
