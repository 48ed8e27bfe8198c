#include "base/posix_write_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "base/posix_file_system.h"
#include "base/system_env.h"

namespace tolvex {
namespace {

bool IsKept(const struct stat& st, const std::vector<FileId>& keep) {
  const FileId id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return std::find(keep.begin(), keep.end(), id) != keep.end();
}

// Back to blocking writes, once the open could not wait.
void MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The directory part of `path` with its slash ("a/b/" of "a/b/c"), or empty.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The directory of `path` as a name to open: "." for a bare file name.
std::string OpenableDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  return directory.empty() ? std::string(".") : directory;
}

// Whether the link `path` (whose own status is `link`) may be followed: as
// the kernel's protected-symlinks rule has it, not in a directory that is
// both sticky and world-writable (/tmp), unless the link is the runner's own
// or its directory's owner's. Else another user could plant a link there
// that aims the runner's report at any file the runner may write.
bool MayFollow(const std::string& path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  struct stat dir;
  if (::stat(OpenableDirectoryOf(path).c_str(), &dir) != 0) return false;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return dir.st_uid == link.st_uid;
}

// `path` with the symbolic links of its last part followed to the name they
// end at, which need not exist (a dangling link names the file to create);
// nullopt for a loop of links, or a link that may not be followed, with
// `error` set to the system's error for it.
std::optional<std::string> FollowLinks(std::string path, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (!MayFollow(path, st)) {
      error = EACCES;  // As the kernel refuses to follow it.
      return std::nullopt;
    }
    std::string target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 256, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      // Too long for its size at lstat: it is changing under the run.
      error = n < 0 ? errno : ENAMETOOLONG;
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : DirectoryOf(path) + target;
  }
  error = ELOOP;
  return std::nullopt;
}

// Names under these stand for a stream or a device of the process itself
// (/dev/stdout, /proc/self/fd/1): always written where they point, never
// replaced, even where they point at a regular file.
bool NamesAStream(const std::string& path) {
  return path.starts_with("/dev/") || path.starts_with("/proc/");
}

// A pipe whose reader has gone ends the run as it ends cat, the way standard
// output does (StdoutConsole), whatever the parent left SIGPIPE at.
void EndAsBrokenPipe() {
  RestoreBrokenPipeDeath();
  ::raise(SIGPIPE);
}

// The name of a new file, removed if a signal ends the run before it is put
// in place: a killed run leaves the old report and no trace. One at a time;
// the handlers stand only while there is one.
std::atomic<const char*> g_pending_path{nullptr};
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM};
struct sigaction g_saved_actions[std::size(kCleanupSignals)];
bool g_handlers_set = false;

extern "C" void RemovePendingAndDie(int signal_number) {
  if (const char* path = g_pending_path.exchange(nullptr)) ::unlink(path);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &fallback, nullptr);
  ::raise(signal_number);
}

void WatchPending(const char* path) {
  const char* expected = nullptr;
  if (!g_pending_path.compare_exchange_strong(expected, path)) return;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndDie;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    ::sigaction(kCleanupSignals[i], nullptr, &g_saved_actions[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (g_saved_actions[i].sa_handler == SIG_DFL) ::sigaction(kCleanupSignals[i], &action, nullptr);
  }
  g_handlers_set = true;
}

void UnwatchPending(const char* path) {
  const char* expected = path;
  if (!g_pending_path.compare_exchange_strong(expected, nullptr) || !g_handlers_set) return;
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (g_saved_actions[i].sa_handler == SIG_DFL) {
      ::sigaction(kCleanupSignals[i], &g_saved_actions[i], nullptr);
    }
  }
  g_handlers_set = false;
}

