/*
 * Sends one HTTP/1.1 request at a time over a kept TCP connection and reads the reply against
 * fixed limits. Send builds the request bytes, then reuses the kept socket when fitForReuse allows
 * or opens a new one through open and connectTo, writes, and reads with reply, which calls head
 * and then chunks, exactly or untilClosed. Every read goes through one buffer filled by more().
 * Each wait lasts kPollMs, and every wait checks the caller's abandoned flag, giving up with
 * Dropped once it is set. Send turns the internal Got code into HttpExchange's limit or error text
 * and closes the connection on any failure.
 */
#include "exchange/HttpConnection.h"

#include "platform/FileLayer.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The length of each single wait (poll, waitForBytesWritten, waitForReadyRead), so a set abandoned
// flag is noticed within about this time.
constexpr int kPollMs = 50;
// Bytes the socket takes from the network before they are used.
constexpr qint64 kReadBufferBytes = 64 * 1024;

const QString kClosedText = QStringLiteral("Bağlantı Cevap Tamamlanmadan Kapandı.");
const QString kMalformedText = QStringLiteral("Geçersiz HTTP Cevabı.");
const QString kDroppedText = QStringLiteral("İstek Bırakıldı.");
const QString kHostNotFoundText = QStringLiteral("Servisin Adresi Bulunamadı.");
const QString kNotConnectedText = QStringLiteral("Servise Bağlanılamadı : ");

// How a read ended; Send maps the four limit codes to HttpLimit, Malformed and Dropped to their
// texts, and Closed to kClosedText.
enum class Got { Ok, Closed, TooLarge, Malformed, Dropped, HeadTooLarge, ChunkLineTooLarge, TooManyInterim };

// The value is lowered and the token is matched as given, so the token must be lowercase;
// "Keep-Alive, Close" contains "close".
bool Contains(const QByteArray& value, const char* token) {
  return value.toLower().contains(token);
}

}  // namespace

struct HttpConnection::Impl {
  std::unique_ptr<QTcpSocket> socket;
  QString host;
  int port = 0;
  QByteArray buffer;  // received, not yet used
  // The caller's give-up flag, set anew by each Send; null means the request is never dropped.
  const std::atomic<bool>* abandoned = nullptr;
  // Send resets it; it tells whether the peer closed before any byte of the reply came, which
  // allows one retry.
  qint64 received = 0;  // bytes of the current reply so far

  bool dropped() const { return abandoned && abandoned->load(); }

  // The buffer is cleared so that leftover bytes of one connection never reach a reply on the
  // next.
  void close() {
    if (socket) socket->abort();
    socket.reset();
    buffer.clear();
  }

