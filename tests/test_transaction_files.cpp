// Transaction files: names, the text and its atomic writing, the day pass
// over registers and kinds, and the Z-report files.
#include "ConnectionOutage.h"
#include "TransactionTestSupport.h"
#include "platform/TextFile1254.h"
#include "transactions/DayPass.h"
#include "transactions/DayPassMemory.h"
#include "transactions/HareketFileNames.h"
#include "transactions/HareketFileWriter.h"
#include "transactions/ZReports.h"

#include <QFile>
#include <chrono>
#include <thread>
#include <sys/stat.h>
#include <QLocale>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace transactions;

namespace {

db::ResultSet Rows(std::initializer_list<QVariant> values) {
  db::ResultSet rs;
  rs.columns << "DATA";
  for (const QVariant& v : values) rs.rows.append({v});
  return rs;
}

const QVariant kNull = QVariant();

QDateTime MTime(const QString& path) { return QFileInfo(path).lastModified(); }

void SetOldTime(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
}

}  // namespace

TEST(TransactionFileNames, DayMonthTwoDigitYearAndThreeDigitRegister) {
  struct Case { const char* kasa; QDate day; const char* hr; } cases[] = {
      {"1", {2024, 9, 16}, "Hr160924.001"}, {"7", {2025, 2, 1}, "Hr010225.007"},
      {"255", {2025, 12, 31}, "Hr311225.255"}, {"1234", {2000, 1, 5}, "Hr050100.1234"},
      {" 7 ", {2025, 2, 1}, "Hr010225.007"}, {"", {2025, 2, 1}, "Hr010225.000"}};
  // Whatever the desktop's language and date format.
  const QLocale before;
  for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::Turkish, QLocale::Turkey)}) {
    QLocale::setDefault(locale);
    for (const auto& c : cases) {
      EXPECT_EQ(BuildHrFileName(c.kasa, c.day), c.hr);
      EXPECT_EQ(BuildHdFileName(c.kasa, c.day), "Hd" + QString(c.hr).mid(2));
      EXPECT_EQ(BuildHiFileName(c.kasa, c.day), "Hi" + QString(c.hr).mid(2));
    }
  }
  QLocale::setDefault(before);
  // The partner takes none of the temporary names.
  for (const char* name : {"Hr160924.001", "Hd160924.001", "Hi160924.001", "ZRAP0012.001"})
    for (const QString& prefix : kPartnerFilePrefixes)
      EXPECT_FALSE(TemporaryFileName(name).startsWith(prefix, Qt::CaseInsensitive)) << name;
}

