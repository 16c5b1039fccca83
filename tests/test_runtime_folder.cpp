// Without XDG_RUNTIME_DIR (a bare X server, Xvfb) the program names a private
// runtime folder before the GUI library starts, so the library does not warn
// about it on every start.
#include "Startup.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList warnings;
void Record(QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; }

// Runs with TMPDIR pointing at a fresh folder and XDG_RUNTIME_DIR unset, and
// puts both back afterwards.
struct RuntimeFolderFixture : ::testing::Test {
  testsupport::TempDir tmp;
  QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  bool hadTmp = qEnvironmentVariableIsSet("TMPDIR"), hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  RuntimeFolderFixture() {
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qunsetenv("XDG_RUNTIME_DIR");
  }
  ~RuntimeFolderFixture() override {
    hadTmp ? qputenv("TMPDIR", oldTmp) : qunsetenv("TMPDIR");
    hadRuntime ? qputenv("XDG_RUNTIME_DIR", oldRuntime) : qunsetenv("XDG_RUNTIME_DIR");
  }
  // The folder the GUI library takes, and what it printed on the way.
  QString runtimeLocation() {
    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(Record);
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(old);
    return location;
  }
  static int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(qPrintable(path), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
               ? int(st.st_mode & 07777)
               : -1;
  }
};

}  // namespace

TEST_F(RuntimeFolderFixture, APrivateFolderIsNamedAndTheLibraryStaysQuiet) {
  const QString folder = EnsureRuntimeFolder();
  EXPECT_EQ(folder, tmp.path() + "/runtime-" + QString::number(::getuid()));
  EXPECT_EQ(modeOf(folder), 0700);
  EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), folder);
  EXPECT_EQ(runtimeLocation(), folder);
  EXPECT_EQ(warnings, QStringList());
  // A second start takes the same folder.
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(EnsureRuntimeFolder(), folder);
}

TEST_F(RuntimeFolderFixture, AFolderThatIsNoPrivateFolderIsNeverTaken) {
  const QString usual = tmp.path() + "/runtime-" + QString::number(::getuid());
  QDir().mkdir(tmp.path() + "/elsewhere");
  ASSERT_EQ(::symlink(qPrintable(tmp.path() + "/elsewhere"), qPrintable(usual)), 0);
  const QString folder = EnsureRuntimeFolder();
  EXPECT_NE(folder, usual);
  EXPECT_TRUE(folder.startsWith(tmp.path() + "/runtime-")) << folder.toStdString();
  EXPECT_EQ(modeOf(folder), 0700);
  EXPECT_EQ(runtimeLocation(), folder);
  EXPECT_EQ(warnings, QStringList());
}

TEST_F(RuntimeFolderFixture, ASetFolderIsLeftAsItIs) {
  qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
  EXPECT_EQ(EnsureRuntimeFolder(), QString());
  EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), "/run/user/4242");
}
