// The data timer pass against a real database with real message and data
// folders: stale-message clean-up, the status lines, the marks, the cashier
// question, errors outside the imports and an outage of the server; and the
// main window's timer slot around it.
#include "ConnectionOutage.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "exchange/DataFileReader.h"
#include "exchange/DataPass.h"
#include "exchange/ImportTriggers.h"
#include "exchange/MessageFiles.h"
#include "platform/TextFile1254.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using exchange::DataPass;
using exchange::DataFolders;

namespace {


int Count(db::Connection& c, const QString& sql) { return c.query(sql).rows[0][0].toInt(); }

const QString kBulkText = QStringLiteral(" İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :");

struct DataPassFixture : ::testing::Test {
  TestDatabase t;
  TempDir mesaj, data;
  QStringList statuses, imports;
  int refreshes = 0;
  DataFolders folders{mesaj.path(), data.path()};
  QString aktifMesajNo;
  exchange::MessageFileProblems problems;

  DataPassFixture() {
    if (ServerAvailable())
      t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02')");
  }

  DataPass pass(db::Connection& conn) {
    DataPass p(conn);
    p.showStatus = [this](const QString& s) { statuses << s; };
    p.refreshMessageList = [this] { ++refreshes; };
    p.messageProblems = &problems;
    p.import = [this, &conn, server = exchange::ServerImport(conn)](const QString& path, int type) {
      imports << path.section('/', -1) + ':' + QString::number(type);
      server(path, type);
    };
    return p;
  }
  exchange::DataPassResult run() { return pass(t.conn()).Run(folders, aktifMesajNo); }
  QByteArray message(const QString& name) { return ReadBytes(mesaj.file(name)); }
};

}  // namespace

TEST_F(DataPassFixture, IdlePassCleansStaleMessagesAndRefreshesOnly) {
  REQUIRE_TEST_SERVER();
  db::Connection& c = t.conn();
  c.exec("INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, CODE, STATUS, DATECREATED, INFO) VALUES "
         "(1, 7, 1, GETDATE() - interval '23 hours', 'yeni'),"
         "(1, 7, 1, GETDATE() - interval '25 hours', 'eski'),"
         "(1, 7, 2, GETDATE() - interval '50 hours', 'alindi');"
         "INSERT INTO SERVER_RESPONSE (SERVERMESSAGEID, RESPONSE) "
         "SELECT SERVERMESSAGEID, 'cevap' FROM SERVER_MESSAGE WHERE INFO IN ('eski', 'alindi')");
  aktifMesajNo = "önceki";
  const auto r = run();
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(c.query("SELECT string_agg(INFO, ',' ORDER BY INFO) FROM SERVER_MESSAGE").rows[0][0].toString(),
            "alindi,yeni");
  EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_RESPONSE"), 1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(statuses.isEmpty());
  EXPECT_EQ(aktifMesajNo, "önceki");
}

TEST_F(DataPassFixture, ExchangeRatesEndToEnd) {
  REQUIRE_TEST_SERVER();
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\nTL       000010000\r\nEUR      000380000\r\n");
  WriteBytes(mesaj.file("MESAJ.001"), "110\r\n");
  QByteArray duringImport;
  DataPass p = pass(t.conn());
  const auto server = p.import;
  p.import = [&](const QString& path, int type) {
    duringImport = message("MESAJ.001");
    server(path, type);
  };
  const auto r = p.Run(folders, aktifMesajNo);
  EXPECT_EQ(r.kind, exchange::kDoviz);
  EXPECT_EQ(r.resultText, "");
  EXPECT_EQ(statuses, QStringList({"Döviz Bilgileri Aktarılıyor...", "İşlem Tamamlandı."}));
  EXPECT_EQ(imports, QStringList({"DOVIZKUR.DAT:110"}));
  EXPECT_EQ(duringImport, "110\r\n200000000000000\r\n");
  EXPECT_EQ(message("MESAJ.001"), "110\r\n200000000000000\r\n300000000000000\r\n");
  db::Connection& c = t.conn();
  EXPECT_EQ(c.query("SELECT string_agg(Doviz_Turu || '=' || Doviz_Kuru, ',' ORDER BY Doviz_No) FROM POS_DOVIZ")
                .rows[0][0].toString(),
            "EUR=38.0000,USD=35.0000");
  EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 10"), 2);
  EXPECT_EQ(refreshes, 1);
  // The file stays pending: the next pass imports it again.
  run();
  EXPECT_EQ(message("MESAJ.001"),
            "110\r\n200000000000000\r\n300000000000000\r\n200000000000000\r\n300000000000000\r\n");
}

