/*
 * A loopback HTTP server for tests. An accept thread takes connections and gives each its own
 * thread, which reads requests, records them under the mutex, asks the handler for a reply and
 * sends it, possibly after a delay, held open, or followed by later bytes. In the OnRetransmission
 * mode a zero backlog plus a filler connection keep the listen queue full, so a client's first SYN
 * is dropped and its handshake only completes on a retransmission. stop() sets stopping_, which
 * every wait loop rechecks every 10 or 50 ms, then joins the threads and closes the listening
 * socket.
 */
#include "FixtureHttpServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace fixture {

namespace {

// Caps delayMs and laterMs, so a reply holds its connection thread at most 30 s before sending.
constexpr int kMaxDelayMs = 30000;
// 1 MiB. It bounds both the header block read so far and an announced Content-Length.
constexpr size_t kMaxRequestBytes = 1 << 20;

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of SIGPIPE. Returns false on an error or a zero-byte send.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Strips spaces and tabs at both ends, so "  text/plain\t" gives "text/plain" and an all-blank
// string gives empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// SYNs the system dropped because a listening socket's queue was full
// (TcpExt ListenOverflows of this network namespace); -1 when unknown.
long long ListenOverflows() {
  // The file has TcpExt lines in pairs: the first holds the names and the second the values in the
  // same order. The two word streams are walked in step to find the value under ListenOverflows.
  FILE* f = std::fopen("/proc/net/netstat", "r");
  if (!f) return -1;
  std::string names, values;
  char line[8192];
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TcpExt:", 7) != 0) continue;
    if (names.empty()) {
      names = line;
    } else {
      values = line;
      break;
    }
  }
  std::fclose(f);
  std::istringstream n(names), v(values);
  std::string name, value;
  while (n >> name && v >> value)
    if (name == "ListenOverflows") return std::stoll(value);
  return -1;
}

}  // namespace

// The name is matched without regard to case and the first match wins. An absent header gives
// empty, like an empty value.
std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return {};
}

bool HttpRequest::hasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

FixtureHttpServer::FixtureHttpServer(Handler handler, int lifetimeSec, Handshake handshake)
    : handler_(std::move(handler)) {
  const bool held = handshake == Handshake::OnRetransmission;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) throw std::runtime_error("fixture server: no socket");
  const int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;  // a free port
  socklen_t len = sizeof addr;
  // In held mode the backlog is 0, so the one queued filler connection leaves no room for a
  // client.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, held ? 0 : 256) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("fixture server: cannot listen on the loopback address");
  }
  port_ = ntohs(addr.sin_port);
  if (held) {  // the queue holds one connection: this one
    fillerFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fillerFd_ < 0 || ::connect(fillerFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("fixture server: cannot fill its queue");
  }
  // The accept thread runs until lifetimeSec has passed or stop() is called.
  acceptThread_ = std::thread([this, lifetimeSec] { acceptLoop(lifetimeSec); });
}

FixtureHttpServer::~FixtureHttpServer() { stop(); }

QString FixtureHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

std::vector<HttpRequest> FixtureHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The accept thread is joined first, so nothing is added to connections_ while it is walked.
// Connection threads notice stopping_ within one poll step.
void FixtureHttpServer::stop() {
  stopping_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  for (auto& c : connections_)
    if (c.thread.joinable()) c.thread.join();
  connections_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

// A connection thread sets finished after closing its fd, so joining here does not block for long.
void FixtureHttpServer::reapFinished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->finished) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void FixtureHttpServer::acceptLoop(int lifetimeSec) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetimeSec);
  if (fillerFd_ >= 0) {
    // Until a client's SYN was dropped (or, where that cannot be seen, a
    // second), the queue stays full.
    const long long before = ListenOverflows();
    const auto fallback = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!stopping_ && std::chrono::steady_clock::now() < end) {
      const long long now = ListenOverflows();
      if (before >= 0 ? now > before : std::chrono::steady_clock::now() >= fallback) {
        heldHandshakes_ = 1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Accepting the filler's queued connection and closing the filler frees the queue, so the
    // client's retransmitted SYN is then taken by the loop below.
    const int taken = ::accept(listenFd_, nullptr, nullptr);
    if (taken >= 0) ::close(taken);
    ::close(fillerFd_);
    fillerFd_ = -1;
  }
  while (!stopping_ && std::chrono::steady_clock::now() < end) {
    pollfd p{listenFd_, POLLIN, 0};
    // The short poll lets stopping_ and the lifetime be rechecked every 50 ms.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Reaping before each new connection keeps connections_ down to threads still running.
    reapFinished();
    // Send and receive time out after 5 s, so a client that stops reading cannot block SendAll
    // forever.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Connection& c = connections_.emplace_back();
    // Numbers start at 1. Each request carries its connection's number, so tests can tell which
    // requests shared a connection.
    const int number = ++accepted_;
    c.thread = std::thread([this, fd, &c, number] {
      serve(fd, number);
      ::close(fd);
      c.finished = true;
    });
  }
}

