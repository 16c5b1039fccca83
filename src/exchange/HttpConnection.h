#pragma once
// One kept-alive HTTP/1.1 connection of the e-invoice lookup, made for a
// peer that is not trusted: the status line with the headers, each chunk
// line and the body are read against fixed limits, nothing is unpacked and
// no redirect is followed here. It blocks the one thread that uses it (the
// lookup session's worker) and checks every 50 ms whether its caller gave up.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The limit a reply went past.
enum class HttpLimit {
  None,
  Body,        // the caller's maxBody
  Head,        // kMaxReplyHeadBytes, status line and headers (or trailers)
  ChunkLine,   // kMaxChunkLineBytes
  Interim,     // kMaxInterimReplies
};

struct HttpExchange {
  int status = 0;  // 0 when no whole reply came
  QByteArray contentType;
  QByteArray location;  // as the reply wrote it
  QByteArray body;
  QString error;  // why no whole reply came; empty when one did
  HttpLimit limit = HttpLimit::None;  // the reply went past it (error is empty)
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// The most the status line and the headers of a reply may hold together.
inline constexpr qint64 kMaxReplyHeadBytes = 64 * 1024;
// The most a chunk's size line (extensions included) may hold.
inline constexpr qsizetype kMaxChunkLineBytes = 1024;
// Interim replies (100 Continue) passed over before the final one.
inline constexpr int kMaxInterimReplies = 8;

class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Sends one request (plain http only) and reads its reply whole, its body
  // up to maxBody bytes. Opening a connection waits as long as the caller
  // does (a handshake across a network, a lost SYN sent again). The
  // connection is kept for the next request when the reply allows it and
  // nothing arrived on it meanwhile; one that could not be opened, or that
  // the service dropped before a byte of the reply came, is opened again
  // and the request sent once more. Once *abandoned turns true the request
  // is dropped.
  HttpExchange Send(const QUrl& url, const QByteArray& verb, const HttpHeaders& headers, const QByteArray& body,
                    qint64 maxBody, const std::atomic<bool>* abandoned);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
