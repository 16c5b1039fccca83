// The e-invoice user lookup against a local web service: login, one query
// per tax number, the rewritten file, the import, and the passes that keep
// the delivered file.
#include "FixtureHttpServer.h"
#include "TestSupport.h"
#include "exchange/EfaturaLookup.h"
#include "exchange/WinHttpRequestUnit.h"
#include "platform/TextFile1254.h"
#include "untGeneral.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <atomic>
#include <map>
#include <thread>
#include <sys/resource.h>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using fixture::FixtureHttpServer;
using fixture::HttpReply;
using fixture::HttpRequest;
using testsupport::TempDir;
using namespace exchange;

namespace {

const std::string kQueryPath = "/api/EFatura/EFaturaUser?identifier=";

// The web service: a login that hands out "TKN-1", and per tax number a
// canned reply; a query without the token is refused.
struct Service {
  std::string loginReply = R"({"status": true, "message": "ok", "token": "TKN-1"})";
  int loginStatus = 200;
  std::map<std::string, std::string> users;  // tax number -> users array text
  std::map<std::string, HttpReply> special;  // tax number -> a reply of its own

  HttpReply operator()(const HttpRequest& r) const {
    if (r.method == "POST" && r.target == "/api/User")
      return loginStatus == 200 ? HttpReply::Json(loginReply)
                                : HttpReply::Status(loginStatus, "Unauthorized", "{\"error\":\"denied\"}");
    if (r.method != "GET" || r.target.rfind(kQueryPath, 0) != 0) return HttpReply::Status(404, "Not Found");
    if (r.header("Authorization") != "Bearer TKN-1") return HttpReply::Status(401, "Unauthorized");
    const std::string vno = r.target.substr(kQueryPath.size());
    if (auto it = special.find(vno); it != special.end()) return it->second;
    const auto it = users.find(vno);
    return HttpReply::Json("{ \"users\" : " + (it == users.end() ? std::string("[]") : it->second) +
                           ", \"count\": 0 }");
  }
};

std::string User(const std::string& identifier, const std::string& title, const std::string& alias) {
  return "{\"alias\": \"" + alias + "\", \"identifier\": \"" + identifier + "\", \"title\": \"" + title + "\"}";
}

EfaturaService At(const FixtureHttpServer& server) {
  EfaturaService s;
  s.host = "127.0.0.1";
  s.port = server.port();
  s.timeoutSec = 5;
  return s;
}

QStringList Queried(const FixtureHttpServer& server) {
  QStringList out;
  for (const HttpRequest& r : server.requests())
    if (r.target.rfind(kQueryPath, 0) == 0) out << QString::fromStdString(r.target.substr(kQueryPath.size()));
  return out;
}

struct Pass {
  QString result;
  QStringList statuses;
  QStringList imports;
};

Pass RunPass(const EfaturaService& service, const TempDir& dir) {
  Pass p;
  p.result = ImportEfaturaFile([&](const QString& path, int type) { p.imports << path + "|" + QString::number(type); },
                               dir.path(), [&](const QString& s) { p.statuses << s; }, service);
  return p;
}
Pass RunPass(const FixtureHttpServer& server, const TempDir& dir) { return RunPass(At(server), dir); }

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EfaturaLookup : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(WaitForHttpWorkers(10000)); }
  TempDir dir;
  QString file() const { return dir.file("EFATVNO.DAT"); }
};

}  // namespace

TEST(EfaturaRecord, FixedWidthsCutsAndControlCharacters) {
  const QString title200 = QString("A").repeated(200);
  const QString r1 = EfaturaRecord(TEfaturaUser("urn:alias", " 1234567890 ", title200));
  EXPECT_EQ(r1, QString("1234567890").leftJustified(20) + QString("A").repeated(150).leftJustified(255) +
                    QString("urn:alias").leftJustified(255));
  // A line break or other control character inside a field can not end the record.
  const QString r2 = EfaturaRecord(TEfaturaUser("urn:\tx", "1234567890", "ACME\r\n1111111111 FORGED\x01"));
  EXPECT_EQ(r2.size(), 530);
  EXPECT_EQ(r2.mid(20, 30), QString("ACME  1111111111 FORGED").leftJustified(30));
  EXPECT_EQ(r2.mid(275, 10), QString("urn: x").leftJustified(10));
  // A tax number longer than 20 is not cut.
  EXPECT_EQ(EfaturaRecord(TEfaturaUser("a", QString("9").repeated(22), "t")).size(), 532);
}

