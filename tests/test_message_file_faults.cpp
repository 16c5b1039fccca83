// Message files under faults: a kill or a full disk while marking, the
// partner appending while a file is marked, a huge file that is not
// pending, a file that cannot be marked among others, and result texts that
// would forge status lines.
#include "TestSupport.h"
#include "exchange/DataPass.h"
#include "exchange/MessageFileIo.h"
#include "exchange/MessageFiles.h"
#include "platform/TextFile1254.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <ostream>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace exchange;
using namespace testsupport;

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QByteArray Padded(const QByteArray& code, int bytes) {
  QByteArray b = code + "\r\n";
  while (b.size() < bytes) b += "partner line " + QByteArray::number(b.size()) + "\r\n";
  return b;
}

long VmKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string k;
  long v = 0;
  while (in >> k) {
    if (k == key) {
      in >> v;
      return v;
    }
  }
  return 0;
}

}  // namespace

TEST(MessageFileFaults, AKillWhileMarkingLeavesTheOldFileWhole) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this test's folder
  TempDir dir;
  const QByteArray partner = Padded("108", 100000);
  WriteBytes(dir.file("MESAJ.1"), partner);
  // The process is killed by the file-size signal half way through writing.
  const auto markUnderLimit = [&] {
    rlimit r{50000, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &r);
    MarkMessageFiles(dir.path(), kCari, "...");
    std::exit(0);
  };
  EXPECT_EXIT(markUnderLimit(), ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), partner);
  // The half-written file beside it is never taken for a message, and the
  // next marking goes through.
  EXPECT_EQ(MessageFilePaths(dir.path()), QStringList{dir.file("MESAJ.1")});
  EXPECT_EQ(MarkMessageFiles(dir.path(), kCari, "..."), 1);
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), partner + "200000000000000\r\n");
}

TEST(MessageFileFaults, AFailedWriteLeavesTheOldFileWholeAndNamesFileAndCause) {
  TempDir dir;
  const QByteArray partner = Padded("108", 100000);
  WriteBytes(dir.file("MESAJ.1"), partner);
  QString error;
  {
    FileSizeLimit limit(50000);
    try {
      MarkMessageFiles(dir.path(), kCari, "...");
    } catch (const textfile::FileError& e) {
      error = QString::fromStdString(e.what());
    }
  }
  EXPECT_EQ(error, "Mesaj Dosyası Yazılamadı. Dosya : " + dir.file("MESAJ.1") + " Hata : Dosya boyu sınırı aşıldı");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), partner);
}

TEST(MessageFileFaults, SystemErrorsReadInTurkish) {
  EXPECT_EQ(textfile::SystemErrorText(ENOSPC), "Diskte boş yer kalmadı");
  EXPECT_EQ(textfile::SystemErrorText(EACCES), "Erişim izni yok");
  EXPECT_EQ(textfile::SystemErrorText(EROFS), "Disk yalnızca okunabilir");
  EXPECT_TRUE(textfile::SystemErrorText(EXDEV).startsWith("Sistem hatası "));
  EXPECT_EQ(MessageFileReadError("/m/MESAJ.1", ENOENT),
            "Mesaj Dosyası Okunamadı. Dosya : /m/MESAJ.1 Hata : Dosya ya da klasör bulunamadı");
}

