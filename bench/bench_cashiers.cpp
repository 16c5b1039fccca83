// The cashier editor's save at 50, 200 and 400 cashiers with every right and
// two registers: one SP_KASIYER_INSERT call per cashier numbering the whole
// rights table each time (the first way), against the save that numbers the
// rights once. Both leave the same rows (checked); the target is 400 within
// 10 s. The password hash alone (FN_HPWD, once per cashier) is the floor.
#include "Bench.h"
#include "CashierTestSupport.h"
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"
#include "definitions/untKasiyer.h"
#include "dmMain.h"
#include "untGeneral.h"

#include <QCoreApplication>
#include <algorithm>

#include <stdexcept>

namespace {

std::vector<KasiyerKaydi> Cashiers(int count) {
  QStringList all;
  for (int code = 1; code <= kYetkiSayisi; ++code) all << QString::number(code);
  std::vector<KasiyerKaydi> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({i, QStringLiteral("Kasiyer %1").arg(i), QString::number(10000 + i), i % 50, 3, false,
                   QString(), true, all.join(u',')});
  return out;
}

}  // namespace

BENCH("cashier save") {
  using namespace testsupport;
  TestDatabase t;
  db::Connection& c = t.conn();
  AddRegisters(c, 2);
  const qint64 server = c.query("SELECT pg_backend_pid()").rows[0][0].toLongLong();
  for (int count : {50, 200, 400}) {
    const std::vector<KasiyerKaydi> input = Cashiers(count);
    const auto floor = [&] {
      c.query("SELECT count(FN_HPWD('', '', '', LOCALTIMESTAMP(3)::timestamp(3), p, '')) "
              "FROM (SELECT (10000 + n)::text AS p FROM generate_series(1, ?) n) x",
              {count});
    };
    const double oneCallEach = bench::secondsOf([&] { SaveCashiersOneCallEach(c, input); });
    const QStringList before = CashierTables(c, input);
    const bench::Pairs once = bench::alternate(3, [&] { SaveCashiers(c, input); }, floor, {server});
    if (CashierTables(c, input) != before) throw std::runtime_error("the two saves left different rows");
    const std::string n = std::to_string(count);
    bench::report("cashier save, " + n + " cashiers, one numbering per cashier", oneCallEach, "s");
    // The floor: the password hashes alone.
    bench::reportPairs("cashier save, " + n + ": ", "numbered once", "floor", once);
  }
}

// Reading the list as "Kasiyer Tanımları" does when it opens, 400 cashiers
// with every right: one statement with each cashier's rights, against the
// cashiers first and then each cashier's rights read on its own (the first
// way). The floor is the same rows read plainly, without the rights joined.
BENCH("cashier list read") {
  BENCH_REQUIRE_SERVER();
  using namespace testsupport;
  TestDatabase t;
  db::Connection& c = t.conn();
  AddRegisters(c, 2);
  SaveCashiers(c, Cashiers(400));
  QString error;
  size_t count = 0;
  const double setBased = bench::secondsOf([&] { count = LoadKasiyerler(c, error).size(); });
  if (count != 400 || !error.isEmpty()) throw std::runtime_error("the list was not read whole");
  const double oneByOne = bench::secondsOf([&] {
    const db::ResultSet rs = c.query(
        "SELECT Kasiyer_No, Ad, Sifre, OturumKodu, MaksIndOran, Anahtar, AnahtarGirisZorunlu, Yetkili "
        "FROM POS_KASIYER ORDER BY Ad COLLATE \"tr-TR-x-icu\" NULLS FIRST, Kasiyer_No, ID");
    for (const auto& r : rs.rows)
      TKasiyer(c, r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toInt(), r[5].toInt(),
               r[6].toBool(), r[7].toBool());
  });
  const double floor = bench::secondsOf([&] {
    c.query("SELECT K.Kasiyer_No, K.Ad, Y.Yetki_Kodu FROM POS_KASIYER K JOIN POS_KASIYERYETKI Y "
            "ON Y.Kasiyer_No = K.Kasiyer_No");
  });
  bench::report("cashier list read, 400 cashiers, one statement", setBased, "s");
  bench::report("cashier list read, 400 cashiers, rights read per cashier (first way)", oneByOne, "s");
  bench::report("cashier list read, 400 cashiers, rows joined plainly (floor)", floor, "s");
  bench::report("cashier list read, one statement / floor", setBased / floor, "x");

  // The window: what its opening and its list's arrival cost the GUI thread.
  TempDir dir;
  SetApplicationFolder(dir.path());
  TdmdPrj dataModule;
  dmdPrj = &dataModule;
  dataModule.ConnDB.open(t.connStr());
  double longest = 0;
  TfrmKasiyer* w = nullptr;
  const double opening = bench::secondsOf([&] {
    w = new TfrmKasiyer();
    w->show();
  });
  const double total = bench::secondsOf([&] {
    while (w->Loading()) {
      const double step = bench::secondsOf([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
      longest = std::max(longest, step);
    }
  });
  delete w;
  dmdPrj = nullptr;
  SetApplicationFolder(QString());
  bench::report("Kasiyer Tanımları, 400 cashiers: made and shown (GUI thread)", opening, "s");
  bench::report("Kasiyer Tanımları, 400 cashiers: until the list is in", total, "s");
  bench::report("Kasiyer Tanımları, 400 cashiers: longest GUI-thread step meanwhile", longest, "s");
}
