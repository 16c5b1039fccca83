// The e-invoice user lookup against a local web service: login, one query
// per tax number, the rewritten file, the import, and the passes that keep
// the delivered file.
#include "FixtureHttpServer.h"
#include "TestSupport.h"
#include "exchange/EfaturaLookup.h"
#include "exchange/WinHttpRequestUnit.h"
#include "platform/FileLayer.h"
#include "platform/TextFile1254.h"
#include "untGeneral.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <atomic>
#include <map>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <ostream>

// Tests the e-invoice user lookup, which reads tax numbers from EFATVNO.DAT, logs in, asks a local
// FixtureHttpServer for each number's users, and rewrites the file as fixed-width records before
// importing it. Service answers login and queries like the web service, with per-number overrides
// for failures, stalls and odd shapes. RunPass drives ImportEfaturaFile with callbacks that only
// collect the status texts and the import calls. The tests check the queried numbers, the result
// text, the file's bytes and whether an import was asked, and that a failing pass leaves the
// delivered list byte for byte.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using fixture::FixtureHttpServer;
using fixture::HttpReply;
using fixture::HttpRequest;
using testsupport::TempDir;
using namespace exchange;

namespace {

// Service matches this prefix and Queried strips it; the tax number follows it with no further
// parsing.
const std::string kQueryPath = "/api/EFatura/EFaturaUser?identifier=";

// The web service: a login that hands out "TKN-1", and per tax number a
// canned reply; a query without the token is refused.
struct Service {
  // Some tests replace this with odd replies; GetEfaturaToken is expected to take the token from
  // the reply's third member.
  std::string loginReply = R"({"status": true, "message": "ok", "token": "TKN-1"})";
  // Any value other than 200 makes the login answer with that status and a small error body.
  int loginStatus = 200;
  std::map<std::string, std::string> users;  // tax number -> users array text
  std::map<std::string, HttpReply> special;  // tax number -> a reply of its own

