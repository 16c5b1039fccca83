// The file layer: what it opens, what it refuses without waiting, and that a
// file made afresh never writes through a name planted before it.
#include "TestSupport.h"
#include "platform/FileLayer.h"
#include "platform/TextFile1254.h"
#include "transactions/HareketFileWriter.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {
QByteArray Local(const QString& path) { return QFile::encodeName(path); }
}  // namespace

// For each kind of entry, openRegular either returns a valid descriptor with st filled in, or
// returns an invalid one and leaves an errno that tells what stood at the name.
TEST(FileLayer, OpensOnlyARegularFileAndSaysWhatElseStoodThere) {
  TempDir dir;
  WriteBytes(dir.file("file"), "bytes");
  ASSERT_EQ(::symlink(Local(dir.file("file")).constData(), Local(dir.file("link")).constData()), 0);
  ASSERT_EQ(::mkfifo(Local(dir.file("pipe")).constData(), 0600), 0);  // opened without waiting for a writer
  ASSERT_EQ(::mkdir(Local(dir.file("folder")).constData(), 0700), 0);
  // The expected errno for each name: a link is refused with ELOOP rather than followed, a pipe
  // with EINVAL and a folder with EISDIR. Since the fifo has no writer, the loop finishing also
  // shows the open did not block.
  const struct {
    const char* name;
    int error;  // 0: opens
  } cases[] = {{"file", 0}, {"link", ELOOP}, {"pipe", EINVAL}, {"folder", EISDIR}, {"missing", ENOENT}};
  for (const auto& c : cases) {
    struct stat st {};
    files::Descriptor fd(files::openRegular(Local(dir.file(c.name)), st));
    // errno is read right after the failed construction, before EXPECT_EQ runs anything that could
    // change it.
    const int error = fd.valid() ? 0 : errno;
    EXPECT_EQ(error, c.error) << c.name;
    if (fd.valid()) {
      // Only "file" is expected to open, and its size of 5 is the length of "bytes" written above.
      EXPECT_EQ(st.st_size, 5) << c.name;
    }
  }
}

