// The promotion import of a 20,000-record "PROMO.DAT" (every record kind,
// a few hundred periods, PLUs matching 5,000 products) on a fresh database,
// beside its floor: the rows it leaves loaded into the same indexed tables.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/ImportTriggers.h"
#include "platform/TextFile1254.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

QString Place(QString line, int pos, const QString& text) {
  if (line.size() < pos - 1 + text.size()) line = line.leftJustified(pos - 1 + text.size());
  line.replace(pos - 1, text.size(), text);
  return line;
}

QString Num(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QChar('0')); }

// One record of each kind in turn; start and end dates vary over 400 pairs.
QByteArray PromotionFile(int count) {
  const QStringList kinds = {"PN", "P1", "P2", "P3", "P4", "PF", "P7"};
  QString text;
  text.reserve(count * 130);
  for (int i = 0; i < count; ++i) {
    const QString kind = kinds[i % kinds.size()];
    const QString start = QStringLiteral("%1.01.2024 08:00:00").arg(1 + i % 20, 2, 10, QChar('0'));
    const QString end = QStringLiteral("%1.12.2099 23:59:59").arg(1 + (i / 20) % 20, 2, 10, QChar('0'));
    const int plu = 1 + i % 5000, vplu = 1 + (i * 7) % 5000;
    QString l = Place({}, 1, kind);
    l = Place(l, 4, i % 3 ? "K" : "H");
    if (kind == "PN") {
      l = Place(l, 6, Num(0, 10)), l = Place(l, 32, i % 2 ? "*ALTIN ÜYE*" : "");
      l = Place(l, 53, Num(1 + i % 9, 10)), l = Place(l, 64, Num(0, 10)), l = Place(l, 75, "0,25");
      l = Place(l, 86, start), l = Place(l, 106, end), l = Place(l, 125, QStringLiteral("BLG%1").arg(i));
      l = Place(l, 145, QStringLiteral("Puan Kampanyası %1").arg(i));
    } else if (kind == "P1") {
      l = Place(l, 6, Num(10000 + i, 10)), l = Place(l, 17, Num(i % 50, 2)), l = Place(l, 20, Num(0, 10));
      l = Place(l, 34, start), l = Place(l, 54, end);
    } else if (kind == "P2") {
      l = Place(l, 6, Num(i % 4, 2)), l = Place(l, 9, Num(plu, 6)), l = Place(l, 16, Num(i % 30, 2));
      l = Place(l, 19, Num(i % 2 ? 250 : 0, 10)), l = Place(l, 30, Num(i % 5 ? 0 : 3, 2));
      l = Place(l, 34, start), l = Place(l, 54, end);
    } else if (kind == "P3") {
      l = Place(l, 6, Num(plu, 6)), l = Place(l, 13, Num(2, 2)), l = Place(l, 16, Num(vplu, 6));
      l = Place(l, 23, Num(1, 2)), l = Place(l, 26, Num(i % 2 ? 150 : 0, 10));
      l = Place(l, 38, start), l = Place(l, 58, end);
    } else if (kind == "P4" || kind == "PF") {
      l = Place(l, 6, Num(5000, 10));
      l = kind == "P4" ? Place(Place(l, 17, Num(2, 2)), 20, Num(vplu, 6))
                       : Place(Place(l, 17, Num(vplu, 6)), 24, Num(2, 2));
      l = Place(l, 27, Num(300, 10)), l = Place(l, 39, start), l = Place(l, 59, end);
    } else {
      l = Place(l, 6, Num(1 + i % 40, 4)), l = Place(l, 11, Num(2000, 10)), l = Place(l, 22, Num(5, 3));
      l = Place(l, 26, Num(0, 10)), l = Place(l, 37, Num(0, 6)), l = Place(l, 44, Num(0, 2));
      l = Place(l, 73, start), l = Place(l, 93, end), l = Place(l, 113, Num(i % 2 ? 1 + i % 40 : 0, 4));
    }
    text += l + QStringLiteral("\r\n");
  }
  return textfile::encode1254(text);
}

