#include "platform/DatabaseDeadline.h"

#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace db {
namespace {

using Clock = std::chrono::steady_clock;

// One thread for every connection of the process, started on first use and
// left running until the process ends.
class Watchdog {
 public:
  static Watchdog& instance() {
    static Watchdog* const dog = new Watchdog;  // never destroyed: the thread outlives statics
    return *dog;
  }

  // The entry holds a descriptor of its own for the socket: libpq may close
  // its descriptor inside the call, and the number may then name another
  // thread's socket; the socket the call was armed for stays what is shut
  // down. Where the process has no descriptor free, the call's own number is
  // kept with the socket's identity, looked at again just before the shut
  // down: the bound holds all the same. 0 only for no socket at all.
  std::uint64_t arm(int socket, Clock::time_point deadline) {
    Entry e{::fcntl(socket, F_DUPFD_CLOEXEC, 0), true, 0, 0, deadline, false};
    if (e.socket < 0) {
      struct stat st {};
      if (::fstat(socket, &st) != 0) return 0;
      e = Entry{socket, false, st.st_dev, st.st_ino, deadline, false};
    }
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    entries_.emplace(id, e);
    if (deadline < sleepsUntil_) wake_.notify_one();  // most calls end long before the next deadline
    return id;
  }

  // Removes the entry and lets its descriptor go; the socket is never
  // touched after this returns.
  void disarm(std::uint64_t id) {
    int own = -1;
    {
      std::lock_guard lock(mutex_);
      const auto it = entries_.find(id);
      if (it == entries_.end()) return;
      if (it->second.owned) own = it->second.socket;
      entries_.erase(it);
    }
    if (own >= 0) ::close(own);
  }

  bool expired(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    return it != entries_.end() && it->second.expired;
  }

 private:
  struct Entry {
    int socket;  // the entry's own descriptor, else the call's
    bool owned;
    dev_t device;  // the socket's identity where the number is the call's
    ino_t inode;
    Clock::time_point deadline;
    bool expired;
  };

  // Whether the entry's number still names the socket it was armed for.
  static bool stillTheSocket(const Entry& e) {
    if (e.owned) return true;
    struct stat st {};
    return ::fstat(e.socket, &st) == 0 && st.st_dev == e.device && st.st_ino == e.inode;
  }

  Watchdog() { std::thread([this] { run(); }).detach(); }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      Clock::time_point next = Clock::time_point::max();
      for (const auto& [id, e] : entries_)
        if (!e.expired && e.deadline < next) next = e.deadline;
      sleepsUntil_ = next;
      if (next == Clock::time_point::max()) {
        wake_.wait(lock);
        continue;
      }
      // Woken early by an earlier deadline; the earliest one is found again.
      if (wake_.wait_until(lock, next) == std::cv_status::no_timeout) continue;
      const Clock::time_point now = Clock::now();
      for (auto& [id, e] : entries_) {
        if (e.expired || e.deadline > now) continue;
        if (stillTheSocket(e)) ::shutdown(e.socket, SHUT_RDWR);
        e.expired = true;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t nextId_ = 1;
  Clock::time_point sleepsUntil_ = Clock::time_point::min();  // until the thread first waits
};

}  // namespace

CallDeadline::CallDeadline(int socket, std::chrono::milliseconds after) {
  if (socket >= 0 && after.count() > 0) id_ = Watchdog::instance().arm(socket, Clock::now() + after);
}

CallDeadline::~CallDeadline() {
  if (id_) Watchdog::instance().disarm(id_);
}

bool CallDeadline::expired() const { return id_ && Watchdog::instance().expired(id_); }

}  // namespace db