// Reads one request; false when the peer closed, sent no whole request, or
// stayed idle for the idle time, or when the server stops.
bool FixtureHttpServer::readRequest(int fd, HttpRequest& request) {
  // Idle time counts only empty 50 ms polls, so 100 of them in a row end the read. Time spent
  // inside recv is not counted.
  constexpr int kIdleMs = 5000;
  std::string data;
  char buf[8192];
  int idleMs = 0;
  const auto receive = [&]() -> ssize_t {
    for (;;) {
      if (stopping_ || idleMs >= kIdleMs) return -1;
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (ready == 0) {
        idleMs += 50;
        continue;
      }
      if (ready < 0) return -1;
      return ::recv(fd, buf, sizeof buf, 0);
    }
  };
  size_t headerEnd;
  // The size check runs before each append, so the headers may pass 1 MiB by at most one 8 KiB
  // read before the read gives up.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = receive();
    if (n <= 0 || data.size() > kMaxRequestBytes) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  size_t lineEnd = data.find("\r\n");
  const std::string requestLine = data.substr(0, lineEnd);
  // For "GET /a HTTP/1.1", sp1 is 3 and sp2 is 6, giving method "GET" and target "/a".
  const auto sp1 = requestLine.find(' ');
  const auto sp2 = requestLine.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
  request.method = requestLine.substr(0, sp1);
  request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t contentLength = 0;
  // Walks each header line between the request line and the blank line. Lines without a colon are
  // skipped.
  for (size_t at = lineEnd + 2; at < headerEnd;) {
    const size_t end = data.find("\r\n", at);
    const std::string line = data.substr(at, end - at);
    at = end + 2;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    if (strcasecmp(request.headers.back().first.c_str(), "Content-Length") == 0)
      contentLength = std::stoul(request.headers.back().second);
  }
  if (contentLength > kMaxRequestBytes) return false;
  // Bytes already read past the blank line are the start of the body.
  request.body = data.substr(headerEnd + 4);
  while (request.body.size() < contentLength) {
    const ssize_t n = receive();
    if (n <= 0) return false;
    request.body.append(buf, static_cast<size_t>(n));
  }
  // A client that keeps a connection alive sends nothing beyond one request
  // before its reply.
  request.body.resize(contentLength);
  return true;
}

void FixtureHttpServer::serve(int fd, int connection) {
  for (;;) {
    HttpRequest request;
    if (!readRequest(fd, request)) return;
    request.connection = connection;
    // t0 marks the start of the handler, the delay, the send and any hold. That whole span is
    // added to serverNanos_.
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    // The delay is slept in 10 ms steps: a delayMs of 45 sleeps five steps, 50 ms, and stops early
    // once stopping_ is set.
    for (int waited = 0; waited < std::min(reply.delayMs, kMaxDelayMs) && !stopping_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The connection ends after this reply when the server stops, when the reply is raw, dropped,
    // endless or stalled, when closeAfter is set, or when the client asked for close.
    const bool close = stopping_ || reply.dropConnection || !reply.raw.empty() || reply.closeAfter ||
                       !reply.repeat.empty() || reply.stall ||
                       strcasecmp(request.header("Connection").c_str(), "close") == 0;
    // A dropConnection reply sends nothing at all; the connection is then closed.
    if (!stopping_ && !reply.dropConnection) {
      if (!reply.raw.empty()) {
        SendAll(fd, reply.raw);
      } else {
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + ' ' + reply.reason + "\r\n";
        if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        // closeAfter closes the connection without announcing Connection: close in the reply.
        if (close && !reply.closeAfter) head += "Connection: close\r\n";
        SendAll(fd, head + "\r\n" + reply.body);
      }
      holdOpen(fd, reply);
    }
    serverNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - t0).count();
    // Later bytes go only on a connection kept open, after laterMs has passed. closeAfterLater
    // then ends the connection at once.
    if (!reply.later.empty() && !close) {
      for (int waited = 0; waited < std::min(reply.laterMs, kMaxDelayMs) && !stopping_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      SendAll(fd, reply.later);
      ++laterSent_;
      if (reply.closeAfterLater) {
        ::shutdown(fd, SHUT_WR);
        return;
      }
    }
    if (close) {
      ::shutdown(fd, SHUT_WR);
      return;
    }
  }
}

// A reply that never ends, or one that stalls: until the client goes away
// or the server stops.
void FixtureHttpServer::holdOpen(int fd, const HttpReply& reply) {
  // A repeat reply sends its bytes again and again until a send fails. A stall sends nothing and
  // polls until the peer closes (recv returns 0 or fails).
  if (reply.repeat.empty() && !reply.stall) return;
  for (;;) {
    if (stopping_) return;
    if (!reply.repeat.empty()) {
      if (!SendAll(fd, reply.repeat)) return;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0) return;
    char buf[4096];
    if (ready > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) return;  // gone
  }
}

}  // namespace fixture
