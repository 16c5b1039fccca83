#include "exchange/HttpConnection.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

constexpr int kPollMs = 50;
// Bytes the socket takes from the network before they are used.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// A chunk's size line, extensions included.
constexpr qsizetype kMaxChunkLine = 1024;

const QString kClosedText = QStringLiteral("Bağlantı Cevap Tamamlanmadan Kapandı.");
const QString kMalformedText = QStringLiteral("Geçersiz HTTP Cevabı.");
const QString kDroppedText = QStringLiteral("İstek Bırakıldı.");

enum class Got { Ok, Closed, TooLarge, Malformed, Dropped };

bool Contains(const QByteArray& value, const char* token) {
  return value.toLower().contains(token);
}

}  // namespace

struct HttpConnection::Impl {
  std::unique_ptr<QTcpSocket> socket;
  QString host;
  int port = 0;
  QByteArray buffer;  // received, not yet used
  const std::atomic<bool>* abandoned = nullptr;
  qint64 received = 0;  // bytes of the current reply so far

  bool dropped() const { return abandoned && abandoned->load(); }

  void close() {
    if (socket) socket->abort();
    socket.reset();
    buffer.clear();
  }

  bool open(const QString& h, int p, QString& error) {
    close();
    socket = std::make_unique<QTcpSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(kReadBufferBytes);
    socket->connectToHost(h, quint16(p));
    while (socket->state() != QAbstractSocket::ConnectedState) {
      if (dropped()) {
        error = kDroppedText;
        return false;
      }
      if (socket->waitForConnected(kPollMs)) break;
      if (socket->state() == QAbstractSocket::UnconnectedState) {
        error = socket->errorString();
        close();
        return false;
      }
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    host = h;
    port = p;
    return true;
  }

  bool write(const QByteArray& bytes) {
    socket->write(bytes);
    while (socket->bytesToWrite() > 0) {
      if (dropped() || socket->state() != QAbstractSocket::ConnectedState) return false;
      socket->waitForBytesWritten(kPollMs);
    }
    return true;
  }

  // More bytes into the buffer: Closed when the peer closed or failed.
  Got more() {
    for (;;) {
      if (dropped()) return Got::Dropped;
      if (socket->bytesAvailable() > 0) {
        const QByteArray in = socket->readAll();
        received += in.size();
        buffer += in;
        return Got::Ok;
      }
      if (socket->state() != QAbstractSocket::ConnectedState) return Got::Closed;
      socket->waitForReadyRead(kPollMs);
    }
  }

  // Up to and without the next line end (LF, a CR before it dropped).
  Got line(QByteArray& out, qsizetype max) {
    for (;;) {
      const qsizetype end = buffer.indexOf('\n');
      if (end > max || (end < 0 && buffer.size() > max)) return Got::TooLarge;
      if (end >= 0) {
        out = buffer.left(end);
        if (out.endsWith('\r')) out.chop(1);
        buffer.remove(0, end + 1);
        return Got::Ok;
      }
      if (const Got g = more(); g != Got::Ok) return g;
    }
  }

  Got exactly(qint64 n, QByteArray& into) {
    while (buffer.size() < n)
      if (const Got g = more(); g != Got::Ok) return g;
    into += buffer.left(n);
    buffer.remove(0, n);
    return Got::Ok;
  }

  // Status line and headers, the empty line read too.
  Got head(HttpExchange& x, qint64& length, bool& chunked, bool& keep) {
    qint64 used = 0;
    QByteArray text;
    const auto next = [&](QByteArray& out) {
      const Got g = line(out, kMaxReplyHeadBytes - used);
      used += out.size() + 2;
      return used > kMaxReplyHeadBytes ? Got::TooLarge : g;
    };
    if (const Got g = next(text); g != Got::Ok) return g;
    const QList<QByteArray> parts = text.split(' ');
    bool ok = false;
    x.status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
    if (!text.startsWith("HTTP/1.") || !ok || x.status < 100 || x.status > 999 || parts[1].size() != 3) {
      x.status = 0;
      return Got::Malformed;
    }
    keep = !text.startsWith("HTTP/1.0");
    length = -1;
    chunked = false;
    for (;;) {
      if (const Got g = next(text); g != Got::Ok) return g;
      if (text.isEmpty()) return Got::Ok;
      const qsizetype colon = text.indexOf(':');
      if (colon <= 0) return Got::Malformed;
      const QByteArray name = text.left(colon).trimmed().toLower();
      const QByteArray value = text.mid(colon + 1).trimmed();
      if (name == "content-length") {
        const qint64 n = value.toLongLong(&ok);
        if (!ok || n < 0 || (length >= 0 && length != n)) return Got::Malformed;
        length = n;
      } else if (name == "transfer-encoding") {
        chunked = Contains(value, "chunked");
      } else if (name == "connection") {
        if (Contains(value, "close")) keep = false;
      } else if (name == "location") {
        x.location = value;
      } else if (name == "content-type") {
        x.contentType = value;
      }
    }
  }

  Got chunks(QByteArray& body, qint64 maxBody) {
    for (;;) {
      QByteArray text;
      if (const Got g = line(text, kMaxChunkLine); g != Got::Ok) return g;
      bool ok = false;
      const qint64 size = text.split(';').first().trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return Got::Malformed;
      if (size == 0) break;
      if (size > maxBody - body.size()) return Got::TooLarge;
      if (const Got g = exactly(size, body); g != Got::Ok) return g;
      if (const Got g = line(text, 1); g != Got::Ok) return g == Got::TooLarge ? Got::Malformed : g;
      if (!text.isEmpty()) return Got::Malformed;
    }
    qint64 used = 0;  // trailers up to the empty line
    for (;;) {
      QByteArray text;
      if (const Got g = line(text, kMaxReplyHeadBytes - used); g != Got::Ok) return g;
      used += text.size() + 2;
      if (text.isEmpty()) return Got::Ok;
      if (used > kMaxReplyHeadBytes) return Got::TooLarge;
    }
  }

  Got untilClosed(QByteArray& body, qint64 maxBody) {
    for (;;) {
      body += buffer;
      buffer.clear();
      if (body.size() > maxBody) return Got::TooLarge;
      const Got g = more();
      if (g == Got::Closed) return Got::Ok;
      if (g != Got::Ok) return g;
    }
  }

  Got reply(HttpExchange& x, const QByteArray& verb, qint64 maxBody) {
    qint64 length = -1;
    bool chunked = false, keep = true;
    do {  // an interim reply (100 Continue) is passed over
      x = HttpExchange();
      if (const Got g = head(x, length, chunked, keep); g != Got::Ok) return g;
    } while (x.status < 200);
    Got g = Got::Ok;
    if (verb == "HEAD" || x.status == 204 || x.status == 304) {
      // no body
    } else if (chunked) {
      g = chunks(x.body, maxBody);
    } else if (length >= 0) {
      g = length > maxBody ? Got::TooLarge : exactly(length, x.body);
    } else {
      keep = false;
      g = untilClosed(x.body, maxBody);
    }
    if (g == Got::Ok && !keep) close();
    return g;
  }
};

HttpConnection::HttpConnection() : d_(std::make_unique<Impl>()) {}
HttpConnection::~HttpConnection() { d_->close(); }

HttpExchange HttpConnection::Send(const QUrl& url, const QByteArray& verb, const HttpHeaders& headers,
                                  const QByteArray& body, qint64 maxBody, const std::atomic<bool>* abandoned) {
  d_->abandoned = abandoned;
  HttpExchange x;
  if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
    x.error = QStringLiteral("Desteklenmeyen Adres.");
    return x;
  }
  const int port = url.port(80);
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray request = verb + ' ' + target + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
  if (port != 80) request += ':' + QByteArray::number(port);
  request += "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  if (!body.isEmpty() || verb == "POST" || verb == "PUT") request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  request += "\r\n" + body;

  for (int attempt = 0;; ++attempt) {
    // A kept-alive connection holding bytes nobody asked for is not reused.
    const bool same = d_->socket && d_->socket->state() == QAbstractSocket::ConnectedState &&
                      d_->host == url.host() && d_->port == port && d_->buffer.isEmpty() &&
                      d_->socket->bytesAvailable() == 0;
    if (!same && !d_->open(url.host(), port, x.error)) return x;
    d_->buffer.clear();
    d_->received = 0;
    Got g = d_->write(request) ? d_->reply(x, verb, maxBody) : (d_->dropped() ? Got::Dropped : Got::Closed);
    if (g == Got::Ok) return x;
    // A connection that went away before a byte of the reply came (a
    // kept-alive one the service had closed meanwhile): once more, anew.
    const bool again = g == Got::Closed && d_->received == 0 && attempt == 0;
    d_->close();
    if (again) continue;
    x.status = 0;
    x.body.clear();
    x.tooLarge = g == Got::TooLarge;
    x.error = g == Got::TooLarge ? QString() : g == Got::Malformed ? kMalformedText : g == Got::Dropped ? kDroppedText : kClosedText;
    return x;
  }
}
