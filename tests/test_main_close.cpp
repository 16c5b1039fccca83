// Ctrl+K in the middle of a pass: the pass runs to its outcome line, the
// window stays alive under it and closes right after; a real start ends with
// exit code 0.
#include "Startup.h"
#include "TestSupport.h"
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

void pressCtrlK(QWidget* w) { QTest::keyClick(w, Qt::Key_K, Qt::ControlModifier); }

// Runs an action whenever the status line is painted with a given text.
struct OnStatusPaint : QObject {
  QLabel* label;
  QString text;
  std::function<void()> action;
  OnStatusPaint(QLabel* l, QString t, std::function<void()> a) : label(l), text(std::move(t)), action(std::move(a)) {
    label->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && label->text() == text && action) std::exchange(action, nullptr)();
    return false;
  }
};

struct CtrlKPrompter : ScriptedPrompter {
  std::function<void()> duringQuestion;
  bool ask(const QString& text, const QString& caption, ui::Icon icon) override {
    if (duringQuestion) std::exchange(duringQuestion, nullptr)();
    return ScriptedPrompter::ask(text, caption, icon);
  }
};

struct MainCloseFixture : ::testing::Test {
  TempDir dir, mesaj, data;
  CtrlKPrompter prompter;
  TdmdPrj dataModule;
  QPointer<TfrmMain> window;

  MainCloseFixture() {
    SetApplicationFolder(dir.path());
    WriteIniValue("DB", "PATHMESAJ", mesaj.path());
    WriteIniValue("DB", "PATHDATA", data.path());
    dmdPrj = &dataModule;
    CanCloseMain = false;
  }
  ~MainCloseFixture() override {
    CanCloseMain = true;
    delete window;
    CanCloseMain = false;
    dmdPrj = nullptr;
    SetApplicationFolder(QString());
  }
  QByteArray message() { return ReadBytes(mesaj.file("MESAJ.1")); }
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

TEST_F(MainCloseFixture, CtrlKDuringAPassClosesOnlyAfterItsOutcomeLine) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  dataModule.ConnDB.open(t.connStr());
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  enum When { DuringWait, DuringStatusRepaint, DuringCashierQuestion };
  struct Case { When when; const char* code; } cases[] = {
      {DuringWait, "110"}, {DuringStatusRepaint, "110"}, {DuringCashierQuestion, "109"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.when));
    CanCloseMain = false;
    window = new TfrmMain();
    window->show();
    window->tmrData->stop();
    TfrmMain& w = *window;
    WriteBytes(mesaj.file("MESAJ.1"), QByteArray(c.code) + "\r\n");
    QByteArray atCtrlK;
    auto ctrlK = [&] {
      atCtrlK = message();
      pressCtrlK(w.grdMesaj);
      EXPECT_TRUE(w.isVisible());
      // Further ticks meanwhile start no pass of their own.
      w.tmrDataTimer();
      w.tmrHareketTimer();
      EXPECT_FALSE(w.tmrData->isActive());
    };
    std::unique_ptr<OnStatusPaint> onPaint;
    switch (c.when) {
      case DuringWait:
        QTimer::singleShot(300, &w, [&] {
          w.tmrDataTimer();  // a second tick before Ctrl+K does not nest either
          w.tmrHareketTimer();
          ctrlK();
        });
        break;
      case DuringStatusRepaint:
        onPaint = std::make_unique<OnStatusPaint>(w.lblInfo, "Döviz Bilgileri Aktarılıyor...", [&] {
          atCtrlK = message();
          QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier));
        });
        break;
      case DuringCashierQuestion:
        prompter.duringQuestion = ctrlK;
        break;
    }
    w.tmrDataTimer();
    ASSERT_TRUE(window) << "freed under the pass";
    EXPECT_EQ(atCtrlK, c.when == DuringWait ? QByteArray(c.code) + "\r\n" : QByteArray(c.code) + "\r\n200000000000000\r\n");
    EXPECT_EQ(message(), QByteArray(c.code) + "\r\n" + kDone);
    EXPECT_TRUE(CanCloseMain);
    EXPECT_TRUE(w.Closing());
    EXPECT_FALSE(w.tmrData->isActive());
    EXPECT_FALSE(w.tmrHareket->isActive());
    QCoreApplication::processEvents();
    ASSERT_TRUE(window);  // the program block frees it after the message loop
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.PassRunning());
    delete window;
  }
}

TEST_F(MainCloseFixture, CtrlKWhileAMenuWindowIsOpenClosesAfterIt) {
  TfrmMain& w = *(window = new TfrmMain());
  w.show();
  w.tmrData->stop();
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
  TfrmMain& w = *(window = new TfrmMain());
  w.show();
  w.tmrData->stop();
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
  bool pressed = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // A pass is on the stack and has not marked the file yet: it waits.
    if (pressed || !frmMain || !frmMain->PassRunning() || message() != "110\r\n") return;
    pressed = true;
    pressCtrlK(frmMain);
  });
  QTimer watchdog;  // never hang
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(3); });
  watchdog.start(20000);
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
