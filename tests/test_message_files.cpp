// Message files (kinds, marking, code page and line ends) and the import
// triggers' paths, file types and missing-file texts, without a database.
#include "TestSupport.h"
#include "exchange/ImportTriggers.h"
#include "exchange/MessageFileIo.h"
#include "exchange/MessageFiles.h"
#include "platform/TextFile1254.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

using namespace exchange;
using testsupport::TempDir;
using testsupport::WriteBytes;
using testsupport::ReadBytes;

namespace {


}  // namespace

TEST(MessageKind, FirstLineDecidesInTheOrderOfTheTable) {
  struct Case { const char* line; int kind; } cases[] = {
      {"107", 1}, {"1071", 1}, {"1072xyz", 1}, {"11401", 1}, {"1140", 0}, {"114", 0},
      {"108", 2}, {"109", 3}, {"110", 6}, {"111", 4}, {"129", 8}, {"138", 7}, {"153", 5},
      {" 107", 0}, {"10", 0}, {"", 0}, {"200", 0}, {"300000000000000", 0}, {"abc", 0},
      {"1081 başka", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(KindOfFirstLine(QString::fromUtf8(c.line)), c.kind) << c.line;
}

TEST(MessageKind, StatusLineOfAStatusText) {
  EXPECT_EQ(StatusLine(""), "300000000000000");
  EXPECT_EQ(StatusLine("..."), "200000000000000");
  EXPECT_EQ(StatusLine("HATA : bozuk"), "400000000000000HATA : bozuk");
}

// Of the five files only the MESAJ names count, in any letter case. Kind-0 and empty files are
// passed over, so Mesaj.003 wins over the also pending MESAJ.004 by name order. The code starts as
// "eski" to show it is overwritten with the winner's first line.
TEST(MessageFiles, FindTakesTheFirstPendingFileInNameOrderAndKeepsItsCode) {
  TempDir dir;
  WriteBytes(dir.file("MESAJ.001"), "200\r\n");          // never pending
  WriteBytes(dir.file("mesaj.002"), "");                 // empty: never pending
  WriteBytes(dir.file("Mesaj.003"), "11401\r\n");        // products, any letter case of the name
  WriteBytes(dir.file("MESAJ.004"), "108\r\n");
  WriteBytes(dir.file("BASKA.001"), "109\r\n");          // another name
  QString code = "eski";
  EXPECT_EQ(FindMessageKind(dir.path(), code), kUrun);
  EXPECT_EQ(code, "11401");
  // With a trailing separator the same.
  EXPECT_EQ(FindMessageKind(dir.path() + '/', code), kUrun);
}

// The code is written only when a message file's first line was read. An empty folder or a missing
// path keeps "eski", while MESAJ.A, MESAJ.B and then the empty MESAJ.C each overwrite it in turn,
// so it ends as the last file's first line.
TEST(MessageFiles, NothingPendingLeavesTheCodeOfTheLastFileRead) {
  TempDir dir;
  QString code = "eski";
  EXPECT_EQ(FindMessageKind(dir.path(), code), kNoMessage);
  EXPECT_EQ(code, "eski");  // no message file at all: untouched
  EXPECT_EQ(FindMessageKind(dir.file("yok"), code), kNoMessage);
  EXPECT_EQ(code, "eski");
  WriteBytes(dir.file("MESAJ.A"), " 107\r\n");
  WriteBytes(dir.file("MESAJ.B"), "10");
  EXPECT_EQ(FindMessageKind(dir.path(), code), kNoMessage);
  EXPECT_EQ(code, "10");
  WriteBytes(dir.file("MESAJ.C"), "");
  EXPECT_EQ(FindMessageKind(dir.path(), code), kNoMessage);
  EXPECT_EQ(code, "");
}

TEST(MessageFiles, MarkingAppendsToEveryFileOfTheKindAndToThe200Files) {
  TempDir dir;
  WriteBytes(dir.file("MESAJ.1"), "108\r\n");
  WriteBytes(dir.file("MESAJ.2"), "1089\n300000000000000\n");  // the partner's LF line ends stay
  WriteBytes(dir.file("MESAJ.3"), "2001");                     // no line end after the code
  WriteBytes(dir.file("MESAJ.4"), "107\r\n");                  // another kind: left alone
  WriteBytes(dir.file("MESAJ.5"), "");                         // empty: never marked
  QString code;
  // The marking checks below only make sense if the folder holds a pending kCari file, so the test
  // stops here otherwise.
  ASSERT_EQ(FindMessageKind(dir.path(), code), kCari);
  MarkMessageFiles(dir.path(), kCari, "...");
  // The text holds a non-ASCII letter. The expected bytes below show it as the single byte \xDD,
  // that is code page 1254, in files that carry no byte order mark.
  MarkMessageFiles(dir.path(), kCari, "HATA : CARİ bozuk");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")),
            "108\r\n200000000000000\r\n400000000000000HATA : CAR\xDD bozuk\r\n");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.2")),
            "1089\n300000000000000\n200000000000000\r\n400000000000000HATA : CAR\xDD bozuk\r\n");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.3")),
            "2001\r\n200000000000000\r\n400000000000000HATA : CAR\xDD bozuk\r\n");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.4")), "107\r\n");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.5")), "");
  // An empty status text adds the bare 3 code after the two earlier lines.
  MarkMessageFiles(dir.path(), kCari, "");
  EXPECT_TRUE(ReadBytes(dir.file("MESAJ.1")).endsWith("bozuk\r\n300000000000000\r\n"));
}