  // The checks run in order. The login needs no token; any other request that is not a GET under
  // kQueryPath gets 404; a query without the exact bearer token gets 401. A number in special gets
  // its own reply before users is looked at. An unknown number gets an empty users array, so it is
  // found without users, and count is 0 in every reply.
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

// Only host, port and time-out are set; the login credentials and limits keep EfaturaService's
// defaults, which the first lookup test checks through the login body.
EfaturaService At(const FixtureHttpServer& server) {
  EfaturaService s;
  s.host = "127.0.0.1";
  s.port = server.port();
  s.timeoutSec = 5;
  return s;
}

// Every query is kept in the order received, repeats included, and the login is left out.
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

// The import callback only records the path and type, so the rewritten file stays for the test to
// read; the status callback collects each text.
Pass RunPass(const EfaturaService& service, const TempDir& dir) {
  Pass p;
  p.result = ImportEfaturaFile([&](const QString& path, int type) { p.imports << path + "|" + QString::number(type); },
                               dir.path(), [&](const QString& s) { p.statuses << s; }, service);
  return p;
}
Pass RunPass(const FixtureHttpServer& server, const TempDir& dir) { return RunPass(At(server), dir); }

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class EfaturaLookup : public ::testing::Test {
 protected:
  // A pass that leaves a request worker running, as after a stall, fails the test here if the
  // worker does not end within ten seconds.
  void TearDown() override { EXPECT_TRUE(WaitForHttpWorkers(10000)); }
  TempDir dir;
  QString file() const { return dir.file("EFATVNO.DAT"); }
};

}  // namespace

TEST(EfaturaRecord, FixedWidthsCutsAndControlCharacters) {
  const QString title200 = QString("A").repeated(200);
  // The number is trimmed of its spaces and padded to 20. The title is cut from 200 to 150
  // characters and padded to 255, and the alias is padded to 255: 20 + 255 + 255 = 530.
  const QString r1 = EfaturaRecord(TEfaturaUser("urn:alias", " 1234567890 ", title200));
  EXPECT_EQ(r1, QString("1234567890").leftJustified(20) + QString("A").repeated(150).leftJustified(255) +
                    QString("urn:alias").leftJustified(255));
  // A line break or other control character inside a field can not end the record.
  const QString r2 = EfaturaRecord(TEfaturaUser("urn:\tx", "1234567890", "ACME\r\n1111111111 FORGED\x01"));
  EXPECT_EQ(r2.size(), 530);
  // CR and LF each become a space, and so does the trailing 0x01, so the forged number stays
  // inside the title field at offset 20.
  EXPECT_EQ(r2.mid(20, 30), QString("ACME  1111111111 FORGED").leftJustified(30));
  // The alias field starts at 20 + 255 = 275, and its tab has become a space.
  EXPECT_EQ(r2.mid(275, 10), QString("urn: x").leftJustified(10));
  // A tax number longer than 20 is not cut.
  EXPECT_EQ(EfaturaRecord(TEfaturaUser("a", QString("9").repeated(22), "t")).size(), 532);
}

TEST(EfaturaService, SettingsKeysWithDefaults) {
  TempDir app;
  SetApplicationFolder(app.path());
  // The fresh application folder holds no ini values, so the defaults show: localhost, port 4242
  // and the built-in login body.
  const EfaturaService d = EfaturaServiceFromSettings();
  EXPECT_EQ(d.LoginUrl(), "http://localhost:4242/api/User");
  EXPECT_EQ(d.LoginBody(), "{\"kod\": \"ADMIN\", \"sifre\": \"QuindelOrvamik5093.\"}");
  // The body is 48 characters, so nothing is added around the JSON.
  EXPECT_EQ(d.LoginBody().size(), 48);
  // The values go to the DB section of the ini in the folder just set, and the second
  // EfaturaServiceFromSettings call reads them.
  WriteIniValue("DB", "EFATHOST", "efatura.example");
  WriteIniValue("DB", "EFATPORT", "8080");
  WriteIniValue("DB", "EFATKULLANICI", "KASA");
  WriteIniValue("DB", "EFATSIFRE", "s\"f");
  const EfaturaService s = EfaturaServiceFromSettings();
  // The folder is reset before the checks, so later tests in the process read no ini.
  SetApplicationFolder(QString());
  // The identifier is percent-encoded, with a space as %20, & as %26 and = as %3D, so a number
  // cannot add query parameters.
  EXPECT_EQ(s.UserQueryUrl("12345 67&x=1"), "http://efatura.example:8080/api/EFatura/EFaturaUser?identifier=12345%2067%26x%3D1");
  // The quote in the password is escaped as \" inside the JSON body.
  EXPECT_EQ(s.LoginBody(), "{\"kod\": \"KASA\", \"sifre\": \"s\\\"f\"}");
  // The escaped spelling is the form that is sent, and Secrets is expected to list that form.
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
  // Each reply gets a server of its own. The token is the third member's value with its quotes
  // removed, so X\"Y gives XY, and in another order the third member c gives 12345. A missing
  // third member, an array, text that is not JSON, or control characters in the token each give
  // the read error.
  for (const auto& c : cases) {
    Service svc;
    svc.loginReply = c.reply;
    FixtureHttpServer server(svc);
    EXPECT_EQ(GetEfaturaToken(At(server)), c.token) << c.reply;
  }
  // This test has no fixture TearDown, so it waits for the HTTP workers itself.
  EXPECT_TRUE(WaitForHttpWorkers(10000));
}

// The delivered list is read as the partner may write it: any line end, a
// byte-order mark for UTF-8 or UTF-16, lines of any length, in pieces.
TEST(EfaturaTaxNumberLines, EveryLineEndAndByteOrderMarkPieceByPiece) {
  TempDir dir;
  const QString path = dir.file("EFATVNO.DAT");
  // The lambda writes the byte-order mark, then each character as one UTF-16 unit in the chosen
  // byte order; every character used here fits in one unit.
  const auto utf16 = [](const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
      const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
      out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
  };
  QByteArray manyCr, crLfAcrossPieces;
  QStringList manyLines;
  for (int i = 0; i < 8000; ++i) {  // 88,000 bytes: more than a piece, no LF at all
    manyCr += QByteArray::number(1000000000 + i) + '\r';
    manyLines << QString::number(1000000000 + i);
  }
  // The CR ends the first piece of 65,536 bytes, its LF starts the next.
  crLfAcrossPieces = "1111111111" + QByteArray(65525, ' ') + "\r\n2222222222";
  // In these cases, CR LF, a lone LF and a lone CR each end one line. A final line end adds no
  // empty line, and only the first 20 characters of a line are handed on. A UTF-8 or UTF-16 mark
  // selects that decoding instead of 1254.
  const struct {
    const char* name;
    QByteArray bytes;
    QStringList lines;
  } cases[] = {
      {"CR LF, LF and CR", "1111111111\r\n2222222222\n3333333333\r4444444444", {"1111111111", "2222222222", "3333333333", "4444444444"}},
      {"empty lines, a final line end", "\r\n\n\r1111111111\r\n", {"", "", "", "1111111111"}},
      {"only the first 20 characters", "  2222222222        TEXT AFTER 20\r\n", {"  2222222222        "}},
      {"empty file", "", {}},
      {"1254", "12345678Ş0\r\n", {"12345678Ş0"}},
      {"UTF-8 mark", "\xEF\xBB\xBF" "12345678\xC5\x9E" "0\r\n1111111111", {"12345678Ş0", "1111111111"}},
      {"UTF-16 LE mark", utf16("12345678Ş0\r\n1111111111\r2222222222\r\n", false), {"12345678Ş0", "1111111111", "2222222222"}},
      {"UTF-16 BE mark", utf16("1111111111\n12345678Ş0", true), {"1111111111", "12345678Ş0"}},
      {"CR only over a piece", manyCr, manyLines},
      {"CR LF across two pieces", crLfAcrossPieces, {"1111111111          ", "2222222222"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 1254 cases are written as 1254, the rest byte for byte.
    if (QByteArray(c.name) == "1254") testsupport::WriteText1254(path, QString::fromUtf8(c.bytes));
    else testsupport::WriteBytes(path, c.bytes);
    QStringList got;
    // The returned count must equal the number of lines handed to the callback, empty lines
    // included.
    const qint64 n = exchange::ForEachTaxNumberLine(path, [&](const QString& line) { got << line; });
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(n, c.lines.size());
  }
}

TEST_F(EfaturaLookup, RewritesTheFileWithOneRecordPerUser) {
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "ACME A.\\u015e.", "urn:mail:a@acme") + ", " +
                            User("1111111111", "ACME ŞUBE", "urn:mail:b@acme") + "]";
  // This is UTF-8 text shown through a single-byte code page; only the title is expected to come
  // back as İSTANBUL ÇANKAYA.
  svc.users["2222222222"] = "[" + User("2222222222", "Ä°STANBUL Ã‡ANKAYA", "urn:Ä°") + "]";
  // The JSON parser decodes the escaped CR LF, and each character becomes a space in the record.
  svc.users["4444444444"] = "[" + User("4444444444", "SATIR\\r\\nKIRAN", "urn:4") + "]";
  FixtureHttpServer server(svc);
  // Twelve lines give five queries. The 11-digit, 9-digit, empty and blank lines ask nothing, nor
  // do the second line and the space-led line, each the number just asked. 3333333333 is found
  // without users. The last line, 1111111111 after other numbers, is asked again, so its two users
  // are written twice.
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
  // Every progress text shows the line count, 12, as its total; the last text is the import's.
  EXPECT_EQ(p.statuses, (QStringList{"Efatura Kullanıcıları Sorgulanıyor...", "Efatura Kullanıcıları Sorgulanıyor... 1 / 12",
                                     "Efatura Kullanıcıları Sorgulanıyor... 0 / 12", "EFatura Bilgileri Aktarılıyor..."}));
  // The rewritten file is imported once, as type 274, at the same path.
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
  // Right after the first status come 1 / 120 and 0 / 120, with the total taken from the line
  // count.
  EXPECT_EQ(p.statuses.mid(1, 2), (QStringList{"Efatura Kullanıcıları Sorgulanıyor... 1 / 120",
                                               "Efatura Kullanıcıları Sorgulanıyor... 0 / 120"}));
  // Then every fifty lines, as often as a tenth of a second allows.
  for (const QString& s : p.statuses.mid(3, p.statuses.size() - 4))
    EXPECT_TRUE(s == "Efatura Kullanıcıları Sorgulanıyor... 50 / 120" || s == "Efatura Kullanıcıları Sorgulanıyor... 100 / 120")
        << s.toStdString();
  EXPECT_TRUE(Bytes(file()).isEmpty());  // no user found: an empty file, imported all the same
  EXPECT_EQ(p.imports.size(), 1);
}

TEST_F(EfaturaLookup, PassesThatKeepTheDeliveredFile) {
  const QByteArray delivered = "1111111111\r\n2222222222\r\n";
  Service refused;
  refused.loginStatus = 401;
  Service allFail;
  // Both numbers fail, the second with a body naming the token; the result must carry the last
  // status but not that body.
  allFail.special["1111111111"] = HttpReply::Status(500, "Internal Server Error");
  allFail.special["2222222222"] = HttpReply::Status(503, "Service Unavailable", "TKN-1 expired");
  Service allEmpty;
  // An empty JSON body counts as a failed query for both numbers.
  allEmpty.special["1111111111"] = allEmpty.special["2222222222"] = HttpReply::Json("");
  Service wrongShape;
  // users is an object here, not an array, so the pass stops and names the number, even though the
  // first number's reply was fine.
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
    // Any %1 in an expected start is filled with the server's port.
    EXPECT_TRUE(p.result.startsWith(QString(c.resultStart).replace("%1", QString::number(server.port()))))
        << p.result.toStdString();
    EXPECT_FALSE(p.result.contains("QuindelOrvamik5093."));
    EXPECT_FALSE(p.result.contains("TKN-1"));
    // The delivered list stays byte for byte and no import is asked, yet the import status text
    // still ends the statuses.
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
  // Two of the three numbers fail, one with 500 and one with an empty reply, yet the one answer is
  // enough to rewrite and import.
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, EfaturaUnaskedText(2, 3));  // imported, and the shop told the list is short
  // Only 2222222222's record is in the file; the failed numbers lose their own records and nothing
  // else.
  EXPECT_EQ(textfile::readLines(file()), QStringList{EfaturaRecord(TEfaturaUser("urn:b", "2222222222", "B"))});
}

TEST_F(EfaturaLookup, AMissingFileIsReportedWithoutAnyRequest) {
  FixtureHttpServer server(Service{});
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "EFatura Dosyası Bulunamadı.");
  // The file is looked for before the login, so the server sees no request.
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
  WriteIniValue("DB", "EFATHOST", "127.0.0.1");
  WriteIniValue("DB", "EFATPORT", QString::number(server.port()));
  // Of these six lines only three numbers are asked. The repeat right after 1111111111, the
  // 11-digit line, and 1111111111 again after it are each skipped, the two repeats as the number
  // just asked.
  testsupport::WriteText1254(file(), "1111111111\r\n1111111111\r\n11111111111\r\n1111111111\r\n3333333333\r\n2222222222\r\n");
  // This entry point imports into the connection given and gets no status callback; the ini sets
  // only host and port, so the default login is used.
  const QString result = EfaturaKullaniciSorgula(t.conn(), dir.path(), {}, EfaturaServiceFromSettings());
  SetApplicationFolder(QString());
  EXPECT_EQ(result, "");
  EXPECT_EQ(Queried(server), (QStringList{"1111111111", "3333333333", "2222222222"}));
  QStringList rows;
  for (const auto& r : t.conn().query("SELECT Vergi_No, Ad_Soyad, Alias FROM POS_CARI_EFAT ORDER BY Vergi_No").rows)
    rows << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
  // 3333333333 has users but no customer, so it gets no row, and 2222222222's old row is replaced.
  EXPECT_EQ(rows, (QStringList{"1111111111|ÇAĞRI ÖZTÜRK A.Ş.|urn:mail:a@x", "2222222222|YENİ|urn:new"}));
  // One message is queued per register, so two in all.
  EXPECT_EQ(t.conn().query("SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 274").rows[0][0].toInt(), 2);
}

