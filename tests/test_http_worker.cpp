// The HTTP request worker against a real local server: headers, error texts
// with secrets masked, the time-out, the empty reply and the late worker.
#include "FixtureHttpServer.h"
#include "exchange/WinHttpRequestUnit.h"

#include <QElapsedTimer>
#include <QUrl>
#include <gtest/gtest.h>

using fixture::FixtureHttpServer;
using fixture::HttpReply;
using fixture::HttpRequest;

namespace {

struct Outcome {
  std::optional<ordered_json> value;
  QString error, response;
  qint64 ms = 0;
};

Outcome Request(const QString& url, const QString& data = {}, const QString& method = "GET",
                const QString& token = {}, bool json = true, int timeoutSec = 60,
                const QStringList& secrets = {}) {
  Outcome o;
  QElapsedTimer t;
  t.start();
  o.value = HttpJsonRequest(url, data, method, token, o.error, o.response, json, timeoutSec, secrets);
  o.ms = t.elapsed();
  return o;
}

// Replies by path.
HttpReply Canned(const HttpRequest& r) {
  const std::string& p = r.target;
  if (p == "/json") return HttpReply::Json("{ \"a\" : [1, 2], \"b\" : \"x y\" }");
  if (p == "/notjson") return HttpReply::Json("<html>hello</html>");
  if (p == "/empty") return HttpReply::Json("");
  if (p == "/500") return HttpReply::Status(500, "Internal Server Error");
  if (p == "/401") return HttpReply::Status(401, "Unauthorized", "{\"message\":\"bad login\"}");
  if (p.rfind("/404", 0) == 0 || p.rfind("/api/getuser", 0) == 0)
    return HttpReply::Status(404, "Not Found", "{\"users\":[]}");
  if (p == "/malformed") {
    HttpReply r;
    r.raw = "THIS IS NOT HTTP\r\n\r\n";
    return r;
  }
  if (p.rfind("/slow/", 0) == 0) {
    HttpReply r = HttpReply::Json("\"" + p.substr(6) + "\"");
    // Z: long after every wait of these tests.
    r.delayMs = p.substr(6, 1) == "A" ? 1500 : p.substr(6, 1) == "B" ? 2500 : 20000;
    return r;
  }
  return HttpReply::Status(400, "Bad Request");
}

class HttpWorker : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(WaitForHttpWorkers(10000)); }
  FixtureHttpServer server{Canned, 60};
  QString url(const char* path) const { return server.baseUrl() + path; }
};

}  // namespace