TEST(EfaturaService, SettingsKeysWithDefaults) {
  TempDir app;
  SetApplicationFolder(app.path());
  const EfaturaService d = EfaturaServiceFromSettings();
  EXPECT_EQ(d.LoginUrl(), "http://localhost:4242/api/User");
  EXPECT_EQ(d.LoginBody(), "{\"kod\": \"ADMIN\", \"sifre\": \"QuindelOrvamik5093.\"}");
  EXPECT_EQ(d.LoginBody().size(), 48);
  WriteIniValue("DB", kEfatHostKey, "efatura.example");
  WriteIniValue("DB", kEfatPortKey, "8080");
  WriteIniValue("DB", kEfatKullaniciKey, "KASA");
  WriteIniValue("DB", kEfatSifreKey, "s\"f");
  const EfaturaService s = EfaturaServiceFromSettings();
  SetApplicationFolder(QString());
  EXPECT_EQ(s.UserQueryUrl("12345 67&x=1"), "http://efatura.example:8080/api/EFatura/EFaturaUser?identifier=12345%2067%26x%3D1");
  EXPECT_EQ(s.LoginBody(), "{\"kod\": \"KASA\", \"sifre\": \"s\\\"f\"}");
  EXPECT_TRUE(s.Secrets().contains("s\\\"f"));
}

TEST(EfaturaToken, TakenByPositionWithoutQuotes) {
  const struct {
    std::string reply;
    QString token;
  } cases[] = {
      {R"({"a": 1, "b": 2, "token": "X\"Y"})", "XY"},
      {R"({"token": "first", "b": 2, "c": 12345})", "12345"},  // another order: the wrong member
      {R"({"a": 1, "b": 2})", "Hata : Efatura Giriş Cevabı Okunamadı."},
      {R"(["a", "b", "c"])", "Hata : Efatura Giriş Cevabı Okunamadı."},
      {"not json", "Hata : Efatura Giriş Cevabı Okunamadı."},
      // A token with control characters would become extra request headers.
      {R"({"a": 1, "b": 2, "token": "TKN\r\nX-Injected: yes"})", "Hata : Efatura Giriş Cevabı Okunamadı."},
      {R"({"a": 1, "b": 2, "token": "TKN\u0000"})", "Hata : Efatura Giriş Cevabı Okunamadı."},
  };
  for (const auto& c : cases) {
    Service svc;
    svc.loginReply = c.reply;
    FixtureHttpServer server(svc);
    EXPECT_EQ(GetEfaturaToken(At(server)), c.token) << c.reply;
  }
  EXPECT_TRUE(WaitForHttpWorkers(10000));
}

TEST_F(EfaturaLookup, RewritesTheFileWithOneRecordPerUser) {
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "ACME A.\\u015e.", "urn:mail:a@acme") + ", " +
                            User("1111111111", "ACME ŞUBE", "urn:mail:b@acme") + "]";
  svc.users["2222222222"] = "[" + User("2222222222", "Ä°STANBUL Ã‡ANKAYA", "urn:Ä°") + "]";
  svc.users["4444444444"] = "[" + User("4444444444", "SATIR\\r\\nKIRAN", "urn:4") + "]";
  FixtureHttpServer server(svc);
  testsupport::WriteText1254(file(), "1111111111\r\n"
                                     "1111111111\r\n"
                                     "11111111111\r\n"
                                     " 1111111111\r\n"
                                     "\r\n"
                                     "                    \r\n"
                                     "123456789\r\n"
                                     "  2222222222        TEXT AFTER 20\r\n"
                                     "22222222222\r\n"
                                     "3333333333\r\n"
                                     "4444444444\r\n"
                                     "1111111111\r\n");
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "");
  EXPECT_EQ(Queried(server), (QStringList{"1111111111", "2222222222", "3333333333", "4444444444", "1111111111"}));
  EXPECT_EQ(p.statuses, (QStringList{"Efatura Kullanıcıları Sorgulanıyor...", "Efatura Kullanıcıları Sorgulanıyor... 1 / 12",
                                     "Efatura Kullanıcıları Sorgulanıyor... 0 / 12", "EFatura Bilgileri Aktarılıyor..."}));
  EXPECT_EQ(p.imports, QStringList{file() + "|274"});
  const auto rec = [](const char* vno, const QString& title, const char* alias) {
    return EfaturaRecord(TEfaturaUser(alias, vno, title));
  };
  const QStringList expected = {rec("1111111111", "ACME A.Ş.", "urn:mail:a@acme"), rec("1111111111", "ACME ŞUBE", "urn:mail:b@acme"),
                                rec("2222222222", "İSTANBUL ÇANKAYA", "urn:Ä°"),  // alias not repaired
                                rec("4444444444", "SATIR  KIRAN", "urn:4"),
                                rec("1111111111", "ACME A.Ş.", "urn:mail:a@acme"), rec("1111111111", "ACME ŞUBE", "urn:mail:b@acme")};
  EXPECT_EQ(textfile::readLines(file()), expected);
  QString text;
  for (const QString& l : expected) text += l + "\r\n";
  EXPECT_EQ(Bytes(file()), textfile::encode1254(text));  // 1254, CR LF after every record

  const auto logins = server.requests();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins[0].body, R"({"kod": "ADMIN", "sifre": "QuindelOrvamik5093."})");
}

