// Data files reach the server as the bytes the program read: opened without
// following a link, checked on the opened descriptor, read once. The
// program's login needs no right to read the server's files, and the data
// folder needs no right for the server's account.
#include "TestSupport.h"
#include "exchange/DataFileReader.h"
#include "exchange/ImportTriggers.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <functional>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testsupport;

namespace {

const QByteArray kRates = "USD      000342150\r\n";
const QByteArray kSecret = "GIZLI    000999999\r\n";

// Rows of any table or the staging table that hold the secret's code.
int SecretRows(db::Connection& conn) {
  return conn.query("SELECT (SELECT count(*) FROM POS_DOVIZ WHERE Doviz_Turu = 'GIZLI') + "
                    "(SELECT count(*) FROM TBL_IMPORT_FILE WHERE DATA LIKE '%GIZLI%') AS n")
      .value(0, "n")
      .toInt();
}

QString ReadError(const QString& path) {
  try {
    exchange::ReadDataFile(path);
  } catch (const exchange::DataFileError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

}  // namespace

TEST(DataFileRead, ReadsARegularFileAndRefusesEverythingElse) {
  TempDir dir;
  WriteBytes(dir.file("DOVIZKUR.DAT"), kRates);
  WriteBytes(dir.file("secret"), kSecret);
  ASSERT_EQ(::symlink(qPrintable(dir.file("secret")), qPrintable(dir.file("LINK.DAT"))), 0);
  ASSERT_EQ(::mkfifo(qPrintable(dir.file("FIFO.DAT")), 0600), 0);
  QDir().mkdir(dir.file("DIR.DAT"));

  EXPECT_EQ(exchange::ReadDataFile(dir.file("DOVIZKUR.DAT")), kRates);
  WriteBytes(dir.file("EMPTY.DAT"), "");
  EXPECT_EQ(exchange::ReadDataFile(dir.file("EMPTY.DAT")), QByteArray());
  // A pipe is refused at once, never waited on.
  for (const char* name : {"LINK.DAT", "FIFO.DAT", "DIR.DAT"})
    EXPECT_EQ(ReadError(dir.file(name)), exchange::NotARegularFileText(name)) << name;
  EXPECT_EQ(ReadError(dir.file("YOK.DAT")),
            dir.file("YOK.DAT") + " İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :DOSYA AÇILAMADI: "
                                  "No such file or directory");
}

TEST(DataFileRead, ChunksHoldWholeLinesAndTogetherTheWholeFile) {
  TempDir dir;
  struct Case {
    const char* what;
    QByteArray bytes;
    QList<QByteArray> chunks;  // of whole lines, about 8 bytes unless a line is longer
  } cases[] = {
      {"empty file", "", {""}},
      {"one line end", "\n", {"\n"}},
      {"lines that fit", "ab\ncd\nef\n", {"ab\ncd\n", "ef\n"}},
      {"no final LF", "ab\ncd\nefgh", {"ab\ncd\n", "efgh"}},
      {"a line longer than a chunk", "a\n0123456789abc\nd\n", {"a\n", "0123456789abc\nd\n"}},
      {"a long last line", "0123456789abc", {"0123456789abc"}},
      {"exactly one chunk", "0123456\n", {"0123456\n"}},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.file("DATA.DAT"), c.bytes);
    exchange::DataFileReader file(dir.file("DATA.DAT"));
    exchange::LineChunks chunks(file, 8);
    QList<QByteArray> got;
    QByteArray chunk;
    while (chunks.next(chunk)) got << chunk;
    EXPECT_EQ(got, c.chunks) << c.what;
    EXPECT_FALSE(chunks.next(chunk)) << c.what;
  }
}

namespace {

// The chunks of the file (chunks of 8 bytes, lines of at most 16), and the
// error that ended them, if any.
struct Chunked {
  QList<QByteArray> chunks;
  QString error;
  qint64 bytesRead = 0;
};
Chunked ChunksOf(const QString& path, qsizetype chunkBytes = 8, qsizetype maxLine = 16,
                 const std::function<void(int)>& afterChunk = {}) {
  Chunked out;
  exchange::DataFileReader file(path);
  exchange::LineChunks chunks(file, chunkBytes, maxLine);
  QByteArray chunk;
  try {
    while (chunks.next(chunk)) {
      out.chunks << chunk;
      if (afterChunk) afterChunk(int(out.chunks.size()));
    }
  } catch (const exchange::DataFileError& e) {
    out.error = QString::fromUtf8(e.what());
  }
  out.bytesRead = file.bytesRead();
  return out;
}

}  // namespace

TEST(DataFileRead, ALineOverTheBoundIsRefusedBeforeItsChunkIsGiven) {
  TempDir dir;
  const QString path = dir.file("DATA.DAT");
  struct Case {
    const char* what;
    QByteArray bytes;
    QList<QByteArray> chunks;  // given before the error
    qint64 badLine;            // 0: none
  } cases[] = {
      {"a line of the bound", "a\n" + QByteArray(16, 'x') + "\n", {"a\n", QByteArray(16, 'x') + "\n"}, 0},
      {"a last line of the bound", QByteArray(16, 'x'), {QByteArray(16, 'x')}, 0},
      {"a line over it", "a\nb\n" + QByteArray(17, 'x') + "\nc\n", {"a\nb\n"}, 3},
      {"a last line over it", "a\n" + QByteArray(17, 'x'), {"a\n"}, 2},
      {"CR line ends only", QByteArray("abcdef\r").repeated(1000), {}, 1},
      {"CR line ends after LF lines", "a\r\nb\r\n" + QByteArray("abcdef\r").repeated(1000), {"a\r\nb\r\n"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, c.bytes);
    const Chunked got = ChunksOf(path);
    EXPECT_EQ(got.chunks, c.chunks);
    EXPECT_EQ(got.error, c.badLine ? exchange::LineTooLongText(path, c.badLine, 16) : QString());
    // Never more read than the chunks given, a chunk and the longest line.
    qint64 given = 0;
    for (const QByteArray& chunk : got.chunks) given += chunk.size();
    EXPECT_LE(got.bytesRead, given + 8 + 17);
  }
  EXPECT_EQ(exchange::LineTooLongText("/v/URUN.DAT", 3),
            "/v/URUN.DAT İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :3. SATIR ÇOK UZUN; BİR SATIR EN ÇOK "
            "65536 BAYT OLABİLİR");
}

TEST(DataFileRead, AFileChangedWhileReadIsRefusedAtItsEnd) {
  TempDir dir;
  const QString path = dir.file("DATA.DAT");
  const QByteArray lines = QByteArray("abcdef\n").repeated(10);
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"truncated", [&] { ASSERT_EQ(::truncate(qPrintable(path), 20), 0); }},
      {"emptied", [&] { WriteBytes(path, ""); }},
      {"grown", [&] {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("ghijkl\n");
       }},
      {"replaced by another file of the same size", [&] {
         WriteBytes(dir.file("new"), QByteArray("ABCDEF\n").repeated(10));
         ASSERT_EQ(::rename(qPrintable(dir.file("new")), qPrintable(path)), 0);
       }},
      {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path, lines);
    const Chunked got = ChunksOf(path, 8, 16, [&](int n) {
      if (n == 1) c.change();
    });
    EXPECT_EQ(got.error, exchange::ChangedWhileReadText(path));
    if (QFile::exists(path)) {
      EXPECT_EQ(ReadError(path), QString()) << "read again as it stands";
    }
  }
  EXPECT_EQ(exchange::ChangedWhileReadText("/v/URUN.DAT"),
            "/v/URUN.DAT İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :DOSYA OKUNURKEN DEĞİŞTİ; SONRAKİ "
            "GEÇİŞTE YENİDEN ALINACAK");
}

