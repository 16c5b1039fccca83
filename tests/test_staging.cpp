// Staging a data file on the server (SP_IMPORT_FILE): one row per line in
// file order, bytes as the file holds them, the bulk-load error text, and the
// dispatch by file type.
#include "TestSupport.h"
#include "exchange/DataFileReader.h"
#include "exchange/ImportTriggers.h"
#include "platform/TextFile1254.h"

#include <QFile>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using testsupport::StatusKb;
using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {

using Lines = std::vector<std::optional<QString>>;  // nullopt = a NULL row

const QString kBulkText = QStringLiteral(" İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :");

class Staging : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_SERVER();
    t = std::make_unique<TestDatabase>();
  }

  void importFile(const QString& path, int type) {
    exchange::ServerImport(t->conn())(path, type);
  }
  // Writes the bytes as a file and stages it with a type that imports nothing.
  void stage(const QByteArray& bytes, const QString& name = "DATA.DAT") {
    testsupport::WriteBytes(dir.file(name), bytes);
    importFile(dir.file(name), 999);
  }
  Lines staged() {
    const auto rs = t->conn().query("SELECT DATA FROM TBL_IMPORT_FILE ORDER BY LINE_NO");
    Lines out;
    for (int i = 0; i < rs.size(); ++i) {
      const QVariant v = rs.value(i, "DATA");
      out.push_back(v.isNull() ? std::nullopt : std::optional<QString>(v.toString()));
    }
    return out;
  }
  int count(const QString& sql) { return t->conn().query(sql).value(0, "n").toInt(); }
  void addRegisters(int n) {
    for (int i = 1; i <= n; ++i)
      t->conn().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (?, ?)",
                      {i, QStringLiteral("AB%1").arg(i)});
  }
  QString errorOf(const QString& path, int type) {
    try {
      importFile(path, type);
    } catch (const db::DbError& e) {
      return e.text();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  std::unique_ptr<TestDatabase> t;
  TempDir dir;
};

// A line as staged: code page 1254, the seven bytes it leaves undefined as
// the control characters of the same number.
QString Staged1254(const QByteArray& line) {
  QString out;
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    out += QByteArray("\x81\x8D\x8E\x8F\x90\x9D\x9E").contains(c) ? QString(QChar(b)) : textfile::decode1254(QByteArray(1, c));
  }
  return out;
}

TEST_F(Staging, SplitsAtLfAloneKeepingCrsAndEmptyLinesAsNull) {
  struct Case {
    const char* what;
    QByteArray bytes;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"CR LF keeps the CR", "AB\r\nCD\r\n", {"AB\r", "CD\r"}},
      {"LF only", "AB\nCD\n", {"AB", "CD"}},
      {"no final line end", "AB\nCD", {"AB", "CD"}},
      {"empty line is NULL", "AB\n\nCD\n", {"AB", std::nullopt, "CD"}},
      {"CR-only line is a CR", "AB\r\n\r\nCD\r\n", {"AB\r", "\r", "CD\r"}},
      {"only a line end", "\n", {std::nullopt}},
      {"empty file", "", {}},
      {"blanks kept", "  x  \n", {"  x  "}},
  };
  for (const auto& c : cases) {
    stage(c.bytes);
    EXPECT_EQ(staged(), c.lines) << c.what;
  }
}

TEST_F(Staging, CopySpecialCharactersArePlainText) {
  stage("a\\b\tc\"d'e,f;g|h\n\\.\n\\N\n\"quoted\"\n");
  EXPECT_EQ(staged(), (Lines{"a\\b\tc\"d'e,f;g|h", "\\.", "\\N", "\"quoted\""}));
}

TEST_F(Staging, KeepsTheFilesLineOrder) {
  QByteArray bytes;
  Lines expected;
  for (int i = 3000; i > 0; --i) {
    bytes += QByteArray::number(i) + "\n";
    expected.push_back(QString::number(i));
  }
  stage(bytes);
  EXPECT_EQ(staged(), expected);
  // A second load replaces the first.
  stage("tek\n");
  EXPECT_EQ(staged(), Lines{"tek"});
}

TEST_F(Staging, TurkishLettersOfCodePage1254Survive) {
  const QString text = QStringLiteral("İŞĞÜÇÖ ışğüçö Iı €");
  stage(textfile::encode1254(text) + "\r\n");
  EXPECT_EQ(staged(), Lines{text + "\r"});
}

