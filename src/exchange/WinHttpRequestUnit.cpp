#include "exchange/WinHttpRequestUnit.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

struct THttpHandOver {
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  QString responseText;
  QString errorMessage;
  // Set when the caller gave up waiting: the worker then drops its request
  // instead of keeping a thread and a connection for up to its own time-outs
  // (a thread still running when the program ends would bring it down).
  std::atomic<bool> abandoned{false};
};

namespace {

constexpr int kPhaseTimeoutMs = 500000;  // resolve, connect, send and receive alike

std::mutex workersMutex;
std::condition_variable workersChanged;
int workersRunning = 0;

QString DecodeBody(const QByteArray& body, const QNetworkReply& reply) {
  const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
  const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
  if (at >= 0) {
    const QString charset = type.mid(at + 8).section(u';', 0, 0).trimmed().remove(u'"');
    QStringDecoder decoder(charset.toLatin1().constData());
    if (decoder.isValid()) return decoder.decode(body);
  }
  return QString::fromUtf8(body);  // the service speaks UTF-8
}

bool IsTransportError(QNetworkReply::NetworkError e) {
  // Below 200: connection, time-out, TLS and proxy errors; the codes from 200
  // on stand for an HTTP status that did arrive.
  return e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied;
}

}  // namespace

QString MaskSecrets(QString text, const QStringList& secrets) {
  // By meaning, not by spelling: a peer may echo a secret JSON-escaped.
  text = DecodeJsonEscapes(text);
  QStringList sorted = secrets;
  sorted.removeAll(QString());
  // Longer first, so a secret that holds another is masked whole.
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& s : sorted) text.replace(s, QStringLiteral("***"));
  return text;
}

void THTTPRequest::Execute(const QString& requestURL, const QString& islemTipi, const QString& token,
                           const QString& data, bool isJsonRequest, const QStringList& secrets,
                           QString& responseText, QString& errorMessage, const std::atomic<bool>* abandoned) {
  responseText.clear();
  errorMessage.clear();
  // Secrets are masked only where they can stand (the body sent, the reply,
  // the token's own field), never in the status code or the URL: a short
  // token such as "1" must not garble the rest of the text.
  QStringList masked = secrets;
  masked << token;
  try {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(requestURL)};
    request.setTransferTimeout(kPhaseTimeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0");
    request.setRawHeader("Content-Type",
                         isJsonRequest ? "application/json" : "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("accept-charset", "utf-8");
    request.setRawHeader("CharSet", "utf-8");
    if (HasControlCharacters(token)) {
      // A CR LF in it would add headers of the peer's choosing.
      errorMessage = QStringLiteral("Veri Alınamadı. Hata : Token kontrol karakteri içeriyor.");
      return;
    }
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());

    QNetworkReply* reply = (islemTipi == QLatin1String("GET") && data.isEmpty())
                               ? manager.get(request)
                               : manager.sendCustomRequest(request, islemTipi.toLatin1(), data.toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    if (abandoned) {
      QObject::connect(&watch, &QTimer::timeout, reply, [reply, abandoned] {
        if (abandoned->load()) reply->abort();
      });
      watch.start(50);
    }
    if (!reply->isFinished()) loop.exec();
    watch.stop();

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (IsTransportError(reply->error()) || !statusValue.isValid()) {
      errorMessage = MaskSecrets(QStringLiteral("Veri Alınamadı. Hata : ") + reply->errorString(), secrets);
      reply->deleteLater();
      return;
    }
    responseText = DecodeBody(reply->readAll(), *reply);
    const int status = statusValue.toInt();
    const QString statusText =
        QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    reply->deleteLater();

    if (status == 200) {
      try {
        (void)ParseJsonValue(MinifyJson(responseText));  // only a failing parser counts
      } catch (const std::exception& e) {
        errorMessage =
            QStringLiteral("JSon Parse Edilemedi. Hata : ") + MaskSecrets(QString::fromUtf8(e.what()), masked);
      }
    } else if (status == 404 && requestURL.contains(QLatin1String("getuser"))) {
      errorMessage.clear();
    } else {
      errorMessage = QStringLiteral("[ErrorCode : ") + QString::number(status) + u']' +
                     QStringLiteral(" [ErrorMessage : ") +
                     MaskSecrets(responseText.isEmpty() ? statusText : responseText, masked) +
                     QStringLiteral("] Url : ") + requestURL + QStringLiteral(" Data : ") +
                     MaskSecrets(data, masked) + QStringLiteral(" Token : ") +
                     (token.isEmpty() ? QString() : QStringLiteral("***"));
    }
  } catch (const std::exception& e) {
    responseText.clear();
    errorMessage = MaskSecrets(QStringLiteral("Veri Alınamadı. Hata : ") + QString::fromUtf8(e.what()), secrets);
  }
}

std::shared_ptr<THttpHandOver> THTTPRequest::Start(const QString& requestURL, const QString& islemTipi,
                                                    const QString& token, const QString& data,
                                                    bool isJsonRequest, const QStringList& secrets) {
  auto handOver = std::make_shared<THttpHandOver>();
  {
    std::lock_guard lock(workersMutex);
    ++workersRunning;
  }
  std::thread([=] {
    QString response, error;
    Execute(requestURL, islemTipi, token, data, isJsonRequest, secrets, response, error, &handOver->abandoned);
    {
      std::lock_guard lock(handOver->mutex);
      handOver->responseText = response;
      handOver->errorMessage = error;
      handOver->done = true;
    }
    handOver->settled.notify_all();
    {
      std::lock_guard lock(workersMutex);
      --workersRunning;
    }
    workersChanged.notify_all();
  }).detach();
  return handOver;
}

bool WaitForHandOver(THttpHandOver& handOver, int timeoutSec, QString& responseText,
                     QString& errorMessage) {
  // The wait ends once the elapsed seconds, rounded half to even, exceed the
  // time-out: from 60,501 ms on for 60 seconds.
  const long long t = std::max(timeoutSec, 0);
  const long long limitMs = t * 1000 + 500 + (t % 2 == 0 ? 1 : 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::unique_lock lock(handOver.mutex);
  if (!handOver.settled.wait_until(lock, deadline, [&] { return handOver.done; })) {
    handOver.abandoned = true;
    return false;
  }
  responseText = handOver.responseText;
  errorMessage = handOver.errorMessage;
  return true;
}

std::optional<ordered_json> HttpJsonRequest(const QString& url, const QString& data,
                                            const QString& islemTipi, const QString& token,
                                            QString& errorText, QString& responseText,
                                            bool isJsonRequest, int timeoutSec,
                                            const QStringList& secrets) {
  errorText.clear();
  responseText.clear();
  auto handOver = THTTPRequest::Start(url, islemTipi, token, data, isJsonRequest, secrets);
  if (!WaitForHandOver(*handOver, timeoutSec, responseText, errorText)) {
    errorText = kHttpTimeoutText;
    responseText.clear();
    return std::nullopt;
  }
  if (!errorText.isEmpty()) return std::nullopt;
  try {
    return ParseJsonValue(MinifyJson(responseText));
  } catch (const std::exception& e) {
    errorText = QStringLiteral("JSon Parse Edilemedi. Hata : ") + QString::fromUtf8(e.what());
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
