// The HTTP request worker against a real local server: headers, error texts
// with secrets masked, the time-out, the empty reply and the late worker.
#include "FixtureHttpServer.h"
#include "exchange/WinHttpRequestUnit.h"

#include <QElapsedTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <ostream>

// QString in failure messages, cut short: a hostile reply can be megabytes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.left(300).toStdString() << '"'; }

using fixture::FixtureHttpServer;
using fixture::HttpReply;
using fixture::HttpRequest;

namespace {

struct Outcome {
  std::optional<ordered_json> value;
  QString error, response;
  qint64 ms = 0;
};

// Wraps HttpJsonRequest with the defaults most tests want (GET, no body, no token, JSON on, 60 s
// time-out, no extra secrets) and times the call. The time lets a test tell an early end from one
// that waited for the time-out.
Outcome Request(const QString& url, const QString& data = {}, const QString& method = "GET",
                const QString& token = {}, bool json = true, int timeoutSec = 60,
                const QStringList& secrets = {}) {
  Outcome o;
  QElapsedTimer t;
  t.start();
  // HttpJsonRequest returns the parsed value and writes the error and raw response text through
  // its reference arguments straight into o.
  o.value = HttpJsonRequest(url, data, method, token, o.error, o.response, json, timeoutSec, secrets);
  o.ms = t.elapsed();
  return o;
}

// Replies by path.
HttpReply Canned(const HttpRequest& r) {
  // The target includes any query string, so exact comparisons only match bare paths.
  // rfind(prefix, 0) == 0 is a starts-with test, which lets "/api/getuser?x=1" still match.
  const std::string& p = r.target;
  if (p == "/json") return HttpReply::Json("{ \"a\" : [1, 2], \"b\" : \"x y\" }");
  if (p == "/notjson") return HttpReply::Json("<html>hello</html>");
  if (p == "/empty") return HttpReply::Json("");
  if (p == "/500") return HttpReply::Status(500, "Internal Server Error");
  if (p == "/401") return HttpReply::Status(401, "Unauthorized", "{\"message\":\"bad login\"}");
  // Both prefixes get the same 404 with {"users":[]}. The case table expects "/404" to be refused
  // but "/api/getuser?x=1" to yield a value, so the worker treats that one path's 404 differently.
  if (p.rfind("/404", 0) == 0 || p.rfind("/api/getuser", 0) == 0)
    return HttpReply::Status(404, "Not Found", "{\"users\":[]}");
  if (p == "/malformed") {
    HttpReply r;
    // Only raw is set, with no status line. The case table expects this reply to end in the
    // connection-error prefix, not in a status-code error.
    r.raw = "THIS IS NOT HTTP\r\n\r\n";
    return r;
  }
  if (p.rfind("/slow/", 0) == 0) {
    // The letter after "/slow/" comes back as a JSON string, so "/slow/B" replies "\"B\"", which
    // parses to "B". The delay is picked from that same letter: A gives 1500 ms, B gives 2500 ms,
    // and anything else (including nothing) gives 20000 ms.
    HttpReply r = HttpReply::Json("\"" + p.substr(6) + "\"");
    // Z: long after every wait of these tests.
    r.delayMs = p.substr(6, 1) == "A" ? 1500 : p.substr(6, 1) == "B" ? 2500 : 20000;
    return r;
  }
  // Any path not listed gets a 400.
  return HttpReply::Status(400, "Bad Request");
}

class HttpWorker : public ::testing::Test {
 protected:
  // Fails the test if a background worker is still running after 10 s, so a worker left behind by
  // a timed-out request cannot leak into the next test.
  void TearDown() override { EXPECT_TRUE(WaitForHttpWorkers(10000)); }
  // Because server is a member, it is destroyed after TearDown, so workers still talking to it can
  // finish before its socket goes away.
  FixtureHttpServer server{Canned, 60};
  QString url(const char* path) const { return server.baseUrl() + path; }
};

}  // namespace