TEST_F(EfaturaLookup, ProgressCountsEveryFiftyLines) {
  FixtureHttpServer server(Service{});
  QString text;
  for (int i = 0; i < 120; ++i) text += "12345\r\n";  // too short to be queried
  testsupport::WriteText1254(file(), text);
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "");
  EXPECT_TRUE(Queried(server).isEmpty());
  EXPECT_EQ(p.statuses.mid(1, 4), (QStringList{"Efatura Kullanıcıları Sorgulanıyor... 1 / 120", "Efatura Kullanıcıları Sorgulanıyor... 0 / 120",
                                               "Efatura Kullanıcıları Sorgulanıyor... 50 / 120",
                                               "Efatura Kullanıcıları Sorgulanıyor... 100 / 120"}));
  EXPECT_TRUE(Bytes(file()).isEmpty());  // no user found: an empty file, imported all the same
  EXPECT_EQ(p.imports.size(), 1);
}

TEST_F(EfaturaLookup, PassesThatKeepTheDeliveredFile) {
  const QByteArray delivered = "1111111111\r\n2222222222\r\n";
  Service refused;
  refused.loginStatus = 401;
  Service allFail;
  allFail.special["1111111111"] = HttpReply::Status(500, "Internal Server Error");
  allFail.special["2222222222"] = HttpReply::Status(503, "Service Unavailable", "TKN-1 expired");
  Service allEmpty;
  allEmpty.special["1111111111"] = allEmpty.special["2222222222"] = HttpReply::Json("");
  Service wrongShape;
  wrongShape.special["2222222222"] = HttpReply::Json(R"({"users": {"alias": "x"}})");
  const struct {
    const char* name;
    Service svc;
    QString resultStart;
  } cases[] = {
      {"login refused", refused, "Hata : Efatura Girişi Reddedildi. Durum Kodu : 401"},
      {"every query failed", allFail,
       kEfaturaAllFailed + "[ErrorCode : 503] [ErrorMessage : " + kServiceRefusedText + "] Url : "},
      {"every reply empty", allEmpty, kEfaturaAllFailed + "Efatura Kullanıcı Sorgusunun Cevabı Boş."},
      {"reply of the wrong shape", wrongShape, "Hata : Efatura Kullanıcı Cevabı Okunamadı. Vergi No : 2222222222"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureHttpServer server(c.svc);
    testsupport::WriteBytes(file(), delivered);
    const Pass p = RunPass(server, dir);
    EXPECT_TRUE(p.result.startsWith(QString(c.resultStart).replace("%1", QString::number(server.port()))))
        << p.result.toStdString();
    EXPECT_FALSE(p.result.contains("QuindelOrvamik5093."));
    EXPECT_FALSE(p.result.contains("TKN-1"));
    EXPECT_EQ(Bytes(file()), delivered);
    EXPECT_TRUE(p.imports.isEmpty());
    EXPECT_EQ(p.statuses.last(), "EFatura Bilgileri Aktarılıyor...");
  }
}

TEST_F(EfaturaLookup, AFailedQueryAmongOthersOnlyLosesItsOwnRecords) {
  Service svc;
  svc.users["2222222222"] = "[" + User("2222222222", "B", "urn:b") + "]";
  svc.special["1111111111"] = HttpReply::Status(500, "Internal Server Error");
  svc.special["3333333333"] = HttpReply::Json("");  // an empty reply counts as failed
  FixtureHttpServer server(svc);
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n3333333333\r\n");
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "");
  EXPECT_EQ(textfile::readLines(file()), QStringList{EfaturaRecord(TEfaturaUser("urn:b", "2222222222", "B"))});
}