TEST(MessageFileFaults, ALineThePartnerAppendsWhileAFileIsMarkedIsKept) {
  TempDir dir;
  const QString path = dir.file("MESAJ.1");
  const auto append = [&](const QByteArray& b) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(b);
  };
  // Between the read and the check: the file is read again.
  WriteBytes(path, "108\r\n");
  int calls = 0;
  ReplaceHooks early;
  early.beforeRename = [&] {
    if (calls++ == 0) append("eklenen 1\r\n");
  };
  EXPECT_EQ(AppendLineByReplacing(path, "200000000000000", early), MarkOutcome::Marked);
  EXPECT_EQ(ReadBytes(path), "108\r\neklenen 1\r\n200000000000000\r\n");

  // Between the check and the rename (into the old file): it follows the
  // added line.
  ReplaceHooks late;
  late.afterCheck = [&] { append("eklenen 2\r\n"); };
  EXPECT_EQ(AppendLineByReplacing(path, "300000000000000", late), MarkOutcome::Marked);
  EXPECT_EQ(ReadBytes(path), "108\r\neklenen 1\r\n200000000000000\r\n300000000000000\r\neklenen 2\r\n");

  // Removed meanwhile: left removed.
  ReplaceHooks gone;
  gone.beforeRename = [&] { QFile::remove(path); };
  EXPECT_EQ(AppendLineByReplacing(path, "400000000000000", gone), MarkOutcome::Gone);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(MessageFileFaults, NoLineIsLostWhileThePartnerKeepsAppending) {
  TempDir dir;
  const QString path = dir.file("MESAJ.1");
  WriteBytes(path, "108\r\n");
  std::atomic<bool> stop{false};
  int written = 0;
  std::thread partner([&] {
    while (!stop && written < 3000) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      const QByteArray line = "partner " + QByteArray::number(written) + "\r\n";
      const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
      if (fd >= 0) {
        if (::write(fd, line.constData(), line.size()) == line.size()) ++written;
        ::close(fd);
      }
    }
  });
  int marks = 0;
  QString error;
  try {
    for (; marks < 200; ++marks) MarkMessageFiles(dir.path(), kCari, "...");
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  stop = true;
  partner.join();
  EXPECT_EQ(error, "");
  const QStringList lines = textfile::readLines(path);
  EXPECT_EQ(lines.count("200000000000000"), marks);
  // Every partner line once, in the partner's order.
  QStringList partnerLines = lines.filter(QRegularExpression("^partner "));
  QStringList expected;
  for (int i = 0; i < written; ++i) expected << "partner " + QString::number(i);
  EXPECT_EQ(partnerLines, expected);
}

namespace {

void AppendRaw(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
  ::close(fd);
}

// A partner process that appends "PARTNER-<n>" lines (open, append, close)
// every few microseconds until it is told to stop (SIGTERM, between two
// lines: a killed write can leave half a line, which no marking is about).
volatile std::sig_atomic_t partnerStop = 0;

pid_t StartPartner(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGTERM, [](int) { partnerStop = 1; });
    for (int i = 0; !partnerStop;) {
      char line[32];
      const int n = std::snprintf(line, sizeof line, "PARTNER-%06d\r\n", i);
      const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        if (::write(fd, line, size_t(n)) == n) ++i;
        ::close(fd);
      }
      ::usleep(30);
    }
    ::_exit(0);
  }
  return pid;
}

// Waits until the partner has written its first line (a busy machine may
// run it late); false after a minute.
bool PartnerStarted(const QString& path) {
  for (int i = 0; i < 60000; ++i) {
    if (ReadBytes(path).contains("PARTNER-")) return true;
    ::usleep(1000);
  }
  return false;
}