TEST_F(Staging, AFileOfManyPiecesIsStagedWholeAndByteExact) {
  // About 5 MB: lines of every length up to 300 with every byte but LF, CR
  // and NUL, CR LF and LF ends, empty lines, one line of the longest length
  // allowed (longer than a piece the program reads at a time), an undefined
  // byte far in, no final LF.
  QByteArray bytes;
  Lines expected;
  const auto add = [&](const QByteArray& line, const char* end) {
    bytes += line + end;
    expected.push_back(line.isEmpty() && std::string(end) == "\n" ? std::nullopt
                                                                    : std::optional<QString>(Staged1254(line + (end[0] == '\r' ? "\r" : ""))));
  };
  int b = 0;
  for (int i = 1; bytes.size() < 5'000'000; ++i) {
    QByteArray line;
    for (int k = 0; k < i % 300; ++k) {
      do b = b % 255 + 1;
      while (b == '\n' || b == '\r');
      line += char(b);
    }
    if (i % 13 == 0) line.clear();
    if (i == 20000) line = QByteArray(exchange::kMaxDataLineBytes - 1, 'u') + "\xDE";
    add(line, i % 7 == 0 ? "\r\n" : "\n");
  }
  add("son satir \x81", "");
  stage(bytes);
  EXPECT_EQ(count("SELECT count(*) AS n FROM TBL_IMPORT_FILE"), int(expected.size()));
  EXPECT_EQ(count("SELECT count(*) AS n FROM TBL_IMPORT_FILE WHERE LINE_NO < 1 OR LINE_NO > " +
                  QString::number(expected.size())), 0);
  EXPECT_EQ(staged() == expected, true) << "the staged lines differ from the file's";
}

TEST_F(Staging, ALoadErrorNamesTheLineOfTheWholeFile) {
  // Lines far apart, in different pieces of what the program reads.
  const auto file = [](int markAt, int crAt) {
    QByteArray bytes;
    for (int i = 1; i <= 300000; ++i) {
      if (i == markAt) bytes += "\xEF\xBB\xBF";
      bytes += "USD      000003420";
      if (i == crAt) bytes += "\r?";
      bytes += "\r\n";
    }
    return bytes;
  };
  // Lines are 20 bytes: the first line of the second chunk the program
  // sends, and the last line of the first.
  const int chunkStart = int(exchange::kImportChunkBytes / 20) + 1;
  const QString atStart = QString::number(chunkStart), beforeStart = QString::number(chunkStart - 1);
  struct Case {
    int markAt, crAt;
    QString cause;
  } cases[] = {
      {250000, 0, "250000. SATIR UTF-8 BYTE-ORDER MARK"},
      {0, 123457, "123457. SATIRDA SATIR SONU DIŞINDA CR"},
      {250000, 2, "250000. SATIR UTF-8 BYTE-ORDER MARK"},  // the mark is reported first
      {1, 2, "DOSYA UTF-8 BYTE-ORDER MARK"},
      {chunkStart, 0, atStart + ". SATIR UTF-8 BYTE-ORDER MARK"},
      {0, chunkStart - 1, beforeStart + ". SATIRDA SATIR SONU DIŞINDA CR"},
  };
  for (const auto& c : cases) {
    stage("eski\n");
    testsupport::WriteBytes(dir.file("BOZUK.DAT"), file(c.markAt, c.crAt));
    const QString err = errorOf(dir.file("BOZUK.DAT"), 999);
    EXPECT_EQ(err.left(err.indexOf(u':') + 1), dir.file("BOZUK.DAT") + kBulkText) << err.toStdString();
    EXPECT_TRUE(err.contains(c.cause)) << err.toStdString();
    EXPECT_EQ(staged(), Lines{"eski"});
  }
}