// A name for the new file beside `target`, hidden, and unlike any other
// run's: ".report.txt.tolvex-1f0c3a9e2b7d4c51". A long name is cut (at a
// character of UTF-8) so that the whole stays within NAME_MAX bytes: every
// name the file system takes can be a destination.
std::string PendingName(const std::string& target) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    random = static_cast<std::uint64_t>(now.tv_nsec) ^
             (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
             (static_cast<std::uint64_t>(::getpid()) << 40);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix(16, '0');
  for (char& c : suffix) {
    c = kHex[random & 15];
    random >>= 4;
  }
  const std::string directory = DirectoryOf(target);
  std::string_view name = std::string_view(target).substr(directory.size());
  constexpr std::size_t kLongest = NAME_MAX - (1 + 8 + 16);  // Less ".", ".tolvex-" and the hex.
  if (name.size() > kLongest) {
    std::size_t kept = kLongest;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    name = name.substr(0, kept);
  }
  return directory + "." + std::string(name) + ".tolvex-" + suffix;
}

// The name under /proc by which an open file can be linked into a directory.
std::string ProcNameOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file `fd` the name `name`: by its descriptor where the
// run may (CAP_DAC_READ_SEARCH), else through /proc, as open(2) shows.
bool LinkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(AT_FDCWD, ProcNameOf(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The report's permission bits: the old report's, less setuid and setgid (a
// report is no program to run as its owner).
mode_t KeptModeOf(const struct stat& old) {
  return old.st_mode & mode_t{07777} & ~mode_t{S_ISUID | S_ISGID};
}

// The old owner, where the run may give the file away (root may); else the
// file is the runner's own. Then the old bits, which the umask trimmed at
// the open and a change of owner may clear.
void TakeOwnerAndMode(int fd, const struct stat& old) {
  [[maybe_unused]] const bool owned = ::fchown(fd, old.st_uid, old.st_gid) == 0;
  ::fchmod(fd, KeptModeOf(old));
}

// Reserves the disk's room for the first `size` bytes of the file, keeping
// its bytes and its size: 0, or the system's error, with the file as it
// was, where the room cannot be had.
int ReserveRoom(int fd, off_t size) {
  if (size == 0) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // Where the file system lacks it, posix_fallocate does it another way,
  // which may lengthen the file: one that fails gets its old size back.
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  const int error = ::posix_fallocate(fd, 0, size);
  if (error != 0 && size > st.st_size) ::ftruncate(fd, st.st_size);
  return error;
}

// The error of the first step that failed, kept by each kind of file below:
// a later step (a close after a failed write) must not put its own in place.
class FirstError {
 public:
  // False, after keeping `number` if it is the first.
  bool Keep(int number) {
    if (number_ == 0) number_ = number;
    return false;
  }
  FileError Get() const { return FileError::OfSystem(number_); }

 private:
  int number_ = 0;
};

// A stream written as the report is made: a FIFO, a device, or a stream of
// the process such as /dev/stdout.
class StreamFile : public WriteFile {
 public:
  explicit StreamFile(int fd) : fd_(fd) {}
  ~StreamFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  bool Write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    if (WriteAll(fd_, bytes)) return true;
    if (errno == EPIPE) EndAsBrokenPipe();
    return error_.Keep(errno);
  }
  bool Commit() override {
    if (fd_ < 0) return false;
    // A pipe or a terminal has nothing to flush.
    const bool flushed =
        ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS || error_.Keep(errno);
    const bool closed = ::close(fd_) == 0 || error_.Keep(errno);
    fd_ = -1;
    return flushed && closed;
  }
  FileError Error() const override { return error_.Get(); }

 private:
  int fd_;
  FirstError error_;
};

// A regular file written where it stands: the only way left where its
// directory takes no new file. The new report is held in memory until
// Commit (a rare fallback, and a report is small beside its log), and no
// old byte is touched before the new report is whole and its room on the
// disk reserved: a full disk leaves the old report as it was.
class InPlaceFile : public WriteFile {
 public:
  explicit InPlaceFile(int fd) : fd_(fd) {}
  ~InPlaceFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  bool Write(std::string_view bytes) override {
    if (fd_ < 0) return false;
    report_.append(bytes);
    return true;
  }
  bool Commit() override {
    if (fd_ < 0) return false;
    const auto size = static_cast<off_t>(report_.size());
    const int reserve_error = ReserveRoom(fd_, size);
    const bool written = (reserve_error == 0 || error_.Keep(reserve_error)) &&
                         (WriteAll(fd_, report_) || error_.Keep(errno)) &&
                         (::ftruncate(fd_, size) == 0 || error_.Keep(errno)) &&
                         (::fsync(fd_) == 0 || error_.Keep(errno));
    const bool closed = ::close(fd_) == 0 || error_.Keep(errno);
    fd_ = -1;
    return written && closed;
  }
  FileError Error() const override { return error_.Get(); }

 private:
  int fd_;  // At the file's start.
  std::string report_;
  FirstError error_;
};

// A new file beside the one it replaces, renamed over it when whole. It is
// unnamed while it is written, where the file system allows, and gets its
// hidden name only at Commit, just before the rename.
class ReplacingFile : public WriteFile {
 public:
  // `pending` is the new file's hidden name, or empty for an unnamed file.
  ReplacingFile(int fd, std::string pending, std::string target)
      : fd_(fd), pending_(std::move(pending)), target_(std::move(target)) {
    if (!pending_.empty()) WatchPending(pending_.c_str());
  }
  ~ReplacingFile() override { Abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool Write(std::string_view bytes) override {
    return fd_ >= 0 && (WriteAll(fd_, bytes) || error_.Keep(errno));
  }

  bool Commit() override {
    if (fd_ < 0) return false;
    const bool flushed = (::fsync(fd_) == 0 || error_.Keep(errno)) &&
                         (!pending_.empty() || GiveName() || error_.Keep(errno));
    const bool closed = ::close(fd_) == 0 || error_.Keep(errno);
    fd_ = -1;
    const bool renamed = flushed && closed &&
                         (::rename(pending_.c_str(), target_.c_str()) == 0 || error_.Keep(errno));
    if (!renamed) {
      Abandon();
      return false;
    }
    UnwatchPending(pending_.c_str());
    pending_.clear();
    // The rename itself reaches the disk with the directory; the new file is
    // in place either way.
    const int dir_fd = ::open(OpenableDirectoryOf(target_).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);
      ::close(dir_fd);
    }
    return true;
  }
  FileError Error() const override { return error_.Get(); }

 private:
  // Links the unnamed file under a hidden name, watched from before the link
  // on (a signal then removes a name that may not be there yet); false, with
  // errno set, when that fails.
  bool GiveName() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      pending_ = PendingName(target_);
      WatchPending(pending_.c_str());
      if (LinkUnnamed(fd_, pending_)) return true;
      const int error = errno;
      UnwatchPending(pending_.c_str());
      pending_.clear();
      if (error != EEXIST) {
        errno = error;
        return false;
      }
    }
    errno = EEXIST;
    return false;
  }

  void Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pending_.empty()) return;
    ::unlink(pending_.c_str());
    UnwatchPending(pending_.c_str());
    pending_.clear();
  }

  int fd_;
  std::string pending_;  // Empty while unnamed, and once renamed or removed.
  std::string target_;
  FirstError error_;
};