TEST_F(EfaturaLookup, ARefusedLoginIsToldByItsStatusAloneWhateverTheReplyHolds) {
  // A default service only supplies the login body that the replies echo.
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
    // Every request, the login included, gets the case's reply.
    FixtureHttpServer server([&](const HttpRequest&) { return c.reply; });
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(server, dir);
    // The result is the exact text: a refusal gives only its status, and a login reply that is not
    // the expected JSON gives the fixed read error, never the echoed body.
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
  // Each case echoes a password in another spelling: JSON escapes at one or two levels, percent
  // and plus encoding, base64 plain, glued or wrapped, hex and HTML entities.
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
    // Only the query fails, with 400 and the echo in its body; the login succeeds.
    svc.special["1111111111"] =
        HttpReply::Status(400, "Bad Request", "{\"error\": \"wrong password " + c.echo + "\"}");
    FixtureHttpServer server(svc);
    EfaturaService service = At(server);
    service.sifre = c.sifre;
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(service, dir);
    // The result is fixed text that ends in the masked token, and no byte of the reply body is
    // taken into it, so no spelling of the password can appear.
    EXPECT_EQ(p.result, kEfaturaAllFailed + "[ErrorCode : 400] [ErrorMessage : " + kServiceRefusedText +
                            "] Url : " + service.UserQueryUrl("1111111111") + " Data :  Token : ***");
    EXPECT_FALSE(p.result.contains(c.sifre)) << p.result.toStdString();
    EXPECT_FALSE(p.result.contains(QString::fromStdString(c.echo))) << p.result.toStdString();
    // Fragments that would survive a partial decoding must be absent too.
    for (const char* part : {"wörd", "u0026", "u015e", "ifre", "R&D", "%26"})
      EXPECT_FALSE(p.result.contains(QString::fromUtf8(part))) << part << " in " << p.result.toStdString();
  }
}