TEST(TransactionFileText, RowsEachWithCrLfThenAnEmptyLineOrNothingWhenBlank) {
  struct Case { db::ResultSet rows; QString text; } cases[] = {
      {Rows({"1,00001,A", "1,00002,B"}), "1,00001,A\r\n1,00002,B\r\n\r\n"},
      {Rows({kNull, "x"}), "\r\nx\r\n\r\n"},  // a NULL row is an empty line
      {Rows({"  ", kNull, "\t"}), ""},
      {Rows({"a\nb"}), "a\nb\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(HareketFileText(c.rows), c.text);
}

struct TransactionWriting : ::testing::Test {
  TempDir dir;
  QString file(const char* name = "Hr160924.001") const { return dir.file(name); }
  WriteOutcome write(const db::ResultSet& rows, const char* name = "Hr160924.001") {
    return WriteHareketFile(rows, dir.path(), name);
  }
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TEST_F(TransactionWriting, WritesCodePage1254WithCrLfAndTheFinalEmptyLine) {
  EXPECT_EQ(write(Rows({"1,00001,ĞÜŞİÖÇğüşıöç", "1,00002,x"})), WriteOutcome::Written);
  EXPECT_EQ(ReadBytes(file()), QByteArray("1,00001,\xD0\xDC\xDE\xDD\xD6\xC7\xF0\xFC\xFE\xFD\xF6\xE7\r\n"
                                          "1,00002,x\r\n\r\n"));
  EXPECT_EQ(entries(), QStringList({"Hr160924.001"}));  // no temporary file left behind
}

TEST_F(TransactionWriting, UnchangedTextIsNotRewrittenAndKeepsItsTimeStamp) {
  ASSERT_EQ(write(Rows({"A", kNull, "B"})), WriteOutcome::Written);
  SetOldTime(file());
  const QDateTime stamp = MTime(file());
  EXPECT_EQ(write(Rows({"A", kNull, "B"})), WriteOutcome::Unchanged);
  EXPECT_EQ(MTime(file()), stamp);
  // A change of letter case is a change.
  EXPECT_EQ(write(Rows({"a", kNull, "B"})), WriteOutcome::Written);
  EXPECT_EQ(ReadBytes(file()), QByteArray("a\r\n\r\nB\r\n\r\n"));
  // A lone line feed reads back as a line break of its own: written each time.
  EXPECT_EQ(write(Rows({"a\nb"})), WriteOutcome::Written);
  EXPECT_EQ(write(Rows({"a\nb"})), WriteOutcome::Written);
  EXPECT_EQ(entries(), QStringList({"Hr160924.001"}));
}

TEST_F(TransactionWriting, NoRowsLeavesTheFileAndBlankRowsEmptyIt) {
  EXPECT_EQ(write(Rows({})), WriteOutcome::NoRows);
  EXPECT_EQ(write(Rows({" ", kNull})), WriteOutcome::Unchanged);  // nothing there, nothing to write
  EXPECT_TRUE(entries().isEmpty());

  WriteBytes(file(), "old\r\n\r\n");
  SetOldTime(file());
  const QDateTime stamp = MTime(file());
  EXPECT_EQ(write(Rows({})), WriteOutcome::NoRows);
  EXPECT_EQ(ReadBytes(file()), "old\r\n\r\n");
  EXPECT_EQ(MTime(file()), stamp);
  EXPECT_EQ(write(Rows({" ", kNull})), WriteOutcome::Written);
  EXPECT_EQ(ReadBytes(file()), QByteArray());
}

TEST_F(TransactionWriting, FailedWriteOrRenameIsAnErrorAndLeavesTheOldFileWhole) {
  WriteBytes(file(), "old\r\n\r\n");
  // The temporary file cannot be made: a folder holds its name.
  ASSERT_TRUE(QDir(dir.path()).mkdir(TemporaryFileName("Hr160924.001")));
  EXPECT_THROW(write(Rows({"new"})), textfile::FileError);
  EXPECT_EQ(ReadBytes(file()), "old\r\n\r\n");
  ASSERT_TRUE(QDir(dir.path()).rmdir(TemporaryFileName("Hr160924.001")));

  // The rename fails: the target is a folder that is not empty.
  const QString target = dir.file("Hd160924.001");
  ASSERT_TRUE(QDir().mkpath(target + "/inner"));
  try {
    textfile::replaceFile(target, "new", TemporaryFileName("Hd160924.001"));
    ADD_FAILURE() << "no error";
  } catch (const textfile::FileError& e) {
    EXPECT_TRUE(QString(e.what()).startsWith("Dosya Yazılamadı. Dosya : " + target + " Hata : ")) << e.what();
  }
  EXPECT_TRUE(QFileInfo(target + "/inner").isDir());
  EXPECT_EQ(entries(), QStringList({"Hd160924.001", "Hr160924.001"}));  // no temporary file left
  EXPECT_EQ(ReadBytes(file()), "old\r\n\r\n");
}

// The mode of the file in place is kept only when it is a regular file: a
// link named like a transaction file (whose own mode reads 0777) is replaced
// by a regular file with the usual mode, and what it pointed to is untouched.
TEST_F(TransactionWriting, ALinkIsReplacedByAFileOfTheUsualModeAndAFilesModeIsKept) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto mode = [](const QString& p) {
    struct stat st {};
    ::lstat(QFile::encodeName(p).constData(), &st);
    return st.st_mode & 07777;
  };
  TempDir elsewhere;
  const QString pointed = elsewhere.file("target");
  WriteBytes(pointed, "A\r\n\r\n");  // the same text the file is to hold
  ::chmod(QFile::encodeName(pointed).constData(), 0600);
  ASSERT_TRUE(QFile::link(pointed, file()));
  EXPECT_EQ(write(Rows({"A"})), WriteOutcome::Written);
  EXPECT_FALSE(QFileInfo(file()).isSymLink());
  EXPECT_EQ(mode(file()), 0644 & ~mask);
  EXPECT_EQ(ReadBytes(file()), "A\r\n\r\n");
  EXPECT_EQ(mode(pointed), 0600u);
  // A new file: the usual mode; a regular file keeps its own.
  EXPECT_EQ(write(Rows({"B"}), "Hi160924.001"), WriteOutcome::Written);
  EXPECT_EQ(mode(file("Hi160924.001")), 0644 & ~mask);
  ::chmod(QFile::encodeName(file()).constData(), 0640);
  EXPECT_EQ(write(Rows({"C"})), WriteOutcome::Written);
  EXPECT_EQ(mode(file()), 0640u);
}

TEST(ZReportFiles, NamesAndTextWithCrLf) {
  EXPECT_EQ(ZRaporFileName("0012", "001"), "ZRAP0012.001");
  struct Case { QString info; QString text; } cases[] = {
      {"", ""}, {QString(), ""}, {"A\nB", "A\r\nB\r\n"}, {"A\r\nB\r\n", "A\r\nB\r\n"},
      {"A\rB\r\n\r\nC", "A\r\nB\r\n\r\nC\r\n"}};
  for (const auto& c : cases) EXPECT_EQ(ZRaporFileText(c.info), c.text);
}

struct DayPassTest : ::testing::Test, TransactionFixture {
  const QDate day{2024, 9, 16};
  DayPassResult run(bool timerMode) {
    return CreateHareketFiles(conn(), day, timerMode, DayPassSettings::FromIni());
  }
  // Registers 4 to last beside the fixture's three, coded KASA000004, ...
  void addRegistersUpTo(int last) {
    conn().query("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
                 "SELECT g, 'KASA' || lpad(g::text, 6, '0') FROM generate_series(4, ?) g",
                 {last});
  }
};

TEST_F(DayPassTest, WritesEveryKindOfEveryRegisterWithDocumentsAndOnlyChangedFiles) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 2, 50, day, true);  // register 3 has no documents
  InsertDemoReceipts(conn(), 1, 3, day.addDays(1), false);
  DayPassResult r = run(false);
  EXPECT_TRUE(r.folderFound);
  EXPECT_EQ(r.firstError, "");
  EXPECT_EQ(r.filesWritten, 6);
  EXPECT_EQ(files(), QStringList({"Hd160924.001", "Hd160924.002", "Hi160924.001", "Hi160924.002",
                                  "Hr160924.001", "Hr160924.002"}));
  for (int kasa : {1, 2})
    for (const char* tip : {"HR", "HD", "HI"}) {
      const QString name = QString(tip).left(1) + QString(tip).mid(1).toLower() + "160924.00" + QString::number(kasa);
      EXPECT_EQ(bytes(name), expected(tip, kasa, day)) << name.toStdString();
    }
  EXPECT_TRUE(QFileInfo(appDir.file("Temp")).isDir());

  // Nothing changed: nothing written.
  EXPECT_EQ(run(false).filesWritten, 0);
  // One more line on register 2's sales: only that file.
  conn().exec("UPDATE HAREKET SET Tutar = Tutar + 1 WHERE Belge_ID = 'DEMO-20240916-2-1' AND Satir = 1");
  r = run(false);
  EXPECT_EQ(r.filesWritten, 1);
  EXPECT_EQ(bytes("Hr160924.002"), expected("HR", 2, day));
}

