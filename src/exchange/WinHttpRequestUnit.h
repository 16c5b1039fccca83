#pragma once
// Web requests of the e-invoice lookup. An HttpSession is one worker
// (platform::Worker) owning one HttpConnection, so a whole lookup pass goes over one
// keep-alive connection; its caller hands a request over and waits on a
// condition variable (never in an event loop) until the reply is settled or
// the time-out passes. HttpJsonRequest sends one request, through a session
// or through one of its own, and parses a successful reply as JSON.
#include "exchange/JsonHelpers.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class HttpConnection;

struct HttpRequestParams {
  QString url;
  QString method;  // "POST" or "GET"
  QString token;   // bearer token; empty for none
  QString data;    // request body; empty for none
  bool isJsonRequest = true;
  // Texts never shown in an error text (besides the token).
  QStringList secrets;
};

struct HttpOutcome {
  int status = 0;  // the HTTP status; 0 when no reply came
  QString responseText;
  QString errorMessage;  // empty when the request succeeded
  std::optional<ordered_json> value;  // a status 200 reply parsed, when it is one JSON value
};

class THTTPRequest {
 public:
  // Performs one request through the connection on the calling thread,
  // which must own the connection. An error text holds no part of the reply (neither
  // body nor reason phrase): a refusal is told by its status code and
  // kServiceRefusedText. In the body sent every secret (and the token) is
  // shown as "***", and so is the token after " Token : "; the status code
  // and the URL stay as they are. A redirect is followed only to the same
  // scheme, host and port; one elsewhere ends the request
  // (kRedirectRefusedText), as does a reply over kMaxReplyBytes. A
  // connection that the service dropped is opened again and the request
  // sent once more. Once *abandoned turns true the request is dropped
  // ("Veri Alınamadı. ...").
  static void Execute(HttpConnection& connection, const HttpRequestParams& request, HttpOutcome& outcome,
                      const std::atomic<bool>* abandoned = nullptr);
};

class HttpSession {
 public:
  HttpSession();   // starts the session's worker
  ~HttpSession();  // drops a request still in flight and ends the worker
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Hands the request to the session's worker and waits until it is settled
  // (true, outcome set) or until the elapsed time, rounded half to even to
  // whole seconds, exceeds timeoutSec, or the session's deadline passes
  // (false; the request is dropped).
  bool Request(const HttpRequestParams& request, int timeoutSec, HttpOutcome& outcome);
  // No request of the session waits beyond this moment.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

 private:
  struct Impl;
  std::shared_ptr<Impl> d_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// One request: through the session when given, else through a session of
// its own for this request. Returns the parsed reply, or none when the reply
// failed or is not exactly one JSON value. *status, when given, receives the
// HTTP status (0 when no reply came).
std::optional<ordered_json> HttpJsonRequest(const QString& url, const QString& data,
                                            const QString& islemTipi, const QString& token,
                                            QString& errorText, QString& responseText,
                                            bool isJsonRequest, int timeoutSec,
                                            const QStringList& secrets = {}, HttpSession* session = nullptr,
                                            int* status = nullptr);

// Session threads still running.
int RunningHttpWorkers();
// Waits up to timeoutMs for every session thread to end; true when none runs.
bool WaitForHttpWorkers(int timeoutMs);

// The text with every non-empty secret shown as "***", wherever the text
// holds it: as it is, JSON-escaped (also a JSON string inside a JSON
// string), URL-encoded, or inside a base64 run. The text is shown decoded.
QString MaskSecrets(QString text, const QStringList& secrets);

inline const QString kHttpTimeoutText = QStringLiteral("Http Sorgu Zaman Aşımı Oldu.");
// What stands after "[ErrorMessage : " when the service answered with a
// status other than 200: never any part of its reply.
inline const QString kServiceRefusedText = QStringLiteral("Servis İsteği Yerine Getirmedi.");
// A redirect to another scheme, host or port, followed by its status code;
// when it points to the configured host (another scheme or port), then
// " Adres : " and the scheme, host and port it pointed to.
inline const QString kRedirectRefusedText =
    QStringLiteral("Başka Bir Adrese Yönlendirildi, Yönlendirme İzlenmedi. Durum Kodu : ");
inline const QString kTooManyRedirectsText = QStringLiteral("Servis Çok Fazla Yönlendirme Yaptı.");
// The most a reply may hold; a user query's reply for one tax number is a
// few hundred bytes per user.
inline constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
inline const QString kReplyTooLargeText = QStringLiteral("Servisin Cevabı 4 MB Sınırını Aşıyor.");
inline const QString kReplyHeadTooLargeText = QStringLiteral("Servisin Cevap Başlıkları 64 KB Sınırını Aşıyor.");
inline const QString kChunkLineTooLargeText =
    QStringLiteral("Servisin Cevabındaki Bir Parça Satırı 1 KB Sınırını Aşıyor.");
inline const QString kTooManyInterimRepliesText = QStringLiteral("Servis 8'den Fazla Ara Cevap (1xx) Gönderdi.");
// The parser itself failed (out of memory): its message may quote the reply.
inline const QString kJsonParseFailedText = QStringLiteral("JSon Parse Edilemedi. Hata : Cevap Çözümlenemedi.");