// The tables the import fills, parents first.
const QStringList kPromotionTables = {
    "POS_PROMOSYON_PERIOD", "POS_PROMOSYON_TIP", "POS_PROMOSYON", "POS_PROMOSYON_TIP_DETAY",
    "POS_PROMOSYON_URUNKOSUL", "POS_PROMOSYON_URUNKOSUL_DETAY", "POS_PROMOSYON_URUNPAKET",
    "POS_PROMOSYON_URUNPAKET_DETAY", "POS_PROMOSYON_MUSTERI", "POS_PROMOSYON_SUBE", "POS_PUAN_TIP"};

QString Statements(const QString& pattern, bool parentsFirst = true) {
  QStringList out;
  for (const QString& table : kPromotionTables) out << pattern.arg(table);
  if (!parentsFirst) std::reverse(out.begin(), out.end());
  return out.join("; ");
}

}  // namespace

BENCH("import: 20,000-record PROMO.DAT") {
  BENCH_REQUIRE_SERVER();
  constexpr int kRecords = 20000;
  testsupport::TempDir dir;
  const QString path = dir.file(QStringLiteral("PROMO.DAT"));
  testsupport::WriteBytes(path, PromotionFile(kRecords));

  testsupport::TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02'), (3, 'AB03')");
  c.exec("INSERT INTO POS_URUN (Stok_Kodu, PLUNO) SELECT '869' || lpad(n::text, 10, '0'), n "
         "FROM generate_series(1, 5000) AS n");
  c.exec("ANALYZE POS_URUN");

  const auto import = [&] {
    exchange::ServerImport(c)(path, 111);
  };
  // Warm-up, as in a running program: a file whose only record has ended
  // leaves every table empty.
  const QString expired = dir.file(QStringLiteral("ESKI.DAT"));
  testsupport::WriteBytes(expired, textfile::encode1254(
                                       "P1 H 0000000000 10 0000000000    01.01.2020 08:00:00 01.01.2021 08:00:00\r\n"));
  exchange::ServerImport(c)(expired, 111);
  c.exec("DELETE FROM SERVER_MESSAGE");

  const qint64 server = c.query("SELECT pg_backend_pid()").rows[0][0].toLongLong();
  const double first = bench::secondsOf(import);

  // The floor: the same rows copied back in one transaction, into empty
  // tables and in place of the rows there.
  c.exec(Statements("CREATE TABLE bench_%1 AS SELECT * FROM %1"));
  const QString load = "BEGIN; " + Statements("INSERT INTO %1 SELECT * FROM bench_%1") + "; COMMIT";
  const QString empty = "BEGIN; " + Statements("DELETE FROM %1", false) + "; COMMIT";
  c.exec(empty);
  const double floorEmpty = bench::secondsOf([&] { c.exec(load, db::kImportTimeoutSec); });
  // Three imports replacing the rows, each after its floor.
  const bench::Pairs replacing = bench::alternate(3, import, [&] {
    c.exec("BEGIN; " + Statements("DELETE FROM %1", false) + "; " + Statements("INSERT INTO %1 SELECT * FROM bench_%1") +
           "; COMMIT", db::kImportTimeoutSec);
  }, {server});

  // Every record is current; the first PN adds the point-spending promotion.
  const int promotions = c.query("SELECT count(*) AS n FROM POS_PROMOSYON").value(0, "n").toInt();
  const int messages = c.query("SELECT count(*) AS n FROM SERVER_MESSAGE WHERE CODE = 11").value(0, "n").toInt();
  if (promotions != kRecords + 1 || messages != 12)
    std::printf("   WRONG RESULT: %d promotions, %d messages\n", promotions, messages);

  bench::report("import: SP_IMPORT_FILE 111 into empty tables", first, "s");
  bench::report("import: floor, the same rows into empty tables", floorEmpty, "s");
  bench::report("import: into empty tables, times the floor (target <= 3)", first / floorEmpty, "x");
  // The floor: the same rows replacing them.
  bench::reportPairs("import: replacing them, ", "SP_IMPORT_FILE 111", "floor", replacing, "(target <= 3)");
}