// One rule for the timer and the window: with IADEHR on the returns are in
// the sales file and no returns file is written; a returns file written
// earlier that day steps aside under a name the partner does not take.
TEST_F(DayPassTest, IadeHrPutsReturnsIntoTheSalesFileInBothModesAndSetsAnEarlierReturnsFileAside) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 1, 40, day, true);
  run(true);  // IADEHR off: the returns file of the day
  const QByteArray earlierHd = bytes("Hd160924.001");
  ASSERT_EQ(earlierHd, expected("HD", 1, day));
  const QString aside = AsideFileName("Hd160924.001");
  for (const QString& prefix : kPartnerFilePrefixes) EXPECT_FALSE(aside.startsWith(prefix, Qt::CaseInsensitive));
  for (const char* value : {"1", "257"})  // the lowest eight bits count
    for (bool timerMode : {true, false}) {
      WriteIniValue("DB", "IADEHR", value);
      const DayPassResult r = run(timerMode);
      EXPECT_EQ(r.firstError, "");
      EXPECT_EQ(files(), QStringList({"Hi160924.001", "Hr160924.001", aside})) << timerMode;
      EXPECT_EQ(bytes(aside), earlierHd);
      EXPECT_EQ(bytes("Hr160924.001"), expected("HR", 1, day, true));
      EXPECT_TRUE(bytes("Hr160924.001").contains(",24,GPS,"));
    }
  // A returns file that turns up again (another program) steps aside too.
  WriteBytes(path("Hd160924.001"), "again\r\n");
  run(false);
  EXPECT_FALSE(QFileInfo::exists(path("Hd160924.001")));
  EXPECT_EQ(bytes(aside), "again\r\n");
  // A returns file that cannot step aside: the sales file stays as it was.
  WriteBytes(path("Hd160924.001"), "kept\r\n");
  ASSERT_TRUE(QFile::remove(path(aside)));
  ASSERT_TRUE(QDir().mkpath(path(aside) + "/inner"));  // a folder that is not empty holds the name
  WriteBytes(path("Hr160924.001"), "old sales\r\n");
  const DayPassResult blocked = run(true);
  EXPECT_TRUE(blocked.firstError.startsWith("Hd160924.001 yazılamadı: kasa 1, 16.09.2024: "))
      << blocked.firstError.toStdString();
  EXPECT_EQ(bytes("Hd160924.001"), "kept\r\n");
  EXPECT_EQ(bytes("Hr160924.001"), "old sales\r\n");
  ASSERT_TRUE(QDir(path(aside)).removeRecursively());
  // "256" is off: the returns go back into their own file.
  WriteIniValue("DB", "IADEHR", "256");
  run(false);
  EXPECT_EQ(bytes("Hd160924.001"), expected("HD", 1, day));
  EXPECT_FALSE(bytes("Hr160924.001").contains(",24,GPS,"));
}