TEST_F(EfaturaLookup, ALinkedTaxNumberFileIsNeitherReadNorRewritten) {
  TempDir elsewhere;
  testsupport::WriteBytes(elsewhere.file("liste"), "1111111111\r\n");
  // EFATVNO.DAT is made a symbolic link to a file in another folder.
  ASSERT_TRUE(QFile::link(elsewhere.file("liste"), file()));
  FixtureHttpServer server(Service{});
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "EFATVNO.DAT Dosyası Alınmadı: Sembolik Bağlantı ya da Düz Dosya Değil.");
  EXPECT_TRUE(server.requests().empty());
  // The link's target keeps its bytes.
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
  // SIGXFSZ is ignored so that a write over the limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 300 bytes is below one 530-byte record, so the first write of the rewritten file crosses the
  // limit.
  small.rlim_cur = 300;
  setrlimit(RLIMIT_FSIZE, &small);
  const Pass p = RunPass(server, dir);
  // The limit and the handler are restored straight after the pass, so nothing else in the process
  // runs under them.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(p.result, "Hata : Dosya Yazılamadı. Dosya : " + file() + " Hata : Dosya boyu sınırı aşıldı");
  // The delivered list is kept and no import is asked.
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
  // The pass runs on a thread of its own, and p is read only after the join.
  std::thread([&] { p = RunPass(server, dir); }).join();
  EXPECT_EQ(p.result, "");
  const QString q = QString::fromStdString(" GET " + kQueryPath);
  // Connection 1 carries the login and all three queries.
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
    // After a close, the next query opens connection 2. After a dropped query, that query is sent
    // once more on connection 2, and the rest follow there.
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
  // The login is sent on two connections and then given up; no query is tried, and the result
  // names the failed data fetch.
  EXPECT_EQ(Seen(server), (QStringList{"1 POST /api/User", "2 POST /api/User"}));
}

