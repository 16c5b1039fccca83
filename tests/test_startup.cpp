// Start-up: settings-only start, no database, normal start, one copy.
#include "Startup.h"
#include "DataPassTestSupport.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "gui/AlreadyRunning.h"
#include "settings/untSettings.h"
#include "untGeneral.h"
#include "untMain.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

struct StartupFixture : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  int settingsShown = 0;
  QString settingsConnStr;
  StartupHooks hooks;

  StartupFixture() {
    SetApplicationFolder(dir.path());
    hooks.showSettings = [this](TfrmSettings& w) {
      ++settingsShown;
      w.show();  // loads the fields
      settingsConnStr = w.edtConnStr->text();
      // No main window exists: a second start is not stopped.
      EXPECT_FALSE(IsAlreadyRunning(TfrmMain::kCaption));
      w.close();
    };
  }
  ~StartupFixture() override { SetApplicationFolder(QString()); }
  void ini(const QString& key, const QString& value) { WriteIniValue("DB", key, value); }
};

}  // namespace

TEST_F(StartupFixture, SettingsOnlyStartOpensTheSettingsWindowWithoutConnecting) {
  ini("AYARLAR", "1");
  ini("CONNSTR", "Data Source=127.0.0.1,1;Initial Catalog=master");
  hooks.runLoop = [] { ADD_FAILURE() << "main window must not run"; return 0; };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_EQ(settingsShown, 1);
  // The settings window tried its own connection; the program block did not.
  EXPECT_EQ(prompter.messages, QStringList({"Tulan Veri Tabanına Bağlanılamadı.!"}));
  EXPECT_EQ(frmMain, nullptr);
}

TEST_F(StartupFixture, AnyOtherAyarlarValueStartsNormally) {
  REQUIRE_TEST_SERVER();
  for (const char* value : {"01", "0", "", "2"}) {
    ini("AYARLAR", value);
    ini("CONNSTR", ConnStr("postgres"));
    bool ran = false;
    hooks.runLoop = [&] {
      ran = true;
      frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
      return 0;
    };
    RunProgramBlock(hooks);
    EXPECT_TRUE(ran) << value;
    EXPECT_EQ(settingsShown, 0) << value;
  }
}

TEST_F(StartupFixture, MissingSettingsFileFailsToConnectThenShowsSettings) {
  hooks.runLoop = [] { ADD_FAILURE() << "main window must not run"; return 0; };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_EQ(prompter.messages, QStringList({"Vesk Veri Tabanına Bağlanılamadı.!"}));
  EXPECT_EQ(settingsShown, 1);
  EXPECT_EQ(settingsConnStr, "");
}

TEST_F(StartupFixture, NormalStartConnectsWithTheUserCodeAndShowsTheMainWindowOnce) {
  REQUIRE_TEST_SERVER();
  ini("CONNSTR", ConnStr("postgres"));
  ini("USERCODE", "ARKA OFIS");
  bool ran = false;
  hooks.runLoop = [&] {
    ran = true;
    EXPECT_NE(frmMain, nullptr);
    EXPECT_EQ(frmMain->windowTitle(), "Kovanta Selvo Arabirim");
    EXPECT_EQ(dmdPrj->ConnDB.query("SELECT current_setting('application_name')").rows[0][0].toString(),
              "ARKA OFIS");
    // A second copy is stopped with its message and leaves this one alone.
    EXPECT_TRUE(IsAlreadyRunning(TfrmMain::kCaption));
    EXPECT_EQ(prompter.messages, QStringList({"Bu Yazılım Sistemde Açık Durumda.!"}));
    EXPECT_EQ(prompter.captions, QStringList({"Kovanta"}));
    EXPECT_TRUE(frmMain->isVisible());
    frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
    return 0;
  };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(settingsShown, 0);
  EXPECT_EQ(dmdPrj, nullptr);
  // The claim ends with the window.
  LetPendingEventsRun();
  EXPECT_FALSE(IsAlreadyRunning(TfrmMain::kCaption));
}