TEST_F(DayPassTest, MissingFolderDoesNothingButTheTempFolder) {
  for (const QString& folder : {QString(), hareketDir.file("yok")}) {
    WriteIniValue("DB", "PATHHAREKET", folder);
    db::Connection unopened;  // no call is made
    const DayPassResult r = CreateHareketFiles(unopened, day, true, DayPassSettings::FromIni());
    EXPECT_FALSE(r.folderFound);
    EXPECT_TRUE(QFileInfo(appDir.file("Temp")).isDir());
  }
  EXPECT_TRUE(files().isEmpty());
}

TEST_F(DayPassTest, AFailingRegisterOrKindDoesNotStopTheOthersAndTheFirstErrorIsReported) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 25, day, true);
  WriteBytes(path("Hr160924.001"), "old\r\n");
  // Register 1's sales hold an amount past what the file can hold.
  conn().exec("UPDATE HAREKET SET Tutar = 100000000 WHERE Belge_ID = 'DEMO-20240916-1-2' AND Satir = 1");
  // Register 2's returns and register 3's sales cannot be written.
  ASSERT_TRUE(QDir(hareketDir.path()).mkdir(TemporaryFileName("Hd160924.002")));
  ASSERT_TRUE(QDir(hareketDir.path()).mkdir(TemporaryFileName("Hr160924.003")));
  const DayPassResult r = run(false);
  EXPECT_TRUE(r.folderFound);
  EXPECT_EQ(r.firstError, "Hr160924.001 yazılamadı: kasa 1, 16.09.2024: numeric field overflow");
  ASSERT_EQ(r.errors.size(), 3) << r.ErrorText().toStdString();
  EXPECT_TRUE(r.errors[1].startsWith("Hr160924.003 yazılamadı: kasa 3, 16.09.2024: Dosya Yazılamadı. Dosya : "))
      << r.errors[1].toStdString();
  EXPECT_TRUE(r.errors[2].startsWith("Hd160924.002 yazılamadı: kasa 2, 16.09.2024: Dosya Yazılamadı. Dosya : "))
      << r.errors[2].toStdString();
  EXPECT_EQ(r.ErrorText(), r.errors.join('\n'));
  EXPECT_EQ(bytes("Hr160924.001"), "old\r\n");  // the old file is whole
  for (const char* name : {"Hd160924.001", "Hi160924.001", "Hr160924.002", "Hi160924.002", "Hd160924.003",
                           "Hi160924.003"})
    EXPECT_TRUE(QFileInfo::exists(path(name))) << name;
  EXPECT_FALSE(QFileInfo::exists(path("Hd160924.002")));
  EXPECT_FALSE(QFileInfo::exists(path("Hr160924.003")));
}