// The first call has a token and JSON on; the second has no token and JSON off. Between them they
// cover both Content-Type values and the absence of Authorization.
TEST_F(HttpWorker, SendsTheFixedHeadersAndTheTokenOnlyWhenThereIsOne) {
  Outcome withToken = Request(url("/json"), "{\"kod\": \"K\"}", "POST", "T0K", true);
  EXPECT_TRUE(withToken.value);
  Outcome without = Request(url("/json"), "", "GET", "", false);
  EXPECT_TRUE(without.value);
  // Each Request blocks until its reply comes, so the server has recorded exactly these two
  // requests, in call order.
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
  // With json false the body type switches to form-urlencoded, but Accept still asks for JSON.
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
      // Neither the body nor the reason phrase of a refusal is shown.
      {u500, false, "[ErrorCode : 500] [ErrorMessage : " + kServiceRefusedText + "] Url : " + u500 + " Data : D Token : ***", ""},
      {u401, false, "[ErrorCode : 401] [ErrorMessage : " + kServiceRefusedText + "] Url : " + u401 + " Data : D Token : ***",
       "{\"message\":\"bad login\"}"},
      {u404, false, "[ErrorCode : 404] [ErrorMessage : " + kServiceRefusedText + "] Url : " + u404 + " Data : D Token : ***",
       "{\"users\":[]}"},
      {url("/api/getuser?x=1"), true, "", "{\"users\":[]}"},
      {url("/malformed"), false, "Veri Alınamadı. Hata : ...", ""},
      {"http://127.0.0.1:1/refused", false, "Veri Alınamadı. Hata : ...", ""},
  };
  // Every case POSTs body "D" with token "SECRETTOKEN". That is why each refusal text ends in
  // "Data : D Token : ***" and never shows the token itself.
  for (const auto& c : cases) {
    const Outcome o = Request(c.url, "D", "POST", "SECRETTOKEN");
    SCOPED_TRACE(c.url.toStdString());
    EXPECT_EQ(o.value.has_value(), c.value);
    // chopped(3) drops the trailing "...", so only the prefix is pinned and whatever cause follows
    // it may vary.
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

// An empty 200 body with JSON on gives no value and an empty error. The request must end as soon
// as the reply is in, not at the 60 s time-out.
TEST_F(HttpWorker, AnEmptyReplyIsSeenAtOnce) {
  const Outcome o = Request(url("/empty"), "", "GET", "", true, 60);
  EXPECT_TRUE(o.error.isEmpty());
  EXPECT_FALSE(o.value);
  EXPECT_LT(o.ms, 60000);  // not at the time-out
}

// The 403 body echoes both the password-bearing body and the token. The expected error shows
// neither: the password value inside Data becomes *** and the Token field becomes ***.
TEST_F(HttpWorker, ARefusedLoginShowsNeitherPasswordNorToken) {
  FixtureHttpServer echo(
      [](const HttpRequest& r) { return HttpReply::Status(403, "Forbidden", "you sent " + r.body + " with T0KEN-9"); });
  const QString body = "{\"kod\": \"ADMIN\", \"sifre\": \"pa\\\"ss\"}";
  const QString u = echo.baseUrl() + "/api/User";
  // The two secrets are the C++ string pa"ss and pa\"ss, the form it takes escaped inside the JSON
  // body. The escaped form is what actually appears in the Data text.
  const Outcome o = Request(u, body, "POST", "T0KEN-9", true, 60, {"pa\"ss", "pa\\\"ss"});
  EXPECT_EQ(o.error, "[ErrorCode : 403] [ErrorMessage : " + kServiceRefusedText + "] Url : " + u +
                         " Data : {\"kod\": \"ADMIN\", \"sifre\": \"***\"} Token : ***");
}

TEST_F(HttpWorker, ASlowServerEndsTheWaitWithTheTimeOutText) {
  // A time-out of 0 seconds against a reply that comes 20 s later.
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
  // The test means nothing unless A really timed out and left its worker waiting for the 1.5 s
  // reply.
  ASSERT_EQ(a.error, kHttpTimeoutText);
  const Outcome b = Request(url("/slow/B"), "", "GET", "", true, 60);
  EXPECT_TRUE(b.error.isEmpty()) << b.error.toStdString();
  EXPECT_EQ(b.response, "\"B\"");
  ASSERT_TRUE(b.value);
  EXPECT_EQ(*b.value, "B");
  // B's time of at least 2000 ms shows it waited for its own 2.5 s reply. Had it taken A's reply
  // at 1.5 s, its value would be "A" and it would have ended sooner.
  EXPECT_GE(b.ms, 2000);
}

TEST_F(HttpWorker, AShortTokenIsMaskedInItsFieldWithoutGarblingCodeOrUrl) {
  // A token taken from the wrong member of a login reply can be as short as "5".
  const QString u = url("/500");
  // The token "5" also occurs in the status code 500 and possibly in the URL's port. The expected
  // text keeps the code and URL intact and masks only inside the Data and Token fields.
  const Outcome o = Request(u, "D5", "POST", "5", true, 60, {"D"});
  EXPECT_EQ(o.error, "[ErrorCode : 500] [ErrorMessage : " + kServiceRefusedText + "] Url : " + u +
                         " Data : ****** Token : ***");
}

TEST_F(HttpWorker, AWorkerWhoseCallerGaveUpDropsItsRequestAtOnce) {
  // The server would answer at 20 s; the caller gives up at 0.5 s and its
  // worker must not linger until then (nor for its own long time-outs).
  const Outcome o = Request(url("/slow/Z"), "", "GET", "", true, 0);
  ASSERT_EQ(o.error, kHttpTimeoutText);
  QElapsedTimer t;
  t.start();
  // Measures how long the abandoned worker takes to wind down after its caller has already
  // returned.
  EXPECT_TRUE(WaitForHttpWorkers(10000));
  // The caller's time plus the wind-down stays under the server's 20 s delay, so the worker never
  // waited for the reply.
  EXPECT_LT(t.elapsed() + o.ms, 20000);  // before the reply came
}

TEST_F(HttpWorker, ATokenWithControlCharactersNeverReachesAHeader) {
  // The CR LF in the token would start a new header line if it were copied into Authorization.
  const Outcome o = Request(url("/json"), "", "GET", "TKN\r\nX-Injected: yes");
  EXPECT_FALSE(o.value);
  EXPECT_EQ(o.error, "Veri Alınamadı. Hata : Token kontrol karakteri içeriyor.");
  // No request was recorded, so the token was refused before anything went over a connection.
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
  // Base64 of the secret's UTF-8 bytes. It is reused below inside JSON and inside percent-encoding
  // to test layered encodings.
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
  // Each text is masked against the single secret s. The final case checks that text without the
  // secret is left unchanged.
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.text, {s}), c.masked) << c.text.toStdString();
}

