#pragma once
// One kept-alive HTTP/1.1 connection of the e-invoice lookup, made for a
// peer that is not trusted: the status line with the headers, each chunk
// line and the body are read against fixed limits, nothing is unpacked and
// no redirect is followed here. It blocks the one thread that uses it (the
// lookup session's own) and checks every 50 ms whether its caller gave up.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

struct HttpExchange {
  int status = 0;  // 0 when no whole reply came
  QByteArray contentType;
  QByteArray location;  // as the reply wrote it
  QByteArray body;
  QString error;          // why no whole reply came; empty when one did
  bool tooLarge = false;  // the reply went past a limit (error is empty)
};

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

// The most the status line and the headers of a reply may hold together.
inline constexpr qint64 kMaxReplyHeadBytes = 64 * 1024;

class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Sends one request (plain http only) and reads its reply whole, its body
  // up to maxBody bytes. The connection is kept for the next request when
  // the reply allows it; one that the service dropped before a byte of the
  // reply came is opened again and the request sent once more. Once
  // *abandoned turns true the request is dropped.
  HttpExchange Send(const QUrl& url, const QByteArray& verb, const HttpHeaders& headers, const QByteArray& body,
                    qint64 maxBody, const std::atomic<bool>* abandoned);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};