// Past one call's group of registers: every file is still SP_HAREKET_LIST's,
// and a register whose data fails in a later group fails alone.
TEST_F(DayPassTest, ManyRegistersGiveEachRegistersLinesAndABadOneFailsAlone) {
  REQUIRE_TEST_SERVER();
  constexpr int kRegisters = 130;
  addRegistersUpTo(kRegisters);
  InsertDemoReceipts(conn(), kRegisters, 25, day, true);
  conn().exec("UPDATE HAREKET SET Tutar = 100000000 WHERE Belge_ID = 'DEMO-20240916-120-2' AND Satir = 1");
  const DayPassResult r = run(true);
  EXPECT_EQ(r.errors, QStringList({"Hr160924.120 yazılamadı: kasa 120, 16.09.2024: numeric field overflow"}));
  EXPECT_EQ(r.filesWritten, 3 * kRegisters - 1);
  for (int kasa = 1; kasa <= kRegisters; ++kasa)
    for (const char* tip : {"HR", "HD", "HI"}) {
      const QString name = QString(tip).left(1) + QString(tip).mid(1).toLower() + "160924." +
                           QStringLiteral("%1").arg(kasa, 3, 10, QChar('0'));
      if (kasa == 120 && QString(tip) == "HR")
        EXPECT_FALSE(QFileInfo::exists(path(name)));
      else
        EXPECT_EQ(bytes(name), expected(tip, kasa, day)) << name.toStdString();
    }
}

// A group's files are written side by side; the errors of the files that
// cannot be written still come in the registers' order, each file once.
TEST_F(DayPassTest, FilesOfAGroupThatCannotBeWrittenAreReportedInRegisterOrder) {
  REQUIRE_TEST_SERVER();
  constexpr int kRegisters = 40;
  addRegistersUpTo(kRegisters);
  InsertDemoReceipts(conn(), kRegisters, 5, day, false);
  QStringList expectedErrors;
  for (int kasa = 1; kasa <= kRegisters; kasa += 3) {
    const QString name = QStringLiteral("Hr160924.%1").arg(kasa, 3, 10, QChar('0'));
    ASSERT_TRUE(QDir(hareketDir.path()).mkdir(TemporaryFileName(name)));
    expectedErrors << QStringLiteral("%1 yazılamadı: kasa %2, 16.09.2024: Dosya Yazılamadı. Dosya : ").arg(name).arg(kasa);
  }
  const DayPassResult r = run(true);
  ASSERT_EQ(r.errors.size(), expectedErrors.size()) << r.ErrorText().toStdString();
  for (qsizetype i = 0; i < expectedErrors.size(); ++i)
    EXPECT_TRUE(r.errors[i].startsWith(expectedErrors[i])) << r.errors[i].toStdString();
  for (int kasa = 1; kasa <= kRegisters; ++kasa) {
    const QString name = QStringLiteral("Hr160924.%1").arg(kasa, 3, 10, QChar('0'));
    if (kasa % 3 == 1)
      EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    else
      EXPECT_EQ(bytes(name), expected("HR", kasa, day)) << name.toStdString();
  }
}

// Registers whose lines cannot be built and files that cannot be written,
// in two groups of registers: every error comes in the registers' order,
// whichever was met first.
TEST_F(DayPassTest, ErrorsOfLinesAndOfFilesComeInTheRegistersOrder) {
  REQUIRE_TEST_SERVER();
  constexpr int kRegisters = 70;
  addRegistersUpTo(kRegisters);
  InsertDemoReceipts(conn(), kRegisters, 3, day, false);
  const auto name = [](int kasa) { return QStringLiteral("Hr160924.%1").arg(kasa, 3, 10, QChar('0')); };
  QStringList expectedErrors;
  for (int kasa : {13, 16, 40, 55, 61}) {
    if (kasa == 16 || kasa == 55) {  // an amount past what the file can hold
      conn().exec(QStringLiteral("UPDATE HAREKET SET Tutar = 100000000 WHERE Belge_ID = 'DEMO-20240916-%1-2' "
                                 "AND Satir = 1").arg(kasa));
      expectedErrors << QStringLiteral("%1 yazılamadı: kasa %2, 16.09.2024: numeric field overflow").arg(name(kasa)).arg(kasa);
    } else {
      ASSERT_TRUE(QDir(hareketDir.path()).mkdir(TemporaryFileName(name(kasa))));
      expectedErrors << QStringLiteral("%1 yazılamadı: kasa %2, 16.09.2024: Dosya Yazılamadı. Dosya : ").arg(name(kasa)).arg(kasa);
    }
  }
  const DayPassResult r = run(true);
  ASSERT_EQ(r.errors.size(), expectedErrors.size()) << r.ErrorText().toStdString();
  for (qsizetype i = 0; i < expectedErrors.size(); ++i)
    EXPECT_TRUE(r.errors[i].startsWith(expectedErrors[i])) << r.ErrorText().toStdString();
  EXPECT_EQ(r.firstError, r.errors[0]);
}