// One URUN.DAT record: bonus flag, PLU, barcode, name, price in kuruş,
// department, unit, weighed flag.
QByteArray ProductLine(const char* plu, const QString& barcode, const QString& name, const char* price) {
  return "0" + QByteArray(plu) + textfile::encode1254(barcode.leftJustified(20) + name.leftJustified(20)) +
         QByteArray(price) + "01" + "AD  " + "H";
}

TEST_F(DataPassFixture, ProductsEndToEndAndSingleProducts) {
  REQUIRE_TEST_SERVER();
  WriteBytes(data.file("URUN.DAT"), ProductLine("000001", "8690000000017", "ŞEKER İNCE ÇAY", "000002550") +
                                        "\r\n" +
                                        ProductLine("000002", "8690000000024", "ĞÜL SUYU ışık", "000012000") +
                                        "\r\n");
  WriteBytes(mesaj.file("MESAJ.P"), "107\r\n");
  auto r = run();
  EXPECT_EQ(r.resultText, "");
  EXPECT_EQ(imports, QStringList({"URUN.DAT:107"}));
  EXPECT_EQ(statuses, QStringList({"Ürün Bilgileri Aktarılıyor...", "İşlem Tamamlandı."}));
  EXPECT_EQ(message("MESAJ.P"), "107\r\n200000000000000\r\n300000000000000\r\n");
  db::Connection& c = t.conn();
  EXPECT_EQ(c.query("SELECT string_agg(Stok_Kodu || '=' || Urun_Adi, ',' ORDER BY PLUNO) FROM POS_URUN")
                .rows[0][0].toString(),
            "8690000000017=ŞEKER İNCE ÇAY,8690000000024=ĞÜL SUYU ışık");
  EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 7"), 2);

  // "11401" without a price-level file: the single products, message 123.
  imports.clear();
  QFile::remove(mesaj.file("MESAJ.P"));
  WriteBytes(mesaj.file("MESAJ.S"), "11401\r\n");
  r = run();
  EXPECT_EQ(r.resultText, "");
  EXPECT_EQ(imports, QStringList({"URUN.DAT:1071"}));
  EXPECT_EQ(Count(c, "SELECT count(*) FROM POS_TEKURUN"), 2);
  EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 123"), 2);
}

