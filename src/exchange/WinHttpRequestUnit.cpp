#include "exchange/WinHttpRequestUnit.h"

#include "exchange/HttpConnection.h"
#include "platform/Worker.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

std::mutex workersMutex;
std::condition_variable workersChanged;
int workersRunning = 0;

QString DecodeBody(const QByteArray& body, const QByteArray& contentType) {
  const QString type = QString::fromLatin1(contentType);
  const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
  if (at >= 0) {
    const QString charset = type.mid(at + 8).section(u';', 0, 0).trimmed().remove(u'"');
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromUtf8(body);  // the service speaks UTF-8
}

// What one reply gave: no whole reply (error), or a status with its body.
struct RawReply {
  QString error;  // the reason no whole reply came
  int status = 0;
  QString body;
  QUrl location;  // where a redirect points, resolved; empty for none
  // A text of this program's own that ended the request: a redirect to
  // another address, a reply over the size limit.
  QString refusal;
};

// Redirects followed within the service before a request is given up.
constexpr int kMaxRedirects = 10;

HttpHeaders RequestHeaders(const HttpRequestParams& r) {
  HttpHeaders h = {{"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0"},
                   {"Content-Type", r.isJsonRequest ? "application/json" : "application/x-www-form-urlencoded"},
                   {"Accept", "application/json"},
                   {"accept-charset", "utf-8"},
                   {"CharSet", "utf-8"}};
  if (!r.token.isEmpty()) h.emplace_back("Authorization", "Bearer " + r.token.toUtf8());
  return h;
}

int DefaultPort(const QUrl& url) {
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(DefaultPort(a)) == b.port(DefaultPort(b));
}

// Scheme, host and port of an address: what a redirect to the configured
// host is named by.
QString OriginOf(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
      .toString(QUrl::FullyEncoded);
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request, one reply.
RawReply SendOnce(HttpConnection& connection, const HttpRequestParams& r, const QUrl& url, const QByteArray& verb,
                  const QByteArray& data, const std::atomic<bool>* abandoned) {
  const HttpExchange x = connection.Send(url, verb, RequestHeaders(r), data, kMaxReplyBytes, abandoned);
  RawReply raw;
  switch (x.limit) {
    case HttpLimit::None: break;
    case HttpLimit::Body: raw.refusal = kReplyTooLargeText; return raw;
    case HttpLimit::Head: raw.refusal = kReplyHeadTooLargeText; return raw;
    case HttpLimit::ChunkLine: raw.refusal = kChunkLineTooLargeText; return raw;
    case HttpLimit::Interim: raw.refusal = kTooManyInterimRepliesText; return raw;
  }
  if (!x.error.isEmpty()) {
    raw.error = x.error;
    return raw;
  }
  raw.status = x.status;
  if (IsRedirect(x.status) && !x.location.isEmpty()) raw.location = url.resolved(QUrl::fromEncoded(x.location));
  raw.body = DecodeBody(x.body, x.contentType);
  return raw;
}

// The request, following redirects only within the same scheme, host and
// port: the service may move a path, but a password or a token never
// travels to another address.
RawReply Send(HttpConnection& connection, const HttpRequestParams& r, const std::atomic<bool>* abandoned) {
  QUrl url(r.url);
  QByteArray verb = r.method.toLatin1(), data = r.data.toUtf8();
  for (int hop = 0;; ++hop) {
    RawReply raw = SendOnce(connection, r, url, verb, data, abandoned);
    if (raw.location.isEmpty()) return raw;
    const int status = raw.status;
    if (!SameOrigin(url, raw.location)) {
      // A host the service chose is never shown (it may spell anything);
      // only another scheme or port of the configured host is.
      raw.refusal = kRedirectRefusedText + QString::number(status);
      if (raw.location.host().compare(QUrl(r.url).host(), Qt::CaseInsensitive) == 0)
        raw.refusal += QStringLiteral(" Adres : ") + OriginOf(raw.location);
      return raw;
    }
    if (hop == kMaxRedirects) {
      raw.refusal = kTooManyRedirectsText;
      return raw;
    }
    // As browsers do: a 303, and a 301 or 302 of a POST, go on as a GET.
    if (status == 303 || ((status == 301 || status == 302) && verb == "POST")) {
      verb = "GET";
      data.clear();
    }
    url = raw.location;
  }
}

}  // namespace

namespace {

// Runs of percent-encoded bytes (%XX) decoded as UTF-8; the rest as it is.
QString DecodePercent(const QString& text) {
  static const QRegularExpression kRun(QStringLiteral("(?:%[0-9A-Fa-f]{2})+"));
  if (!text.contains(u'%')) return text;
  QString out;
  qsizetype at = 0;
  for (auto it = kRun.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    out += QStringView(text).mid(at, m.capturedStart() - at);
    out += QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured().toLatin1()));
    at = m.capturedEnd();
  }
  out += QStringView(text).mid(at);
  return out;
}

