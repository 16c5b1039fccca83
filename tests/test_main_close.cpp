// Ctrl+K in the middle of a pass: the pass runs to its outcome line, the
// window stays alive under it and closes right after; a real start ends with
// exit code 0.
#include "DataPassTestSupport.h"
#include "MainWindowTestSupport.h"
#include "Startup.h"
#include "TestSupport.h"
#include "definitions/untKasiyer.h"
#include "dmMain.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QByteArray kDone = "200000000000000\r\n300000000000000\r\n";

// How long a step of a pass may take at most: a database call's time-out and
// the client's margin. A window that waits longer for a pass waits for a
// call past its deadline.
constexpr int kPassStepMs = (db::kDefaultTimeoutSec + db::kClientMarginSec) * 1000;

void pressCtrlK(QWidget* w) { QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier); }

struct CtrlKPrompter : ScriptedPrompter {
  std::function<void()> duringQuestion;
  bool ask(const QString& text, const QString& caption, ui::Icon icon) override {
    if (duringQuestion) std::exchange(duringQuestion, nullptr)();
    return ScriptedPrompter::ask(text, caption, icon);
  }
};

struct MainCloseFixture : ::testing::Test, ProgramFolder, MainWindowScene {
  CtrlKPrompter prompter;
  TdmdPrj dataModule;

  MainCloseFixture() {
    // The transaction timer runs, as in the program, so a close is seen to
    // stop it; no test lasts its period.
    WriteIniValue("DB", "HRTIME", "3600");
    dmdPrj = &dataModule;
  }
  ~MainCloseFixture() override {
    closeMain();
    dmdPrj = nullptr;
  }
};

// A modal window of the menu that presses Ctrl+K on the main window while it
// is shown, then closes.
struct ProbeWindow : QDialog {
  static inline ProbeWindow* open = nullptr;
  static inline int shown = 0;
  explicit ProbeWindow(QWidget* parent) : QDialog(parent) {}
  ~ProbeWindow() override { open = nullptr; }
  void showEvent(QShowEvent*) override {
    ++shown;
    QTimer::singleShot(0, this, [this] {
      frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
      EXPECT_TRUE(frmMain->isVisible());
      close();
    });
  }
};

}  // namespace

TEST_F(MainCloseFixture, CtrlKDuringAnImportClosesOnlyAfterItsOutcomeLineTwentyTimes) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  dataModule.ConnDB.open(t.connStr());
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    TfrmMain& w = openMain();
    WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
    // The import waits for the table until the test lets go.
    db::Connection lock;
    lock.open(t.connStr());
    lock.exec("BEGIN; LOCK TABLE POS_DOVIZ IN ACCESS EXCLUSIVE MODE");
    w.tmrDataTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.StatusText() == "Döviz Bilgileri Aktarılıyor..."; }, kPassStepMs));
    pressCtrlK(w.grdMesaj);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.Closing());
    // Further ticks meanwhile start no pass of their own.
    w.tmrDataTimer();
    w.tmrHareketTimer();
    EXPECT_FALSE(w.tmrData->isActive());
    EXPECT_EQ(message(), "110\r\n200000000000000\r\n");
    lock.exec("COMMIT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, kPassStepMs));
    EXPECT_EQ(message(), "110\r\n" + kDone);
    EXPECT_TRUE(CanCloseMain);
    EXPECT_FALSE(w.tmrData->isActive());
    EXPECT_FALSE(w.tmrHareket->isActive());
    EXPECT_FALSE(w.PassRunning());
    ASSERT_TRUE(window);  // the program block frees it after the message loop
    delete window;
  }
}

