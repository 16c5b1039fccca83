// The cashier editor's save at 50, 200 and 400 cashiers with every right and
// two registers: one SP_KASIYER_INSERT call per cashier numbering the whole
// rights table each time (the first way), against the save that numbers the
// rights once. Both leave the same rows (checked); the target is 400 within
// 10 s. The password hash alone (FN_HPWD, once per cashier) is the floor.
#include "Bench.h"
#include "CashierTestSupport.h"
#include "TestSupport.h"
#include "definitions/KasiyerModel.h"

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
  for (int count : {50, 200, 400}) {
    const std::vector<KasiyerKaydi> input = Cashiers(count);
    const double floor = bench::secondsOf([&] {
      c.query("SELECT count(FN_HPWD('', '', '', LOCALTIMESTAMP(3)::timestamp(3), p, '')) "
              "FROM (SELECT (10000 + n)::text AS p FROM generate_series(1, ?) n) x",
              {count});
    });
    const double oneCallEach = bench::secondsOf([&] { SaveCashiersOneCallEach(c, input); });
    const QStringList before = CashierTables(c, input);
    const double once = bench::secondsOf([&] { SaveCashiers(c, input); });
    if (CashierTables(c, input) != before) throw std::runtime_error("the two saves left different rows");
    const std::string n = std::to_string(count);
    bench::report("cashier save, " + n + " cashiers, one numbering per cashier", oneCallEach, "s");
    bench::report("cashier save, " + n + " cashiers, numbered once", once, "s");
    bench::report("cashier save, " + n + " cashiers, password hash alone (floor)", floor, "s");
    bench::report("cashier save, " + n + " cashiers, numbered once / floor", once / floor, "x");
  }
}
