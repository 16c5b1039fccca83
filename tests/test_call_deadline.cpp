// The client's deadline on a call's socket: when it passes, the socket it was
// armed for is shut down, and only that one, even when the call's own
// descriptor was closed meanwhile and its number now names another socket.
#include "platform/DatabaseDeadline.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>
#include <unistd.h>

namespace {

// Two connected local sockets, closed at the end.
struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
};

// One byte sent from one end reaches the other.
bool Carries(int from, int to) {
  char c = 'x';
  if (::send(from, &c, 1, MSG_NOSIGNAL) != 1) return false;
  return ::recv(to, &c, 1, 0) == 1 && c == 'x';
}

// How many descriptors the process has open.
qsizetype OpenDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); }

bool WaitUntilExpired(const db::CallDeadline& d) {
  return QTest::qWaitFor([&] { return d.expired(); }, 10000);
}

}  // namespace

TEST(CallDeadline, ThePassedDeadlineShutsTheArmedSocketDown) {
  SocketPair call;
  db::CallDeadline deadline(call.ends[0], std::chrono::milliseconds(20));
  ASSERT_TRUE(WaitUntilExpired(deadline));
  char c;
  EXPECT_EQ(::recv(call.ends[1], &c, 1, 0), 0);  // the server's side sees the end
  EXPECT_EQ(::recv(call.ends[0], &c, 1, 0), 0);  // the caller's wait ends
}

TEST(CallDeadline, ASocketThatTookTheClosedDescriptorsNumberSurvivesTheDeadline) {
  SocketPair call, other;
  const int number = call.ends[0];
  db::CallDeadline deadline(number, std::chrono::milliseconds(50));
  // The call's library closes its descriptor; another thread's new socket
  // gets the same number.
  ASSERT_EQ(::dup2(other.ends[0], number), number);
  ::close(other.ends[0]);
  other.ends[0] = number;
  call.ends[0] = -1;
  ASSERT_TRUE(WaitUntilExpired(deadline));
  EXPECT_TRUE(Carries(other.ends[0], other.ends[1]));
  EXPECT_TRUE(Carries(other.ends[1], other.ends[0]));
  // The socket the deadline was armed for was shut down all the same.
  char c;
  EXPECT_EQ(::recv(call.ends[1], &c, 1, 0), 0);
}

TEST(CallDeadline, AnEndedCallLeavesItsSocketAlone) {
  SocketPair call;
  { db::CallDeadline deadline(call.ends[0], std::chrono::seconds(30)); }
  EXPECT_TRUE(Carries(call.ends[0], call.ends[1]));
  EXPECT_TRUE(Carries(call.ends[1], call.ends[0]));
  // Nothing of the deadlines' stays open.
  const auto before = OpenDescriptors();
  for (int i = 0; i < 1000; ++i) db::CallDeadline deadline(call.ends[0], std::chrono::seconds(30));
  EXPECT_EQ(OpenDescriptors(), before);
}

namespace {

// Every descriptor of the process taken (under a lowered limit) while armed.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &old_), 0);
    rlimit low = old_;
    low.rlim_cur = std::min<rlim_t>(old_.rlim_cur, rlim_t(OpenDescriptors() + 64));
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;) fillers_.push_back(fd);
    full_ = errno == EMFILE;
  }
  ~NoFreeDescriptors() { end(); }
  bool full() const { return full_; }
  // Frees them and puts the limit back.
  void end() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
    (void)::setrlimit(RLIMIT_NOFILE, &old_);
  }

 private:
  rlimit old_{};
  std::vector<int> fillers_;
  bool full_ = false;
};

// A deadline armed while no descriptor is free.
std::unique_ptr<db::CallDeadline> ArmedWithNoDescriptorFree(int socket) {
  NoFreeDescriptors none;
  EXPECT_TRUE(none.full());
  return std::make_unique<db::CallDeadline>(socket, std::chrono::milliseconds(50));
}

}  // namespace

// With every descriptor of the process taken, the deadline still holds: the
// socket is shut down when it passes.
TEST(CallDeadline, WithNoDescriptorFreeTheDeadlineStillHolds) {
  SocketPair call, other;
  std::unique_ptr<db::CallDeadline> deadline = ArmedWithNoDescriptorFree(call.ends[0]);
  ASSERT_TRUE(WaitUntilExpired(*deadline));
  char c;
  EXPECT_EQ(::recv(call.ends[1], &c, 1, 0), 0);
  EXPECT_TRUE(Carries(other.ends[0], other.ends[1]));
  deadline.reset();
  // Once ended, the call's socket is left as it is (not closed by the deadline).
  EXPECT_EQ(::fcntl(call.ends[0], F_GETFD), FD_CLOEXEC);
}

// A number that names another socket by the time the deadline passes is
// left alone, also where the deadline had to keep the number itself.
TEST(CallDeadline, WithNoDescriptorFreeASocketThatTookTheNumberSurvives) {
  SocketPair call, other;
  const int number = call.ends[0];
  std::unique_ptr<db::CallDeadline> deadline = ArmedWithNoDescriptorFree(number);
  ASSERT_EQ(::dup2(other.ends[0], number), number);
  ::close(other.ends[0]);
  other.ends[0] = number;
  call.ends[0] = -1;
  ASSERT_TRUE(WaitUntilExpired(*deadline));
  EXPECT_TRUE(Carries(other.ends[0], other.ends[1]));
  EXPECT_TRUE(Carries(other.ends[1], other.ends[0]));
}
