// The file layer: what it opens, what it refuses without waiting, and that a
// file made afresh never writes through a name planted before it.
#include "TestSupport.h"
#include "platform/FileLayer.h"

#include <QFile>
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

TEST(FileLayer, OpensOnlyARegularFileAndSaysWhatElseStoodThere) {
  TempDir dir;
  WriteBytes(dir.file("file"), "bytes");
  ASSERT_EQ(::symlink(Local(dir.file("file")).constData(), Local(dir.file("link")).constData()), 0);
  ASSERT_EQ(::mkfifo(Local(dir.file("pipe")).constData(), 0600), 0);  // opened without waiting for a writer
  ASSERT_EQ(::mkdir(Local(dir.file("folder")).constData(), 0700), 0);
  const struct {
    const char* name;
    int error;  // 0: opens
  } cases[] = {{"file", 0}, {"link", ELOOP}, {"pipe", EINVAL}, {"folder", EISDIR}, {"missing", ENOENT}};
  for (const auto& c : cases) {
    struct stat st {};
    files::Descriptor fd(files::openRegular(Local(dir.file(c.name)), st));
    const int error = fd.valid() ? 0 : errno;
    EXPECT_EQ(error, c.error) << c.name;
    if (fd.valid()) {
      EXPECT_EQ(st.st_size, 5) << c.name;
    }
  }
}

TEST(FileLayer, ReadsAndWritesWholeAtAnyOffset) {
  TempDir dir;
  const QByteArray path = Local(dir.file("data"));
  const QByteArray bytes(300000, 'x');
  {
    files::Descriptor fd(files::createFresh(path, O_WRONLY, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(files::writeAll(fd.get(), bytes.constData(), bytes.size()));
    EXPECT_EQ(fd.close(), 0);
  }
  files::Descriptor fd(files::openForReading(path));
  ASSERT_TRUE(fd.valid());
  QByteArray back(400000, '\0');
  EXPECT_EQ(files::readAt(fd.get(), back.data(), back.size(), 100), bytes.size() - 100);  // up to the end
  EXPECT_EQ(files::readAt(fd.get(), back.data(), 10, bytes.size()), 0);
}

TEST(FileLayer, AFreshFileReplacesALeftOverOrALinkAndNeverWritesThroughIt) {
  TempDir dir;
  WriteBytes(dir.file("elsewhere"), "kept");
  ASSERT_EQ(::symlink(Local(dir.file("elsewhere")).constData(), Local(dir.file("temp")).constData()), 0);
  {
    files::Descriptor fd(files::createFresh(Local(dir.file("temp")), O_WRONLY, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(files::writeAll(fd.get(), "new", 3));
  }
  EXPECT_EQ(ReadBytes(dir.file("elsewhere")), "kept");
  EXPECT_EQ(ReadBytes(dir.file("temp")), "new");
  // A folder under the name is not removed: the file cannot be made.
  ASSERT_EQ(::mkdir(Local(dir.file("taken")).constData(), 0700), 0);
  EXPECT_FALSE(files::Descriptor(files::createFresh(Local(dir.file("taken")), O_WRONLY, 0600)).valid());
}

TEST(FileLayer, ErrorTextsNameTheFileAndTheCause) {
  EXPECT_EQ(files::FileErrorText("Dosya Yazılamadı.", "/a/b", ENOSPC),
            "Dosya Yazılamadı. Dosya : /a/b Hata : Diskte boş yer kalmadı");
}