namespace {

// Headers and half a body, then silence.
HttpReply Stalled() {
  // Content-Length promises 100 bytes but only 11 are sent, and stall keeps the connection open
  // and silent, so the client waits into its time-out.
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
  // In each case the first time-out ends the pass. When every query stalls, only the first is
  // asked and all are given up. When the third stalls, the first two are kept and 3 of 5 are
  // reported unasked. When the login stalls, no query goes out.
  const struct {
    const char* name;
    Service svc;
    bool stallLogin;
    QStringList queried;
    QString result;
    QStringList records;  // empty: the delivered file stays, nothing imported
  } cases[] = {
      {"every query stalls", everyQueryStalls, false, {"1111111111"}, kEfaturaAllFailed + kHttpTimeoutText, {}},
      {"the third query stalls", thirdStalls, false, {"1111111111", "2222222222", "3333333333"},
       EfaturaUnaskedText(3, 5),
       {EfaturaRecord(TEfaturaUser("urn:a", "1111111111", "A")), EfaturaRecord(TEfaturaUser("urn:b", "2222222222", "B"))}},
      {"the login stalls", loginStalls, true, {}, "Hata : " + kHttpTimeoutText, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With stallLogin every request stalls, the login first, so the loginStalls service itself
    // answers nothing.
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
    // An empty records list means the delivered bytes stay and nothing is imported; otherwise the
    // rewritten records are imported once.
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
  // Thirty 10-digit numbers at 200 ms each would take at least 6 seconds, against a deadline of 1
  // second.
  for (int i = 0; i < 30; ++i) text += QString::number(1000000000LL + i) + "\r\n";
  testsupport::WriteText1254(file(), text);
  EfaturaService service = At(server);
  service.lookupDeadline = std::chrono::seconds(1);
  const Pass p = RunPass(service, dir);
  const qsizetype queried = Queried(server).size();
  EXPECT_LT(queried, 30);
  // The numbers answered in time were found without users; those given up
  // are told: the file is rewritten without them.
  if (queried > 1) {
    EXPECT_TRUE(p.result.startsWith("Uyarı : 30 Vergi Numarasından ")) << p.result.toStdString();
    EXPECT_EQ(p.imports.size(), 1);
  } else {
    EXPECT_TRUE(p.result.startsWith(kEfaturaAllFailed)) << p.result.toStdString();
  }
}

TEST_F(EfaturaLookup, ARedirectToAnotherServerCarriesNeitherPasswordNorToken) {
  FixtureHttpServer elsewhere(Service{});  // would hand out a token of its own
  const std::string away = "http://localhost:" + std::to_string(elsewhere.port()) + "/steal";
  // A redirect reply pointing to the other server's /steal path.
  const auto redirect = [&](int status) {
    HttpReply r = HttpReply::Status(status, "Moved");
    r.headers = {{"Location", away}};
    return r;
  };
  const QString refused = "Veri Alınamadı. Hata : " + kRedirectRefusedText;
  const QString origin;  // another host than the one configured: never named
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
      // POST gets the redirect in the login cases and GET in the query cases; everything else is
      // served as usual.
      return (r.method == "POST") == c.login ? redirect(c.status) : Service{}(r);
    });
    testsupport::WriteBytes(file(), "1111111111\r\n");
    const Pass p = RunPass(server, dir);
    // The result is the refusal with the redirect status, so the redirect is not followed.
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(Bytes(file()), "1111111111\r\n");
    EXPECT_TRUE(p.imports.isEmpty());
  }
  // The other server got no request at all, so neither the password nor the token went to it.
  EXPECT_TRUE(elsewhere.requests().empty());
}