namespace {

// How a hostile or broken service may answer a login carrying a password
// and a token: what the request must end with, and that no other server
// hears of it.
struct Hostile {
  const char* name;
  // Builds the hostile server's reply for one case. It receives the other server's base URL so
  // redirects can point at it.
  std::function<HttpReply(const std::string& elsewhere)> reply;
  QString error;  // exact; "%E" stands for the other server's origin, "%U" for the URL asked
  bool value = false;
};

// Builds a string of n copies of c. It is used for the oversized fillers and the deep nesting
// below.
std::string Repeated(char c, qint64 n) { return std::string(size_t(n), c); }

}  // namespace

TEST_F(HttpWorker, AHostileServiceGetsNoSecretAndNoUnboundedWork) {
  // The other server: any request it receives is a secret sent astray.
  FixtureHttpServer elsewhere([](const HttpRequest&) { return HttpReply::Json("{\"a\": 1, \"b\": 2, \"token\": \"X\"}"); });
  const QString pw = "Pw-7&s\"i";
  const QString body = "{\"kod\": \"ADMIN\", \"sifre\": \"Pw-7&s\\\"i\"}";
  const QString maskedBody = "{\"kod\": \"ADMIN\", \"sifre\": \"***\"}";
  // The body "see <target>" also carries the redirect target. The checks at the end assert that
  // neither "see " nor "steal" reaches the error text.
  const auto redirect = [](int status, std::string to) {
    HttpReply r = HttpReply::Status(status, "Moved", "see " + to);
    r.headers = {{"Location", std::move(to)}};
    return r;
  };
  // The password in hex and in base64, so the replies below can echo it in spellings that plain
  // matching would miss.
  const std::string pwHex = QByteArray("Pw-7&s\"i").toHex().toStdString();
  const std::string pwB64 = QByteArray("Pw-7&s\"i").toBase64().toStdString();
  // One byte over kMaxReplyBytes, the smallest body that should trip the size limit.
  const std::string big = Repeated('x', kMaxReplyBytes + 1);
  // The expected prefix of a refused status. %U becomes the requested URL, and the masked body and
  // masked token follow.
  const auto refused = [](int code) {
    return "[ErrorCode : " + QString::number(code) + "] [ErrorMessage : " + kServiceRefusedText + "] Url : %U Data : ";
  };
  const QString redirected = "Veri Alınamadı. Hata : " + kRedirectRefusedText;
  const QString tooLarge = "Veri Alınamadı. Hata : " + kReplyTooLargeText;
  const QString headTooLarge = "Veri Alınamadı. Hata : " + kReplyHeadTooLargeText;
  const Hostile cases[] = {
      // Redirects to another host, port or scheme are never followed.
      {"307 to another port", [&](const std::string& e) { return redirect(307, e + "/steal"); },
       redirected + "307 Adres : %E"},
      {"302 to another port", [&](const std::string& e) { return redirect(302, e + "/steal"); },
       redirected + "302 Adres : %E"},
      // Another host is never named: the service chose its name.
      {"308 to another host name",
       [&](const std::string& e) { return redirect(308, "http://localhost:" + e.substr(e.rfind(':') + 1) + "/steal"); },
       redirected + "308"},
      {"302 to a host that spells the password",
       [&](const std::string&) { return redirect(302, "http://" + pwHex + ".example/steal"); }, redirected + "302"},
      {"301 to another scheme", [&](const std::string&) { return redirect(301, "https://127.0.0.1:1/steal"); },
       redirected + "301 Adres : https://127.0.0.1:1"},
      // On the same host, port and scheme a redirect is followed.
      {"307 on the same server", [&](const std::string&) { return redirect(307, "/json"); }, "", true},
      {"a redirect loop on the same server", [&](const std::string&) { return redirect(302, "/hostile"); },
       "Veri Alınamadı. Hata : " + kTooManyRedirectsText},
      // No part of a reply is shown, however it spells the password.
      {"password echoed as hex", [&](const std::string&) { return HttpReply::Status(401, "Unauthorized", pwHex); },
       refused(401) + maskedBody + " Token : ***"},
      {"as base64 glued to letters",
       [&](const std::string&) { return HttpReply::Status(500, "Error", "abc" + pwB64 + "xyz"); },
       refused(500) + maskedBody + " Token : ***"},
      {"as base64 wrapped over lines",
       [&](const std::string&) { return HttpReply::Status(500, "Error", pwB64.substr(0, 4) + "\r\n" + pwB64.substr(4)); },
       refused(500) + maskedBody + " Token : ***"},
      {"as HTML entities",
       [&](const std::string&) {
         // The password spelled with named entities and again with numeric ones. The final check
         // also rejects "&#" in the error text.
         return HttpReply::Status(403, "Forbidden", "<b>Pw-7&amp;s&quot;i</b> &#80;&#119;-7&#38;s&#34;i");
       },
       refused(403) + maskedBody + " Token : ***"},
      {"in the reason phrase", [&](const std::string&) { return HttpReply::Status(400, "Pw-7&s\"i"); },
       refused(400) + maskedBody + " Token : ***"},
      // A reply has a size limit, however it says how long it is.
      {"a 500 reply over the limit", [&](const std::string&) { return HttpReply::Status(500, "Error", big); }, tooLarge},
      {"a 200 reply over the limit", [&](const std::string&) { return HttpReply::Json("\"" + big + "\""); }, tooLarge},
      {"a length of 100 MB, never sent",
       [&](const std::string&) { return HttpReply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n{"); },
       tooLarge},
      {"an endless body",
       [&](const std::string&) {
         // The Content-Length promises far more than the limit, and the case name calls the 64 KiB
         // filler endless. The request must end at the limit, not at the promised length or the
         // time-out.
         HttpReply r = HttpReply::Raw("HTTP/1.1 500 Error\r\nContent-Length: 1000000000000\r\n\r\n");
         r.repeat = Repeated('x', 65536);
         return r;
       },
       tooLarge},
      {"endless chunks",
       [&](const std::string&) {
         HttpReply r = HttpReply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         // The chunk size 10000 is hexadecimal, so it equals 65536: exactly the length of the '['
         // filler that follows, making each block a well-formed chunk.
         r.repeat = "10000\r\n" + Repeated('[', 65536) + "\r\n";
         return r;
       },
       tooLarge},
      {"an endless header",
       [&](const std::string&) {
         // The header line never ends, so the limit that must trip is the one on the reply head,
         // not the one on the body.
         HttpReply r = HttpReply::Raw("HTTP/1.1 200 OK\r\nX-Filler: ");
         r.repeat = Repeated('a', 65536);
         return r;
       },
       headTooLarge},
      {"endless headers",
       [&](const std::string&) {
         HttpReply r = HttpReply::Raw("HTTP/1.1 200 OK\r\n");
         // Each header line is well formed, but they never stop. Only the head's total size can
         // end the reply.
         r.repeat = "X-Filler: " + Repeated('a', 100) + "\r\n";
         return r;
       },
       headTooLarge},
      {"an endless status line",
       [&](const std::string&) {
         // The status line never ends, which the head limit must also catch.
         HttpReply r = HttpReply::Raw("HTTP/1.1 200 ");
         r.repeat = Repeated('O', 65536);
         return r;
       },
       headTooLarge},
      {"a reply nested a million deep",
       [&](const std::string&) { return HttpReply::Json(Repeated('[', 1000000) + Repeated(']', 1000000)); }, ""},
      // Nothing is unpacked: compressed bytes are no JSON.
      {"a compressed body that would unpack over the limit",
       [&](const std::string&) {
         // qCompress puts a 4-byte length in front of a zlib stream, so mid(4) leaves the bytes an
         // HTTP "deflate" body carries. Since nothing is unpacked, the result is neither a value
         // nor an error.
         HttpReply r = HttpReply::Json(qCompress(QByteArray(kMaxReplyBytes * 4, ' ')).mid(4).toStdString());
         r.headers = {{"Content-Encoding", "deflate"}};
         return r;
       },
       ""},
      {"a chunk size line without end",
       [&](const std::string&) {
         // After "1" the size line gets an endless run of '0's and never reaches its CR LF.
         HttpReply r = HttpReply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1");
         r.repeat = Repeated('0', 65536);
         return r;
       },
       "Veri Alınamadı. Hata : " + kChunkLineTooLargeText},
      {"interim replies without end",
       [&](const std::string&) {
         // An endless run of "100 Continue" interim replies that never reaches a final status.
         HttpReply r = HttpReply::Raw("HTTP/1.1 100 Continue\r\n\r\n");
         r.repeat = "HTTP/1.1 100 Continue\r\n\r\n";
         return r;
       },
       "Veri Alınamadı. Hata : " + kTooManyInterimRepliesText},
      {"a status line that is no HTTP", [&](const std::string&) { return HttpReply::Raw("Pw-7 NOT HTTP\r\n\r\n"); },
       "Veri Alınamadı. Hata : Geçersiz HTTP Cevabı."},
  };
  // Each case gets its own hostile server. Its "/json" path answers normally so the same-server
  // redirect case can end with a value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureHttpServer hostile([&](const HttpRequest& r) {
      return r.target == "/json" ? HttpReply::Json("{\"ok\": 1}") : c.reply(elsewhere.baseUrl().toStdString());
    });
    const QString u = hostile.baseUrl() + "/hostile";
    // Snapshot of the other server's request count, compared after the request to catch anything
    // sent astray.
    const size_t astray = elsewhere.requests().size();
    // The secrets are the password and its JSON-escaped spelling as it stands in body.
    const Outcome o = Request(u, body, "POST", "T0KEN-9", true, 60, {pw, "Pw-7&s\\\"i"});
    QString expected = QString(c.error)
                           .replace("%E", elsewhere.baseUrl())
                           .replace("%P", QString::number(elsewhere.port()))
                           .replace("%U", u);
    if (expected.endsWith("...")) {
      EXPECT_TRUE(o.error.startsWith(expected.chopped(3))) << "[" << o.error.left(300).toStdString() << "]";
    } else {
      // Only the first 300 characters are compared, which keeps a failure message short when an
      // oversized reply slips into the error.
      EXPECT_EQ(o.error.left(300).toStdString(), expected.toStdString());
    }
    EXPECT_EQ(o.value.has_value(), c.value);
    EXPECT_EQ(elsewhere.requests().size(), astray);
    // Fragments of the password, the token, the redirect target and body, the filler and an HTML
    // entity. None of them may appear in the error.
    for (const char* part : {"Pw-7", "T0KEN", "steal", "see ", "xxxx", "&#"})
      EXPECT_FALSE(o.error.contains(QString::fromUtf8(part))) << part << " in " << o.error.left(300).toStdString();
  }
}