TEST_F(EfaturaLookup, AMissingFileIsReportedWithoutAnyRequest) {
  FixtureHttpServer server(Service{});
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "EFatura Dosyası Bulunamadı.");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(p.imports.isEmpty());
}

TEST_F(EfaturaLookup, EndToEndIntoTheDatabaseWithTheServiceFromTheSettings) {
  REQUIRE_TEST_SERVER();
  testsupport::TestDatabase t;
  t.conn().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) VALUES (1), (2)");
  t.conn().query("INSERT INTO POS_CARI (Musteri_Kodu, VNo) VALUES ('C1', '1111111111'), ('C2', '2222222222')");
  t.conn().query("INSERT INTO POS_CARI_EFAT (Vergi_No, Ad_Soyad, Alias) VALUES ('2222222222', 'ESKİ', 'urn:old')");
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "ÇAĞRI ÖZTÜRK A.Ş.", "urn:mail:a@x") + "]";
  svc.users["2222222222"] = "[" + User("2222222222", "YENİ", "urn:new") + "]";
  svc.users["3333333333"] = "[" + User("3333333333", "MÜŞTERİ DEĞİL", "urn:3") + "]";
  FixtureHttpServer server(svc);
  TempDir app;
  SetApplicationFolder(app.path());
  WriteIniValue("DB", kEfatHostKey, "127.0.0.1");
  WriteIniValue("DB", kEfatPortKey, QString::number(server.port()));
  testsupport::WriteText1254(file(), "1111111111\r\n1111111111\r\n11111111111\r\n1111111111\r\n3333333333\r\n2222222222\r\n");
  const QString result = EfaturaKullaniciSorgula(t.conn(), dir.path(), {}, EfaturaServiceFromSettings());
  SetApplicationFolder(QString());
  EXPECT_EQ(result, "");
  EXPECT_EQ(Queried(server), (QStringList{"1111111111", "3333333333", "2222222222"}));
  QStringList rows;
  for (const auto& r : t.conn().query("SELECT Vergi_No, Ad_Soyad, Alias FROM POS_CARI_EFAT ORDER BY Vergi_No").rows)
    rows << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
  EXPECT_EQ(rows, (QStringList{"1111111111|ÇAĞRI ÖZTÜRK A.Ş.|urn:mail:a@x", "2222222222|YENİ|urn:new"}));
  EXPECT_EQ(t.conn().query("SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 274").rows[0][0].toInt(), 2);
}

TEST_F(EfaturaLookup, ARefusedLoginIsToldByItsStatusAloneWhateverTheReplyHolds) {
  const EfaturaService plain;
  const std::string body = plain.LoginBody().toStdString();
  const struct {
    HttpReply reply;
    QString result;
  } cases[] = {
      {HttpReply::Status(403, "Forbidden", "you sent " + body), "Hata : Efatura Girişi Reddedildi. Durum Kodu : 403"},
      {HttpReply::Status(500, "Internal Server Error", "{\"echo\": \"" +
                                                           QByteArray::fromStdString(body).toBase64().toStdString() +
                                                           "\"}"),
       "Hata : Efatura Girişi Reddedildi. Durum Kodu : 500"},
      {HttpReply::Json("not json " + body), "Hata : Efatura Giriş Cevabı Okunamadı."},
      {HttpReply::Json("{\"a\": " + body), "Hata : Efatura Giriş Cevabı Okunamadı."},  // the parser would quote it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    FixtureHttpServer server([&](const HttpRequest&) { return c.reply; });
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(server, dir);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(Bytes(file()), "1111111111\r\n");
  }
}