TEST_F(MainCloseFixture, CtrlKBetweenPassesClosesAtOnceTwentyTimes) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  dataModule.ConnDB.open(t.connStr());
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    TfrmMain& w = openMain();
    ASSERT_TRUE(RunDataPass(w));  // the timer now counts the pause to the next pass
    EXPECT_TRUE(w.tmrData->isActive());
    const QByteArray before = message();
    pressCtrlK(w.lblInfo);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.tmrData->isActive());
    EXPECT_FALSE(w.PassRunning());  // so nothing writes to the message file any more
    EXPECT_FALSE(w.DataPassBusy());
    EXPECT_EQ(message(), before);
    delete window;
  }
  // Every pass wrote both of its lines.
  QByteArray expected = "110\r\n";
  for (int i = 0; i < 20; ++i) expected += kDone;
  EXPECT_EQ(message(), expected);
}

TEST_F(MainCloseFixture, CtrlKDuringTheCashierQuestionClosesAfterItsOutcomeLine) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  dataModule.ConnDB.open(t.connStr());
  TfrmMain& w = openMain();
  WriteBytes(mesaj.file("MESAJ.1"), "109\r\n");
  QByteArray atCtrlK;
  prompter.duringQuestion = [&] {
    atCtrlK = message();
    pressCtrlK(w.grdMesaj);
    EXPECT_TRUE(w.isVisible());
    w.tmrDataTimer();
    EXPECT_FALSE(w.tmrData->isActive());
  };
  w.tmrDataTimer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2 * kPassStepMs));  // the pass, then the outcome
  EXPECT_EQ(prompter.questions.size(), 1);
  EXPECT_EQ(atCtrlK, "109\r\n200000000000000\r\n");
  EXPECT_EQ(message(), "109\r\n" + kDone);
  EXPECT_TRUE(w.Closing());
  EXPECT_FALSE(w.PassRunning());
  EXPECT_EQ(frmKasiyer, nullptr);  // no editor opens once closing
}

TEST_F(MainCloseFixture, CtrlKWhileAMenuWindowIsOpenClosesAfterIt) {
  TfrmMain& w = openMain();
  const int shown = ProbeWindow::shown;
  ShowModalWindow(ProbeWindow::open, &w);
  EXPECT_EQ(ProbeWindow::shown, shown + 1);
  ASSERT_TRUE(window);
  EXPECT_TRUE(w.isVisible());
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.isVisible());
  // Once closing, the menu opens nothing more.
  ShowModalWindow(ProbeWindow::open, &w);
  EXPECT_EQ(ProbeWindow::shown, shown + 1);
}

TEST_F(MainCloseFixture, AWindowOpenedByAPassKeepsTheMainWindowUntilThePassEnds) {
  TfrmMain& w = openMain();
  {
    MainPass pass(&w);  // as the data pass opens the cashier editor
    ShowModalWindow(ProbeWindow::open, &w);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.PassRunning());
  }
  QCoreApplication::processEvents();
  ASSERT_TRUE(window);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(MainCloseFixture, CtrlKDuringTheFirstImportEndsTheProgramWithExitCodeZero) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  WriteIniValue("DB", "CONNSTR", t.connStr());
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
  // The import waits for the table until Ctrl+K has been pressed.
  t.conn().exec("BEGIN; LOCK TABLE POS_DOVIZ IN ACCESS EXCLUSIVE MODE");
  bool pressed = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (pressed || !frmMain || !frmMain->PassRunning() ||
        frmMain->StatusText() != "Döviz Bilgileri Aktarılıyor...")
      return;
    pressed = true;
    pressCtrlK(frmMain);
    t.conn().exec("COMMIT");
  });
  QTimer watchdog;  // never hang: the connection at start, the pass up to the import, the import
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  watchdog.start(3 * kPassStepMs);
  poll.start();
  StartupHooks hooks;
  hooks.runLoop = [] { return QApplication::exec(); };
  const int rc = RunProgramBlock(hooks);
  poll.stop();
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(frmMain, nullptr);
  EXPECT_EQ(message(), "110\r\n" + kDone);
  EXPECT_EQ(t.conn().query("SELECT count(*) FROM POS_DOVIZ").rows[0][0].toInt(), 1);
}