void StopPartner(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// A partner that has written its first line; -1 (and stopped) when it wrote
// nothing in a minute.
pid_t StartedPartner(const QString& path) {
  const pid_t pid = StartPartner(path);
  if (PartnerStarted(path)) return pid;
  StopPartner(pid);
  return -1;
}

// The partner's lines of the file, which must be 0, 1, 2, ... each once.
void ExpectPartnerLinesOnceInOrder(const QStringList& lines) {
  int next = 0;
  for (const QString& l : lines) {
    if (!l.startsWith("PARTNER-")) continue;
    ASSERT_EQ(l, QString("PARTNER-%1").arg(next, 6, 10, QChar('0'))) << "after " << next << " partner lines";
    ++next;
  }
  EXPECT_GT(next, 0);
}

// Whether the folder's file system grants write leases, which keep the
// partner's order (without them only its lines are kept).
bool LeasesWork(const TempDir& dir) {
  const QString probe = dir.file(".probe");
  WriteBytes(probe, "x");
  const int fd = ::open(QFile::encodeName(probe).constData(), O_RDONLY | O_CLOEXEC);
  const auto old = std::signal(SIGIO, SIG_IGN);
  const bool ok = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (fd >= 0) ::close(fd);
  std::signal(SIGIO, old);
  QFile::remove(probe);
  return ok;
}

QStringList Leftovers(const TempDir& dir) {
  return QDir(dir.path()).entryList({".~*"}, QDir::Files | QDir::Hidden | QDir::System);
}

// Runs work in a child process (a marking or a repair that may kill
// itself); the child's wait status.
int StatusOfChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      work();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The child was killed, or, when it was let be, ended well.
void ExpectKilledOrDone(int status, bool killed) {
  if (killed) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// The next scan after a killed marking or repair sets the file right while
// the partner goes on appending: the message is found pending, nothing is
// left over and it is marked. Then the partner stops; the file's lines.
QStringList NextScanSetsItRight(const TempDir& dir, const QString& path, pid_t partner) {
  ::usleep(2000);
  QString code;
  EXPECT_EQ(FindMessageKind(dir.path(), code), kCari);
  EXPECT_EQ(Leftovers(dir), QStringList());
  EXPECT_EQ(MarkMessageFiles(dir.path(), kCari, ""), 1);
  ::usleep(2000);
  StopPartner(partner);
  return textfile::readLines(path);
}

}  // namespace

// A partner line being written when the file is read the last time (a write
// across a page is seen in two steps, a partner pauses mid-line) stays whole
// however long the pause: the added line goes after a whole line only. A
// code line without a line end is the file's own and is ended.
TEST(MessageFileFaults, APartnerLineReadHalfWrittenStaysWhole) {
  TempDir dir;
  const QString path = dir.file("MESAJ.1");
  for (const int pauseMs : {0, 5, 50, 200}) {
    SCOPED_TRACE(pauseMs);
    WriteBytes(path, "108\r\n");
    std::thread rest;
    int calls = 0;
    ReplaceHooks busy;
    // Every attempt finds the file grown but the last, which reads "PART".
    busy.beforeRename = [&] {
      if (++calls < 4) return AppendRaw(path, "X\r\n");
      if (calls > 4) return;
      AppendRaw(path, "X\r\nPART");
      rest = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        AppendRaw(path, "NER\r\n");
      });
    };
    EXPECT_EQ(AppendLineByReplacing(path, "200000000000000", busy), MarkOutcome::Marked);
    rest.join();
    // The line ended within the moment waited for, or it follows the status.
    const QByteArray lines = "108\r\nX\r\nX\r\nX\r\nX\r\n";
    const QByteArray got = ReadBytes(path);
    EXPECT_TRUE(got == lines + "PARTNER\r\n200000000000000\r\n" || got == lines + "200000000000000\r\nPARTNER\r\n")
        << got.toStdString();
    EXPECT_EQ(Leftovers(dir), QStringList());
  }

  // A last line still open when the marking ends stays the partner's.
  WriteBytes(path, "108\r\nson");
  EXPECT_EQ(AppendLineByReplacing(path, "300000000000000"), MarkOutcome::Marked);
  EXPECT_EQ(ReadBytes(path), "108\r\n300000000000000\r\nson");
  // In UTF-16 too, the unfinished line counted in its units.
  const auto utf16 = [](const QString& text) {
    return QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE)(text);
  };
  WriteBytes(path, utf16("108\r\nson"));
  EXPECT_EQ(AppendLineByReplacing(path, "300000000000000"), MarkOutcome::Marked);
  EXPECT_EQ(ReadBytes(path), utf16("108\r\n300000000000000\r\nson"));
  for (const auto& [codeLine, marked] : {std::pair<QByteArray, QByteArray>{"108", "108\r\n300000000000000\r\n"},
                                         {"108\r", "108\r300000000000000\r\n"}}) {
    WriteBytes(path, codeLine);
    EXPECT_EQ(AppendLineByReplacing(path, "300000000000000"), MarkOutcome::Marked);
    EXPECT_EQ(ReadBytes(path), marked);
  }
}