// Gives nullptr, with `error` set to the system's error `number`.
std::unique_ptr<WriteFile> Refused(FileError& error, int number) {
  error = FileError::OfSystem(number);
  return nullptr;
}

// Opens a stream to write it as the report is made; nullptr for one of the
// files to keep. A regular file reached by a stream's name (standard output
// sent to a file) is written at its end, where whoever opened it left off.
std::unique_ptr<WriteFile> OpenStream(const std::string& path, const std::vector<FileId>& keep,
                                      int extra_flags, FileError& error) {
  // Non-blocking, so that a FIFO without a reader fails instead of hanging;
  // and not truncating, so that a file to keep is compared before any byte
  // of it is lost.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | extra_flags);
  if (fd < 0) {
    const int number = errno;
    struct stat st;
    if (number == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      // Standard output on a FIFO whose reader has gone: as a write would.
      if (NamesAStream(path)) EndAsBrokenPipe();
      // The system's words for it ("No such device or address") would not
      // tell a sysop what is missing.
      error = FileError::InWords("a FIFO with no reader");
      return nullptr;
    }
    return Refused(error, number);
  }
  struct stat st;
  int number = 0;
  if (::fstat(fd, &st) != 0) {
    number = errno;
  } else if (S_ISDIR(st.st_mode)) {
    number = EISDIR;
  } else if (IsKept(st, keep)) {
    error = FileTheRunReads();
  } else if (S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_END) < 0) {
    number = errno;
  } else {
    MakeBlocking(fd);
    return std::make_unique<StreamFile>(fd);
  }
  ::close(fd);
  if (number != 0) error = FileError::OfSystem(number);
  return nullptr;
}

