#pragma once
// A small HTTP server for the tests and the bench: listens on a free port of
// the loopback address, keeps connections alive (HTTP/1.1), answers every
// request with the reply its handler chooses (canned bodies, any status and
// headers, a delay, raw bytes that are no HTTP at all, a reply that never
// ends or stalls half way), records what it received, and stops with its
// owner or by itself after its lifetime.
#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fixture {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  int connection = 0;  // which TCP connection carried it: 1 for the first accepted, and so on

  // The first header of that name (letter case ignored); empty when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct HttpReply {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  int delayMs = 0;       // wait before answering
  std::string raw;       // when set, these bytes are sent instead of a reply
  bool dropConnection = false;  // close without answering
  bool closeAfter = false;      // answer, then close the connection without saying so
  std::vector<std::pair<std::string, std::string>> headers;  // further header lines
  // After the reply (or the raw bytes): these bytes again and again until
  // the client goes away; a reply that never ends.
  std::string repeat;
  // After the reply (or the raw bytes): silence, the connection held open
  // until the client goes away; a service that stalls half way.
  bool stall = false;
  // After the reply: a pause, then these bytes nobody asked for on the
  // kept connection (a second reply, a "408" sent on an idle connection),
  // then, when closeAfterLater, the connection closed.
  std::string later;
  int laterMs = 0;
  bool closeAfterLater = false;

  static HttpReply Json(std::string body) {
    HttpReply r;
    r.body = std::move(body);
    return r;
  }
  static HttpReply Raw(std::string bytes) {
    HttpReply r;
    r.raw = std::move(bytes);
    return r;
  }
  static HttpReply Status(int status, std::string reason, std::string body = {}) {
    HttpReply r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::move(body);
    return r;
  }
};

// How the server takes a new connection: at once, or as a distant or busy
// service does, its handshake answered only when the client sends its SYN
// again (about a second later). For the latter it listens with a backlog
// of 0 and fills the queue with a connection of its own, which it takes
// only once the system dropped a client's SYN; later connections are prompt.
enum class Handshake { Prompt, OnRetransmission };

class FixtureHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit FixtureHttpServer(Handler handler, int lifetimeSec = 120, Handshake handshake = Handshake::Prompt);
  ~FixtureHttpServer();
  FixtureHttpServer(const FixtureHttpServer&) = delete;
  FixtureHttpServer& operator=(const FixtureHttpServer&) = delete;

  int port() const { return port_; }
  QString baseUrl() const;  // "http://127.0.0.1:<port>"
  std::vector<HttpRequest> requests() const;
  // Seconds spent answering, summed over all requests: from a request read
  // whole to its reply written, delays included.
  double serverSeconds() const { return serverNanos_.load() / 1e9; }
  // Handshakes held until the client's SYN came again (0 or 1).
  int heldHandshakes() const { return heldHandshakes_.load(); }
  // Replies' `later` bytes sent so far.
  int laterSent() const { return laterSent_.load(); }
  void stop();

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  void acceptLoop(int lifetimeSec);
  void serve(int fd, int connection);
  bool readRequest(int fd, HttpRequest& request);
  void holdOpen(int fd, const HttpReply& reply);
  void reapFinished();

  Handler handler_;
  int listenFd_ = -1;
  int fillerFd_ = -1;  // the connection that fills the queue, until taken
  std::atomic<int> heldHandshakes_{0};
  std::atomic<int> laterSent_{0};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<long long> serverNanos_{0};
  int accepted_ = 0;  // connections accepted so far (accept thread only)
  std::thread acceptThread_;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::list<Connection> connections_;  // touched by the accept thread and stop()
};

}  // namespace fixture