TEST(MessageFileFaults, PartnerLinesKeepTheirOrderAroundTheStatusLine) {
  TempDir dir;
  if (!LeasesWork(dir)) GTEST_SKIP() << "no write leases on this file system";
  const QString path = dir.file("MESAJ.1");
  WriteBytes(path, "108\r\n");
  // "A" goes into the old file between the check and the rename; "B" is
  // appended by another thread just after the rename, before A is copied
  // over: B must wait until A stands in the new file.
  std::atomic<bool> go{false}, written{false};
  std::thread partner([&] {
    while (!go) std::this_thread::sleep_for(std::chrono::microseconds(100));
    AppendRaw(path, "B\r\n");
    written = true;
  });
  ReplaceHooks hooks;
  hooks.afterCheck = [&] { AppendRaw(path, "A\r\n"); };
  hooks.at = [&](MarkStep s) {
    if (s != MarkStep::Renamed) return;
    go = true;
    for (int i = 0; i < 100 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  EXPECT_EQ(AppendLineByReplacing(path, "200000000000000", hooks), MarkOutcome::Marked);
  partner.join();
  EXPECT_EQ(ReadBytes(path), "108\r\n200000000000000\r\nA\r\nB\r\n");
  EXPECT_EQ(Leftovers(dir), QStringList());
}

TEST(MessageFileFaults, AKillAtAnyStepOfTheMarkingLosesNoPartnerLine) {
  constexpr int kSteps = int(MarkStep::KeepRemoved) + 1;
  for (int round = 0; round < 3; ++round) {
    for (int killAt = 0; killAt <= kSteps; ++killAt) {  // kSteps: not killed
      SCOPED_TRACE("killed after step " + std::to_string(killAt) + ", round " + std::to_string(round));
      TempDir dir;
      const QString path = dir.file("MESAJ.1");
      WriteBytes(path, "108\r\n");
      const pid_t partner = StartedPartner(path);
      if (partner < 0) FAIL() << "the partner wrote nothing";
      const int status = StatusOfChild([&] {
        ReplaceHooks hooks;
        hooks.at = [&](MarkStep s) {
          // A line that surely lands in the old file after it was read.
          if (s == MarkStep::Checked) AppendRaw(path, "HOOK\r\n");
          if (int(s) == killAt) ::raise(SIGKILL);
          ::usleep(500);  // the partner appends between the steps
        };
        AppendLineByReplacing(path, "200000000000000", hooks);
      });
      ExpectKilledOrDone(status, killAt < kSteps);
      const QStringList lines = NextScanSetsItRight(dir, path, partner);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.first(), "108");
      ExpectPartnerLinesOnceInOrder(lines);
      EXPECT_EQ(lines.count("HOOK"), killAt >= int(MarkStep::Checked) ? 1 : 0);
      EXPECT_EQ(lines.count("200000000000000"), killAt >= int(MarkStep::Renamed) ? 1 : 0);
      EXPECT_EQ(lines.count("300000000000000"), 1);
      EXPECT_EQ(lines.size(), 1 + lines.filter(QRegularExpression("^(PARTNER-|HOOK$|[23]00000000000000$)")).size());
      // No line is glued from two writes or cut in two.
      const QRegularExpression whole("^(PARTNER-\\d{6}$|HOOK$|[23]00000000000000$|108$)");
      QStringList odd;
      for (const QString& line : lines)
        if (!whole.match(line).hasMatch()) odd << line;
      EXPECT_EQ(odd, QStringList());
      EXPECT_EQ(Leftovers(dir), QStringList());
    }
  }
}

// The repair of a killed marking is itself a marking: a kill at any of its
// steps, while the partner goes on appending, leaves the next scan enough to
// set the file right.
TEST(MessageFileFaults, AKillAtAnyStepOfTheRepairLosesNoPartnerLine) {
  constexpr int kSteps = int(MarkStep::KeepRemoved) + 1;
  for (int round = 0; round < 3; ++round) {
    for (int killAt = 0; killAt <= kSteps; ++killAt) {  // kSteps: not killed
      SCOPED_TRACE("repair killed after step " + std::to_string(killAt) + ", round " + std::to_string(round));
      TempDir dir;
      const QString path = dir.file("MESAJ.1");
      WriteBytes(path, "108\r\n");
      const pid_t partner = StartedPartner(path);
      if (partner < 0) FAIL() << "the partner wrote nothing";
      // A marking killed after its rename keeps the old file, with lines the
      // new one lacks, under its second name.
      int status = StatusOfChild([&] {
        ReplaceHooks hooks;
        hooks.at = [&](MarkStep s) {
          if (s == MarkStep::Checked) AppendRaw(path, "HOOK\r\n");
          if (s == MarkStep::Renamed) ::raise(SIGKILL);
          ::usleep(500);
        };
        AppendLineByReplacing(path, "200000000000000", hooks);
      });
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      ASSERT_EQ(Leftovers(dir).size(), 1);
      ::usleep(2000);
      // Its repair is killed in turn.
      status = StatusOfChild([&] {
        ReplaceHooks hooks;
        hooks.at = [&](MarkStep s) {
          if (s == MarkStep::Checked) AppendRaw(path, "REPAIR-HOOK\r\n");
          if (int(s) == killAt) ::raise(SIGKILL);
          ::usleep(500);
        };
        RecoverMessageFolder(dir.path(), QString(), hooks);
      });
      ExpectKilledOrDone(status, killAt < kSteps);
      const QStringList lines = NextScanSetsItRight(dir, path, partner);
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.first(), "108");
      ExpectPartnerLinesOnceInOrder(lines);
      EXPECT_EQ(lines.count("HOOK"), 1);
      EXPECT_EQ(lines.count("REPAIR-HOOK"), killAt >= int(MarkStep::Checked) ? 1 : 0);
      EXPECT_EQ(lines.count("200000000000000"), 1);
      EXPECT_EQ(lines.count("300000000000000"), 1);
      EXPECT_EQ(lines.size(),
                1 + lines.filter(QRegularExpression("^(PARTNER-\\d{6}|HOOK|REPAIR-HOOK|[23]00000000000000)$")).size());
      EXPECT_EQ(Leftovers(dir), QStringList());
    }
  }
}