// The same kind appears in three encodings: plain 1254, UTF-8 with a byte order mark, and UTF-16
// with its mark and no line end. The code comes from MESAJ.X, the first by name, decoded as 1254.
TEST(MessageFiles, Code1254TextSurvivesAndAByteOrderMarkedFileKeepsItsEncoding) {
  TempDir dir;
  WriteBytes(dir.file("MESAJ.X"), "138 \xDE\xFE\xF0\xDC\xC7\r\n");            // 1254: "138 ŞşğÜÇ"
  WriteBytes(dir.file("MESAJ.Y"), "\xEF\xBB\xBF" "138 \xC4\xB0\r\n");        // UTF-8 with BOM: "138 İ"
  // The explicit length 8 keeps the zero bytes, which would otherwise end the QByteArray at the
  // first of them.
  WriteBytes(dir.file("MESAJ.Z"), QByteArray("\xFF\xFE" "1\0" "3\0" "8\0", 8));  // UTF-16, no line end
  QString code;
  ASSERT_EQ(FindMessageKind(dir.path(), code), kOzelKod);
  EXPECT_EQ(code, "138 ŞşğÜÇ");
  MarkMessageFiles(dir.path(), kOzelKod, "HATA : İ");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.X")), "138 \xDE\xFE\xF0\xDC\xC7\r\n400000000000000HATA : \xDD\r\n");
  // The partner's bytes stay, the added line is written as the file is.
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.Y")), "\xEF\xBB\xBF" "138 \xC4\xB0\r\n400000000000000HATA : \xC4\xB0\r\n");
  // The UTF-16 file is checked through its decoded lines, so only the text of the added line is
  // fixed here, not its exact byte layout.
  EXPECT_EQ(textfile::readLines(dir.file("MESAJ.Z")), QStringList({"138", "400000000000000HATA : İ"}));
}

TEST(MessageFiles, ThePartnersBytesStayByteForByte) {
  // Bytes 1254 leaves undefined, LF and CR line ends, trailing blanks: only
  // the added lines are the program's.
  TempDir dir;
  // The length 32 keeps the embedded zero byte and all that follows it. The mix of LF and a lone
  // CR means only a byte-exact comparison proves that nothing was normalised.
  const QByteArray partner("110 \x81\x8D\x8E\x8F\x90\x9D\x9E \n2000\rba\xFEka\x00sat\xFDr  \n", 32);
  WriteBytes(dir.file("MESAJ.1"), partner);
  MarkMessageFiles(dir.path(), kDoviz, "...");
  EXPECT_EQ(ReadBytes(dir.file("MESAJ.1")), partner + "200000000000000\r\n");
}

// MessageFilePaths leaves out a folder and a symbolic link named like message files. The link
// target hedef holds a kind-2 line yet stays unmarked, and the count MarkMessageFiles returns is
// the one real file.
TEST(MessageFiles, EntriesThatAreNoRegularFilesAreSkipped) {
  TempDir dir;
  QDir().mkpath(dir.file("MESAJ.1"));                                  // a folder
  WriteBytes(dir.file("hedef"), "108\r\n");
  QFile::link(dir.file("hedef"), dir.file("MESAJ.2"));                 // a link
  WriteBytes(dir.file("MESAJ.3"), "110\r\n");
  EXPECT_EQ(MessageFilePaths(dir.path()), QStringList{dir.file("MESAJ.3")});
  QString code;
  EXPECT_EQ(FindMessageKind(dir.path(), code), kDoviz);
  EXPECT_EQ(MarkMessageFiles(dir.path(), kDoviz, "..."), 1);
  EXPECT_EQ(ReadBytes(dir.file("hedef")), "108\r\n");
}