// The pass builds every other group's lines on a second connection; where
// the server grants none, the pass builds every group on its own and is
// otherwise the same.
TEST_F(DayPassTest, WithoutASecondConnectionEveryGroupIsBuiltOnTheFirst) {
  REQUIRE_TEST_SERVER();
  constexpr int kRegisters = 30;
  addRegistersUpTo(kRegisters);
  InsertDemoReceipts(conn(), kRegisters, 25, day, true);
  conn().exec(QStringLiteral("ALTER DATABASE \"%1\" CONNECTION LIMIT 1").arg(database->name()));
  EXPECT_THROW(db::Connection().open(database->connStr()), db::DbError);
  const DayPassResult r = run(true);
  EXPECT_EQ(r.errors, QStringList());
  EXPECT_EQ(r.registersBuilt, kRegisters);
  for (int kasa = 1; kasa <= kRegisters; ++kasa)
    for (const char* tip : {"HR", "HD", "HI"}) {
      const QString name = QString(tip).left(1) + QString(tip).mid(1).toLower() + "160924." +
                           QStringLiteral("%1").arg(kasa, 3, 10, QChar('0'));
      EXPECT_EQ(bytes(name), expected(tip, kasa, day)) << name.toStdString();
    }
  conn().exec(QStringLiteral("ALTER DATABASE \"%1\" CONNECTION LIMIT -1").arg(database->name()));
}

TEST_F(DayPassTest, ALostConnectionIsOpenedAgainByTheNextPass) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 1, 5, day, false);
  db::Connection own;
  own.open(database->connStr());
  run(false);
  const QVariant pid = own.query("SELECT pg_backend_pid()").rows[0][0];
  QFile::remove(path("Hr160924.001"));
  DayPassResult r;
  {
    // The server restarts and refuses connections for a while.
    RefusedConnections refused(database->name());
    TerminateBackend(conn(), pid);
    r = CreateHareketFiles(own, day, true, DayPassSettings::FromIni());
    EXPECT_NE(r.firstError, "");
  }
  r = CreateHareketFiles(own, day, true, DayPassSettings::FromIni());
  EXPECT_EQ(r.firstError, "");
  EXPECT_EQ(bytes("Hr160924.001"), expected("HR", 1, day));
}

TEST_F(DayPassTest, AStopRequestEndsThePassBetweenTwoFiles) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 5, day, false);
  std::atomic<bool> stop{true};
  const DayPassResult r = CreateHareketFiles(conn(), day, false, DayPassSettings::FromIni(), &stop);
  EXPECT_TRUE(r.stopped);
  EXPECT_TRUE(files().isEmpty());
}

// The files are written while the next lines are built: a stop that comes
// among the writes, at whatever file, leaves every register whose files were
// not all written to the next pass.
TEST_F(DayPassTest, AStopAmongTheWritesLeavesEveryUnwrittenFileToTheNextPass) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 25, day, true);  // every kind for every register
  for (int after = 1; after <= 9; ++after) {
    for (const QString& f : files()) QFile::remove(path(f));
    DayPassMemory memory;
    std::atomic<bool> stop{false}, passOver{false};
    std::thread watch([&] {
      while (!passOver && files().size() < after) std::this_thread::sleep_for(std::chrono::microseconds(50));
      stop = true;
    });
    CreateHareketFiles(conn(), day, true, DayPassSettings::FromIni(), &stop, &memory);
    passOver = true;
    watch.join();
    stop = false;
    EXPECT_EQ(CreateHareketFiles(conn(), day, true, DayPassSettings::FromIni(), &stop, &memory).firstError, "");
    for (int kasa = 1; kasa <= 3; ++kasa)
      for (const char* tip : {"HR", "HD", "HI"}) {
        const QString name = QString(tip).left(1) + QString(tip).mid(1).toLower() + "160924.00" + QString::number(kasa);
        EXPECT_EQ(bytes(name), expected(tip, kasa, day)) << name.toStdString() << " stopped after " << after;
      }
  }
}

