// The product import of a 200,000-product "URUN.DAT" as the program runs it
// (the file read here, its bytes sent with the call) against a bare
// server-side COPY of the same file into a one-column table, in one run.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/ImportTriggers.h"
#include "platform/TextFile1254.h"

#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {

// 200,000 records in the 63-character form (every tenth in the 64-character
// form), Turkish names, CR LF line ends, code page 1254.
QByteArray ProductFile(int count) {
  const QStringList words = {"Şeker", "Çay", "Peynir", "İçecek", "Üzüm", "Böğürtlen", "Kuru", "Ağda",
                             "Süt", "Çikolata", "Işık", "Gözleme", "Şalgam", "Dağ", "Öğle"};
  const QStringList units = {"ADET", "KG", "LT", "PKT", "KOLİ"};
  const char flags[] = {'H', 'E', 'P'};
  QString text;
  text.reserve(count * 66);
  for (int i = 1; i <= count; ++i) {
    const QString name = (words[i % words.size()] + ' ' + words[(i / 7) % words.size()] + ' ' +
                          QString::number(i)).left(20);
    const QString price = i % 10 == 0 ? QStringLiteral("%1.%2").arg(i % 1000000, 7, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'))
                                      : QStringLiteral("%1").arg(i % 100000000, 9, 10, QChar('0'));
    text += QString::number(i % 2) + QStringLiteral("%1").arg(i, 6, 10, QChar('0')) +
            QStringLiteral("869%1").arg(i, 10, 10, QChar('0')).leftJustified(20) + name.leftJustified(20) + price +
            QStringLiteral("%1").arg(i % 99 + 1, 2, 10, QChar('0')) + units[i % units.size()].leftJustified(4) +
            QChar(flags[i % 3]) + QStringLiteral("\r\n");
  }
  return textfile::encode1254(text);
}

}  // namespace

BENCH("import: 200,000-product URUN.DAT") {
  BENCH_REQUIRE_SERVER();
  constexpr int kProducts = 200000;
  testsupport::TempDir dir;
  const QString path = dir.file(QStringLiteral("URUN.DAT"));
  testsupport::WriteBytes(path, ProductFile(kProducts));

  testsupport::TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02'), (3, 'AB03')");
  // The reference COPY reads the file on the server: only the superuser may,
  // and only from a folder the server's account can read.
  testsupport::TempDir serverDir;
  QFile::setPermissions(serverDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
  const QString serverCopy = serverDir.file(QStringLiteral("URUN.DAT"));
  testsupport::WriteBytes(serverCopy, ProductFile(kProducts));
  db::Connection admin;
  admin.open(testsupport::AdminConnStr(t.name()));
  admin.exec("CREATE TABLE bare_copy (line text)");
  // The path is the bench's own temporary folder; quotes doubled all the same.
  const QString copySql = QStringLiteral("COPY bare_copy FROM '%1' WITH (ENCODING 'WIN1254')")
                              .arg(QString(serverCopy).replace('\'', QStringLiteral("''")));
  const double copy = bench::secondsOf([&] { admin.exec(copySql, db::kImportTimeoutSec); });
  const auto importAs = [&](int type) {
    return bench::secondsOf([&] { exchange::ServerImport(c)(path, type); });
  };
  const double staging = importAs(999);  // the file staged, nothing imported
  const double first = importAs(107);
  const double again = importAs(107);

  const int products = c.query("SELECT count(*) AS n FROM POS_URUN").value(0, "n").toInt();
  const int messages = c.query("SELECT count(*) AS n FROM SERVER_MESSAGE").value(0, "n").toInt();
  if (products != kProducts || messages != 6)
    std::printf("   WRONG RESULT: %d products, %d messages\n", products, messages);

  // Breakdown: the same 600,000 rows copied into look-alike tables without
  // any index, then with the indexes the product tables must carry. Their
  // difference is index upkeep, which no import of these tables can avoid.
  const auto copyRows = [&](bool withIndexes) {
    const QString like = withIndexes ? QStringLiteral("INCLUDING DEFAULTS INCLUDING IDENTITY INCLUDING INDEXES")
                                     : QStringLiteral("INCLUDING DEFAULTS INCLUDING IDENTITY");
    for (const char* table : {"POS_URUN", "POS_URUNFIYAT", "POS_BARKOD"})
      c.exec(QStringLiteral("DROP TABLE IF EXISTS bench_%1; CREATE TABLE bench_%1 (LIKE %1 %2)").arg(table, like));
    return bench::secondsOf([&] {
      c.exec("BEGIN");
      for (const char* table : {"POS_URUN", "POS_URUNFIYAT", "POS_BARKOD"})
        c.exec(QStringLiteral("INSERT INTO bench_%1 SELECT * FROM %1 ORDER BY ID").arg(table), db::kImportTimeoutSec);
      c.exec("COMMIT");
    });
  };
  // The same file with one byte that code page 1254 leaves undefined: the
  // slower mapping that lets such a byte through.
  const QString stray = dir.file(QStringLiteral("URUN_0x81.DAT"));
  testsupport::WriteBytes(stray, ProductFile(kProducts) + "\x81\r\n");
  const double strayStaging = bench::secondsOf([&] {
    exchange::ServerImport(c)(stray, 999);
  });
  const double rowsBare = copyRows(false);
  const double rowsIndexed = copyRows(true);

  bench::report("import: bare COPY of URUN.DAT into one column", copy, "s");
  bench::report("import: staging alone (file type 999)", staging, "s");
  bench::report("import: SP_IMPORT_FILE 107 into empty tables", first, "s");
  bench::report("import: SP_IMPORT_FILE 107 replacing 200,000 products", again, "s");
  bench::report("import: ratio import / COPY (target <= 4)", first / copy, "x");
  bench::report("import: ratio re-import / COPY", again / copy, "x");
  bench::report("import: ratio staging alone / COPY", staging / copy, "x");
  bench::report("import: staging alone with one undefined 1254 byte", strayStaging, "s");
  bench::report("import: breakdown: 600,000 rows into the 3 tables, no index", rowsBare, "s");
  bench::report("import: breakdown: the same with their 25 indexes", rowsIndexed, "s");
  bench::report("import: breakdown: ratio rows+indexes alone / COPY", rowsIndexed / copy, "x");
}
