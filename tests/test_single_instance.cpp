// One copy per user and desktop session, wherever TMPDIR points.
#include "UnfitFolders.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <cstdio>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets environment variables for the length of a test.
class EnvScope {
 public:
  ~EnvScope() {
    for (const auto& [name, value] : saved_) {
      if (value.isNull())
        qunsetenv(name.constData());
      else
        qputenv(name.constData(), value);
    }
  }
  void set(const char* name, const QByteArray& value) {
    if (!saved_.count(name)) saved_[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }

 private:
  std::map<QByteArray, QByteArray> saved_;
};

const QString kCaption = QStringLiteral("Kovanta Selvo Arabirim");

}  // namespace

TEST(SingleInstance, SessionKeyNamesTheDisplayTheProgramShowsOn) {
  struct Case { const char* platform; const char* x; const char* wayland; const char* key; } cases[] = {
      {"xcb", ":1", "", "x::1"},
      {"xcb", ":1.0", "", "x::1"},
      {"xcb", "unix:1", "", "x::1"},
      {"xcb", "localhost:10.0", "", "x:localhost:10"},
      {"xcb", ":1", "wayland-0", "x::1"},          // an X client under XWayland
      {"wayland", ":1", "wayland-0", "wayland:wayland-0"},
      {"offscreen", "", "wayland-1", "wayland:wayland-1"},
      {"offscreen", "", "", ""},                   // no desktop: the user alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(instance::sessionKey(c.platform, c.x, c.wayland), c.key) << c.platform << ' ' << c.x << ' ' << c.wayland;
}

TEST(SingleInstance, ClaimFolderIsPrivateAndNotUnderTmpdir) {
  QTemporaryDir tmp;
  EnvScope env;
  env.set("TMPDIR", tmp.path().toLocal8Bit());
  const QString folder = instance::claimFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_FALSE(folder.startsWith(tmp.path()));
  struct stat st {};
  ASSERT_EQ(lstat(folder.toLocal8Bit().constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_TRUE(instance::claimFileName(kCaption).startsWith(folder + u'/'));
}

TEST(SingleInstance, OneCopyPerDisplayWhateverTmpdirSays) {
  QTemporaryDir tmpA, tmpB;
  EnvScope env;
  env.set("WAYLAND_DISPLAY", QByteArray());
  env.set("DISPLAY", ":91");
  env.set("TMPDIR", tmpA.path().toLocal8Bit());
  auto first = std::make_unique<instance::Claim>(kCaption);
  ASSERT_TRUE(first->held());
  EXPECT_TRUE(instance::isRunning(kCaption));

  // The same display with another TMPDIR is refused.
  env.set("TMPDIR", tmpB.path().toLocal8Bit());
  EXPECT_TRUE(instance::isRunning(kCaption));
  env.set("DISPLAY", ":91.0");
  EXPECT_TRUE(instance::isRunning(kCaption));

  // Another display of the same user runs, and claims its own.
  env.set("DISPLAY", ":92");
  EXPECT_FALSE(instance::isRunning(kCaption));
  instance::Claim second(kCaption);
  ASSERT_TRUE(second.held());
  EXPECT_TRUE(instance::isRunning(kCaption));

  // The claim ends with its holder.
  env.set("DISPLAY", ":91");
  first.reset();
  EXPECT_FALSE(instance::isRunning(kCaption));
}

TEST(SingleInstance, AClaimFileLeftByADeadCopyIsTakenOver) {
  EnvScope env;
  env.set("DISPLAY", ":93");
  const QString name = instance::claimFileName(kCaption);
  {
    // The file of a copy that died stays; its claim went with the copy.
    QFile stale(name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(instance::isRunning(kCaption));
  instance::Claim claim(kCaption);
  ASSERT_TRUE(claim.held());
  EXPECT_TRUE(instance::isRunning(kCaption));
}

// Claiming is one step that succeeds for one claimant only, within one
// process too; a second one is told the claim is taken.
TEST(SingleInstance, OfClaimsMadeTogetherExactlyOneHolds) {
  EnvScope env;
  env.set("DISPLAY", ":94");
  std::vector<std::unique_ptr<instance::Claim>> claims;
  for (int i = 0; i < 8; ++i) claims.push_back(std::make_unique<instance::Claim>(kCaption));
  EXPECT_TRUE(claims[0]->held());
  for (int i = 1; i < 8; ++i) EXPECT_EQ(claims[i]->state(), instance::Claim::State::Taken) << i;
  // Let go, the next claim holds.
  claims[0]->release();
  EXPECT_FALSE(instance::isRunning(kCaption));
  EXPECT_TRUE(instance::Claim(kCaption).held());
}

namespace {

// Claims made under roots of the test's own, put back at the end.
struct ClaimRoots {
  QTemporaryDir root;
  QString shared = root.path() + "/tmp";
  QString folder = shared + "/kovantaselvo-" + QString::number(::getuid());
  QString program = root.path() + "/program";
  ClaimRoots() {
    QDir().mkpath(shared);
    QDir().mkpath(program);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    instance::setClaimRoots(root.path() + "/no-run-user", shared);
  }
  ~ClaimRoots() {
    instance::setClaimRoots({}, {});
    instance::setProgramFolder({});
    ::chmod(QFile::encodeName(folder).constData(), 0700);  // so the folder can be removed
  }
};

// Runs the check once per way of spoiling a folder, each under fresh roots
// on a display of its own.
template <typename Check>
void ForEachSpoiler(const char* display, Check check) {
  EnvScope env;
  env.set("DISPLAY", display);
  for (const testsupport::FolderSpoiler& s : testsupport::kFolderSpoilers) {
    SCOPED_TRACE(s.what);
    ClaimRoots roots;
    check(s, roots);
  }
}

}  // namespace

// Anyone may make the shared folder's name first: one that is not this
// user's private folder is never used. The program's own folder then holds
// the claim; where that is unfit too, no claim is made and the copy is told.
TEST(SingleInstance, AnUnfitSharedFolderIsNeverUsedTheProgramFolderHoldsTheClaim) {
  ForEachSpoiler(":95", [](const testsupport::FolderSpoiler& s, ClaimRoots& roots) {
    ASSERT_TRUE(QDir().mkdir(roots.folder));
    if (!s.spoil(QFile::encodeName(roots.folder))) {
      std::printf("%s: not possible for this user, left out\n", s.what);
      return;
    }
    QStringList why;
    EXPECT_EQ(instance::claimFolder(&why), QString());
    ASSERT_EQ(why.size(), 1);
    EXPECT_TRUE(why[0].startsWith(roots.folder + " : Klasör ")) << why[0].toStdString();

    // Without a folder of its own, no claim at all, and why.
    {
      instance::Claim claim(kCaption);
      EXPECT_EQ(claim.state(), instance::Claim::State::Unavailable);
      EXPECT_EQ(claim.problems(), why);
    }
    // The program's folder holds it: one copy, the others told.
    instance::setProgramFolder(roots.program + '/');
    instance::Claim first(kCaption), second(kCaption);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.state(), instance::Claim::State::Taken);
    EXPECT_TRUE(instance::isRunning(kCaption));
    EXPECT_EQ(QDir(roots.program).entryList({"TfrmMain-*.lock"}, QDir::Files).size(), 1);
    first.release();
    EXPECT_FALSE(instance::isRunning(kCaption));
  });
}

TEST(SingleInstance, AProgramFolderOthersMayWriteIsNeverUsed) {
  ForEachSpoiler(":96", [](const testsupport::FolderSpoiler& s, ClaimRoots& roots) {
    // No private folder can be made under the shared root.
    ::chmod(QFile::encodeName(roots.shared).constData(), 0500);
    if (::getuid() == 0) {
      // Root makes it all the same: spoil the one it made.
      ASSERT_TRUE(QDir().mkdir(roots.folder));
      ASSERT_EQ(::chmod(QFile::encodeName(roots.folder).constData(), 0777), 0);
    }
    if (!s.spoil(QFile::encodeName(roots.program))) return;
    instance::setProgramFolder(roots.program);
    instance::Claim claim(kCaption);
    EXPECT_EQ(claim.state(), instance::Claim::State::Unavailable);
    ASSERT_FALSE(claim.problems().isEmpty());
    EXPECT_TRUE(claim.problems().back().startsWith(roots.program + " : Klasör")) << claim.problems().back().toStdString();
    ::chmod(QFile::encodeName(roots.shared).constData(), 0700);
    ::chmod(QFile::encodeName(roots.program).constData(), 0700);
  });
}