namespace {

// A user-query reply of n minimal users of that tax number: about 50 bytes
// a user, 530 in the rewritten file.
std::string ManyUsers(const std::string& vno, int n) {
  std::string users = "[";
  users.reserve(size_t(n) * 52 + 2);
  for (int i = 0; i < n; ++i) {
    if (i) users += ',';
    users += "{\"alias\":\"a" + std::to_string(i) + "\",\"identifier\":\"" + vno + "\",\"title\":\"t\"}";
  }
  return users + "]";
}

// The process's peak memory since the last call, in MB (the peak is reset
// at every call); -1 where the system cannot tell.
long PeakMbSinceLastCall() {
  // VmHWM, the peak resident size in kB, is read before the reset.
  const long peak = testsupport::StatusKb(::getpid(), "VmHWM");
  QFile reset("/proc/self/clear_refs");
  // On Linux, writing 5 to clear_refs resets the peak resident size; if that fails, -1 tells the
  // caller to skip its memory check.
  if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) return -1;
  return peak < 0 ? -1 : peak / 1024;
}

}  // namespace

TEST_F(EfaturaLookup, AServiceWhoseHandshakeTakesASecondIsReachedAndItsUsersImported) {
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "UZAK", "urn:uzak") + "]";
  // The server holds back its answer to the first SYN, so the connection opens only when the
  // client sends the SYN again.
  FixtureHttpServer server(svc, 120, fixture::Handshake::OnRetransmission);
  testsupport::WriteText1254(file(), "1111111111\r\n");
  EfaturaService service = At(server);
  service.timeoutSec = 20;  // the handshake takes a twentieth of it
  const Pass p = RunPass(service, dir);
  EXPECT_EQ(p.result, "");
  EXPECT_EQ(server.heldHandshakes(), 1);  // the client's first SYN went unanswered
  EXPECT_EQ(Queried(server), QStringList{"1111111111"});
  EXPECT_EQ(textfile::readLines(file()), QStringList{EfaturaRecord(TEfaturaUser("urn:uzak", "1111111111", "UZAK"))});
  EXPECT_EQ(p.imports.size(), 1);
}

TEST_F(EfaturaLookup, RecordsOverTheLookupsLimitEndItWithItsTextAndKeepTheList) {
  Service svc;
  // 1,000 users per number at 532 bytes a record with CR LF: two numbers give 1,064,000 bytes,
  // over the 1,048,576-byte limit.
  for (const char* v : {"1111111111", "2222222222", "3333333333"}) svc.users[v] = ManyUsers(v, 1000);
  FixtureHttpServer server(svc);
  const QByteArray delivered = "1111111111\r\n2222222222\r\n3333333333\r\n";
  testsupport::WriteBytes(file(), delivered);
  EfaturaService service = At(server);
  service.timeoutSec = 60;
  service.maxFileBytes = 1024 * 1024;  // two numbers' users fill it
  const Pass p = RunPass(service, dir);
  EXPECT_EQ(p.result, EfaturaRecordsTooLargeText(1024 * 1024));
  EXPECT_EQ(p.result, "Hata : Efatura Kullanıcı Kayıtları 1 MB Sınırını Aşıyor; Liste Aktarılmadı.");
  EXPECT_EQ(Bytes(file()), delivered);
  EXPECT_TRUE(p.imports.isEmpty());
  // No temporary or hidden file is left in the folder beside the list.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"EFATVNO.DAT"});
}