TEST_F(Staging, TheServerProcessGrowsFarLessThanTheFile) {
  // 48 MB; the server process once grew by about six times the file.
  QByteArray block;
  for (int i = 0; i < 100000; ++i) block += "0000012869000000001" + QByteArray::number(i).rightJustified(44, ' ') + "\r\n";
  {
    QFile f(dir.file("URUN.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    while (f.size() < 48'000'000) f.write(block);
  }
  const double fileKb = QFile(dir.file("URUN.DAT")).size() / 1024.0;
  const int pid = t->conn().query("SELECT pg_backend_pid() AS n").value(0, "n").toInt();
  // The peak resident size of the server process is reset, then read after,
  // less the shared buffers the process touched meanwhile: those hold the
  // staged rows, are shared by every server process and stay within the
  // server's setting whatever the file's size.
  { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }
  const long before = StatusKb(pid, "VmRSS"), sharedBefore = StatusKb(pid, "RssShmem");
  if (before < 0 || sharedBefore < 0 || StatusKb(pid, "VmHWM") > before + 1024)
    GTEST_SKIP() << "the server's process cannot be watched from here";
  importFile(dir.file("URUN.DAT"), 999);
  EXPECT_EQ(count("SELECT count(*) AS n FROM TBL_IMPORT_FILE"), int(QFile(dir.file("URUN.DAT")).size() / 65));
  const long shared = StatusKb(pid, "RssShmem") - sharedBefore;
  const long grown = StatusKb(pid, "VmHWM") - before - shared;
  EXPECT_LT(grown, 2 * fileKb) << grown << " kB, besides " << shared << " kB of shared buffers";
}

TEST_F(Staging, MissingFileGivesTheBulkLoadText) {
  stage("eski\n");
  const QString path = dir.file("YOK.DAT");
  const QString err = errorOf(path, 107);
  EXPECT_EQ(err, path + kBulkText + "DOSYA AÇILAMADI: No such file or directory");
  // Nothing ran: no message, no product table touched.
  EXPECT_EQ(count("SELECT count(*) AS n FROM SERVER_MESSAGE"), 0);
  // No path at all is a load error too, never an empty file.
  EXPECT_TRUE(errorOf(QString(), 999).contains(kBulkText.trimmed()));
}

TEST_F(Staging, TheServerNeverReadsTheFileByItsPath) {
  // Readable by every account, yet a call without the bytes stages nothing.
  TempDir open;
  QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
  testsupport::WriteBytes(open.file("DOVIZKUR.DAT"), "USD      000342150\r\n");
  stage("eski\n");
  try {
    t->conn().callProc("SP_IMPORT_FILE", {{"@FILENAME", open.file("DOVIZKUR.DAT")}, {"@FILETYPE", 110}},
                       db::kImportTimeoutSec);
    ADD_FAILURE() << "imported without its bytes";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), open.file("DOVIZKUR.DAT") + kBulkText + "DOSYANIN İÇERİĞİ GÖNDERİLMEDİ");
  }
  EXPECT_EQ(staged(), Lines{"eski"});
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_DOVIZ"), 0);
}

TEST_F(Staging, UndefinedCodePageBytesPassThroughAsControlCharacters) {
  // The seven bytes 1254 leaves undefined come through as the control
  // characters of the same number; one of them no longer rejects the file.
  stage("AB\x81" "C\x8D\x8E\x8F\x90\x9D\x9E" "D\n\xDE\xFE\n");
  EXPECT_EQ(staged(), (Lines{QStringLiteral("AB\u0081C\u008D\u008E\u008F\u0090\u009D\u009ED"),
                             QStringLiteral("Şş")}));
}

TEST_F(Staging, EveryDefinedByteReadsAlikeWithAndWithoutAnUndefinedOne) {
  // Every byte from 01 to FF except the undefined ones, one per line: read
  // once as a plain 1254 file and once beside an undefined byte (the path
  // that maps those), both must match the client's own 1254 table.
  QByteArray bytes;
  Lines expected;
  const QByteArray undefined("\x81\x8D\x8E\x8F\x90\x9D\x9E");
  for (int b = 1; b < 256; ++b) {
    if (b == '\n' || b == '\r' || undefined.contains(char(b))) continue;
    bytes += char(b);
    bytes += '\n';
    expected.push_back(textfile::decode1254(QByteArray(1, char(b))));
  }
  stage(bytes);
  EXPECT_EQ(staged(), expected);
  stage(bytes + "\x81\n");
  expected.push_back(QString(QChar(0x81)));
  EXPECT_EQ(staged(), expected);
}