// A register-day whose documents, lines, discounts and payments did not
// change, and whose files are as the last pass left them, costs no line
// building; any change by the register side reaches the file in the next pass.
TEST_F(DayPassTest, OnlyChangedRegisterDaysAreBuiltAgain) {
  REQUIRE_TEST_SERVER();
  InsertDemoReceipts(conn(), 3, 20, day, true);
  DayPassMemory memory;
  const auto pass = [&] { return CreateHareketFiles(conn(), day, true, DayPassSettings::FromIni(), nullptr, &memory); };
  EXPECT_EQ(pass().registersBuilt, 3);
  EXPECT_EQ(pass().registersBuilt, 0);
  const auto same = [&](int kasa) {
    for (const char* tip : {"HR", "HD", "HI"}) {
      const QString name = QString(tip).left(1) + QString(tip).mid(1).toLower() + "160924.00" + QString::number(kasa);
      // A kind left without lines keeps its last file.
      const QByteArray want = expected(tip, kasa, day);
      if (!want.isEmpty()) {
        EXPECT_EQ(bytes(name), want) << name.toStdString();
      }
    }
  };
  struct Case {
    const char* name;
    const char* sql;
    int built;
  } cases[] = {
      {"receipt added", "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
                        "VALUES ('NEW-1', 'kasa000002 ', 1, '2024-09-16 21:00', 'FIS', 999, 5, 0)", 1},
      {"line added", "INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('NEW-1', 1, 'SAT', 7, 1, 5)", 1},
      {"line changed", "UPDATE HAREKET SET Tutar = 6 WHERE Belge_ID = 'NEW-1'", 1},
      {"discount added", "INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Tutar) VALUES ('NEW-1', 1, 0, -1)", 1},
      {"payment added", "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('NEW-1', 1, 0, 5)", 1},
      {"payment deleted", "DELETE FROM ODEME WHERE Belge_ID = 'NEW-1'", 1},
      {"receipt cancelled", "UPDATE BELGE SET Iptal = 1 WHERE Belge_ID = 'NEW-1'", 1},
      {"receipt moved to register 3", "UPDATE BELGE SET Sicil_No = 'KASA000003' WHERE Belge_ID = 'NEW-1'", 2},
      {"receipt deleted", "DELETE FROM BELGE WHERE Belge_ID = 'NEW-1'", 1},
      {"another day", "INSERT INTO BELGE (Belge_ID, Sicil_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
                      "VALUES ('NEXT-1', 'KASA000001', '2024-09-17 08:00', 'FIS', 1, 5, 0)", 0},
      {"credit type added", "INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (44, 62, 'B')", 3},
      {"register code changed", "UPDATE SERVER_CASHREGISTER SET REGISTERCODE = 'X' WHERE CASHREGISTERNO = 3", 1},
  };
  for (const auto& c : cases) {
    conn().exec(c.sql);
    EXPECT_EQ(pass().registersBuilt, c.built) << c.name;
    for (int kasa : {1, 2}) same(kasa);
    EXPECT_EQ(pass().registersBuilt, 0) << c.name;
  }
  // A file removed or changed by someone else is built and written again.
  QFile::remove(path("Hr160924.001"));
  WriteBytes(path("Hi160924.002"), "other\r\n");
  EXPECT_EQ(pass().registersBuilt, 2);
  same(1);
  same(2);
  // A setting that shapes the lines builds every register.
  WriteIniValue("DB", "YMKKREDINO", "5");
  EXPECT_EQ(pass().registersBuilt, 3);
}