// JSON escapes and percent-encoding decoded until nothing changes: a JSON
// string inside a JSON string holds its escapes twice over.
QString DecodeAllLevels(QString text) {
  for (int level = 0; level < 8; ++level) {
    QString next = DecodePercent(DecodeJsonEscapes(text));
    if (next == text) break;
    text = std::move(next);
  }
  return text;
}

// The secrets and the spelling a form body gives them (blank as '+'),
// longer first, so a secret that holds another is masked whole.
QStringList Spellings(const QStringList& secrets) {
  QStringList out;
  for (const QString& s : secrets) {
    if (s.isEmpty()) continue;
    out << s;
    if (s.contains(u' ')) out << QString(s).replace(u' ', u'+');
  }
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return out;
}

bool HoldsSecret(const QString& text, const QStringList& spellings, int depth);

// Base64 runs whose decoded text holds a secret become "***".
QString MaskBase64Runs(const QString& text, const QStringList& spellings, int depth) {
  static const QRegularExpression kRun(QStringLiteral("[A-Za-z0-9+/_-]{4,}={0,2}"));
  QString out;
  qsizetype at = 0;
  for (auto it = kRun.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    const QByteArray run = m.captured().toLatin1();
    bool holds = false;
    for (const auto option : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
      holds = holds || HoldsSecret(QString::fromUtf8(QByteArray::fromBase64(run, option)), spellings, depth - 1);
    if (!holds) continue;
    out += QStringView(text).mid(at, m.capturedStart() - at);
    out += QStringLiteral("***");
    at = m.capturedEnd();
  }
  if (at == 0) return text;
  out += QStringView(text).mid(at);
  return out;
}

bool HoldsSecret(const QString& text, const QStringList& spellings, int depth) {
  if (text.isEmpty()) return false;
  const QString decoded = DecodeAllLevels(text);
  for (const QString& s : spellings)
    if (decoded.contains(s)) return true;
  return depth > 0 && MaskBase64Runs(decoded, spellings, depth) != decoded;
}

}  // namespace

QString MaskSecrets(QString text, const QStringList& secrets) {
  // By meaning, not by spelling: a peer may echo a secret escaped, encoded
  // or both.
  text = DecodeAllLevels(text);
  const QStringList spellings = Spellings(secrets);
  if (spellings.isEmpty()) return text;
  for (const QString& s : spellings) text.replace(s, QStringLiteral("***"));
  return MaskBase64Runs(text, spellings, 2);
}

void THTTPRequest::Execute(HttpConnection& connection, const HttpRequestParams& r, HttpOutcome& outcome,
                           const std::atomic<bool>* abandoned) {
  outcome = HttpOutcome();
  // Secrets are masked only where they can stand (the body sent, the token's
  // own field), never in the status code or the URL: a short token such as
  // "1" must not garble the rest of the text. No part of a reply is ever
  // shown: a peer may spell a secret back in more ways than any mask knows.
  QStringList masked = r.secrets;
  masked << r.token;
  if (HasControlCharacters(r.token)) {
    // A CR LF in it would add headers of the peer's choosing.
    outcome.errorMessage = QStringLiteral("Veri Alınamadı. Hata : Token kontrol karakteri içeriyor.");
    return;
  }
  try {
    const RawReply raw = Send(connection, r, abandoned);
    if (!raw.refusal.isEmpty()) {
      outcome.errorMessage = QStringLiteral("Veri Alınamadı. Hata : ") + raw.refusal;
      return;
    }
    if (!raw.error.isEmpty()) {
      outcome.errorMessage = MaskSecrets(QStringLiteral("Veri Alınamadı. Hata : ") + raw.error, r.secrets);
      return;
    }
    outcome.responseText = raw.body;
    outcome.status = raw.status;
    if (outcome.status == 200) {
      try {
        outcome.value = ParseJsonValue(MinifyJson(outcome.responseText));  // only a failing parser counts
      } catch (const std::exception&) {
        outcome.errorMessage = kJsonParseFailedText;
      }
    } else if (outcome.status == 404 && r.url.contains(QLatin1String("getuser"))) {
      outcome.errorMessage.clear();
    } else {
      outcome.errorMessage = QStringLiteral("[ErrorCode : ") + QString::number(outcome.status) + u']' +
                             QStringLiteral(" [ErrorMessage : ") + kServiceRefusedText +
                             QStringLiteral("] Url : ") + r.url + QStringLiteral(" Data : ") +
                             MaskSecrets(r.data, masked) + QStringLiteral(" Token : ") +
                             (r.token.isEmpty() ? QString() : QStringLiteral("***"));
    }
  } catch (const std::exception& e) {
    outcome.responseText.clear();
    outcome.errorMessage =
        MaskSecrets(QStringLiteral("Veri Alınamadı. Hata : ") + QString::fromUtf8(e.what()), r.secrets);
  }
}