TEST(MessageFileFaults, TheNextScanRemovesWhatAKilledMarkingLeft) {
  TempDir dir;
  WriteBytes(dir.file("MESAJ.1"), "108\r\n");
  WriteBytes(dir.file(".~MESAJ.1.yeni"), QByteArray(100000, 'x'));
  WriteBytes(dir.file(".~MESAJ.2.yeni"), "x");           // its message is gone
  WriteBytes(dir.file(".~BASKA.yeni"), "not ours");      // not a message file's
  QString code;
  EXPECT_EQ(FindMessageKind(dir.path(), code), kCari);
  EXPECT_EQ(Leftovers(dir), QStringList{".~BASKA.yeni"});
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), "108\r\n");
}

TEST(MessageFileFaults, OnlyTheHeadOfAHugeFileThatIsNotPendingIsRead) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this test's folder
  TempDir dir;
  // 1 GB that is not pending (sparse: no disk space taken), and a small
  // pending file behind it.
  {
    QFile big(dir.file("MESAJ.0"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("999\r\n");
    ASSERT_TRUE(big.resize(1LL << 30));
  }
  WriteBytes(dir.file("MESAJ.1"), "110\r\n");
  // With less memory than the big file needs, the scan and the marking
  // still go through.
  const auto passUnderLimit = [&] {
    const long kb = VmKb("VmSize:");
    rlimit r{rlim_t(kb + 256 * 1024) * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &r);
    QString code;
    const bool ok = FindMessageKind(dir.path(), code) == kDoviz && code == "110" &&
                    MarkMessageFiles(dir.path(), kDoviz, "...") == 1;
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(passUnderLimit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), "110\r\n200000000000000\r\n");
}

TEST(OneLineText, ControlCharactersBecomeBlanksAndTheStartIsKept) {
  EXPECT_EQ(OneLineText("denied\r\n300000000000000\r\nforged"), "denied  300000000000000  forged");
  EXPECT_EQ(OneLineText(QStringLiteral("a\tb\u0085c\u2028d\u0000e\u007F")), "a b c d e ");
  EXPECT_EQ(OneLineText(QStringLiteral("Şeker İçi")), "Şeker İçi");
  const QString big = "HATA : baş" + QString(5'000'000, u'x');
  EXPECT_EQ(OneLineText(big), big.left(kMaxResultText));
  // A character outside the basic plane is never cut in half.
  const QString emoji = QString(kMaxResultText - 1, u'a') + QStringLiteral("\U0001F600");
  EXPECT_EQ(OneLineText(emoji), QString(kMaxResultText - 1, u'a'));
}

namespace {

struct PassFixture : ::testing::Test {
  TestDatabase t;
  TempDir mesaj, data;
  QStringList statuses;
  QString aktifMesajNo;
  MessageFileProblems problems;
  QString efaturaResult;

  DataPassResult run() {
    DataPass p(t.conn());
    p.showStatus = [this](const QString& s) { statuses << s; };
    p.messageProblems = &problems;
    p.importEfatura = [this](db::Connection&, const QString&, const StatusFn&) { return efaturaResult; };
    return p.Run({mesaj.path(), data.path()}, aktifMesajNo);
  }
};

}  // namespace

TEST_F(PassFixture, AForgedStatusLineNeverReachesTheMessageFile) {
  REQUIRE_TEST_SERVER();
  WriteBytes(mesaj.file("MESAJ.E"), "153\r\n");
  efaturaResult = "Hata : denied\r\n300000000000000\r\nforged" + QString(5'000'000, u'y');
  const auto r = run();
  const QString expected = OneLineText(efaturaResult);
  EXPECT_EQ(r.resultText, expected);
  EXPECT_EQ(statuses.last(), expected);
  EXPECT_EQ(textfile::readLines(mesaj.file("MESAJ.E")),
            QStringList({"153", "200000000000000", "400000000000000" + expected}));

  // A data field with a CR reaches the server's conversion error: no line of
  // its own either.
  QFile::remove(mesaj.file("MESAJ.E"));
  WriteBytes(mesaj.file("MESAJ.D"), "110\r\n");
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      00\r300000000\n");
  statuses.clear();
  run();
  const QStringList lines = textfile::readLines(mesaj.file("MESAJ.D"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].startsWith("400000000000000")) << lines[2].toStdString();
}

TEST_F(PassFixture, AMessageFileNamedIn1254IsImportedAndMarked) {
  REQUIRE_TEST_SERVER();
  const QByteArray path = QFile::encodeName(mesaj.path()) + "/MESAJ.\xFE\xFD\xF0";
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "110\r\n", 5), 5);
  ::close(fd);
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  const auto r = run();
  EXPECT_EQ(r.kind, kDoviz);
  EXPECT_EQ(statuses, QStringList({"Döviz Bilgileri Aktarılıyor...", "İşlem Tamamlandı."}));
  QByteArray marked(4096, '\0');
  const int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  marked.truncate(int(::read(in, marked.data(), marked.size())));
  ::close(in);
  EXPECT_EQ(marked, "110\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(t.conn().query("SELECT count(*) FROM POS_DOVIZ").rows[0][0].toInt(), 1);
}

