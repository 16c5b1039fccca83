// One e-invoice lookup pass over 10,000 tax numbers against the local
// fixture web service: the pass's wall time beside the time the service
// itself spent answering, so the client's own overhead per query shows.
#include "Bench.h"
#include "FixtureHttpServer.h"
#include "TestSupport.h"
#include "exchange/EfaturaLookup.h"
#include "exchange/WinHttpRequestUnit.h"

#include <QElapsedTimer>
#include <cstdio>
#include <memory>

BENCH("e-invoice lookup: 10,000 tax numbers") {
  constexpr int kTaxNumbers = 10000;
  using fixture::HttpReply;
  using fixture::HttpRequest;
  fixture::FixtureHttpServer server(
      [](const HttpRequest& r) {
        if (r.method == "POST") return HttpReply::Json(R"({"status": true, "message": "ok", "token": "TKN"})");
        const std::string vno = r.target.substr(r.target.find('=') + 1);
        return HttpReply::Json(R"({"users": [{"alias": "urn:mail:defaultpk@)" + vno +
                               R"(.com", "identifier": ")" + vno + R"(", "title": "ÇAĞRI ÖZTÜRK TİCARET A.Ş. )" +
                               vno + R"("}]})");
      },
      600);
  testsupport::TempDir dir;
  QString text;
  for (int i = 0; i < kTaxNumbers; ++i) text += QString::number(1000000000LL + i * 7) + "\r\n";
  testsupport::WriteText1254(dir.file("EFATVNO.DAT"), text);

  // The import runs on the test server when there is one.
  std::unique_ptr<testsupport::TestDatabase> t;
  if (testsupport::ServerAvailable()) {
    t = std::make_unique<testsupport::TestDatabase>();
    t->conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) SELECT g FROM generate_series(1, 20) g;"
                   "INSERT INTO POS_CARI (Musteri_Kodu, VNo) SELECT 'C' || g, (1000000000 + g * 7)::text "
                   "FROM generate_series(0, 9999) g");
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
  service.port = server.port();
  QString result;
  const double cpu0 = bench::cpuSeconds();
  const double wall = bench::secondsOf(
      [&] { result = exchange::ImportEfaturaFile(import, dir.path(), {}, service); });
  const double cpu = bench::cpuSeconds() - cpu0;
  WaitForHttpWorkers(10000);
  if (!result.isEmpty()) std::printf("   pass result: %s\n", result.toUtf8().constData());
  if (t)
    std::printf("   POS_CARI_EFAT rows: %s\n",
                t->conn().query("SELECT count(*) FROM POS_CARI_EFAT").rows[0][0].toString().toUtf8().constData());

  const size_t requests = server.requests().size();
  const double serverSeconds = server.serverSeconds();
  const double clientSeconds = wall - serverSeconds - importSeconds;
  bench::report("e-invoice lookup: requests (login + queries)", static_cast<double>(requests), "");
  bench::report("e-invoice lookup: whole pass, wall", wall, "s");
  bench::report("e-invoice lookup: service's own time answering", serverSeconds, "s");
  if (t) bench::report("e-invoice lookup: import of the rewritten file (274)", importSeconds, "s");
  else std::printf("   import skipped: no test server\n");
  bench::report("e-invoice lookup: client overhead (pass - service - import)", clientSeconds, "s");
  bench::report("e-invoice lookup: client overhead per request", clientSeconds / requests * 1000, "ms");
  bench::report("e-invoice lookup: CPU per request (client and service threads)", cpu / requests * 1000, "ms");
}