TEST_F(EfaturaLookup, NoPartOfAQueryReplyReachesTheResultHoweverItSpellsThePassword) {
  const QString amp = "R&D<pw>'1";
  const QString tr = QStringLiteral("Şifre€Ğı1");
  const auto b64 = [](const QString& s) { return s.toUtf8().toBase64().toStdString(); };
  const auto url = [](const QString& s) { return QUrl::toPercentEncoding(s).toStdString(); };
  const auto hex = [](const QString& s) { return s.toUtf8().toHex().toStdString(); };
  const struct {
    QString sifre;
    std::string echo;  // how the service spells it back inside a JSON string
  } cases[] = {
      {amp, R"(R\u0026D\u003Cpw\u003E\u00271)"},
      {amp, R"({\"detail\": \"R\\u0026D\\u003cpw\\u003e\\u00271\"})"},  // a JSON string inside a JSON string
      {tr, R"({\"detail\": \"\\u015eifre\\u20ac\\u011e\\u01311\"})"},
      {amp, url(amp)},
      {tr, url(tr)},
      {amp, b64(amp)},
      {tr, b64(tr)},
      {amp, b64(QStringLiteral("{\"kod\": \"ADMIN\", \"sifre\": \"R&D<pw>'1\"}"))},
      {"Pa\"ss\\wörd;1", R"(Pa\"ss\\w\u00f6rd;1)"},
      {"pass word 1", "pass+word+1"},
      {amp, hex(amp)},
      {tr, hex(tr)},
      {amp, "abc" + b64(amp) + "xyz"},  // base64 glued to letters
      {amp, b64(amp).substr(0, 4) + "\\r\\n" + b64(amp).substr(4)},  // wrapped over lines
      {amp, "R&amp;D&lt;pw&gt;&#39;1"},  // HTML entities
      {amp, "&#82;&#38;&#68;&#60;&#112;&#119;&#62;&#39;&#49;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.echo);
    Service svc;
    svc.special["1111111111"] =
        HttpReply::Status(400, "Bad Request", "{\"error\": \"wrong password " + c.echo + "\"}");
    FixtureHttpServer server(svc);
    EfaturaService service = At(server);
    service.sifre = c.sifre;
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(service, dir);
    EXPECT_EQ(p.result, kEfaturaAllFailed + "[ErrorCode : 400] [ErrorMessage : " + kServiceRefusedText +
                            "] Url : " + service.UserQueryUrl("1111111111") + " Data :  Token : ***");
    EXPECT_FALSE(p.result.contains(c.sifre)) << p.result.toStdString();
    EXPECT_FALSE(p.result.contains(QString::fromStdString(c.echo))) << p.result.toStdString();
    for (const char* part : {"wörd", "u0026", "u015e", "ifre", "R&D", "%26"})
      EXPECT_FALSE(p.result.contains(QString::fromUtf8(part))) << part << " in " << p.result.toStdString();
  }
}

TEST_F(EfaturaLookup, ALinkedTaxNumberFileIsNeitherReadNorRewritten) {
  TempDir elsewhere;
  testsupport::WriteBytes(elsewhere.file("liste"), "1111111111\r\n");
  ASSERT_TRUE(QFile::link(elsewhere.file("liste"), file()));
  FixtureHttpServer server(Service{});
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "EFATVNO.DAT Dosyası Alınmadı: Sembolik Bağlantı ya da Düz Dosya Değil.");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(Bytes(elsewhere.file("liste")), "1111111111\r\n");
}

TEST_F(EfaturaLookup, AFailedRewriteKeepsTheDeliveredListAndImportsNothing) {
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "A", "urn:a") + "]";
  FixtureHttpServer server(svc);
  const QByteArray delivered = "1111111111\r\n";
  testsupport::WriteBytes(file(), delivered);
  // A file-size limit below one record stands for a full disk.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 300;
  setrlimit(RLIMIT_FSIZE, &small);
  const Pass p = RunPass(server, dir);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(p.result, "Hata : Dosya Yazılamadı. Dosya : " + file() + " Hata : Dosya boyu sınırı aşıldı");
  EXPECT_EQ(Bytes(file()), delivered);
  EXPECT_TRUE(p.imports.isEmpty());
}

