// The settings file as a whole: a write replaces it at once or not at all,
// it stays readable by its owner only, and a read decodes it again only when
// it changed, from any thread.
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/TextFile1254.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testsupport::FileSizeLimit;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

mode_t ModeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

const ini::KeyValues kNineKeys = {
    {"CONNSTR", "Provider=SQLOLEDB.1;Password=gizli;Data Source=127.0.0.1,5432;Initial Catalog=TELMA_VTB"},
    {"PATHDATA", "/veri/data"}, {"PATHHAREKET", "/veri/hareket"}, {"PATHMESAJ", "/veri/mesaj"},
    {"HRTIME", "5"}, {"IADEHR", "0"}, {"AYARLAR", "0"}, {"YMKKREDINO", "3"}, {"OTURUMKODU", "0"}};

}  // namespace

// A full disk, stood in for by a file-size limit: the write fails and says
// so, and the file is the one there was (the keys are written all or none).
TEST(SettingsFile, AWriteThatFailsLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    QByteArray old;  // the file before; empty: none
  } cases[] = {
      {"a file longer than the limit", "[DB]\r\nCONNSTR=Data Source=127.0.0.1,5432;Initial Catalog=TELMA_VTB\r\n"
                                       "PATHDATA=/veri/data\r\n"},
      {"a file the first keys alone would still fit", "[DB]\r\nCONNSTR=x\r\n"},
      {"no file", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const QString path = dir.file("KovantaSelvo.ini");
    if (!c.old.isEmpty()) {
      WriteBytes(path, c.old);
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    {
      FileSizeLimit limit(64);
      try {
        ini::writeValues(path, "DB", kNineKeys);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const ini::WriteError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Dosya Yazılamadı. Dosya : " + path + " Hata : Dosya boyu sınırı aşıldı")
            << c.name;
      }
    }
    if (c.old.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    } else {
      EXPECT_EQ(ReadBytes(path), c.old) << c.name;
      EXPECT_EQ(ModeOf(path), 0600u) << c.name;
    }
    // Nothing is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              c.old.isEmpty() ? QStringList() : QStringList({"KovantaSelvo.ini"}))
        << c.name;
  }
}

TEST(SettingsFile, KeysWrittenTogetherLandAsIfOneByOne) {
  TempDir dir;
  const QString together = dir.file("together.ini"), single = dir.file("single.ini");
  const QByteArray start = "; kept\r\n[Other]\r\nA=1\r\n[db]\r\nhrtime=9\r\n\r\n[Last]\r\nB=2\r\n";
  WriteBytes(together, start);
  WriteBytes(single, start);
  ini::writeValues(together, "DB", kNineKeys);
  for (const auto& [key, value] : kNineKeys) ini::writeValue(single, "DB", key, value);
  EXPECT_EQ(ReadBytes(together), ReadBytes(single));
  EXPECT_EQ(ini::readValue(together, "DB", "HRTIME"), "5");
  EXPECT_EQ(ini::readValue(together, "LAST", "b"), "2");
}

// It holds a database password: readable by its owner only whatever the
// umask, and an older file readable by others is made owner-only too.
TEST(SettingsFile, StaysReadableByItsOwnerOnly) {
  TempDir dir;
  const QString created = dir.file("new.ini"), older = dir.file("old.ini");
  WriteBytes(older, "[DB]\r\n");
  ::chmod(QFile::encodeName(older).constData(), 0644);
  const mode_t umask = ::umask(0);
  ini::writeValue(created, "DB", "CONNSTR", "Password=gizli");
  ini::writeValue(older, "DB", "CONNSTR", "Password=gizli");
  ::umask(umask);
  EXPECT_EQ(ModeOf(created), 0600u);
  EXPECT_EQ(ModeOf(older), 0600u);
}

// Every kind of change is seen by the very next read, however soon after
// the read before it and whatever the size.
TEST(SettingsFile, AChangeIsSeenByTheNextRead) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  struct Case {
    const char* name;
    std::function<void()> change;
    QString expected;
  } cases[] = {
      {"the same bytes' count written in place", [&] { WriteBytes(path, "[DB]\r\nHRTIME=7\r\n"); }, "7"},
      {"written through the settings routine", [&] { ini::writeValue(path, "DB", "HRTIME", "8"); }, "8"},
      {"replaced by another file",
       [&] {
         WriteBytes(dir.file("other"), "[DB]\r\nHRTIME=9\r\n");
         QFile::remove(path);
         QFile::rename(dir.file("other"), path);
       },
       "9"},
      {"removed", [&] { QFile::remove(path); }, ""},
      {"made again", [&] { WriteBytes(path, "[DB]\r\nHRTIME=6\r\n"); }, "6"},
      {"made unreadable", [&] { ::chmod(QFile::encodeName(path).constData(), 0); }, ""},
  };
  WriteBytes(path, "[DB]\r\nHRTIME=5\r\n");
  ASSERT_EQ(ini::readValue(path, "DB", "HRTIME"), "5");
  for (const Case& c : cases) {
    ASSERT_EQ(ini::readValue(path, "DB", "HRTIME"), ini::readValue(path, "DB", "HRTIME"));
    c.change();
    if (c.expected.isEmpty() && ::geteuid() == 0 && QFileInfo::exists(path)) continue;  // root reads all
    EXPECT_EQ(ini::readValue(path, "DB", "HRTIME"), c.expected) << c.name;
  }
}

