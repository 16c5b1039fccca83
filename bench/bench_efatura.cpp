// One e-invoice lookup pass over 2,000 tax numbers against the local fixture
// web service, beside two minimal clients that send the same requests over
// one kept-alive connection (Qt's HTTP client, and a bare socket): the
// client's own overhead per request (wall time minus the time the service
// spent answering) of each, and their ratios. The pass reads its replies
// through a bounded connection of its own on a plain socket.
#include "Bench.h"
#include "FixtureHttpServer.h"
#include "TestSupport.h"
#include "exchange/EfaturaLookup.h"
#include "exchange/WinHttpRequestUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <arpa/inet.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kTaxNumbers = 2000;

std::string TaxNumber(int i) { return std::to_string(1000000000LL + i * 7); }

fixture::HttpReply Answer(const fixture::HttpRequest& r) {
  using fixture::HttpReply;
  if (r.method == "POST") return HttpReply::Json(R"({"status": true, "message": "ok", "token": "TKN"})");
  const std::string vno = r.target.substr(r.target.find('=') + 1);
  return HttpReply::Json(R"({"users": [{"alias": "urn:mail:defaultpk@)" + vno + R"(.com", "identifier": ")" + vno +
                         R"(", "title": "ÇAĞRI ÖZTÜRK TİCARET A.Ş. )" + vno + R"("}]})");
}

// The least a client must do: one connection, each request written whole,
// each reply read up to its Content-Length. False on any failure.
bool MinimalKeepAliveClient(int port, int queries) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const auto exchange = [&](const std::string& request) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return false;
    std::string in;
    char buf[16384];
    size_t headerEnd = std::string::npos, need = 0;
    for (;;) {
      if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = in.find("Content-Length: ");
        need = headerEnd + 4 + std::stoul(in.substr(at + 16));
      }
      if (headerEnd != std::string::npos && in.size() >= need) return true;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in.append(buf, size_t(n));
    }
  };
  const std::string body = R"({"kod": "ADMIN", "sifre": "QuindelOrvamik5093."})";
  ok = ok && exchange("POST /api/User HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  for (int i = 0; i < queries && ok; ++i)
    ok = exchange("GET /api/EFatura/EFaturaUser?identifier=" + TaxNumber(i) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer TKN\r\n\r\n");
  ::close(fd);
  return ok;
}

// A minimal client on Qt's HTTP stack: one QNetworkAccessManager on
// this thread, the same requests one after another over its kept-alive
// connection, each reply read whole and nothing else done with it.
bool MinimalQtClient(int port, int queries) {
  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  bool ok = true;
  const auto exchange = [&](QNetworkRequest request, const QByteArray& verb, const QByteArray& body) {
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    ok = ok && reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
    delete reply;
  };
  QNetworkRequest login(QUrl(base + QStringLiteral("/api/User")));
  login.setRawHeader("Content-Type", "application/json");
  exchange(login, "POST", R"({"kod": "ADMIN", "sifre": "QuindelOrvamik5093."})");
  for (int i = 0; i < queries && ok; ++i) {
    QNetworkRequest q(QUrl(base + QStringLiteral("/api/EFatura/EFaturaUser?identifier=") +
                           QString::fromStdString(TaxNumber(i))));
    q.setRawHeader("Authorization", "Bearer TKN");
    exchange(q, "GET", QByteArray());
  }
  return ok;
}

// Client overhead per request of one run of the client: wall time minus the
// time the service spent answering, over the requests it sent.
template <typename Client>
double FloorPerRequestMs(Client client) {
  fixture::FixtureHttpServer server(Answer, 600);
  client(server.port(), 100);  // warm-up
  const double s0 = server.serverSeconds();
  const size_t r0 = server.requests().size();
  bool ok = false;
  const double wall = bench::secondsOf([&] { ok = client(server.port(), kTaxNumbers); });
  if (!ok) std::printf("   a floor client failed\n");
  return (wall - (server.serverSeconds() - s0)) / double(server.requests().size() - r0) * 1000;
}

size_t Connections(const fixture::FixtureHttpServer& server) {
  std::set<int> seen;
  for (const auto& r : server.requests()) seen.insert(r.connection);
  return seen.size();
}

}  // namespace

