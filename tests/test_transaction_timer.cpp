// The transaction timer: today's files on the worker, re-armed after a pass
// and after a database error, stopped after the missing-folder message, and a
// close during a pass that stops it between two files, leaving no half-written file.
#include "Startup.h"
#include "TransactionTestSupport.h"
#include "dmMain.h"
#include "transactions/ErrorNotice.h"
#include "transactions/HareketFileNames.h"
#include "untMain.h"
#include "MainWindowTestSupport.h"

#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

struct TransactionTimer : ::testing::Test, TransactionFixture, MainWindowScene {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  const QDate today = QDate::currentDate();

  TransactionTimer() {
    // The timer runs as in the program, with a period no test lasts: the
    // passes are started by hand.
    WriteIniValue("DB", "HRTIME", "3600");
    dmdPrj = &dataModule;
  }
  ~TransactionTimer() override {
    closeMain();
    dmdPrj = nullptr;
  }
  TfrmMain& open() {
    dataModule.ConnDB.open(database->connStr());
    return openMain();
  }
  // Runs one pass as the timer does and waits for its end.
  void pass(TfrmMain& w) {
    const auto shown = prompter.messages.size();
    w.tmrHareketTimer();
    EXPECT_FALSE(w.tmrHareket->isActive());
    // Both come from the one result: the timer runs again, then a box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tmrHareket->isActive() || prompter.messages.size() > shown; },
                                20000));
  }
  QString hr(int kasa) const { return transactions::BuildHrFileName(QString::number(kasa), today); }
};

// True when the GUI thread (the process's first) sleeps in a wait, seen
// twice a few milliseconds apart.
bool GuiThreadAsleep() {
  const auto state = [] {
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(::getpid()));
    if (!f.open(QIODevice::ReadOnly)) return '?';
    const QByteArray line = f.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line[end + 2] : '?';
  };
  if (state() != 'S') return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return state() == 'S';
}

// Files whose names are their own (no temporary one being written).
qsizetype WholeFiles(const QStringList& names) {
  return std::count_if(names.begin(), names.end(), [](const QString& n) { return !n.startsWith('~'); });
}

}  // namespace

// The rule alone: a box and the status line for a new error, nothing while
// it lasts, the status line cleared (only when it still shows the error) when
// a pass goes through.
TEST(ErrorNoticeRule, ShownOncePerErrorAndClearedAfterRecovery) {
  transactions::ErrorNotice notice;
  struct Case {
    QString error, status;
    bool box;
    std::optional<QString> newStatus;
  } cases[] = {
      {"", "", false, std::nullopt},     {"A", "", true, "A"},         {"A", "A", false, std::nullopt},
      {"B", "A", true, "B"},             {"", "B", false, ""},         {"", "", false, std::nullopt},
      {"B", "", true, "B"},              {"", "other", false, std::nullopt}, {"B", "", true, "B"},
  };
  for (const auto& c : cases) {
    const auto step = notice.Next(c.error, c.status);
    EXPECT_EQ(step.showBox, c.box) << c.error.toStdString() << '/' << c.status.toStdString();
    EXPECT_EQ(step.status, c.newStatus) << c.error.toStdString() << '/' << c.status.toStdString();
  }
}

TEST_F(TransactionTimer, APassWritesTodaysFilesAndTheTimerRunsAgain) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 30, today, true);
  InsertDemoReceipts(conn(), 2, 3, today.addDays(-1), false);  // earlier days are the window's
  WriteIniValue("DB", "HRTIME", "7");
  TfrmMain& w = open();
  pass(w);
  EXPECT_TRUE(w.tmrHareket->isActive());
  EXPECT_EQ(w.tmrHareket->interval(), 7000);
  EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
  EXPECT_EQ(files().size(), 6);
  EXPECT_EQ(bytes(hr(2)), expected("HR", 2, today));
  EXPECT_EQ(w.StatusText(), "");  // the timer shows no progress
}

TEST_F(TransactionTimer, IadeHrOnWritesSalesWithReturnsAndCancelledOnly) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 1, 30, today, true);
  WriteIniValue("DB", "IADEHR", "1");
  TfrmMain& w = open();
  pass(w);
  EXPECT_EQ(files(), QStringList({transactions::BuildHiFileName("1", today), hr(1)}));
  EXPECT_EQ(bytes(hr(1)), expected("HR", 1, today, true));
}

