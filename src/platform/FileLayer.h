#pragma once
// The one layer under the files the program opens itself: descriptors closed
// on every way out, opening without following a link, reads and writes that
// go on after an interruption, whole files read, the atomic replacement of a
// file, and the
// Turkish texts of what went wrong. Paths are the bytes the system takes.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <sys/types.h>

struct stat;

namespace files {

// A file that could not be read or written; what() is a Turkish text (UTF-8)
// naming the file and the cause.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What tells one state of a file from another: the file itself (device,
// inode), its size and its modification and change times. Equal stamps: the
// same file, not written since (within the file system's clock).
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  qint64 size = 0;
  qint64 mtimeNs = 0;
  qint64 ctimeNs = 0;
  static FileStamp of(const struct stat& st);
  bool operator==(const FileStamp&) const = default;
};

// Turkish text of a system error number.
QString SystemErrorText(int errorNumber);
// "<lead> Dosya : <shown path> Hata : <cause>".
QString FileErrorText(const QString& lead, const QString& shownPath, int errorNumber);

// A descriptor closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes it now: 0, or -1 with errno (a late write error shows here).
  int close();
  // Closes the one held and holds fd instead.
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // Hands the descriptor over, no longer closed here.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Opens an existing file for reading, never through a link in its last
// component (ELOOP), without waiting on a pipe or device put in its place and
// never as the controlling terminal: -1 with errno.
int openForReading(const QByteArray& path);
// The same for a regular file only: a folder fails with EISDIR, anything
// else that is no regular file with EINVAL. st is the opened file's status.
int openRegular(const QByteArray& path, struct stat& st);
// Creates the file anew for `access` (O_WRONLY, or O_RDWR | O_APPEND and the
// like) with the mode under the umask: a left-over under the name (a file or
// a link) is removed first, never written through; anything else there (a
// folder, a name taken again meanwhile) makes it fail. -1 with errno.
int createFresh(const QByteArray& path, int access, mode_t mode);

// The most readFile takes: larger files are refused (EFBIG).
constexpr qint64 kMaxReadFileBytes = (qint64(1) << 30) - 1;
// "Dosya Okunamadı. Dosya : <path> Hata : <cause>".
QString ReadErrorText(const QString& path, int errorNumber);
// The whole content of a regular file, opened never through a link in its
// last component, read to its end however it grows meanwhile. Throws
// FileError (ReadErrorText): a link (ELOOP), a folder (EISDIR), anything
// else that is no regular file (EINVAL), a missing file (ENOENT), a file
// larger than kMaxReadFileBytes (EFBIG).
QByteArray readFile(const QString& path);

// Reads up to n bytes from the offset, going on after an interruption, until
// n bytes or the file's end: the count read, or -1 with errno.
qint64 readAt(int fd, char* buffer, qint64 n, qint64 offset);
// Writes all n bytes, going on after an interruption or a short write:
// false with errno.
bool writeAll(int fd, const char* data, qint64 n);
// Flushes the folder holding the file to the disk, so a rename in it
// outlasts a power cut; a folder that cannot be opened is let be.
void syncFolderOf(const QByteArray& path);
// Removes the name; a failure is ignored.
void removeQuietly(const QByteArray& path);

// The atomic replacement of one file, written as it goes: the bytes go into
// a temporary file of this writer's own beside the target (created
// exclusively and locked while written, never through a link; named
// tempStem, ".~<name>.yeni" by default, or, while another writer holds that
// one, tempStem with this writer's number before its extension), with
// the old regular file's mode (a link or a new file gets 0644 under the
// umask; a given mode is used instead, from the start). commit() flushes it
// to the disk and renames it over the target, then flushes the folder: the
// target is never seen half-written. Writers of one target take turns at
// the rename, and one whose target was replaced or changed since it began
// has lost the race: its commit fails (kChangedMeanwhileText) and the other
// writer's file stays. On any failure the target keeps its content, the
// temporary file is removed and FileError is thrown ("Dosya Yazılamadı.
// Dosya : <path> Hata : <cause>"); a replacement never committed is removed
// with its object.
class Replacement {
 public:
  explicit Replacement(const QString& path, const QString& tempStem = {}, int mode = -1);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void append(const char* data, qint64 n);
  void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
  // Bytes appended so far.
  qint64 size() const { return size_; }
  // The temporary file's path (the system's bytes).
  const QByteArray& tempPath() const { return temp_; }
  void commit();

 private:
  [[noreturn]] void fail(int errorNumber);
  [[noreturn]] void fail(const QString& cause);

  QString path_;
  QByteArray target_, temp_;
  Descriptor fd_;
  qint64 size_ = 0;
  bool existed_ = false;
  FileStamp old_;  // the target's when the writer began
  bool done_ = false;
};

// The cause a writer is told when its target changed while it wrote.
inline const QString kChangedMeanwhileText =
    QStringLiteral("Dosya yazılırken başka bir yazıcı tarafından değiştirildi");

// The whole file replaced at once through a Replacement; tempStem as there
// (empty: ".~<name>.yeni").
void replaceFile(const QString& path, const QByteArray& bytes, const QString& tempStem = {}, int mode = -1);

}  // namespace files