BENCH("e-invoice lookup: 2,000 tax numbers beside a minimal keep-alive client") {
  testsupport::TempDir dir;
  QString text;
  for (int i = 0; i < kTaxNumbers; ++i) text += QString::fromStdString(TaxNumber(i)) + "\r\n";
  testsupport::WriteText1254(dir.file("EFATVNO.DAT"), text);

  // Five runs, floors and pass taking turns, so a busy moment of the machine
  // weighs on all alike; each figure is their minimum and median.
  constexpr int kRuns = 5;
  std::vector<double> rawPerRequest, minimalPerRequest, perRequest, cpuPerRequest, wallPerRequest;

  // The lookup pass; the import of the rewritten file is left out of the
  // client's figure (it runs on the test server when there is one).
  std::unique_ptr<testsupport::TestDatabase> t;
  if (testsupport::ServerAvailable()) {
    t = std::make_unique<testsupport::TestDatabase>();
    t->conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) SELECT g FROM generate_series(1, 20) g;"
                   "INSERT INTO POS_CARI (Musteri_Kodu, VNo) SELECT 'C' || g, (1000000000 + g * 7)::text "
                   "FROM generate_series(0, 1999) g");
  }
  double importSeconds = 0;
  const exchange::ImportCall import = [&](const QString& path, int type) {
    if (!t) return;
    QElapsedTimer timer;
    timer.start();
    exchange::ServerImport(t->conn())(path, type);
    importSeconds = timer.nsecsElapsed() / 1e9;
  };
  exchange::EfaturaService service;
  service.host = QStringLiteral("127.0.0.1");
  QString result;
  double wall = 0, cpu = 0;
  size_t requests = 0, connections = 0;
  for (int run = 0; run < kRuns; ++run) {
    rawPerRequest.push_back(FloorPerRequestMs(MinimalKeepAliveClient));
    minimalPerRequest.push_back(FloorPerRequestMs(MinimalQtClient));
    fixture::FixtureHttpServer server(Answer, 600);
    service.port = server.port();
    const double cpu0 = bench::cpuSeconds();
    wall = bench::secondsOf([&] { result = exchange::ImportEfaturaFile(import, dir.path(), {}, service); });
    cpu = bench::cpuSeconds() - cpu0;
    requests = server.requests().size();
    connections = Connections(server);
    perRequest.push_back((wall - server.serverSeconds() - importSeconds) / double(requests) * 1000);
    cpuPerRequest.push_back(cpu / double(requests) * 1000);
    wallPerRequest.push_back((wall - importSeconds) / double(requests) * 1000);
  }
  WaitForHttpWorkers(10000);
  if (!result.isEmpty()) std::printf("   pass result: %s\n", result.toUtf8().constData());
  if (t)
    std::printf("   POS_CARI_EFAT rows: %s\n",
                t->conn().query("SELECT count(*) FROM POS_CARI_EFAT").rows[0][0].toString().toUtf8().constData());

  bench::report("e-invoice lookup: requests (login + queries)", double(requests), "");
  bench::report("e-invoice lookup: TCP connections used", double(connections), "");
  bench::report("e-invoice lookup: whole pass, wall (last run)", wall, "s");
  if (t) bench::report("e-invoice lookup: import of the rewritten file (274)", importSeconds, "s");
  else std::printf("   import skipped: no test server\n");
  bench::reportRuns("e-invoice lookup: client overhead per request (pass - service - import)", perRequest, "ms");
  bench::reportRuns("e-invoice lookup: minimal keep-alive client on Qt's HTTP stack per request",
                    minimalPerRequest, "ms");
  // Qt's HTTP stack is no floor of this client, which has a connection of
  // its own: the bare socket is.
  bench::reportRatios("e-invoice lookup: overhead / the Qt-stack client",
                      bench::ratiosOf(perRequest, minimalPerRequest));
  bench::reportRuns("e-invoice lookup: a bare-socket keep-alive client per request", rawPerRequest, "ms");
  bench::reportRatios("e-invoice lookup: overhead / bare socket (the floor)", bench::ratiosOf(perRequest, rawPerRequest));
  bench::reportRuns("e-invoice lookup: pass wall per request, service included", wallPerRequest, "ms");
  bench::reportRuns("e-invoice lookup: CPU per request (client and service threads)", cpuPerRequest, "ms");
}

namespace {

// The process's peak resident memory since the last call, in MB (the peak
// is reset at every call).
double PeakMbSinceLastCall() {
  const long peak = testsupport::StatusKb(::getpid(), "VmHWM");
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
  return peak / 1024.0;
}

double RssMb() { return testsupport::StatusKb(::getpid(), "VmRSS") / 1024.0; }

std::string LoadAverage() {
  char text[128] = "?";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = 0;
    std::fclose(f);
  }
  std::string s = text;
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void ReportMinMedian(const std::string& name, const std::vector<double>& values, const std::string& unit) {
  bench::report(name + ", min", *std::min_element(values.begin(), values.end()), unit);
  bench::report(name + ", median", Median(values), unit);
}

// A user-query reply of n minimal users (about 57 bytes of JSON each).
std::string ManyUsers(const std::string& vno, int n) {
  std::string users = R"({"users": [)";
  for (int i = 0; i < n; ++i) {
    if (i) users += ',';
    users += "{\"alias\":\"a" + std::to_string(i) + "\",\"identifier\":\"" + vno + "\",\"title\":\"t\"}";
  }
  return users + "]}";
}

}  // namespace