// A file with no LF at all (CR line ends) is one line: refused before
// anything of it reaches the server, whose process would hold it whole.
TEST(ImportBytes, ACrOnlyFileOverTheBoundIsRefusedBeforeItIsSent) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  const QByteArray good = kRates.repeated(5000);  // 100,000 bytes, two chunks
  const QByteArray crOnly = QByteArray("EUR      000380000\r").repeated(20000);  // 380,000 bytes
  WriteBytes(dir.file("DOVIZKUR.DAT"), good + crOnly);
  QList<qsizetype> sent;
  exchange::ImportTriggers triggers(
      exchange::ServerImport(t.conn(), [&](quint32, qsizetype bytes) { sent << bytes; }), dir.path());
  EXPECT_EQ(triggers.ImportDovizKurFile(), exchange::LineTooLongText(dir.file("DOVIZKUR.DAT"), 5001));
  // Whole lines went before the long one, none of them over a chunk.
  ASSERT_FALSE(sent.isEmpty());
  qsizetype total = 0;
  for (qsizetype bytes : sent) {
    EXPECT_LE(bytes, exchange::kImportChunkBytes);
    total += bytes;
  }
  EXPECT_EQ(total, good.size());
  EXPECT_EQ(Rows(t.conn(), "SELECT count(*) FROM POS_DOVIZ"), QStringList({"0"}));
}