  // A non-blocking connect to each of the host's addresses in turn, polled
  // until it completes or the caller gives up: the system sends a lost SYN
  // again by itself, however long the handshake takes.
  bool open(const QString& h, int p, QString& error) {
    // A failed open leaves no socket behind, so the next fitForReuse is false and a new connection
    // is opened.
    close();
    QList<QHostAddress> addresses;
    // A literal address skips the name lookup; QHostInfo::fromName blocks and does not look at the
    // abandoned flag.
    if (QHostAddress literal; literal.setAddress(h)) {
      addresses << literal;
    } else {
      const QHostInfo info = QHostInfo::fromName(h);
      if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        error = kHostNotFoundText;
        return false;
      }
      addresses = info.addresses();
    }
    // Each failing address overwrites it, so the error text names the error of the last address
    // tried.
    int lastError = ECONNREFUSED;
    for (const QHostAddress& address : addresses) {
      if (dropped()) {
        error = kDroppedText;
        return false;
      }
      const int fd = connectTo(address, p, lastError);
      if (fd < 0) continue;
      socket = std::make_unique<QTcpSocket>();
      socket->setProxy(QNetworkProxy::NoProxy);
      socket->setReadBufferSize(kReadBufferBytes);
      // The socket did not take the descriptor, so it is closed here, and EMFILE is reported if no
      // later address connects.
      if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        socket.reset();
        lastError = EMFILE;
        continue;
      }
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      host = h;
      port = p;
      return true;
    }
    // When the flag was set during the last attempt the text says dropped; otherwise it gives the
    // last address's system error.
    error = dropped() ? kDroppedText : kNotConnectedText + files::SystemErrorText(lastError);
    return false;
  }

  // A connected descriptor, or -1 with e set.
  int connectTo(const QHostAddress& address, int p, int& e) {
    // sockaddr_storage holds either family; len passes the size of the one that was filled.
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&sa);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(quint16(p));
      const Q_IPV6ADDR a = address.toIPv6Address();
      std::memcpy(&in6->sin6_addr, &a, sizeof a);
      in6->sin6_scope_id = address.scopeId().toUInt();
      len = sizeof *in6;
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&sa);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(quint16(p));
      in4->sin_addr.s_addr = htonl(address.toIPv4Address());
      len = sizeof *in4;
    }
    // The descriptor is held here until release() hands it to the caller, who gives it to the
    // QTcpSocket.
    files::Descriptor fd(::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
      e = errno;
      return -1;
    }
    // A non-blocking connect reports EINPROGRESS (or EINTR) while the handshake goes on; it is
    // polled for writability with no time limit of its own, only the abandoned flag.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), len) != 0) {
      if (errno != EINPROGRESS && errno != EINTR) {
        e = errno;
        return -1;
      }
      for (;;) {
        if (dropped()) {
          e = ECANCELED;
          return -1;
        }
        pollfd pfd{fd.get(), POLLOUT, 0};
        const int n = ::poll(&pfd, 1, kPollMs);
        if (n < 0 && errno != EINTR) {
          e = errno;
          return -1;
        }
        if (n > 0) break;
      }
      // Writability only shows that the handshake ended; SO_ERROR tells whether it failed, for
      // example with ECONNREFUSED.
      int soError = 0;
      socklen_t soLen = sizeof soError;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soError, &soLen) != 0) soError = errno;
      if (soError != 0) {
        e = soError;
        return -1;
      }
    }
    return fd.release();  // the socket closes it
  }

  // Whether the kept connection is still fit for a request: open, and
  // nothing arrived on it since the last reply (a reply nobody asked for,
  // a "408" sent on an idle connection, the peer's close).
  bool fitForReuse(const QString& h, int p) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || host != h || port != p ||
        !buffer.isEmpty() || socket->bytesAvailable() > 0)
      return false;
    // The peek takes nothing. EAGAIN means the connection is open and idle, 0 means the peer
    // closed, and a byte means something arrived; only the first is fit.
    char byte;
    const ssize_t n = ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  // Waits until Qt has passed on every queued byte; false when dropped or when the connection left
  // the connected state.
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
      // Bytes already received are delivered before the state is checked, so a reply followed by
      // the peer's close is still read whole.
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
    // max bounds the line without its LF. With max 1, "\r\n" gives an empty line, while "x\r\n"
    // (LF at 2) is TooLarge.
    for (;;) {
      const qsizetype end = buffer.indexOf('\n');
      // Checked before reading more, so without an LF the buffer grows to at most max plus one
      // read.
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

  // Takes exactly n bytes; anything beyond stays in the buffer.
  Got exactly(qint64 n, QByteArray& into) {
    while (buffer.size() < n)
      if (const Got g = more(); g != Got::Ok) return g;
    into += buffer.left(n);
    buffer.remove(0, n);
    return Got::Ok;
  }

  // Status line and headers, the empty line read too.
  Got head(HttpExchange& x, qint64& length, bool& chunked, bool& keep) {
    // used adds 2 for each line end, even a lone LF, across the status line and all headers. After
    // a 100-byte status line used is 102, and the next line may hold 65434 bytes.
    qint64 used = 0;
    QByteArray text;
    const auto next = [&](QByteArray& out) {
      const Got g = line(out, kMaxReplyHeadBytes - used);
      used += out.size() + 2;
      return used > kMaxReplyHeadBytes || g == Got::TooLarge ? Got::HeadTooLarge : g;
    };
    if (const Got g = next(text); g != Got::Ok) return g;
    const QList<QByteArray> parts = text.split(' ');
    bool ok = false;
    // The code must be three digits from 100 to 999 after "HTTP/1."; "HTTP/1.1 200 OK" gives 200,
    // "HTTP/1.1 2000" is Malformed.
    x.status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
    if (!text.startsWith("HTTP/1.") || !ok || x.status < 100 || x.status > 999 || parts[1].size() != 3) {
      x.status = 0;
      return Got::Malformed;
    }
    // HTTP/1.0 closes by default; HTTP/1.1 keeps the connection unless a Connection header says
    // close.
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
        // Repeated Content-Length headers must agree, so the body's length is never in doubt.
        if (!ok || n < 0 || (length >= 0 && length != n)) return Got::Malformed;
        length = n;
      } else if (name == "transfer-encoding") {
        // The last Transfer-Encoding header counts, and reply() prefers chunked over
        // Content-Length.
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
      if (const Got g = line(text, kMaxChunkLineBytes); g != Got::Ok)
        return g == Got::TooLarge ? Got::ChunkLineTooLarge : g;
      bool ok = false;
      // The size is hex before any ";" extension: "1a;x=y" gives 26 bytes.
      const qint64 size = text.split(';').first().trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) return Got::Malformed;
      if (size == 0) break;
      // Written as a subtraction so that a huge size cannot overflow; the body never passes
      // maxBody.
      if (size > maxBody - body.size()) return Got::TooLarge;
      if (const Got g = exactly(size, body); g != Got::Ok) return g;
      // After the data only an empty line (or a lone CR) may follow; anything else is Malformed.
      if (const Got g = line(text, 1); g != Got::Ok) return g == Got::TooLarge ? Got::Malformed : g;
      if (!text.isEmpty()) return Got::Malformed;
    }
    // Trailers are read and thrown away, counted afresh against the head limit.
    qint64 used = 0;  // trailers up to the empty line
    for (;;) {
      QByteArray text;
      if (const Got g = line(text, kMaxReplyHeadBytes - used); g != Got::Ok)
        return g == Got::TooLarge ? Got::HeadTooLarge : g;
      used += text.size() + 2;
      if (text.isEmpty()) return Got::Ok;
      if (used > kMaxReplyHeadBytes) return Got::HeadTooLarge;
    }
  }

  // With neither chunked nor a length, the body ends at the peer's close, so Closed counts as
  // success. The check follows the append, so the body can pass maxBody by up to one read before
  // it is refused.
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
    for (int interim = 0;; ++interim) {  // an interim reply (100 Continue) is passed over
      // Reset for each head, so headers of an interim reply never leak into the final one. Eight
      // interim replies are passed over and a ninth fails.
      x = HttpExchange();
      if (const Got g = head(x, length, chunked, keep); g != Got::Ok) return g;
      if (x.status >= 200) break;
      if (interim == kMaxInterimReplies) return Got::TooManyInterim;
    }
    Got g = Got::Ok;
    // HEAD, 204 and 304 replies have no body, whatever their headers say.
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
    // Only a whole reply closes here; on failure Send closes anyway.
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
  // Only plain http is accepted; https and a missing host are refused before any connect.
  if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
    x.error = QStringLiteral("Desteklenmeyen Adres.");
    return x;
  }
  // Port 80 is the default; the Host header names the port only when it differs.
  const int port = url.port(80);
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  // An IPv6 address stands in brackets, as in the address itself.
  QByteArray hostName = url.host(QUrl::FullyEncoded).toLatin1();
  if (hostName.contains(':')) hostName = '[' + hostName + ']';
  QByteArray request = verb + ' ' + target + " HTTP/1.1\r\nHost: " + hostName;
  if (port != 80) request += ':' + QByteArray::number(port);
  request += "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // Content-Length goes with any body, and with POST or PUT even when the body is empty (0).
  if (!body.isEmpty() || verb == "POST" || verb == "PUT") request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  request += "\r\n" + body;

  // At most two attempts: the second follows only a failed open or a connection closed before any
  // reply byte.
  for (int attempt = 0;; ++attempt) {
    // A kept-alive connection on which anything arrived is not reused.
    if (!d_->fitForReuse(url.host(), port) && !d_->open(url.host(), port, x.error)) {
      if (attempt == 0 && !d_->dropped()) continue;  // as a dropped connection: once more
      return x;
    }
    // Error text of the first attempt is cleared, and received is reset so the retry test counts
    // only this attempt.
    x.error.clear();
    d_->buffer.clear();
    d_->received = 0;
    Got g = d_->write(request) ? d_->reply(x, verb, maxBody) : (d_->dropped() ? Got::Dropped : Got::Closed);
    if (g == Got::Ok) return x;
    // A connection that went away before a byte of the reply came (a
    // kept-alive one the service had closed meanwhile): once more, anew.
    const bool again = g == Got::Closed && d_->received == 0 && attempt == 0;
    // Closing first makes the retry open a fresh connection, since fitForReuse fails without a
    // socket.
    d_->close();
    if (again) continue;
    // A partial reply is not returned as if it were whole; limit cases leave error empty, as
    // HttpExchange promises.
    x.status = 0;
    x.body.clear();
    switch (g) {
      case Got::TooLarge: x.limit = HttpLimit::Body; break;
      case Got::HeadTooLarge: x.limit = HttpLimit::Head; break;
      case Got::ChunkLineTooLarge: x.limit = HttpLimit::ChunkLine; break;
      case Got::TooManyInterim: x.limit = HttpLimit::Interim; break;
      case Got::Malformed: x.error = kMalformedText; break;
      case Got::Dropped: x.error = kDroppedText; break;
      default: x.error = kClosedText; break;
    }
    return x;
  }
}