// An error that lasts is shown once and stays in the status line; a pass
// that goes through clears it; the same error coming back, or another one,
// is shown again. The text names the file, the register and the day.
TEST_F(TransactionTimer, AnErrorIsShownOnceWhileItLastsAndClearedAfterRecovery) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 3, today, false);
  const QString day = today.toString("dd.MM.yyyy");
  const QString overflow = hr(2) + " yazılamadı: kasa 2, " + day + ": numeric field overflow";
  // Not one register's fault: the server's text alone.
  const QString general = "bakımda";
  const auto bad = [&] { conn().exec("UPDATE HAREKET SET Tutar = 99999999.995 WHERE Belge_ID LIKE 'DEMO-%-2-1' AND Satir = 1"); };
  const auto good = [&] { conn().exec("UPDATE HAREKET SET Tutar = 5 WHERE Belge_ID LIKE 'DEMO-%-2-1' AND Satir = 1"); };
  TfrmMain& w = open();
  struct Step {
    const char* name;
    std::function<void()> arrange;
    QStringList boxes;  // shown by this pass
    QString status;
  } steps[] = {
      {"fails", bad, {overflow}, overflow},
      {"still fails", [] {}, {}, overflow},
      {"again", [] {}, {}, overflow},
      {"mended", good, {}, ""},
      {"fails again", bad, {overflow}, overflow},
      {"another error", [&] {
         conn().exec("ALTER FUNCTION SP_HAREKET_GUN_LIST(varchar, int[], date, tinyint, boolean) RENAME TO sp_real");
         conn().exec("CREATE FUNCTION SP_HAREKET_GUN_LIST(\"@TIP\" varchar(2) DEFAULT NULL, \"@KASALAR\" int[] DEFAULT NULL, "
                     "\"@TARIH\" date DEFAULT NULL, \"@YMKODEMETIPI\" tinyint DEFAULT NULL, \"@IADEHR\" boolean DEFAULT false) "
                     "RETURNS TABLE (KASANO int, SATIR bigint, DATA text) LANGUAGE plpgsql AS "
                     "$f$ BEGIN RAISE EXCEPTION USING MESSAGE = 'bakımda'; END $f$");
       }, {general}, general},
      {"back", [&] {
         good();
         conn().exec("DROP FUNCTION SP_HAREKET_GUN_LIST(varchar, int[], date, tinyint, boolean)");
         conn().exec("ALTER FUNCTION sp_real(varchar, int[], date, tinyint, boolean) RENAME TO SP_HAREKET_GUN_LIST");
       }, {}, ""},
  };
  for (auto& s : steps) {
    s.arrange();
    prompter.messages.clear();
    pass(w);
    EXPECT_TRUE(w.tmrHareket->isActive()) << s.name;
    EXPECT_EQ(prompter.messages, s.boxes) << s.name;
    EXPECT_EQ(w.StatusText(), s.status) << s.name;
  }
  EXPECT_EQ(bytes(hr(2)), expected("HR", 2, today));
  // A status text set by someone else meanwhile is not cleared.
  bad();
  pass(w);
  w.ShowStatus("başka");
  good();
  pass(w);
  EXPECT_EQ(w.StatusText(), "başka");
}

TEST_F(TransactionTimer, AMissingFolderIsShownOnceAndStopsTheTimer) {
  REQUIRE_TEST_SERVER();
  WriteIniValue("DB", "PATHHAREKET", hareketDir.file("yok"));
  conn();
  TfrmMain& w = open();
  pass(w);
  EXPECT_EQ(prompter.messages, QStringList({"HAREKET YOLU BULUNAMADI"}));
  EXPECT_FALSE(w.tmrHareket->isActive());
  EXPECT_TRUE(QFileInfo(appDir.file("Temp")).isDir());
}

TEST_F(TransactionTimer, CtrlKDuringAPassStopsItBetweenFilesAndLeavesOnlyWholeFiles) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, today, true);
  LineBuildingGates gates(conn());
  // The first line-building call goes through. The second waits at its gate
  // until freeing the window has asked the pass to stop (the GUI thread then
  // sleeps in its wait for the worker). The third would be reached only by a
  // pass that went on.
  db::Connection third;
  third.open(database->connStr());
  LineBuildingGates::hold(third, 3);
  const int thirdPid = third.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  struct Opener {
    std::atomic<bool> freeing{false}, done{false}, secondHeld{false}, wentOn{false};
    std::thread thread;
    ~Opener() {
      done = true;
      if (thread.joinable()) thread.join();
    }
  } opener;
  opener.thread = std::thread([&] {
    db::Connection second;
    second.open(database->connStr());
    LineBuildingGates::hold(second, 2);
    opener.secondHeld = true;
    while (!opener.done && !(opener.freeing && GuiThreadAsleep()))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    LineBuildingGates::release(second, 2);
    // A call at the third gate: the pass went on. Let it through so the
    // test ends, and tell.
    while (!opener.done) {
      if (LineBuildingGates::waitingAt(second, 3)) {
        opener.wentOn = true;
        second.query("SELECT pg_terminate_backend(?)", {thirdPid});
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return opener.secondHeld.load(); }, 60000));
  TfrmMain& w = open();
  w.tmrHareketTimer();
  // Some files are written, others not yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return WholeFiles(files()) == 3; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return LineBuildingGates::waitingAt(conn(), 2); }, 60000));
  // The close does not wait for the pass; freeing the window (as the program
  // does after its message loop) stops the pass before its next file.
  EXPECT_TRUE(w.FormKeyDown(Qt::Key_K, Qt::ControlModifier));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
  EXPECT_EQ(WholeFiles(files()), 3);
  opener.freeing = true;
  delete window;
  opener.done = true;
  opener.thread.join();
  EXPECT_FALSE(opener.wentOn) << "the pass went on after the window was freed";
  third.close();  // the line-building calls below pass the third gate
  for (const QString& name : files()) {
    EXPECT_FALSE(name.startsWith('~')) << name.toStdString();
    const QString tip = name.left(2).toUpper();
    EXPECT_EQ(bytes(name), expected(tip, name.right(1).toInt(), today)) << name.toStdString();
  }
  EXPECT_LT(files().size(), 9);
  EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(TransactionTimer, ProgramEndsWithExitCodeZeroWhenClosedDuringAPass) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, today, false);
  slowDown(0.15);
  WriteIniValue("DB", "CONNSTR", database->connStr());
  StartupHooks hooks;
  hooks.runLoop = [this] {
    frmMain->tmrData->stop();
    frmMain->tmrHareketTimer();
    // During the pass: its first files are there.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !files().isEmpty(); }, 60000));
    frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
    return 0;
  };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_EQ(frmMain, nullptr);
  for (const QString& name : files()) EXPECT_FALSE(name.startsWith('~')) << name.toStdString();
  CanCloseMain = false;
}