namespace {

// Requests as "<connection> <method> <target>" lines.
QStringList Seen(const FixtureHttpServer& server) {
  QStringList out;
  for (const HttpRequest& r : server.requests())
    out << QString::number(r.connection) + ' ' + QString::fromStdString(r.method + ' ' + r.target);
  return out;
}

}  // namespace

TEST_F(EfaturaLookup, AWholePassGoesOverOneKeptAliveConnection) {
  Service svc;
  for (const char* v : {"1111111111", "2222222222", "3333333333"})
    svc.users[v] = "[" + User(v, "T", "urn:a") + "]";
  FixtureHttpServer server(svc);
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n3333333333\r\n");
  // The pass may run on any thread: here not the one that owns the window.
  Pass p;
  std::thread([&] { p = RunPass(server, dir); }).join();
  EXPECT_EQ(p.result, "");
  const QString q = QString::fromStdString(" GET " + kQueryPath);
  EXPECT_EQ(Seen(server), (QStringList{"1 POST /api/User", "1" + q + "1111111111", "1" + q + "2222222222",
                                       "1" + q + "3333333333"}));
  EXPECT_EQ(textfile::readLines(file()).size(), 3);
}

TEST_F(EfaturaLookup, ADroppedConnectionIsOpenedAgainAndTheRequestSentOnceMore) {
  for (const bool dropWithoutAnswer : {false, true}) {
    SCOPED_TRACE(dropWithoutAnswer ? "the request read, then the connection dropped" : "closed after the login");
    Service svc;
    for (const char* v : {"1111111111", "2222222222"}) svc.users[v] = "[" + User(v, "T", "urn:a") + "]";
    std::atomic<int> calls{0};
    FixtureHttpServer server([&](const HttpRequest& r) {
      HttpReply reply = svc(r);
      const int n = ++calls;
      if (!dropWithoutAnswer && n == 1) reply.closeAfter = true;  // the login's connection goes away
      if (dropWithoutAnswer && n == 2) reply.dropConnection = true;  // the first query gets no answer
      return reply;
    });
    testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n");
    const Pass p = RunPass(server, dir);
    EXPECT_EQ(p.result, "");
    EXPECT_EQ(textfile::readLines(file()).size(), 2);
    const QString q = QString::fromStdString(" GET " + kQueryPath);
    const QStringList expected =
        dropWithoutAnswer ? QStringList{"1 POST /api/User", "1" + q + "1111111111", "2" + q + "1111111111",
                                        "2" + q + "2222222222"}
                          : QStringList{"1 POST /api/User", "2" + q + "1111111111", "2" + q + "2222222222"};
    EXPECT_EQ(Seen(server), expected);
  }
}

TEST_F(EfaturaLookup, AServiceThatDropsEveryConnectionGetsEachRequestTwiceAtMost) {
  FixtureHttpServer server([](const HttpRequest&) {
    HttpReply r;
    r.dropConnection = true;
    return r;
  });
  testsupport::WriteText1254(file(), "1111111111\r\n");
  const Pass p = RunPass(server, dir);
  EXPECT_TRUE(p.result.startsWith("Hata : Veri Alınamadı. Hata : ")) << p.result.toStdString();
  EXPECT_EQ(Seen(server), (QStringList{"1 POST /api/User", "2 POST /api/User"}));
}

namespace {

// Headers and half a body, then silence.
HttpReply Stalled() {
  HttpReply r = HttpReply::Raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"users\": [");
  r.stall = true;
  return r;
}

}  // namespace