TEST_F(PassFixture, AFileThatCannotBeMarkedIsReportedOnceAndTheOthersGoOn) {
  REQUIRE_TEST_SERVER();
  // MESAJ.1 is too big to be written under the limit; MESAJ.2 behind it is small.
  const QByteArray big = Padded("108", 100000);
  WriteBytes(mesaj.file("MESAJ.1"), big);
  WriteBytes(mesaj.file("MESAJ.2"), "110\r\n");
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  const QString problem =
      "Mesaj Dosyası Yazılamadı. Dosya : " + mesaj.file("MESAJ.1") + " Hata : Dosya boyu sınırı aşıldı";
  {
    FileSizeLimit limit(50000);
    // Pass 1: customers; no file took the start mark, nothing is imported.
    auto r = run();
    EXPECT_EQ(r.kind, kCari);
    EXPECT_EQ(statuses, QStringList{problem});
    // Pass 2: the exchange rates behind it.
    r = run();
    EXPECT_EQ(r.kind, kDoviz);
    EXPECT_EQ(statuses, QStringList({problem, "Döviz Bilgileri Aktarılıyor...", "İşlem Tamamlandı."}));
    EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.2")), "110\r\n200000000000000\r\n300000000000000\r\n");
    // Pass 3: only the bad one is left; it is tried again, not reported again.
    QFile::remove(mesaj.file("MESAJ.2"));
    r = run();
    EXPECT_EQ(r.kind, kCari);
    EXPECT_EQ(statuses.size(), 3);
  }
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), big);
  EXPECT_EQ(t.conn().query("SELECT count(*) FROM SERVER_MESSAGE").rows[0][0].toInt(), 0);  // no register
  // Once it can be written, it is marked as any other.
  statuses.clear();
  run();
  EXPECT_EQ(statuses, QStringList({"Cari Bilgileri Aktarılıyor...", "Cari Dosyası Bulunamadı."}));
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")),
            big + "200000000000000\r\n" + textfile::encode1254("400000000000000Cari Dosyası Bulunamadı.\r\n"));
}