TEST_F(HttpWorker, SendsTheFixedHeadersAndTheTokenOnlyWhenThereIsOne) {
  Outcome withToken = Request(url("/json"), "{\"kod\": \"K\"}", "POST", "T0K", true);
  EXPECT_TRUE(withToken.value);
  Outcome without = Request(url("/json"), "", "GET", "", false);
  EXPECT_TRUE(without.value);
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  const HttpRequest& a = reqs[0];
  EXPECT_EQ(a.method, "POST");
  EXPECT_EQ(a.body, "{\"kod\": \"K\"}");
  EXPECT_EQ(a.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0");
  EXPECT_EQ(a.header("Content-Type"), "application/json");
  EXPECT_EQ(a.header("Accept"), "application/json");
  EXPECT_EQ(a.header("accept-charset"), "utf-8");
  EXPECT_EQ(a.header("CharSet"), "utf-8");
  EXPECT_EQ(a.header("Authorization"), "Bearer T0K");
  const HttpRequest& b = reqs[1];
  EXPECT_EQ(b.method, "GET");
  EXPECT_TRUE(b.body.empty());
  EXPECT_EQ(b.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(b.header("Accept"), "application/json");
  EXPECT_FALSE(b.hasHeader("Authorization"));
}

TEST_F(HttpWorker, RepliesBecomeValueResponseAndErrorText) {
  const QString u500 = url("/500"), u401 = url("/401"), u404 = url("/404");
  const struct {
    QString url;
    bool value;
    QString error;     // exact, or a prefix when it ends with "..."
    QString response;
  } cases[] = {
      {url("/json"), true, "", "{ \"a\" : [1, 2], \"b\" : \"x y\" }"},
      {url("/notjson"), false, "", "<html>hello</html>"},
      {url("/empty"), false, "", ""},
      {u500, false, "[ErrorCode : 500] [ErrorMessage : Internal Server Error] Url : " + u500 + " Data : D Token : ***", ""},
      {u401, false, "[ErrorCode : 401] [ErrorMessage : {\"message\":\"bad login\"}] Url : " + u401 + " Data : D Token : ***",
       "{\"message\":\"bad login\"}"},
      {u404, false, "[ErrorCode : 404] [ErrorMessage : {\"users\":[]}] Url : " + u404 + " Data : D Token : ***", "{\"users\":[]}"},
      {url("/api/getuser?x=1"), true, "", "{\"users\":[]}"},
      {url("/malformed"), false, "Veri Alınamadı. Hata : ...", ""},
      {"http://127.0.0.1:1/refused", false, "Veri Alınamadı. Hata : ...", ""},
  };
  for (const auto& c : cases) {
    const Outcome o = Request(c.url, "D", "POST", "SECRETTOKEN");
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_EQ(o.value.has_value(), c.value);
    if (c.error.endsWith("...")) {
      EXPECT_TRUE(o.error.startsWith(c.error.chopped(3))) << o.error.toStdString();
    } else {
      EXPECT_EQ(o.error, c.error);
    }
    EXPECT_EQ(o.response, c.response);
    EXPECT_FALSE(o.error.contains("SECRETTOKEN"));
    EXPECT_LT(o.ms, 60000);  // none of them waits for the time-out
  }
}

TEST_F(HttpWorker, AnEmptyReplyIsSeenAtOnce) {
  const Outcome o = Request(url("/empty"), "", "GET", "", true, 60);
  EXPECT_TRUE(o.error.isEmpty());
  EXPECT_FALSE(o.value);
  EXPECT_LT(o.ms, 60000);  // not at the time-out
}

TEST_F(HttpWorker, ARefusedLoginShowsNeitherPasswordNorToken) {
  FixtureHttpServer echo(
      [](const HttpRequest& r) { return HttpReply::Status(403, "Forbidden", "you sent " + r.body + " with T0KEN-9"); });
  const QString body = "{\"kod\": \"ADMIN\", \"sifre\": \"pa\\\"ss\"}";
  const QString u = echo.baseUrl() + "/api/User";
  const Outcome o = Request(u, body, "POST", "T0KEN-9", true, 60, {"pa\"ss", "pa\\\"ss"});
  EXPECT_EQ(o.error, "[ErrorCode : 403] [ErrorMessage : you sent {\"kod\": \"ADMIN\", \"sifre\": \"***\"} with ***] Url : " +
                         u + " Data : {\"kod\": \"ADMIN\", \"sifre\": \"***\"} Token : ***");
}

TEST_F(HttpWorker, ASlowServerEndsTheWaitWithTheTimeOutText) {
  const Outcome o = Request(url("/slow/Z"), "", "GET", "", true, 0);
  EXPECT_EQ(o.error, kHttpTimeoutText);
  EXPECT_TRUE(o.response.isEmpty());
  EXPECT_FALSE(o.value);
  EXPECT_GE(o.ms, 500);  // 0 seconds: ends once the rounded elapsed time exceeds 0
  EXPECT_LT(o.ms, 20000);  // before the reply came
}

TEST_F(HttpWorker, ALateWorkerDoesNotTouchTheNextRequest) {
  // A's worker answers at 1.5 s, while B is waiting for its own reply at 2.5 s.
  const Outcome a = Request(url("/slow/A"), "", "GET", "", true, 0);
  ASSERT_EQ(a.error, kHttpTimeoutText);
  const Outcome b = Request(url("/slow/B"), "", "GET", "", true, 60);
  EXPECT_TRUE(b.error.isEmpty()) << b.error.toStdString();
  EXPECT_EQ(b.response, "\"B\"");
  ASSERT_TRUE(b.value);
  EXPECT_EQ(*b.value, "B");
  EXPECT_GE(b.ms, 2000);
}

TEST_F(HttpWorker, AShortTokenIsMaskedInItsFieldWithoutGarblingCodeOrUrl) {
  // A token taken from the wrong member of a login reply can be as short as "5".
  const QString u = url("/500");
  const Outcome o = Request(u, "D5", "POST", "5", true, 60, {"D"});
  EXPECT_EQ(o.error, "[ErrorCode : 500] [ErrorMessage : Internal Server Error] Url : " + u +
                         " Data : ****** Token : ***");
}

TEST_F(HttpWorker, AWorkerWhoseCallerGaveUpDropsItsRequestAtOnce) {
  // The server would answer at 20 s; the caller gives up at 0.5 s and its
  // worker must not linger until then (nor for its own long time-outs).
  const Outcome o = Request(url("/slow/Z"), "", "GET", "", true, 0);
  ASSERT_EQ(o.error, kHttpTimeoutText);
  QElapsedTimer t;
  t.start();
  EXPECT_TRUE(WaitForHttpWorkers(10000));
  EXPECT_LT(t.elapsed() + o.ms, 20000);  // before the reply came
}

TEST_F(HttpWorker, ATokenWithControlCharactersNeverReachesAHeader) {
  const Outcome o = Request(url("/json"), "", "GET", "TKN\r\nX-Injected: yes");
  EXPECT_FALSE(o.value);
  EXPECT_EQ(o.error, "Veri Alınamadı. Hata : Token kontrol karakteri içeriyor.");
  EXPECT_TRUE(server.requests().empty());
}

TEST(JsonEscapes, DecodedWhereverTheyStand) {
  EXPECT_EQ(DecodeJsonEscapes(R"(R\u0026D\u003Cpw\u003E\u00271)"), "R&D<pw>'1");
  EXPECT_EQ(DecodeJsonEscapes(R"(Pa\"ss\\w\u00F6rd;1 \/ \n\t)"), "Pa\"ss\\wörd;1 / \n\t");
  EXPECT_EQ(DecodeJsonEscapes(R"(\ud83d\ude00)"), QStringLiteral("\U0001F600"));
  EXPECT_EQ(DecodeJsonEscapes(R"(bad \u12 \x \)"), R"(bad \u12 \x \)");
  EXPECT_EQ(MaskSecrets(R"(echo R\u0026D)", {"R&D"}), "echo ***");
}

TEST(MaskSecrets, EveryLevelOfDecodingIsSearched) {
  const QString s = "R&D<pw>'1";
  const QString b64 = QString::fromLatin1(s.toUtf8().toBase64());
  const struct {
    QString text, masked;
  } cases[] = {
      {"plain R&D<pw>'1.", "plain ***."},
      {R"(once R\u0026D\u003cpw\u003e\u00271)", "once ***"},
      {R"(twice R\\u0026D\\u003cpw\\u003e\\u00271)", "twice ***"},
      {"url R%26D%3Cpw%3E%271 and 100% sure", "url *** and 100% sure"},
      {"b64 " + b64 + " end", "b64 *** end"},
      {"b64 of json " + QString::fromLatin1(QByteArray("{\"sifre\": \"R&D<pw>'1\"}").toBase64()), "b64 of json ***"},
      {"url of b64 " + QString::fromLatin1(QUrl::toPercentEncoding(b64)), "url of b64 ***"},
      {"nothing secret here", "nothing secret here"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, {s}), c.masked) << c.text.toStdString();
}