TEST_F(EfaturaLookup, ThreeRepliesOfFourMegabytesAreWrittenAsTheyComeWithinBoundedMemory) {
  Service svc;
  const int perReply = 72000;  // about 3.9 MB of JSON, 38 MB of records
  for (const char* v : {"1111111111", "2222222222", "3333333333"}) {
    svc.users[v] = ManyUsers(v, perReply);
    // The 30 bytes cover the JSON around the users array, so the reply stays under kMaxReplyBytes
    // and is not refused for its size.
    ASSERT_LT(svc.users[v].size() + 30, size_t(kMaxReplyBytes));
    // Each reply is over 3.5 MB, large enough for the memory bound to mean something.
    ASSERT_GT(svc.users[v].size(), size_t(3.5 * 1024 * 1024));
  }
  FixtureHttpServer server(svc);
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n3333333333\r\n");
  EfaturaService service = At(server);
  service.timeoutSec = 60;  // a busy machine may take seconds to parse a reply: not a slow service
  // This call resets the peak, so the next call measures this pass only, with the RSS before it as
  // the baseline.
  PeakMbSinceLastCall();
  const long before = testsupport::StatusKb(::getpid(), "VmRSS") / 1024;
  const Pass p = RunPass(service, dir);
  const long peak = PeakMbSinceLastCall();
  EXPECT_EQ(p.result, "");
  // 72,000 records of 532 bytes per number, for three numbers: 114,912,000 bytes.
  EXPECT_EQ(QFileInfo(file()).size(), qint64(3) * perReply * 532);
  EXPECT_EQ(p.imports.size(), 1);
  // All records together would be 230 MB as text: none of that is held
  // (each reply takes about 40 MB while it is parsed, the service here too).
  if (peak >= 0) {
    EXPECT_LT(peak - before, 200) << "peak " << peak << " MB, before " << before << " MB";
  }
}

TEST_F(EfaturaLookup, ALongTaxNumberListIsReadLineByLineInFlatMemory) {
  FixtureHttpServer server(Service{});
  {
    // 40 MB of lines too short to be asked: only read.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 37 writes of 100,000 lines of 11 bytes give 3,700,000 lines, about 40.7 MB, each holding
    // only 9 digits.
    const QByteArray block = QByteArray("123456789\r\n").repeated(100000);
    for (int i = 0; i < 37; ++i) ASSERT_EQ(f.write(block), block.size());
  }
  PeakMbSinceLastCall();
  const long before = testsupport::StatusKb(::getpid(), "VmRSS") / 1024;
  const Pass p = RunPass(server, dir);
  const long peak = PeakMbSinceLastCall();
  EXPECT_EQ(p.result, "");
  // The total of 3,700,000 is already known when the first count is shown.
  EXPECT_EQ(p.statuses[1], "Efatura Kullanıcıları Sorgulanıyor... 1 / 3700000");
  // The status line is not flooded: one text every 50 lines would be 74,000.
  EXPECT_LT(p.statuses.size(), 1000);
  EXPECT_TRUE(Queried(server).isEmpty());
  if (peak >= 0) {
    // Reading the list may grow memory by less than 64 MB, far below the file's size.
    EXPECT_LT(peak - before, 64) << "peak " << peak << " MB, before " << before << " MB";
  }
}