// Once a version of the file has settled, reads take it from memory; a
// change is read (once) again.
TEST(SettingsFile, AnUnchangedFileIsNotDecodedAgain) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  ini::writeValue(path, "DB", "PATHDATA", "/veri/data");
  // A version just written is read anew each time until its times lie safely
  // in the past.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const qint64 before = ini::fileReads();
        ini::readValue(path, "DB", "PATHDATA");
        ini::readValue(path, "DB", "PATHDATA");
        return ini::fileReads() - before <= 1;
      },
      20000));
  const qint64 settled = ini::fileReads();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ini::readValue(path, "DB", "PATHDATA"), "/veri/data");
  EXPECT_EQ(ini::fileReads(), settled);
  WriteBytes(path, "[DB]\r\nPATHDATA=/veri/diger\r\n");
  EXPECT_EQ(ini::readValue(path, "DB", "PATHDATA"), "/veri/diger");
  EXPECT_EQ(ini::fileReads(), settled + 1);
}

// Workers read while the file is written: every read gives a value that was
// written, never a half or an empty one.
TEST(SettingsFile, ReadsFromSeveralThreadsWhileItIsWritten) {
  TempDir dir;
  const QString path = dir.file("KovantaSelvo.ini");
  ini::writeValue(path, "DB", "PATHDATA", "/veri/0");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!done)
        if (!ini::readValue(path, "DB", "PATHDATA").startsWith("/veri/")) ++wrong;
    });
  for (int i = 1; i <= 200; ++i) ini::writeValue(path, "DB", "PATHDATA", "/veri/" + QString::number(i));
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(ini::readValue(path, "DB", "PATHDATA"), "/veri/200");
}

// The other files the program writes whole (the creation log, the saved
// script) go the same way: a failed write leaves the old file and says why.
TEST(WholeTextFiles, AFailedWriteLeavesTheOldFileAndSaysWhy) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const QString&)> write;
  } cases[] = {
      {"DBLOG.TXT", [](const QString& p) { textfile::writeText(p, QString(100, u'x')); }},
      {"SCRIPT.TXT", [](const QString& p) { textfile::writeLines(p, QStringList(20, "CREATE TABLE")); }},
  };
  for (const Case& c : cases) {
    const QString path = dir.file(c.name);
    WriteBytes(path, "eski\r\n");
    {
      FileSizeLimit limit(64);
      try {
        c.write(path);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const textfile::FileError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Dosya Yazılamadı. Dosya : " + path + " Hata : Dosya boyu sınırı aşıldı")
            << c.name;
      }
    }
    EXPECT_EQ(ReadBytes(path), "eski\r\n") << c.name;
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({"DBLOG.TXT", "SCRIPT.TXT"}));
}
