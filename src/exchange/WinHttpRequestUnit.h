#pragma once
// Web requests of the e-invoice lookup: a worker thread performs one
// blocking HTTP request and hands its response text and error text to the
// waiting caller; HttpJsonRequest starts one worker, waits for its result
// with a time-out and parses a successful reply as JSON.
#include "exchange/JsonHelpers.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

// What one worker hands over. Each request has its own hand-over, so a
// worker that finishes after its caller gave up writes only into its own.
struct THttpHandOver;

class THTTPRequest {
 public:
  // Starts the worker at once; it runs detached and frees itself when done.
  // In the error text every occurrence of a text in secrets (and of the
  // token) in the body sent and in the reply is shown as "***", and so is the
  // token after " Token : "; the status code and the URL stay as they are.
  static std::shared_ptr<THttpHandOver> Start(const QString& requestURL, const QString& islemTipi,
                                               const QString& token, const QString& data,
                                               bool isJsonRequest, const QStringList& secrets = {});
  // The thread body; public for the tests of its error texts. Once
  // *abandoned turns true the request is dropped ("Veri Alınamadı. ...").
  static void Execute(const QString& requestURL, const QString& islemTipi, const QString& token,
                      const QString& data, bool isJsonRequest, const QStringList& secrets,
                      QString& responseText, QString& errorMessage,
                      const std::atomic<bool>* abandoned = nullptr);
};

// Waits until the hand-over carries a result or the time-out passes; true
// when a result came (its two texts are then set together). On a time-out the
// hand-over is marked abandoned and its worker drops the request.
bool WaitForHandOver(THttpHandOver& handOver, int timeoutSec, QString& responseText,
                     QString& errorMessage);

// One request, on the calling thread: starts the worker, waits for it (the
// time-out ends the wait once the elapsed time, rounded to whole seconds,
// exceeds timeoutSec), and parses a successful reply. Returns the value, or
// none when the reply failed or is not exactly one JSON value.
std::optional<ordered_json> HttpJsonRequest(const QString& url, const QString& data,
                                            const QString& islemTipi, const QString& token,
                                            QString& errorText, QString& responseText,
                                            bool isJsonRequest, int timeoutSec,
                                            const QStringList& secrets = {});

// Workers still running (an abandoned worker ends shortly after its caller).
int RunningHttpWorkers();
// Waits up to timeoutMs for every worker to end; true when none runs.
bool WaitForHttpWorkers(int timeoutMs);

// Every non-empty secret in text replaced by "***".
QString MaskSecrets(QString text, const QStringList& secrets);

inline const QString kHttpTimeoutText = QStringLiteral("Http Sorgu Zaman Aşımı Oldu.");