TEST_F(EfaturaLookup, AfterARequestThatTookAQuarterOfItsTimeOutTheRestAreGivenUpAndCounted) {
  FixtureHttpServer server([](const HttpRequest& r) {
    HttpReply reply = Service{}(r);
    if (r.method == "GET") reply.delayMs = 900;  // within the time-out, over a quarter of it
    return reply;
  });
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n3333333333\r\n4444444444\r\n5555555555\r\n");
  EfaturaService service = At(server);
  // A quarter of 2 seconds is 500 ms, so the 900 ms answer to the first query makes the other four
  // be given up.
  service.timeoutSec = 2;
  const Pass p = RunPass(service, dir);
  EXPECT_EQ(Queried(server), QStringList{"1111111111"});
  // Four of five numbers are reported unasked, and the first number's answer, found without users,
  // is still imported.
  EXPECT_EQ(p.result, EfaturaUnaskedText(4, 5));
  EXPECT_EQ(p.result, "Uyarı : 5 Vergi Numarasından 4 Tanesi Sorgulanamadı; Efatura Listesi Eksik Aktarıldı.");
  EXPECT_EQ(p.imports.size(), 1);  // what came is imported

  // A reply that fails just before its time-out is given up after the same way.
  FixtureHttpServer slowFailure([](const HttpRequest& r) {
    if (r.method != "GET") return Service{}(r);
    HttpReply reply = HttpReply::Status(503, "Service Unavailable");
    reply.delayMs = 900;
    return reply;
  });
  service = At(slowFailure);
  service.timeoutSec = 2;
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n3333333333\r\n");
  const Pass f = RunPass(service, dir);
  // The slow 503 also stops the pass after the first query, and with no answer at all nothing is
  // imported.
  EXPECT_EQ(Queried(slowFailure), QStringList{"1111111111"});
  EXPECT_TRUE(f.result.startsWith(kEfaturaAllFailed + "[ErrorCode : 503]")) << f.result.toStdString();
  EXPECT_TRUE(f.imports.isEmpty());

  // A slow login gives up every query.
  FixtureHttpServer slowLogin([](const HttpRequest& r) {
    HttpReply reply = Service{}(r);
    if (r.method == "POST") reply.delayMs = 900;
    return reply;
  });
  service = At(slowLogin);
  service.timeoutSec = 2;
  testsupport::WriteText1254(file(), "1111111111\r\n2222222222\r\n");
  const Pass q = RunPass(service, dir);
  // A login over a quarter of the time-out gives up every query before one is sent.
  EXPECT_TRUE(Queried(slowLogin).isEmpty());
  EXPECT_EQ(q.result, kEfaturaAllFailed + kEfaturaSlowServiceText);
  EXPECT_TRUE(q.imports.isEmpty());
}

TEST_F(EfaturaLookup, AHealthyServiceAnswersALongListWhole) {
  Service svc;
  svc.users["1000001999"] = "[" + User("1000001999", "SON", "urn:son") + "]";
  FixtureHttpServer server(svc);
  QString text;
  for (int i = 0; i < 2000; ++i) text += QString::number(1000000000LL + i) + "\r\n";
  testsupport::WriteText1254(file(), text);
  const Pass p = RunPass(server, dir);
  EXPECT_EQ(p.result, "");
  // All 2,000 numbers are asked under the default deadline and time-out, since each answer comes
  // at once; only the last number has a user.
  EXPECT_EQ(Queried(server).size(), 2000);
  EXPECT_EQ(textfile::readLines(file()), QStringList{EfaturaRecord(TEfaturaUser("urn:son", "1000001999", "SON"))});
}

TEST_F(EfaturaLookup, AListDeliveredAgainWhileItIsAskedIsNeitherOverwrittenNorImported) {
  const QByteArray again = "5555555555\r\n";
  std::atomic<bool> delivered{false};
  Service svc;
  svc.users["1111111111"] = "[" + User("1111111111", "A", "urn:a") + "]";
  FixtureHttpServer server([&](const HttpRequest& r) {
    // During the first query, and only once thanks to exchange, the list is delivered again with
    // another number.
    if (r.method == "GET" && !delivered.exchange(true)) testsupport::WriteBytes(file(), again);
    return svc(r);
  });
  testsupport::WriteBytes(file(), "1111111111\r\n");
  const Pass p = RunPass(server, dir);
  // Told as a failed write (or, where the read sees the change first, as a
  // file changed while read).
  EXPECT_TRUE(p.result.startsWith("Hata : ")) << p.result.toStdString();
  if (p.result.startsWith("Hata : Dosya Yazılamadı.")) {
    EXPECT_EQ(p.result, "Hata : Dosya Yazılamadı. Dosya : " + file() + " Hata : " + files::kChangedMeanwhileText);
  }
  // The new delivery survives, nothing is imported, and no temporary file is left.
  EXPECT_EQ(Bytes(file()), again);
  EXPECT_TRUE(p.imports.isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"EFATVNO.DAT"});
}