TEST_F(DataPassFixture, OutcomesOfMissingAndBrokenFiles) {
  REQUIRE_TEST_SERVER();
  struct Case {
    const char* code;
    const char* file;         // data file written, or nullptr
    QByteArray bytes;
    QString progress;
    QString result;           // exact, or the bulk-load text's tail when bulk is set
    bool bulk;
  } cases[] = {
      {"108", nullptr, {}, "Cari Bilgileri Aktarılıyor...", "Cari Dosyası Bulunamadı.", false},
      {"110", nullptr, {}, "Döviz Bilgileri Aktarılıyor...", "", false},
      {"138", nullptr, {}, "Özel Kod Bilgileri Aktarılıyor...", "", false},
      {"129", nullptr, {}, "Ürün Fiyat Bilgileri Aktarılıyor...", "", false},
      {"107", nullptr, {}, "Ürün Bilgileri Aktarılıyor...", "Ürün Dosyası Bulunamadı.", false},
      {"111", nullptr, {}, "Promosyon Bilgileri Aktarılıyor...", "Promosyon Dosyası Bulunamadı.", false},
      // A UTF-8 byte-order mark: the server refuses to load the file.
      {"108", "CARI.DAT", "\xEF\xBB\xBFXY\r\n", "Cari Bilgileri Aktarılıyor...", "CARI.DAT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    QDir(data.path()).removeRecursively();
    QDir().mkpath(data.path());
    QFile::remove(mesaj.file("MESAJ.1"));
    statuses.clear();
    if (c.file) WriteBytes(data.file(c.file), c.bytes);
    WriteBytes(mesaj.file("MESAJ.1"), QByteArray(c.code) + "\r\n");
    const auto r = run();
    const QString expected = c.bulk ? data.file(c.result) + kBulkText : c.result;
    if (c.bulk) {
      EXPECT_TRUE(r.resultText.startsWith(expected)) << r.resultText.toStdString();
      EXPECT_GT(r.resultText.size(), expected.size());  // the server's own message follows
    } else {
      EXPECT_EQ(r.resultText, expected);
    }
    EXPECT_EQ(statuses, QStringList({c.progress, r.resultText.isEmpty() ? "İşlem Tamamlandı." : r.resultText}));
    const QByteArray last = r.resultText.isEmpty() ? QByteArray("300000000000000")
                                                   : "400000000000000" + textfile::encode1254(r.resultText);
    EXPECT_EQ(message("MESAJ.1"), QByteArray(c.code) + "\r\n200000000000000\r\n" + last + "\r\n");
  }
}

namespace {

// n product records, PLUs from `first` on, CR LF after each.
QByteArray Products(int n, int first = 1) {
  QByteArray bytes;
  for (int i = 0; i < n; ++i)
    bytes += ProductLine(QByteArray::number(first + i).rightJustified(6, '0').constData(),
                         QString::number(8690000000000LL + first + i), "ÜRÜN", "000001000") + "\r\n";
  return bytes;
}

// Rewrites the file in place with other bytes of the same size, until its
// change time shows it (the file system's clock is coarse).
void RewriteInPlace(const QString& path) {
  struct stat before {}, after {};
  ASSERT_EQ(::stat(qPrintable(path), &before), 0);
  for (int i = 0; i < 10000; ++i) {
    QByteArray bytes = ReadBytes(path);
    bytes.replace(textfile::encode1254("ÜRÜN"), "MAMA");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));  // no truncation: the size never changes
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::stat(qPrintable(path), &after), 0);
    if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
    ::usleep(1000);
  }
  FAIL() << "the change time never moved";
}

}  // namespace

// A partner that rewrites the data file while it is sent: the import takes
// neither a mix nor a cut file; the old rows stay, no register is told, the
// message file stays and the next pass takes the file as it then stands.
TEST_F(DataPassFixture, ADataFileChangedWhileItIsSentIsNotImported) {
  REQUIRE_TEST_SERVER();
  const QString urun = data.file("URUN.DAT");
  struct Case {
    const char* what;
    std::function<void()> change;
    int rowsAfter;  // what the file holds once changed
  } cases[] = {
      {"truncated", [&] { ASSERT_EQ(::truncate(qPrintable(urun), Products(10).size()), 0); }, 10},
      {"grown", [&] {
         QFile f(urun);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write(Products(500, 5001));
       }, 3500},
      {"replaced by another file", [&] {
         WriteBytes(data.file("yeni"), Products(20));
         ASSERT_EQ(::rename(qPrintable(data.file("yeni")), qPrintable(urun)), 0);
       }, 20},
      {"rewritten in place", [&] { RewriteInPlace(urun); }, 3000},
  };
  db::Connection& c = t.conn();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Two products stand, and the registers were told of them.
    WriteBytes(urun, Products(2));
    WriteBytes(mesaj.file("MESAJ.P"), "107\r\n");
    ASSERT_EQ(run().resultText, "");
    c.exec("DELETE FROM SERVER_MESSAGE");
    WriteBytes(urun, Products(3000));  // three chunks
    WriteBytes(mesaj.file("MESAJ.P"), "107\r\n");

    QList<qsizetype> sent;
    DataPass p = pass(c);
    p.import = exchange::ServerImport(c, [&](quint32 seq, qsizetype bytes) {
      sent << bytes;
      if (seq == 1) k.change();
    });
    const auto r = p.Run(folders, aktifMesajNo);
    EXPECT_EQ(r.resultText, exchange::ChangedWhileReadText(urun));
    EXPECT_GE(sent.size(), 1);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM POS_URUN"), 2);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_MESSAGE"), 0);
    EXPECT_EQ(message("MESAJ.P"), "107\r\n200000000000000\r\n400000000000000" +
                                      textfile::encode1254(exchange::ChangedWhileReadText(urun)) + "\r\n");

    // The next pass imports the file as it stands.
    EXPECT_EQ(run().resultText, "");
    EXPECT_EQ(Count(c, "SELECT count(*) FROM POS_URUN"), k.rowsAfter);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = 7"), 2);
  }
}