// Opens the regular file at `path` to write it where it stands; nullptr for
// one of the files to keep, or what is no regular file by now.
std::unique_ptr<WriteFile> OpenInPlace(const std::string& path, const std::vector<FileId>& keep,
                                       FileError& error) {
  // Readable too where it may be: posix_fallocate reads where the file
  // system lacks fallocate.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kFlags);
  if (fd < 0) return Refused(error, errno);
  struct stat st;
  int number = 0;
  if (::fstat(fd, &st) != 0) {
    number = errno;
  } else if (IsKept(st, keep)) {
    error = FileTheRunReads();
  } else if (!S_ISREG(st.st_mode)) {
    // Put there since it was looked at: not what was to be replaced.
    error = FileError::InWords("no longer a regular file");
  } else {
    return std::make_unique<InPlaceFile>(fd);
  }
  ::close(fd);
  if (number != 0) error = FileError::OfSystem(number);
  return nullptr;
}

// An unnamed file in the directory of `target`; -1 where the file system
// makes none (EOPNOTSUPP; EISDIR from an older kernel) or where it could not
// be named at the end, without /proc.
int OpenUnnamed(const std::string& target, mode_t mode) {
  const int fd =
      ::open(OpenableDirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (::lstat(ProcNameOf(fd).c_str(), &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<WriteFile> CreatePosixWriteFile(const std::string& path,
                                                const std::vector<FileId>& keep, FileError& error) {
  if (NamesAStream(path)) return OpenStream(path, keep, 0, error);
  int link_error = 0;
  const std::optional<std::string> target = FollowLinks(path, link_error);
  if (!target) return Refused(error, link_error);

  // No link is followed past this point: the last part of `target` was none,
  // and one put there since is refused.
  struct stat st;
  const bool exists = ::lstat(target->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Refused(error, errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) return Refused(error, EISDIR);
    if (S_ISLNK(st.st_mode)) return Refused(error, ELOOP);  // As O_NOFOLLOW would have it.
    if (IsKept(st, keep)) {
      error = FileTheRunReads();
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) return OpenStream(*target, keep, O_NOFOLLOW, error);
  }
  // A new report is made as any created file: 0666 less the umask.
  const mode_t mode = exists ? KeptModeOf(st) : 0666;
  if (const int fd = OpenUnnamed(*target, mode); fd >= 0) {
    if (exists) TakeOwnerAndMode(fd, st);
    return std::make_unique<ReplacingFile>(fd, std::string(), *target);
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string pending = PendingName(*target);
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      // A directory that takes no new file: an existing report is written
      // where it stands, as the only way left to write it.
      if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        return OpenInPlace(*target, keep, error);
      }
      return Refused(error, errno);
    }
    if (exists) TakeOwnerAndMode(fd, st);
    return std::make_unique<ReplacingFile>(fd, std::move(pending), *target);
  }
  return Refused(error, EEXIST);
}

}  // namespace tolvex