// Six tax numbers whose replies are 4 MB each (72,000 users, 38 MB of
// records apiece): the peak memory of the whole process over the pass (the
// local service, which holds the six replies, included) and its time.
BENCH("e-invoice lookup: 6 replies of 4 MB, peak memory") {
  testsupport::TempDir dir;
  std::map<std::string, std::string> replies;
  QString text;
  for (int i = 0; i < 6; ++i) {
    const std::string vno = TaxNumber(i);
    replies[vno] = ManyUsers(vno, 72000);
    text += QString::fromStdString(vno) + "\r\n";
  }
  fixture::FixtureHttpServer server(
      [&](const fixture::HttpRequest& r) {
        if (r.method == "POST") return fixture::HttpReply::Json(R"({"status": true, "message": "ok", "token": "TKN"})");
        return fixture::HttpReply::Json(replies.at(r.target.substr(r.target.find('=') + 1)));
      },
      600);
  exchange::EfaturaService service;
  service.host = QStringLiteral("127.0.0.1");
  service.port = server.port();
  std::printf("   machine load (1, 5, 15 min): %s\n", LoadAverage().c_str());
  std::vector<double> peaks, walls, cpus;
  QString result;
  for (int run = 0; run < 3; ++run) {
    testsupport::WriteText1254(dir.file("EFATVNO.DAT"), text);
    const double before = RssMb();
    PeakMbSinceLastCall();
    const double cpu0 = bench::cpuSeconds();
    walls.push_back(bench::secondsOf([&] {
      result = exchange::ImportEfaturaFile([](const QString&, int) {}, dir.path(), {}, service);
    }));
    cpus.push_back(bench::cpuSeconds() - cpu0);
    const double peak = PeakMbSinceLastCall();
    peaks.push_back(peak);
    std::printf("   run %d: resident before %.0f MB, peak %.0f MB, file %.0f MB\n", run + 1, before, peak,
                QFileInfo(dir.file("EFATVNO.DAT")).size() / 1048576.0);
  }
  WaitForHttpWorkers(10000);
  if (!result.isEmpty()) std::printf("   pass result: %s\n", result.toUtf8().constData());
  ReportMinMedian("6 x 4 MB lookup: process peak (target below 300)", peaks, "MB");
  ReportMinMedian("6 x 4 MB lookup: wall", walls, "s");
  ReportMinMedian("6 x 4 MB lookup: CPU (client and service)", cpus, "s");
}

// The delivered list read line by line: 60 MB of tax numbers too short to
// be asked, so only the reading (twice: the count, then the pass) is timed.
BENCH("e-invoice lookup: a 60 MB tax number list, peak memory") {
  testsupport::TempDir dir;
  {
    QFile f(dir.file("EFATVNO.DAT"));
    if (!f.open(QIODevice::WriteOnly)) return;
    const QByteArray block = QByteArray("123456789\r\n").repeated(100000);
    for (int i = 0; i < 57; ++i) f.write(block);  // 62.7 MB, 5.7 million lines
  }
  fixture::FixtureHttpServer server(Answer, 600);
  exchange::EfaturaService service;
  service.host = QStringLiteral("127.0.0.1");
  service.port = server.port();
  std::printf("   machine load (1, 5, 15 min): %s\n", LoadAverage().c_str());
  std::vector<double> growths, walls, cpus;
  int statuses = 0;
  for (int run = 0; run < 3; ++run) {
    const double before = RssMb();
    PeakMbSinceLastCall();
    const double cpu0 = bench::cpuSeconds();
    statuses = 0;
    walls.push_back(bench::secondsOf([&] {
      exchange::ImportEfaturaFile([](const QString&, int) {}, dir.path(), [&](const QString&) { ++statuses; },
                                  service);
    }));
    cpus.push_back(bench::cpuSeconds() - cpu0);
    growths.push_back(PeakMbSinceLastCall() - before);
    // The pass rewrote it empty: the next run gets the list again.
    QFile f(dir.file("EFATVNO.DAT"));
    if (f.open(QIODevice::WriteOnly)) {
      const QByteArray block = QByteArray("123456789\r\n").repeated(100000);
      for (int i = 0; i < 57; ++i) f.write(block);
    }
  }
  WaitForHttpWorkers(10000);
  ReportMinMedian("60 MB list: peak growth over the pass", growths, "MB");
  ReportMinMedian("60 MB list: wall", walls, "s");
  ReportMinMedian("60 MB list: CPU", cpus, "s");
  bench::report("60 MB list: status texts sent to the window (last run)", statuses, "");
}