// The day's lines come through index ranges: each register's documents of
// the day through the register-day index, whatever the planner's cost
// settings (at some, the date index looks cheaper and would read the whole
// day once per register), their rows by document; no table is read whole.
TEST_F(DayPassTest, TheSetBasedCallReadsByIndex) {
  REQUIRE_TEST_SERVER();
  addRegistersUpTo(20);
  for (int d = 0; d < 4; ++d) InsertDemoReceipts(conn(), 20, 60, day.addDays(d - 2), true);
  // A year of documents before them (their lines do not matter here).
  conn().exec("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
              "SELECT 'Y-' || d || '-' || r || '-' || n, 'KASA' || lpad(r::text, 6, '0'), 1, "
              "date '2023-09-18' + d + n * interval '1 minute', 'FIS', n, 1, 0 "
              "FROM generate_series(0, 365) d, generate_series(1, 30) n, generate_series(1, 20) r ORDER BY d, n, r", 300);
  // A year of counters.
  conn().exec("INSERT INTO HAREKET_DEGISIKLIK (SICIL, GUN, SAYAC) SELECT 'KASA' || lpad(r::text, 6, '0'), "
              "date '2023-09-01' + d, 1 FROM generate_series(1, 20) r, generate_series(0, 364) d ON CONFLICT DO NOTHING");
  conn().exec("ANALYZE");
  for (const char* cost : {"random_page_cost = 4", "random_page_cost = 1.1", "random_page_cost = 8",
                           "effective_cache_size = '8MB'", "cpu_index_tuple_cost = 0.05"}) {
    conn().exec(QStringLiteral("SET ") + cost);
    for (const char* tip : {"HR", "HD", "HI"}) {
      QString plan;
      for (const auto& row : conn().query(QStringLiteral("EXPLAIN SELECT * FROM SP_HAREKET_GUN_LIST('%1', "
                                                         "'{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20}', "
                                                         "'2024-09-16', 1::tinyint, true)").arg(tip)).rows)
        plan += row[0].toString().toLower() + u'\n';
      EXPECT_TRUE(plan.contains("ix_belge_sicil_tarih")) << cost << '\n' << plan.toStdString();
      EXPECT_FALSE(plan.contains("ix_belge_tarih")) << cost << '\n' << plan.toStdString();
      for (const char* table : {"belge", "hareket", "iskonto", "odeme"})
        EXPECT_FALSE(plan.contains(QStringLiteral("seq scan on %1 ").arg(table))) << cost << ' ' << table << '\n'
                                                                                     << plan.toStdString();
    }
    conn().exec("RESET ALL");
  }
  QString plan;
  for (const auto& row : conn().query("EXPLAIN SELECT * FROM SP_HAREKET_GUN_DURUM('2024-09-16')").rows)
    plan += row[0].toString().toLower() + u'\n';
  EXPECT_FALSE(plan.contains("seq scan on hareket_degisiklik")) << plan.toStdString();
}

struct ZReportTest : ::testing::Test, TransactionFixture {
  void report(const char* sicil, int zNo, const QDateTime& at, const QVariant& info) {
    conn().query("INSERT INTO POS_ZRAPORU (Sicil_No, Z_No, Info, Tarih) VALUES (?, ?, ?, ?)",
                 {sicil, zNo, info, at});
  }
};

TEST_F(ZReportTest, OneFilePerReportOfTheRangeReplacedWhole) {
  REQUIRE_TEST_SERVER();
  const QDate d(2024, 9, 16);
  report("KASA000001", 12, QDateTime(d, QTime(23, 59)), "Z RAPORU\nSATIŞ 10,00\n");
  report("KASA000002", 12, QDateTime(d, QTime(22, 0)), QVariant(QMetaType(QMetaType::QString)));
  report("KASA000003", 12345, QDateTime(d.addDays(1), QTime(8, 0)), "");
  report("KASA000001", 13, QDateTime(d.addDays(2), QTime(8, 0)), "later");
  WriteBytes(path("ZRAP0012.001"), "old text\r\n");
  ZReportResult r = CreateZReportFiles(conn(), d, d.addDays(1), hareketDir.path());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.filesWritten, 3);
  EXPECT_EQ(files(), QStringList({"ZRAP0012.001", "ZRAP0012.002", "ZRAP1234.003"}));
  EXPECT_EQ(bytes("ZRAP0012.001"), "Z RAPORU\r\nSATI\xDE 10,00\r\n");
  EXPECT_EQ(bytes("ZRAP0012.002"), QByteArray());
  EXPECT_EQ(bytes("ZRAP1234.003"), QByteArray());
  // No folder to write into: an error, not silence.
  r = CreateZReportFiles(conn(), d, d, hareketDir.file("yok"));
  EXPECT_NE(r.error, "");
}