// Bytes that came on a kept connection while nobody read (a reply nobody
// asked for, a "408" a server sends on an idle connection before it closes
// it) are never taken as the next request's reply: the next request goes
// over a new connection.
TEST(HttpSessionReuse, AConnectionOnWhichAnythingArrivedIsNotReused) {
  const struct {
    const char* name;
    std::string later;
    bool closeAfter;
  } cases[] = {
      {"a second reply nobody asked for", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n\"unasked\"", false},
      {"a 408 on the idle connection", "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each reply echoes its path as a JSON string. The "/first" reply also sends unrequested bytes
    // 200 ms later on the same connection.
    FixtureHttpServer server([&](const HttpRequest& r) {
      HttpReply reply = HttpReply::Json("\"" + r.target.substr(1) + "\"");
      if (r.target == "/first") {
        reply.later = c.later;
        reply.laterMs = 200;
        reply.closeAfterLater = c.closeAfter;
      }
      return reply;
    });
    // One session shared by both calls, so the second call could reuse the first call's
    // connection.
    HttpSession session;
    QString error, response;
    int status = 0;
    const auto first = HttpJsonRequest(server.baseUrl() + "/first", {}, "GET", {}, error, response, true, 10, {},
                                       &session, &status);
    ASSERT_TRUE(first.has_value()) << error.toStdString();
    EXPECT_EQ(*first, "first");
    // Polls every 10 ms for up to 10 s until the late bytes have gone out. This makes sure they
    // are already waiting on the kept connection before the second call starts.
    for (int waited = 0; server.laterSent() == 0 && waited < 10000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.laterSent(), 1);
    const auto second = HttpJsonRequest(server.baseUrl() + "/second", {}, "GET", {}, error, response, true, 10, {},
                                        &session, &status);
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(second.has_value()) << error.toStdString();
    EXPECT_EQ(*second, "second");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request is expected on connection 2, which means the connection holding the late
    // bytes was not reused.
    EXPECT_EQ(requests[1].connection, 2);
  }
  EXPECT_TRUE(WaitForHttpWorkers(10000));
}

// An IPv6 address goes into the Host header in brackets.
TEST(HttpHostHeader, AnIpv6AddressStandsInBrackets) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Port 0 asks the kernel for a free port, and getsockname then reads back the one it assigned.
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no IPv6 loopback";
  }
  const int port = ntohs(addr.sin6_port);
  std::string received;
  // A one-shot peer that reads until the blank line ending the headers. It then sends a reply
  // whose Content-Length of 4 matches the four bytes of "\"v6\"".
  std::thread peer([&] {
    const int c = ::accept(fd, nullptr, nullptr);
    if (c < 0) return;
    char buf[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      received.append(buf, size_t(n));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n\"v6\"";
    (void)::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(c);
  });
  QString error, response;
  const auto value = HttpJsonRequest(QString("http://[::1]:%1/v6").arg(port), {}, "GET", {}, error, response, true, 10);
  // Joining before closing the listening socket keeps accept from racing the close.
  peer.join();
  ::close(fd);
  ASSERT_TRUE(value.has_value()) << error.toStdString();
  EXPECT_NE(received.find("\r\nHost: [::1]:" + std::to_string(port) + "\r\n"), std::string::npos) << received;
  EXPECT_TRUE(WaitForHttpWorkers(10000));
}

// A connection that cannot be opened is told in Turkish, with its cause.
TEST(HttpConnect, ARefusedConnectionIsToldInTurkish) {
  // A port that was free a moment ago: nothing listens there.
  int port = 0;
  {
    // The server is opened and destroyed inside this scope only to get a port that was in use a
    // moment ago and now has no listener.
    FixtureHttpServer gone([](const HttpRequest&) { return HttpReply::Json("1"); });
    port = gone.port();
  }
  QString error, response;
  const auto value = HttpJsonRequest(QString("http://127.0.0.1:%1/x").arg(port), {}, "GET", {}, error, response,
                                     true, 10);
  EXPECT_FALSE(value.has_value());
  // The expected text carries the fixed prefix plus the connect failure's cause, both in Turkish.
  EXPECT_EQ(error, "Veri Alınamadı. Hata : Servise Bağlanılamadı : Bağlantı reddedildi");
  EXPECT_TRUE(WaitForHttpWorkers(10000));
}
