// Start-up: settings-only start, no database, normal start, one copy.
#include "Startup.h"
#include "DataPassTestSupport.h"
#include "TestSupport.h"
#include "UnfitFolders.h"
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
#include <cstdio>
#include <memory>
#include <optional>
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
const char kCopyClaimRoot[] = "SELVO_STARTUP_COPY_CLAIM_ROOT";  // the claim folders' roots, when set

void Touch(const QString& path, const QByteArray& text = {}) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
}

}  // namespace

TEST(StartupCopy, DISABLED_RunsTheProgramBlock) {
  const QString folder = qEnvironmentVariable(kCopyFolder);
  ASSERT_FALSE(folder.isEmpty());
  instance::setNameSuffix(qEnvironmentVariable(kCopySuffix));
  if (const QString root = qEnvironmentVariable(kCopyClaimRoot); !root.isEmpty())
    instance::setClaimRoots(root + "/no-run-user", root);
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

namespace {

// Starts the copies at one gate, lets each decide, ends them; what each
// copy was told, by whether it ran its main window.
struct CopiesOutcome {
  int ran = 0;
  QStringList toldRunning, toldOthers;
};
CopiesOutcome RunCopiesAtOneGate(const TempDir& dir, int copiesCount, const QString& claimRoot = {}) {
  CopiesOutcome out;
  for (const QString& f : QDir(dir.path()).entryList({"ready.*", "ran.*", "told.*", "go", "stop"}, QDir::Files))
    QFile::remove(dir.file(f));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kCopyFolder, dir.path());
  env.insert(kCopySuffix, QStringLiteral("-copies-%1").arg(QCoreApplication::applicationPid()));
  if (!claimRoot.isEmpty()) env.insert(kCopyClaimRoot, claimRoot);
  std::vector<std::unique_ptr<QProcess>> copies;
  for (int i = 0; i < copiesCount; ++i) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QCoreApplication::applicationFilePath(),
             {"--gtest_filter=StartupCopy.DISABLED_RunsTheProgramBlock", "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(p->waitForStarted(10000));
    copies.push_back(std::move(p));
  }
  const auto count = [&](const QString& pattern) {
    return int(QDir(dir.path()).entryList({pattern}, QDir::Files).size());
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return count("ready.*") == copiesCount; }, 60000));
  Touch(dir.file("go"));
  // Every copy has decided: it runs its main window, or it was told and ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return count("ran.*") + count("told.*") == copiesCount; }, 60000));
  out.ran = count("ran.*");
  Touch(dir.file("stop"));
  for (auto& p : copies) {
    EXPECT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
  }
  for (const QString& f : QDir(dir.path()).entryList({"told.*"}, QDir::Files)) {
    const QString text = QString::fromUtf8(ReadBytes(dir.file(f)));
    (QFile::exists(dir.file("ran." + f.section('.', 1))) ? out.toldRunning : out.toldOthers) << text;
  }
  return out;
}

}  // namespace

// Copies that connect to a database of their own and import nothing.
struct CopiesFixture : StartupFixture {
  std::optional<TestDatabase> t;
  TempDir mesaj;
  void SetUp() override {
    if (!ServerAvailable()) return;
    t.emplace();
    ini("CONNSTR", t->connStr());
    ini("HRTIME", "0");
    ini("PATHMESAJ", mesaj.path());
  }
};

TEST_F(CopiesFixture, OfCopiesStartedTogetherExactlyOneRunsTheOthersAreTold) {
  REQUIRE_TEST_SERVER();
  constexpr int kCopies = 4;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const CopiesOutcome out = RunCopiesAtOneGate(dir, kCopies);
    EXPECT_EQ(out.ran, 1);
    for (const QString& text : out.toldRunning) EXPECT_FALSE(text.contains("Bu Yaz")) << text.toStdString();
    EXPECT_EQ(out.toldOthers, QStringList(kCopies - 1, "Bu Yazılım Sistemde Açık Durumda.!"));
  }
}

// The shared claim folder made first by someone else, or left unfit: the
// program's folder holds the claim, still one main window. Where that folder
// is unfit too, no copy opens one, and each says why.
TEST_F(CopiesFixture, WithTheSharedClaimFolderUnfitStillOneCopyRuns) {
  REQUIRE_TEST_SERVER();
  constexpr int kCopies = 3;
  for (const FolderSpoiler& c : kFolderSpoilers) {
    SCOPED_TRACE(c.what);
    TempDir root;
    const QString folder = root.file("kovantaselvo-" + QString::number(::getuid()));
    ASSERT_TRUE(QDir().mkdir(folder));
    if (!c.spoil(QFile::encodeName(folder))) {
      std::printf("%s: not possible for this user, left out\n", c.what);
      continue;
    }
    CopiesOutcome out = RunCopiesAtOneGate(dir, kCopies, root.path());
    EXPECT_EQ(out.ran, 1);
    EXPECT_EQ(out.toldOthers, QStringList(kCopies - 1, "Bu Yazılım Sistemde Açık Durumda.!"));

    // The program's folder open to a group as well: nobody runs.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0770), 0);
    out = RunCopiesAtOneGate(dir, kCopies, root.path());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    EXPECT_EQ(out.ran, 0);
    ASSERT_EQ(out.toldOthers.size(), kCopies);
    for (const QString& text : out.toldOthers) {
      EXPECT_TRUE(text.startsWith(NoClaimText({}) + "\n" + folder + " : Klasör ")) << text.toStdString();
      EXPECT_TRUE(text.contains("\n" + dir.path() + " : Klasöre başkaları da yazabiliyor (izinler 0770)"))
          << text.toStdString();
    }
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