// A name is the folder's bytes: one that is not UTF-8 (a partner writing
// names in 1254) is found, read, marked and repaired like any other.
TEST(MessageFiles, AFileWhoseNameIsNotUtf8IsHandledByItsBytes) {
  // Each raw name is tried in a fresh folder, and the hex form in the trace tells which name a
  // failure belongs to.
  const QByteArray names[] = {QByteArray("MESAJ.\xFE\xFD\xF0"), QByteArray("mesaj.\xED\xB2\x80"),
                              QByteArray("MESAJ.a\xC3"), QByteArray("MESAJ.\xC3\xBC\xFF")};
  for (const QByteArray& raw : names) {
    SCOPED_TRACE(raw.toHex().toStdString());
    TempDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + raw;
    // The helpers reach the file with POSIX calls on the exact name bytes, so the check does not
    // depend on how the name converts to QString.
    const auto write = [&](const QByteArray& bytes) {
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
      ::close(fd);
    };
    const auto read = [&] {
      // At most 4096 bytes are read, which is enough for these files. "<unreadable>" on a failed
      // open or read turns a vanished file into a plain mismatch.
      QByteArray all(4096, '\0');
      const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
      const ssize_t n = fd < 0 ? -1 : ::read(fd, all.data(), all.size());
      if (fd >= 0) ::close(fd);
      return n < 0 ? QByteArray("<unreadable>") : all.left(int(n));
    };
    write("108\r\n");
    WriteBytes(dir.file("MESAJ.Z"), "200\r\n");
    const QStringList paths = MessageFilePaths(dir.path());
    ASSERT_EQ(paths.size(), 2);
    // The test does not depend on the order of the entries: the named file is picked by excluding
    // MESAJ.Z. FileNameToBytes must give back the exact bytes on disk.
    const QString named = paths[0] == dir.file("MESAJ.Z") ? paths[1] : paths[0];
    EXPECT_TRUE(paths.contains(dir.file("MESAJ.Z")));
    EXPECT_EQ(FileNameToBytes(named), path);
    QString code;
    EXPECT_EQ(FindMessageKind(dir.path(), code), kCari);
    EXPECT_EQ(code, "108");
    // The count is 1 even though MESAJ.Z, whose first line starts with 200, also gets the line, as
    // the last check of the loop shows.
    EXPECT_EQ(MarkMessageFiles(dir.path(), kCari, "..."), 1);
    EXPECT_EQ(read(), "108\r\n200000000000000\r\n");
    // A marking killed after its rename is repaired by the next scan.
    const pid_t marker = ::fork();
    if (marker == 0) {
      ReplaceHooks hooks;
      hooks.at = [&](MarkStep s) {
        if (s == MarkStep::Checked) {
          const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
          (void)!::write(fd, "EK\r\n", 4);
          ::close(fd);
        }
        if (s == MarkStep::Renamed) ::raise(SIGKILL);
      };
      AppendLineByReplacing(named, "300000000000000", hooks);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(marker, &status, 0);
    // This proves the child died in its hook rather than finishing the append.
    ASSERT_TRUE(WIFSIGNALED(status));
    // The next scan completes the interrupted marking. The status line comes after the earlier
    // content and EK follows it, so the bytes added in between survive. Two folder entries mean no
    // leftover temporary file.
    EXPECT_EQ(FindMessageKind(dir.path(), code), kCari);
    EXPECT_EQ(read(), "108\r\n200000000000000\r\n300000000000000\r\nEK\r\n");
    EXPECT_EQ(ReadFolder(dir.path()).size(), 2);  // nothing left beside them
    EXPECT_EQ(ReadBytes(dir.file("MESAJ.Z")), "200\r\n200000000000000\r\n");
  }
  // Its name in a report shows the 1254 characters the bytes stand for.
  EXPECT_EQ(MessageFileReadError(FileNameFromBytes("/m/MESAJ.\xFE\xFD\xF0"), ENOENT),
            "Mesaj Dosyası Okunamadı. Dosya : /m/MESAJ.şığ Hata : Dosya ya da klasör bulunamadı");
}

namespace {

// Recorder stands in for the server call. It logs each call as name:type and throws for the name
// in failOn, so the tests can see how triggers report a failed import.
struct Recorder {
  QStringList calls;  // "FILE:type"
  QString failOn;     // a file name whose import fails
  // The callable captures this, so the Recorder must outlive every ImportTriggers using it; here
  // it is declared first.
  ImportCall call() {
    return [this](const QString& path, int type) {
      // Only the last path segment is kept, so the records do not depend on the temporary folder.
      const QString name = path.section('/', -1);
      calls << name + ':' + QString::number(type);
      if (name == failOn) throw std::runtime_error(("HATA : " + name + " bozuk").toStdString());
    };
  }
};

}  // namespace

// With no files, four triggers return a not-found text, while ImportDovizKurFile,
// ImportOzelKodFile and ImportUrunTkstFile return empty. No import call is made.
TEST(ImportTriggers, MissingFileTextsAndNoServerCall) {
  TempDir dir;
  Recorder r;
  ImportTriggers t(r.call(), dir.path());
  EXPECT_EQ(t.ImportUrunFile("107"), "Ürün Dosyası Bulunamadı.");
  EXPECT_EQ(t.ImportCariFile(), "Cari Dosyası Bulunamadı.");
  EXPECT_EQ(t.ImportKasiyerFile(), "Kasiyer Dosyası Bulunamadı.");
  EXPECT_EQ(t.ImportPromoFile(), "Promosyon Dosyası Bulunamadı.");
  EXPECT_EQ(t.ImportDovizKurFile(), "");
  EXPECT_EQ(t.ImportOzelKodFile(), "");
  EXPECT_EQ(t.ImportUrunTkstFile(), "");
  // A price-level file alone does not import the products' levels.
  WriteBytes(dir.file("URUNTKST.DAT"), "x\r\n");
  EXPECT_EQ(t.ImportUrunFile("107"), "Ürün Dosyası Bulunamadı.");
  // A folder is no file.
  QDir().mkpath(dir.file("CARI.DAT"));
  EXPECT_EQ(t.ImportCariFile(), "Cari Dosyası Bulunamadı.");
  EXPECT_TRUE(r.calls.isEmpty());
}

// Each trigger pairs a fixed file name with a type code. The trailing separator on the folder
// checks that paths get exactly one slash.
TEST(ImportTriggers, PathsAndFileTypes) {
  TempDir dir;
  for (const char* name : {"CARI.DAT", "KASIYER.DAT", "PROMO.DAT", "DOVIZKUR.DAT", "OZELKOD.DAT"})
    WriteBytes(dir.file(name), "x\r\n");
  Recorder r;
  QStringList paths;
  // This wrapper keeps the full paths; the Recorder keeps only the names.
  ImportTriggers t([&](const QString& path, int type) { paths << path; r.call()(path, type); },
                   dir.path() + '/');
  EXPECT_EQ(t.ImportCariFile(), "");
  EXPECT_EQ(t.ImportKasiyerFile(), "");
  EXPECT_EQ(t.ImportPromoFile(), "");
  EXPECT_EQ(t.ImportDovizKurFile(), "");
  EXPECT_EQ(t.ImportOzelKodFile(), "");
  EXPECT_EQ(r.calls, QStringList({"CARI.DAT:108", "KASIYER.DAT:109", "PROMO.DAT:111",
                                  "DOVIZKUR.DAT:110", "OZELKOD.DAT:138"}));
  EXPECT_EQ(paths.first(), dir.path() + "/CARI.DAT");  // one separator, with or without a trailing one
}

// Without URUNTKST.DAT, code "107" gives type 107, while "1071" and "11401" both give 1071. Once
// the price file exists, "11401" gives 1072, followed by URUNTKST.DAT with type 129.
TEST(ImportTriggers, ProductFileTypeFollowsThePriceFileAndTheMessageCode) {
  TempDir dir;
  WriteBytes(dir.file("URUN.DAT"), "x\r\n");
  Recorder r;
  ImportTriggers t(r.call(), dir.path());
  EXPECT_EQ(t.ImportUrunFile("107"), "");
  EXPECT_EQ(t.ImportUrunFile("1071"), "");
  EXPECT_EQ(t.ImportUrunFile("11401"), "");
  EXPECT_EQ(r.calls, QStringList({"URUN.DAT:107", "URUN.DAT:1071", "URUN.DAT:1071"}));
  r.calls.clear();
  WriteBytes(dir.file("URUNTKST.DAT"), "x\r\n");
  EXPECT_EQ(t.ImportUrunFile("11401"), "");
  EXPECT_EQ(r.calls, QStringList({"URUN.DAT:1072", "URUNTKST.DAT:129"}));
}

// Both files are imported even when the first one throws, and the returned text comes from the
// last failing import. With URUNTKST.DAT present, code "107" also gives 1072.
TEST(ImportTriggers, AFailedProductImportStillRunsThePriceLevelsAndTheLastErrorWins) {
  TempDir dir;
  WriteBytes(dir.file("URUN.DAT"), "x\r\n");
  WriteBytes(dir.file("URUNTKST.DAT"), "x\r\n");
  Recorder r;
  ImportTriggers t(r.call(), dir.path());
  r.failOn = "URUN.DAT";
  EXPECT_EQ(t.ImportUrunFile("107"), "HATA : URUN.DAT bozuk");
  EXPECT_EQ(r.calls, QStringList({"URUN.DAT:1072", "URUNTKST.DAT:129"}));
  r.failOn = "URUNTKST.DAT";
  EXPECT_EQ(t.ImportUrunFile("107"), "HATA : URUNTKST.DAT bozuk");
}

// Every trigger refuses a symbolic link to a file in another folder and a named pipe, answering
// with a text that names the file, and no import call is made.
TEST(ImportTriggers, ALinkOrAnEntryThatIsNoRegularFileIsNeverHandedToTheServer) {
  TempDir dir, secret;
  WriteBytes(secret.file("gizli"), "only the server's account may read this\r\n");
  Recorder r;
  ImportTriggers t(r.call(), dir.path());
  const struct {
    const char* file;
    std::function<QString()> trigger;
  } cases[] = {
      {"URUN.DAT", [&] { return t.ImportUrunFile("107"); }},
      {"CARI.DAT", [&] { return t.ImportCariFile(); }},
      {"KASIYER.DAT", [&] { return t.ImportKasiyerFile(); }},
      {"PROMO.DAT", [&] { return t.ImportPromoFile(); }},
      {"DOVIZKUR.DAT", [&] { return t.ImportDovizKurFile(); }},
      {"OZELKOD.DAT", [&] { return t.ImportOzelKodFile(); }},
      {"URUNTKST.DAT", [&] { return t.ImportUrunTkstFile(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const QString expected = QString(c.file) + " Dosyası Alınmadı: Sembolik Bağlantı ya da Düz Dosya Değil.";
    ASSERT_TRUE(QFile::link(secret.file("gizli"), dir.file(c.file)));
    EXPECT_EQ(c.trigger(), expected);
    QFile::remove(dir.file(c.file));
    // A pipe is neither a link nor a regular file, so it is the second kind of entry to be
    // refused.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(c.file)).constData(), 0600), 0);  // a pipe
    EXPECT_EQ(c.trigger(), expected);
    QFile::remove(dir.file(c.file));
  }
  // A linked price-level file beside a real product file stops both.
  WriteBytes(dir.file("URUN.DAT"), "x\r\n");
  QFile::link(secret.file("gizli"), dir.file("URUNTKST.DAT"));
  EXPECT_EQ(t.ImportUrunFile("107"), "URUNTKST.DAT Dosyası Alınmadı: Sembolik Bağlantı ya da Düz Dosya Değil.");
  EXPECT_TRUE(r.calls.isEmpty());
}

// The mode 0664 must survive marking. Owner and group are checked only as root, the only account
// here allowed to chown the file to another user.
TEST(MessageFiles, AMarkedFileKeepsModeOwnerAndGroupWherePossible) {
  TempDir dir;
  const QString path = dir.file("MESAJ.1");
  WriteBytes(path, "110\r\n");
  const QByteArray local = QFile::encodeName(path);
  ASSERT_EQ(::chmod(local.constData(), 0664), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(local.constData(), 12345, 12346), 0);  // the partner's account
  }
  MarkMessageFiles(dir.path(), kDoviz, "...");
  struct stat st{};
  ASSERT_EQ(::stat(local.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  if (root) {
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 12346u);
  }
  EXPECT_EQ(ReadBytes(path), "110\r\n200000000000000\r\n");
}