TEST_F(Staging, AByteOrderMarkOrAStrayCrIsALoadErrorForEveryFileType) {
  addRegisters(2);
  t->conn().exec("INSERT INTO POS_DOVIZ (Doviz_No, Doviz_Turu, Doviz_Kuru) VALUES (1, 'USD', 35)");
  struct Case {
    const char* what;
    QByteArray bytes;
    QString cause;  // the tail of the load error
  } cases[] = {
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFUSD      000003420\r\n", "BYTE-ORDER MARK"},
      {"CR-only line ends", "USD      000003420\rEUR      000003800\r", "1. SATIRDA SATIR SONU DIŞINDA CR"},
      {"a CR inside the second line", "USD      000003420\r\nEU\rR      000003800\r\n",
       "2. SATIRDA SATIR SONU DIŞINDA CR"},
      {"a lone CR", "\r", "1. SATIRDA SATIR SONU DIŞINDA CR"},
      {"a CR closing a last line without LF", "USD      000003420\r\nEUR      000003800\r",
       "2. SATIRDA SATIR SONU DIŞINDA CR"},
      {"a byte-order mark at the start of line 2", "USD      000003420\r\n\xEF\xBB\xBF" "EUR      000003712\r\n",
       "2. SATIR UTF-8 BYTE-ORDER MARK"},
      {"a byte-order mark at the start of line 3 (LF ends)", "USD      000003420\n\n\xEF\xBB\xBF" "EUR      000003712\n",
       "3. SATIR UTF-8 BYTE-ORDER MARK"},
  };
  for (const auto& c : cases) {
    for (int type : {107, 1071, 1072, 108, 109, 110, 111, 129, 274, 138, 999}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(type));
      stage("eski\n");
      testsupport::WriteBytes(dir.file("BOZUK.DAT"), c.bytes);
      const QString err = errorOf(dir.file("BOZUK.DAT"), type);
      EXPECT_TRUE(err.startsWith(dir.file("BOZUK.DAT") + kBulkText)) << err.toStdString();
      EXPECT_TRUE(err.contains(c.cause)) << err.toStdString();
      EXPECT_EQ(staged(), Lines{"eski"});  // as for an unreadable file: the call changed nothing
    }
  }
  // Nothing was changed, nothing queued.
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_DOVIZ WHERE Doviz_Turu = 'USD'"), 1);
  EXPECT_EQ(count("SELECT count(*) AS n FROM SERVER_MESSAGE"), 0);
  // A byte-order mark inside a line, or its bytes read as 1254 letters
  // elsewhere, is only data.
  stage("AB\xEF\xBB\xBF\r\nCD\n");
  EXPECT_EQ(staged(), (Lines{QStringLiteral("AB\u00EF\u00BB\u00BF\r"), "CD"}));
}

TEST_F(Staging, AQuoteInThePathIsOnlyData) {
  // An existing file whose name holds a quote loads.
  stage("tamam\n", "it's.DAT");
  EXPECT_EQ(staged(), Lines{"tamam"});
  // A path that would end the statement early fails with the bulk-load text
  // and runs nothing.
  const QString evil = dir.file("x'; DROP TABLE TBL_IMPORT_FILE; --");
  const QString err = errorOf(evil, 999);
  EXPECT_TRUE(err.startsWith(evil + kBulkText)) << err.toStdString();
  EXPECT_EQ(count("SELECT count(*) AS n FROM TBL_IMPORT_FILE"), 1);
}

TEST_F(Staging, UnknownTypeOnlyStagesTheFile) {
  addRegisters(2);
  stage(textfile::encode1254(QStringLiteral("ürün satırı\nikinci\n")));
  EXPECT_EQ(staged(), (Lines{"ürün satırı", "ikinci"}));
  EXPECT_EQ(count("SELECT count(*) AS n FROM SERVER_MESSAGE"), 0);
}

TEST_F(Staging, DispatchesProductTypes) {
  addRegisters(3);
  // One product record of 63 characters.
  const QString line = QStringLiteral("0000012") + QStringLiteral("8690000000012").leftJustified(20) +
                       QStringLiteral("Şeker").leftJustified(20) + QStringLiteral("00123456701ADETH");
  ASSERT_EQ(line.size(), 63);
  testsupport::WriteText1254(dir.file("URUN.DAT"), line + "\r\n");
  const QString path = dir.file("URUN.DAT");
  const auto codes = [&] {
    QList<int> out;
    const auto rs = t->conn().query("SELECT CODE FROM SERVER_MESSAGE ORDER BY SERVERMESSAGEID");
    for (int i = 0; i < rs.size(); ++i) out << rs.value(i, "CODE").toInt();
    return out;
  };

  importFile(path, 107);
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_URUN"), 1);
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_TEKURUN"), 0);
  EXPECT_EQ(codes(), QList<int>({7, 7, 7}));

  importFile(path, 1071);
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_TEKURUN"), 1);
  EXPECT_EQ(codes(), QList<int>({7, 7, 7, 123, 123, 123}));

  t->conn().exec("DELETE FROM SERVER_MESSAGE; DELETE FROM POS_URUN");
  importFile(path, 1072);
  EXPECT_EQ(count("SELECT count(*) AS n FROM POS_URUN"), 1);
  EXPECT_EQ(codes(), QList<int>());
}

}  // namespace