TEST_F(EfaturaLookup, AServiceThatStallsHalfWayCostsOneTimeOutNotOnePerTaxNumber) {
  const QString five = "1111111111\r\n2222222222\r\n3333333333\r\n4444444444\r\n5555555555\r\n";
  Service everyQueryStalls;
  for (const char* v : {"1111111111", "2222222222", "3333333333", "4444444444", "5555555555"})
    everyQueryStalls.special[v] = Stalled();
  Service thirdStalls;
  thirdStalls.users["1111111111"] = "[" + User("1111111111", "A", "urn:a") + "]";
  thirdStalls.users["2222222222"] = "[" + User("2222222222", "B", "urn:b") + "]";
  thirdStalls.special["3333333333"] = Stalled();
  Service loginStalls;
  const struct {
    const char* name;
    Service svc;
    bool stallLogin;
    QStringList queried;
    QString result;
    QStringList records;  // empty: the delivered file stays, nothing imported
  } cases[] = {
      {"every query stalls", everyQueryStalls, false, {"1111111111"}, kEfaturaAllFailed + kHttpTimeoutText, {}},
      {"the third query stalls", thirdStalls, false, {"1111111111", "2222222222", "3333333333"}, "",
       {EfaturaRecord(TEfaturaUser("urn:a", "1111111111", "A")), EfaturaRecord(TEfaturaUser("urn:b", "2222222222", "B"))}},
      {"the login stalls", loginStalls, true, {}, "Hata : " + kHttpTimeoutText, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureHttpServer server([&](const HttpRequest& r) { return c.stallLogin ? Stalled() : c.svc(r); });
    EfaturaService service = At(server);
    // Long enough for every answer that comes, on a busy machine too; the
    // stalled one costs it once.
    service.timeoutSec = 4;
    testsupport::WriteText1254(file(), five);
    const QByteArray delivered = Bytes(file());
    const Pass p = RunPass(service, dir);
    EXPECT_EQ(Queried(server), c.queried);
    EXPECT_EQ(p.result, c.result);
    if (c.records.isEmpty()) {
      EXPECT_EQ(Bytes(file()), delivered);
      EXPECT_TRUE(p.imports.isEmpty());
    } else {
      EXPECT_EQ(textfile::readLines(file()), c.records);
      EXPECT_EQ(p.imports.size(), 1);
    }
  }
}

TEST_F(EfaturaLookup, TheWholeLookupOfAFileHasADeadline) {
  // Every answer comes just within its own time-out, but thirty of them
  // would outlast the lookup's deadline.
  FixtureHttpServer server([](const HttpRequest& r) {
    HttpReply reply = Service{}(r);
    if (r.method == "GET") reply.delayMs = 200;
    return reply;
  });
  QString text;
  for (int i = 0; i < 30; ++i) text += QString::number(1000000000LL + i) + "\r\n";
  testsupport::WriteText1254(file(), text);
  EfaturaService service = At(server);
  service.lookupDeadline = std::chrono::seconds(1);
  const Pass p = RunPass(service, dir);
  const qsizetype queried = Queried(server).size();
  EXPECT_LT(queried, 30);
  // The numbers answered in time were found without users; those given up
  // are failed queries: the file is rewritten without them.
  if (queried > 1) {
    EXPECT_EQ(p.result, "");
    EXPECT_EQ(p.imports.size(), 1);
  } else {
    EXPECT_TRUE(p.result.startsWith(kEfaturaAllFailed)) << p.result.toStdString();
  }
}

TEST_F(EfaturaLookup, ARedirectToAnotherServerCarriesNeitherPasswordNorToken) {
  FixtureHttpServer elsewhere(Service{});  // would hand out a token of its own
  const std::string away = "http://localhost:" + std::to_string(elsewhere.port()) + "/steal";
  const auto redirect = [&](int status) {
    HttpReply r = HttpReply::Status(status, "Moved");
    r.headers = {{"Location", away}};
    return r;
  };
  const QString refused = "Veri Alınamadı. Hata : " + kRedirectRefusedText;
  const QString origin = " Adres : http://localhost:" + QString::number(elsewhere.port());
  const struct {
    const char* name;
    bool login;  // the login is redirected, else every query
    int status;
    QString result;
  } cases[] = {
      {"the login, 307", true, 307, "Hata : " + refused + "307" + origin},
      {"the login, 302", true, 302, "Hata : " + refused + "302" + origin},
      {"a query, 302", false, 302, kEfaturaAllFailed + refused + "302" + origin},
      {"a query, 307", false, 307, kEfaturaAllFailed + refused + "307" + origin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureHttpServer server([&](const HttpRequest& r) {
      return (r.method == "POST") == c.login ? redirect(c.status) : Service{}(r);
    });
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(server, dir);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(Bytes(file()), "1111111111\r\n");
    EXPECT_TRUE(p.imports.isEmpty());
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}