// How long the reader holds the marking up is a figure of the bench
// ("message files: marking a file a reader keeps open").
TEST(MessageFileFaults, AReaderThatKeepsTheFileOpenDoesNotStopTheMarking) {
  TempDir dir;
  const QString path = dir.file("MESAJ.1");
  WriteBytes(path, "108\r\n");
  const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(MarkMessageFiles(dir.path(), kCari, "..."), 1);
  ::close(reader);
  EXPECT_EQ(ReadBytes(path), "108\r\n200000000000000\r\n");
  EXPECT_EQ(Leftovers(dir), QStringList());
}

TEST(MessageFileFaults, AKeptOldFileHasItsMissingLinesPutAfterTheStatusLine) {
  const QByteArray ours = "108\r\n200000000000000\r\n";  // what the killed marking renamed into place
  struct Case {
    const char* what;
    QByteArray now;   // the message file when the scan comes
    QByteArray kept;  // the old file under its second name (its first 5 bytes were read)
    bool sameBirth;
    QByteArray after;
  };
  const auto u16 = [](const QString& text) {
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  };
  const QByteArray ours16 = u16("108\r\n200000000000000\r\n");
  const auto body16 = [&](const QString& text) { return u16(text).mid(2); };
  const Case cases[] = {
      {"nothing copied over yet", ours + "B\r\n", "108\r\nA1\r\nA2\r\n", true, ours + "A1\r\nA2\r\nB\r\n"},
      {"part copied over", ours + "A1\r\nB\r\n", "108\r\nA1\r\nA2\r\n", true, ours + "A1\r\nA2\r\nB\r\n"},
      {"all copied over", ours + "A1\r\nA2\r\nB\r\n", "108\r\nA1\r\nA2\r\n", true, ours + "A1\r\nA2\r\nB\r\n"},
      {"a later line that starts alike", ours + "A-later\r\n", "108\r\nA\r\n", true, ours + "A\r\nA-later\r\n"},
      {"a new file under a freed number", ours + "B\r\n", "108\r\nA\r\n", false, ours + "B\r\n"},
      {"UTF-16: part copied over, a later line that starts alike", ours16 + body16("A\r\nB2\r\n"),
       u16("108\r\n") + body16("A\r\nB1\r\n"), true, ours16 + body16("A\r\nB1\r\nB2\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const QString path = dir.file("MESAJ.1");
    WriteBytes(path, c.now);
    struct statx sx{};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &sx), 0);
    const quint64 born = (sx.stx_mask & STATX_BTIME)
                             ? quint64(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec
                             : 0;
    const bool wide = c.now.startsWith("\xFF\xFE");
    WriteBytes(dir.file(QString(".~MESAJ.1.%1.%2.%3.%4.eski")
                            .arg(wide ? 12 : 5)
                            .arg(wide ? ours16.size() : ours.size())
                            .arg(quint64(sx.stx_ino))
                            .arg(c.sameBirth ? born : born + 1)),
               c.kept);
    QString code;
    EXPECT_EQ(FindMessageKind(dir.path(), code), kCari);
    EXPECT_EQ(ReadBytes(path), c.after);
    EXPECT_EQ(Leftovers(dir), QStringList());
  }
}
