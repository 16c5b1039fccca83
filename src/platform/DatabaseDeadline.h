#pragma once
// The client's own bound on a database call. libpq waits on its socket for as
// long as the server stays silent; a stopped server process or a dead network
// would hold the calling thread past every server-side time-out. While a
// call runs, a deadline is armed for its socket; when it passes, one watchdog
// thread shuts the socket down, libpq's wait ends at once and the call fails
// as on a lost connection.
#include <chrono>
#include <cstdint>

namespace db {

class CallDeadline {
 public:
  // Arms the deadline for the socket (a descriptor of its own is kept while
  // armed; with no descriptor free, the socket's number and identity); a
  // negative socket or a non-positive time leaves the call unbounded.
  CallDeadline(int socket, std::chrono::milliseconds after);
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;

  // True when the deadline passed and the socket was shut down.
  bool expired() const;

 private:
  std::uint64_t id_ = 0;
};

}  // namespace db