// An entry in the way of a marking's new file (a folder by its name) is
// reported like a file that cannot be marked; the other files go on.
TEST_F(DataPassFixture, AnEntryInTheWayOfTheNewFileIsReportedAndOthersGoOn) {
  REQUIRE_TEST_SERVER();
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
  WriteBytes(mesaj.file("MESAJ.2"), "138\r\n");
  ASSERT_TRUE(QDir().mkdir(mesaj.file(".~MESAJ.1.yeni")));
  const QString problem = "Mesaj Dosyası Yazılamadı. Dosya : " + mesaj.file(".~MESAJ.1.yeni") +
                          " Hata : Dosya değil, klasör";
  auto r = run();
  EXPECT_EQ(r.kind, exchange::kDoviz);
  EXPECT_EQ(statuses, QStringList({problem}));
  EXPECT_EQ(r.standingProblem, problem);
  EXPECT_EQ(message("MESAJ.1"), "110\r\n");
  r = run();  // the blocked file waits behind the others
  EXPECT_EQ(r.kind, exchange::kOzelKod);
  EXPECT_EQ(message("MESAJ.2"), "138\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(r.standingProblem, problem);
  QFile::remove(mesaj.file("MESAJ.2"));
  r = run();  // reported again while it waits
  EXPECT_EQ(r.standingProblem, problem);
  // The entry gone, the file is marked and imported.
  ASSERT_TRUE(QDir().rmdir(mesaj.file(".~MESAJ.1.yeni")));
  r = run();
  EXPECT_EQ(r.kind, exchange::kDoviz);
  EXPECT_EQ(r.standingProblem, "");
  EXPECT_EQ(message("MESAJ.1"), "110\r\n200000000000000\r\n300000000000000\r\n");
}

TEST_F(DataPassFixture, EinvoiceGoesThroughItsHook) {
  REQUIRE_TEST_SERVER();
  WriteBytes(mesaj.file("MESAJ.E"), "153\r\n");
  auto r = run();  // nothing connected
  EXPECT_EQ(r.resultText, exchange::kEfaturaUnavailable);
  EXPECT_EQ(statuses, QStringList({"EFatura Bilgileri Aktarılıyor...", exchange::kEfaturaUnavailable}));

  statuses.clear();
  DataPass p = pass(t.conn());
  QString seenFolder;
  p.importEfatura = [&](db::Connection&, const QString& dataFolder, const exchange::StatusFn& show) {
    seenFolder = dataFolder;
    show("Efatura Kullanıcıları Sorgulanıyor...");
    return QString();
  };
  r = p.Run(folders, aktifMesajNo);
  EXPECT_EQ(seenFolder, data.path() + '/');
  EXPECT_EQ(statuses, QStringList({"EFatura Bilgileri Aktarılıyor...", "Efatura Kullanıcıları Sorgulanıyor...",
                                   "İşlem Tamamlandı."}));
  EXPECT_TRUE(message("MESAJ.E").endsWith("200000000000000\r\n300000000000000\r\n"));
}

TEST_F(DataPassFixture, AnErrorOutsideTheImportsEndsThePassAfterTheRefresh) {
  REQUIRE_TEST_SERVER();
  WriteBytes(mesaj.file("MESAJ.2"), "110\r\n");
  DataPass p = pass(t.conn());
  // The clean-up fails: nothing is read or marked, the list is refreshed.
  t.conn().exec("ALTER TABLE SERVER_RESPONSE RENAME TO SERVER_RESPONSE_GONE");
  EXPECT_THROW(p.Run(folders, aktifMesajNo), db::DbError);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(message("MESAJ.2"), "110\r\n");

  // A failing refresh does not hide the pass's own error.
  p.refreshMessageList = [] { throw std::runtime_error("liste hatası"); };
  EXPECT_THROW(p.Run(folders, aktifMesajNo), db::DbError);
}

TEST_F(DataPassFixture, AfterAnOutageTheNextPassWorksAgain) {
  REQUIRE_TEST_SERVER();
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "110\r\n");
  db::Connection shared;
  shared.open(t.connStr());
  const int pid = shared.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  {
    // The server restarts and refuses connections for a while.
    RefusedConnections refused(t.name());
    TerminateBackend(t.conn(), pid);
    EXPECT_THROW(pass(shared).Run(folders, aktifMesajNo), db::DbError);
  }
  EXPECT_EQ(message("MESAJ.1"), "110\r\n");  // nothing read, nothing marked
  const auto r = pass(shared).Run(folders, aktifMesajNo);
  EXPECT_EQ(r.resultText, "");
  EXPECT_EQ(message("MESAJ.1"), "110\r\n200000000000000\r\n300000000000000\r\n");
}