TEST(ImportBytes, ALinkSwappedInAfterTheCheckNeverBringsTheSecret) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir, secretDir;
  WriteBytes(secretDir.file("secret"), kSecret);
  const QString target = dir.file("DOVIZKUR.DAT");
  WriteBytes(target, kRates);
  // The file passes the trigger's check, then becomes a link before the
  // import opens it.
  exchange::ImportTriggers triggers(
      [&, server = exchange::ServerImport(t.conn())](const QString& path, int type) {
        QFile::remove(target);
        if (::symlink(qPrintable(secretDir.file("secret")), qPrintable(target)) != 0) FAIL();
        server(path, type);
      },
      dir.path());
  EXPECT_EQ(triggers.ImportDovizKurFile(), exchange::NotARegularFileText("DOVIZKUR.DAT"));
  EXPECT_EQ(SecretRows(t.conn()), 0);
}

TEST(ImportBytes, ALinkSwappedInWhileImportsRunNeverBringsTheSecret) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir, secretDir;
  WriteBytes(secretDir.file("secret"), kSecret);
  const QString target = dir.file("DOVIZKUR.DAT");
  WriteBytes(target, kRates);
  std::atomic<bool> stop{false};
  // Swaps the file for a link to the secret and back, as fast as it can.
  std::thread swapper([&] {
    const QByteArray link = QFile::encodeName(dir.file("link.tmp")), regular = QFile::encodeName(dir.file("reg.tmp"));
    const QByteArray secret = QFile::encodeName(secretDir.file("secret")), to = QFile::encodeName(target);
    while (!stop) {
      ::unlink(link.constData());
      if (::symlink(secret.constData(), link.constData()) == 0) ::rename(link.constData(), to.constData());
      ::usleep(300);
      WriteBytes(dir.file("reg.tmp"), kRates);
      ::rename(regular.constData(), to.constData());
      ::usleep(300);
    }
  });
  exchange::ImportTriggers triggers(t.conn(), dir.path());
  // A file opened and then replaced before its end is read is refused as
  // changed; either way it was opened and read.
  int read = 0, refused = 0;
  for (int i = 0; i < 60; ++i) {
    const QString result = triggers.ImportDovizKurFile();
    if (result.isEmpty() || result == exchange::ChangedWhileReadText(target)) ++read;
    else {
      ++refused;
      EXPECT_EQ(result, exchange::NotARegularFileText("DOVIZKUR.DAT"));
    }
    EXPECT_EQ(SecretRows(t.conn()), 0) << "after import " << i;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(read, 0);
  std::printf("read %d, refused %d\n", read, refused);
}

TEST(ImportBytes, ADataFolderTheServerCannotReadImportsFine) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir dir;
  ASSERT_EQ(::chmod(qPrintable(dir.path()), 0700), 0);
  WriteBytes(dir.file("DOVIZKUR.DAT"), kRates);
  ASSERT_EQ(::chmod(qPrintable(dir.file("DOVIZKUR.DAT")), 0600), 0);
  if (::getuid() == 0) {
    // As root the server runs as its own account: it cannot even see the file.
    db::Connection admin;
    admin.open(AdminConnStr(t.name()));
    EXPECT_THROW(admin.query("SELECT pg_stat_file(?)", {dir.file("DOVIZKUR.DAT")}), db::DbError);
  }
  exchange::ImportTriggers triggers(t.conn(), dir.path());
  EXPECT_EQ(triggers.ImportDovizKurFile(), "");
  EXPECT_EQ(Rows(t.conn(), "SELECT Doviz_Turu, Doviz_Kuru::text FROM POS_DOVIZ"), QStringList({"USD|34.2150"}));
}

TEST(ImportBytes, TheProgramsLoginIsNoSuperuserAndMayNotReadServerFiles) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  EXPECT_EQ(Rows(t.conn(), "SELECT current_user, rolsuper, rolcreatedb, "
                           "pg_has_role(current_user, 'pg_read_server_files', 'MEMBER') "
                           "FROM pg_roles WHERE rolname = current_user"),
            QStringList({kProgramLogin + "|false|true|false"}));
  EXPECT_EQ(Rows(t.conn(), "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"),
            QStringList({kProgramLogin}));
  EXPECT_THROW(t.conn().query("SELECT pg_read_binary_file('/etc/hostname')"), db::DbError);
}