TEST(FileLayer, ReadsAndWritesWholeAtAnyOffset) {
  TempDir dir;
  const QByteArray path = Local(dir.file("data"));
  // A 300000-byte buffer makes writeAll and readAt handle a large count rather than a few bytes.
  const QByteArray bytes(300000, 'x');
  {
    files::Descriptor fd(files::createFresh(path, O_WRONLY, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(files::writeAll(fd.get(), bytes.constData(), bytes.size()));
    // close() returns 0, so the write is finished and the descriptor closed before the file is
    // reopened for reading.
    EXPECT_EQ(fd.close(), 0);
  }
  files::Descriptor fd(files::openForReading(path));
  ASSERT_TRUE(fd.valid());
  // The buffer is 100000 bytes larger than the file, so readAt must stop at the end of the file.
  QByteArray back(400000, '\0');
  // 400000 bytes are asked for from offset 100, but only 299900 remain, and readAt returns that
  // shorter count.
  EXPECT_EQ(files::readAt(fd.get(), back.data(), back.size(), 100), bytes.size() - 100);  // up to the end
  // At an offset equal to the size, 300000, readAt reports the end of the file as 0 rather than
  // failing.
  EXPECT_EQ(files::readAt(fd.get(), back.data(), 10, bytes.size()), 0);
}

TEST(FileLayer, AFreshFileReplacesALeftOverOrALinkAndNeverWritesThroughIt) {
  TempDir dir;
  WriteBytes(dir.file("elsewhere"), "kept");
  // Before createFresh runs, the name "temp" is a symlink to "elsewhere".
  ASSERT_EQ(::symlink(Local(dir.file("elsewhere")).constData(), Local(dir.file("temp")).constData()), 0);
  {
    // createFresh on the link's name must put a new regular file in its place instead of opening
    // the file it points to.
    files::Descriptor fd(files::createFresh(Local(dir.file("temp")), O_WRONLY, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(files::writeAll(fd.get(), "new", 3));
  }
  EXPECT_EQ(ReadBytes(dir.file("elsewhere")), "kept");
  EXPECT_EQ(ReadBytes(dir.file("temp")), "new");
  // A folder under the name is not removed: the file cannot be made.
  ASSERT_EQ(::mkdir(Local(dir.file("taken")).constData(), 0700), 0);
  // The folder is left standing, so createFresh fails and the temporary Descriptor is invalid.
  EXPECT_FALSE(files::Descriptor(files::createFresh(Local(dir.file("taken")), O_WRONLY, 0600)).valid());
}

TEST(FileLayer, ErrorTextsNameTheFileAndTheCause) {
  // The text joins the message, " Dosya : ", the path, " Hata : " and the Turkish text for the
  // errno, here ENOSPC.
  EXPECT_EQ(files::FileErrorText("Dosya Yazılamadı.", "/a/b", ENOSPC),
            "Dosya Yazılamadı. Dosya : /a/b Hata : Diskte boş yer kalmadı");
}

namespace {

// Lists every entry, hidden ones included and without . and .., sorted by name, so tests can check
// that no dot-named temporary file stays behind.
QStringList Entries(const TempDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The cause part of a FileError's text.
QString CauseOf(const files::FileError& e) {
  const QString text = QString::fromUtf8(e.what());
  // The separator " Hata : " is 8 characters long, so the cause starts 8 past its index.
  return text.mid(text.indexOf(" Hata : ") + 8);
}

}  // namespace

TEST(FileReplacement, TwoWritersOfOneFileEachWriteTheirOwnAndTheLaterIsToldItLost) {
  TempDir dir;
  const QString target = dir.file("AYAR.INI");
  WriteBytes(target, "old");
  // Both Replacements are made before either one commits, and each gets its own temporary path, so
  // their appends never mix.
  files::Replacement first(target);
  files::Replacement second(target);
  EXPECT_NE(first.tempPath(), second.tempPath());
  first.append("first ");
  second.append("second ");
  first.append("whole");
  second.append("whole");
  // The first commit succeeds. The second then finds that the target has changed since it was
  // opened, and it throws instead of overwriting.
  first.commit();
  try {
    second.commit();
    // Reaching this line means the later commit went through over the first writer's content.
    ADD_FAILURE() << "the later writer was not told";
  } catch (const files::FileError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              "Dosya Yazılamadı. Dosya : " + target + " Hata : " + files::kChangedMeanwhileText);
  }
  EXPECT_EQ(ReadBytes(target), "first whole");
  // One commit and one refused commit leave no temporary file of either writer.
  EXPECT_EQ(Entries(dir), QStringList{"AYAR.INI"});  // no temporary file left
}

TEST(FileReplacement, TwoThreadsReplacingOneFileLoseNoWriteSilentlyAndNeverMixThem) {
  TempDir dir;
  const QString target = dir.file("KovantaSelvo.ini");
  // Each replacement is 70000 bytes of a single letter, so any mixing of two writes would show as
  // mixed letters in the result.
  WriteBytes(target, QByteArray(70000, '0'));
  // go holds both threads at the start so that their loops overlap as much as possible.
  std::atomic<bool> go{false};
  // written counts commits that succeeded, told counts those refused as changed meanwhile, and
  // other counts any other error.
  std::atomic<int> written{0}, told{0}, other{0};
  QStringList otherTexts;
  std::mutex mutex;
  const auto writer = [&](char letter) {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 150; ++i) {
      try {
        files::replaceFile(target, QByteArray(70000, letter));
        ++written;
      } catch (const files::FileError& e) {
        // Only the changed-meanwhile cause counts as an expected loss. Any other text is kept for
        // the failure message.
        if (CauseOf(e) == files::kChangedMeanwhileText) {
          ++told;
        } else {
          ++other;
          // otherTexts is shared by both threads, so appending to it takes the mutex. The counters
          // are atomic and need no lock.
          std::lock_guard lock(mutex);
          otherTexts << QString::fromUtf8(e.what());
        }
      }
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(other, 0) << otherTexts.join('\n').toStdString();
  // Each of the 300 calls, 150 per thread, ends either written or told, so no write is lost
  // without an error.
  EXPECT_EQ(written + told, 300);
  EXPECT_GT(written, 0);
  const QByteArray last = ReadBytes(target);
  ASSERT_EQ(last.size(), 70000);
  // The final content is one writer's whole write, never a blend of both.
  EXPECT_TRUE(last == QByteArray(70000, 'a') || last == QByteArray(70000, 'b'));
  EXPECT_EQ(Entries(dir), QStringList{"KovantaSelvo.ini"});
}

TEST(FileReplacement, ALeftOverIsRemovedAFolderInTheWayFailsAndNothingIsKeptUncommitted) {
  TempDir dir;
  const QString target = dir.file("EFATVNO.DAT");
  // A temporary file of a writer that was ended, and a link planted there.
  WriteBytes(dir.file(".~EFATVNO.DAT.yeni"), "left over");
  // replaceFile's temporary name is already taken by a left-over file. It is removed, and the
  // target is still written.
  files::replaceFile(target, "one");
  EXPECT_EQ(ReadBytes(target), "one");
  WriteBytes(dir.file("elsewhere"), "kept");
  // Now the temporary name is a link to "elsewhere".
  ASSERT_EQ(::symlink(Local(dir.file("elsewhere")).constData(), Local(dir.file(".~EFATVNO.DAT.yeni")).constData()), 0);
  files::replaceFile(target, "two");
  EXPECT_EQ(ReadBytes(target), "two");
  EXPECT_EQ(ReadBytes(dir.file("elsewhere")), "kept");
  // The planted link is gone too, and the only entries are the target and "elsewhere".
  EXPECT_EQ(Entries(dir), (QStringList{"EFATVNO.DAT", "elsewhere"}));

  {
    // dropped goes out of scope without commit.
    files::Replacement dropped(target);
    dropped.append("never committed");
  }
  // Destroying an uncommitted Replacement leaves the target as it was and removes its temporary
  // file.
  EXPECT_EQ(ReadBytes(target), "two");
  EXPECT_EQ(Entries(dir), (QStringList{"EFATVNO.DAT", "elsewhere"}));

  // A folder at the temporary name is not removed, as with createFresh, so replaceFile throws and
  // the target keeps "two".
  ASSERT_EQ(::mkdir(Local(dir.file(".~EFATVNO.DAT.yeni")).constData(), 0700), 0);
  EXPECT_THROW(files::replaceFile(target, "three"), files::FileError);
  EXPECT_EQ(ReadBytes(target), "two");
}

TEST(FileReplacement, ATargetChangedInPlaceMeanwhileIsNotOverwritten) {
  TempDir dir;
  const QString target = dir.file("EFATVNO.DAT");
  WriteBytes(target, "1111111111\r\n");
  // r is opened while the target holds one line.
  files::Replacement r(target);
  r.append("records");
  WriteBytes(target, "2222222222\r\n3333333333\r\n");  // delivered again meanwhile
  // The same name was rewritten in place, and commit detects this and throws rather than
  // overwriting the newer content.
  EXPECT_THROW(r.commit(), files::FileError);
  EXPECT_EQ(ReadBytes(target), "2222222222\r\n3333333333\r\n");
}

// Every file the program reads whole (settings, text files, the transaction
// file it compares) comes through the file layer: no link followed, the
// Turkish text of what stood there instead.
TEST(FileLayer, AWholeFileIsReadOnlyWhenItIsARegularFile) {
  TempDir dir;
  // 3,000,000 bytes check that a whole large file comes back complete.
  const QByteArray big(3'000'000, 'b');
  WriteBytes(dir.file("file"), "bytes");
  WriteBytes(dir.file("big"), big);
  WriteBytes(dir.file("empty"), "");
  ASSERT_EQ(::symlink(Local(dir.file("file")).constData(), Local(dir.file("link")).constData()), 0);
  ASSERT_EQ(::mkfifo(Local(dir.file("pipe")).constData(), 0600), 0);
  ASSERT_EQ(::mkdir(Local(dir.file("folder")).constData(), 0700), 0);
  const struct {
    const char* name;
    QByteArray bytes;
    QString cause;  // empty: read
  } cases[] = {
      {"file", "bytes", {}},
      {"big", big, {}},
      {"empty", "", {}},
      {"link", {}, "Dosya değil, sembolik bağlantı"},
      {"pipe", {}, "Düz bir dosya değil"},
      {"folder", {}, "Dosya değil, klasör"},
      {"missing", {}, "Dosya ya da klasör bulunamadı"},
  };
  for (const auto& c : cases) {
    const QString path = dir.file(c.name);
    QString error;
    QByteArray got;
    try {
      got = files::readFile(path);
    } catch (const files::FileError& e) {
      error = QString::fromUtf8(e.what());
    }
    // A successful read leaves error null. A failure must give "Dosya Okunamadı. Dosya : ", the
    // path, " Hata : " and the cause for that entry.
    EXPECT_EQ(error, c.cause.isEmpty() ? QString() : "Dosya Okunamadı. Dosya : " + path + " Hata : " + c.cause)
        << c.name;
    // On failure got stays empty, which matches the empty bytes in the table.
    EXPECT_EQ(got, c.bytes) << c.name;
    // The text files' reading is this one.
    error.clear();
    try {
      // readText's result is dropped. Only its error matters: a textfile::FileError, whose text
      // must match readFile's for the same entry.
      textfile::readText(path);
    } catch (const textfile::FileError& e) {
      error = QString::fromUtf8(e.what());
    }
    EXPECT_EQ(error, c.cause.isEmpty() ? QString() : "Dosya Okunamadı. Dosya : " + path + " Hata : " + c.cause)
        << c.name;
  }
}

// A folder standing where a transaction file goes: the write fails with the
// Turkish text of the other write errors.
TEST(FileLayer, AFolderInTheWayOfATransactionFileGivesTheTurkishText) {
  TempDir dir;
  // A folder takes the name the transaction file is to be written under.
  ASSERT_EQ(::mkdir(Local(dir.file("H0010101.001")).constData(), 0700), 0);
  db::ResultSet rows;
  // A single row with one value; its content does not matter because the write must fail.
  rows.rows = {{QVariant("1,satır")}};
  try {
    transactions::WriteHareketFile(rows, dir.path(), "H0010101.001");
    // FAIL ends the test, so the check below runs only if the write throws.
    FAIL() << "no error";
  } catch (const files::FileError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              "Dosya Yazılamadı. Dosya : " + dir.file("H0010101.001") + " Hata : Dosya değil, klasör");
  }
}