TEST_F(DataPassFixture, AHandedOverCashierMessageStopsAfterItsStartMark) {
  REQUIRE_TEST_SERVER();
  WriteBytes(data.file("KASIYER.DAT"), "\xEF\xBB\xBFXY\r\n");
  WriteBytes(mesaj.file("MESAJ.K"), "109\r\n");
  DataPass p = pass(t.conn());
  auto r = p.Run(folders, aktifMesajNo);
  EXPECT_EQ(r.kind, exchange::kKasiyer);
  EXPECT_TRUE(r.kasiyerPending);
  EXPECT_FALSE(r.outcomeWritten);
  EXPECT_TRUE(imports.isEmpty());
  EXPECT_TRUE(statuses.isEmpty());
  EXPECT_EQ(message("MESAJ.K"), "109\r\n200000000000000\r\n");
  // The window's steps: the import after "Evet", the outcome after the editor.
  const QString result = p.ImportKasiyer(folders);
  EXPECT_EQ(imports, QStringList({"KASIYER.DAT:109"}));
  EXPECT_TRUE(result.startsWith(data.file("KASIYER.DAT") + kBulkText)) << result.toStdString();
  EXPECT_EQ(message("MESAJ.K"), "109\r\n200000000000000\r\n");
  EXPECT_EQ(p.WriteOutcome(folders, exchange::kKasiyer, result + "\r\nx"), exchange::OneLineText(result + "\r\nx"));
  EXPECT_EQ(statuses, QStringList({exchange::OneLineText(result + "\r\nx")}));
  EXPECT_EQ(message("MESAJ.K"), "109\r\n200000000000000\r\n400000000000000" +
                                    textfile::encode1254(exchange::OneLineText(result + "\r\nx")) + "\r\n");
}

TEST(MessageFileProblemsRecord, AProblemStandsUntilTheFileIsReadMarkedOrGone) {
  exchange::MessageFileProblems p;
  EXPECT_EQ(p.Standing(), "");
  EXPECT_TRUE(p.Record("/m/MESAJ.2", "okunamadı 2", true));
  EXPECT_TRUE(p.Record("/m/MESAJ.1", "yazılamadı 1"));
  EXPECT_FALSE(p.Record("/m/MESAJ.1", "yazılamadı 1"));  // reported once
  EXPECT_EQ(p.Standing(), "yazılamadı 1");
  p.ClearReading("/m/MESAJ.1");  // read fine, but marking is what failed
  EXPECT_EQ(p.Standing(), "yazılamadı 1");
  p.Clear("/m/MESAJ.1");  // marked
  EXPECT_EQ(p.Standing(), "okunamadı 2");
  p.Retain({"/m/MESAJ.2"});
  EXPECT_EQ(p.Standing(), "okunamadı 2");
  p.ClearReading("/m/MESAJ.2");  // readable again
  EXPECT_EQ(p.Standing(), "");
  p.Record("/m/MESAJ.3", "okunamadı 3", true);
  p.Retain({});  // gone
  EXPECT_EQ(p.Standing(), "");
}