namespace {

struct Job {
  HttpRequestParams request;
  HttpOutcome outcome;
  bool done = false;
  // Set when the caller gave up waiting: the session's thread then drops
  // the request instead of keeping it for up to its own time-outs.
  std::atomic<bool> abandoned{false};
};

}  // namespace

struct HttpSession::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<Job> current;  // handed over, not yet settled
  // Made, used and closed on the worker's thread only.
  std::unique_ptr<HttpConnection> connection;
  bool closed = false;
  platform::Worker worker{QStringLiteral("efatura-http"), QString()};

  void perform(const std::shared_ptr<Job>& job) {
    HttpOutcome outcome;
    if (!job->abandoned) {
      if (!connection) connection = std::make_unique<HttpConnection>();
      THTTPRequest::Execute(*connection, job->request, outcome, &job->abandoned);
    }
    {
      std::lock_guard lock(mutex);
      job->outcome = std::move(outcome);
      job->done = true;
      if (current == job) current.reset();
    }
    changed.notify_all();
  }
};

HttpSession::HttpSession() : d_(std::make_shared<Impl>()) {
  std::lock_guard lock(workersMutex);
  ++workersRunning;
}

HttpSession::~HttpSession() {
  {
    std::lock_guard lock(d_->mutex);
    if (d_->current) d_->current->abandoned = true;  // dropped within moments
  }
  // The connection is closed on the thread that made it, after the request
  // in flight, if any, gave up.
  d_->worker.Post([d = d_.get()] {
    d->connection.reset();
    {
      std::lock_guard lock(d->mutex);
      d->closed = true;
    }
    d->changed.notify_all();
  });
  {
    std::unique_lock lock(d_->mutex);
    d_->changed.wait(lock, [&] { return d_->closed; });
  }
  d_.reset();  // ends the worker's thread
  {
    std::lock_guard lock(workersMutex);
    --workersRunning;
  }
  workersChanged.notify_all();
}

bool HttpSession::Request(const HttpRequestParams& request, int timeoutSec, HttpOutcome& outcome) {
  auto job = std::make_shared<Job>();
  job->request = request;
  {
    std::lock_guard lock(d_->mutex);
    d_->current = job;
  }
  d_->worker.Post([d = d_.get(), job] { d->perform(job); });
  // The wait ends once the elapsed seconds, rounded half to even, exceed the
  // time-out: from 60,501 ms on for 60 seconds.
  const long long t = std::max(timeoutSec, 0);
  const long long limitMs = t * 1000 + 500 + (t % 2 == 0 ? 1 : 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  if (deadline_ && *deadline_ < deadline) deadline = *deadline_;
  std::unique_lock lock(d_->mutex);
  if (!d_->changed.wait_until(lock, deadline, [&] { return job->done; })) {
    job->abandoned = true;  // a request still waiting is dropped unsent
    if (d_->current == job) d_->current.reset();
    return false;
  }
  outcome = std::move(job->outcome);  // settled: nobody else reads it
  return true;
}

std::optional<ordered_json> HttpJsonRequest(const QString& url, const QString& data,
                                            const QString& islemTipi, const QString& token,
                                            QString& errorText, QString& responseText,
                                            bool isJsonRequest, int timeoutSec,
                                            const QStringList& secrets, HttpSession* session, int* status) {
  errorText.clear();
  responseText.clear();
  if (status) *status = 0;
  std::optional<HttpSession> own;
  if (!session) session = &own.emplace();
  HttpOutcome outcome;
  if (!session->Request({url, islemTipi, token, data, isJsonRequest, secrets}, timeoutSec, outcome)) {
    errorText = kHttpTimeoutText;
    return std::nullopt;
  }
  errorText = outcome.errorMessage;
  responseText = outcome.responseText;
  if (status) *status = outcome.status;
  if (!errorText.isEmpty()) return std::nullopt;
  if (outcome.status == 200) return std::move(outcome.value);
  try {
    return ParseJsonValue(MinifyJson(responseText));
  } catch (const std::exception&) {
    errorText = kJsonParseFailedText;
    return std::nullopt;
  }
}

int RunningHttpWorkers() {
  std::lock_guard lock(workersMutex);
  return workersRunning;
}

bool WaitForHttpWorkers(int timeoutMs) {
  std::unique_lock lock(workersMutex);
  return workersChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [] { return workersRunning == 0; });
}