// Copies started together: each is a process of this test program running
// the program block (DISABLED_: run only as such a copy). The copies wait
// at one gate, so they start within moments of each other.
namespace {

const char kCopyFolder[] = "SELVO_STARTUP_COPY_FOLDER";
const char kCopySuffix[] = "SELVO_STARTUP_COPY_SUFFIX";

void Touch(const QString& path, const QByteArray& text = {}) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
}

}  // namespace

TEST(StartupCopy, DISABLED_RunsTheProgramBlock) {
  const QString folder = qEnvironmentVariable(kCopyFolder);
  ASSERT_FALSE(folder.isEmpty());
  instance::setNameSuffix(qEnvironmentVariable(kCopySuffix));
  SetApplicationFolder(folder);
  ScriptedPrompter prompter;
  const QString me = QString::number(QCoreApplication::applicationPid());
  Touch(folder + "/ready." + me);
  while (!QFile::exists(folder + "/go")) ::usleep(200);
  StartupHooks hooks;
  hooks.showSettings = [](TfrmSettings& w) { w.close(); };  // told in its messages
  hooks.runLoop = [&] {
    Touch(folder + "/ran." + me);
    // Runs until every copy has decided.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + "/stop"); }, 60000));
    frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
    return 0;
  };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  Touch(folder + "/told." + me, prompter.messages.join(u'|').toUtf8());
}

TEST_F(StartupFixture, OfCopiesStartedTogetherExactlyOneRunsTheOthersAreTold) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  ini("CONNSTR", t.connStr());
  ini("HRTIME", "0");
  TempDir mesaj;
  ini("PATHMESAJ", mesaj.path());
  constexpr int kCopies = 4;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const QString& f : QDir(dir.path()).entryList({"ready.*", "ran.*", "told.*", "go", "stop"}, QDir::Files))
      QFile::remove(dir.file(f));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kCopyFolder, dir.path());
    env.insert(kCopySuffix, QStringLiteral("-copies-%1").arg(QCoreApplication::applicationPid()));
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(env);
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->setStandardOutputFile(QProcess::nullDevice());
      p->start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=StartupCopy.DISABLED_RunsTheProgramBlock", "--gtest_also_run_disabled_tests"});
      ASSERT_TRUE(p->waitForStarted(10000));
      copies.push_back(std::move(p));
    }
    const auto count = [&](const QString& pattern) {
      return int(QDir(dir.path()).entryList({pattern}, QDir::Files).size());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("ready.*") == kCopies; }, 60000));
    Touch(dir.file("go"));
    // Every copy has decided: it runs its main window, or it was told and ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("ran.*") + count("told.*") == kCopies; }, 60000));
    EXPECT_EQ(count("ran.*"), 1);
    Touch(dir.file("stop"));
    for (auto& p : copies) {
      EXPECT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
      EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(p->exitCode(), 0);
    }
    int told = 0;
    for (const QString& f : QDir(dir.path()).entryList({"told.*"}, QDir::Files)) {
      const QByteArray text = ReadBytes(dir.file(f));
      const bool ran = QFile::exists(dir.file("ran." + f.section('.', 1)));
      if (ran)
        EXPECT_FALSE(text.contains("Bu Yaz")) << f.toStdString();
      else
        EXPECT_EQ(QString::fromUtf8(text), "Bu Yazılım Sistemde Açık Durumda.!") << f.toStdString();
      if (!ran) ++told;
    }
    EXPECT_EQ(told, kCopies - 1);
  }
}

// What main does first: in a child process, which may lose its core dumps.
TEST(ProgramProcess, WritesNoCoreFileAndIsNotDumpable) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);  // as under "ulimit -c unlimited"
    const bool took = DisableCoreDumps();
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &now);
    int failed = 0;
    if (!took) failed |= 1;
    if (now.rlim_cur != 0 || now.rlim_max != 0) failed |= 2;
    if (::prctl(PR_GET_DUMPABLE) != 0) failed |= 4;
    ::_exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not reported, 2: core limit, 4: dumpable";
}
