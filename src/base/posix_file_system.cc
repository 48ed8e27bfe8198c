#include "base/posix_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace tolvex {
namespace {

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsKept(const struct stat& st, const std::vector<FileId>& keep) {
  return std::find(keep.begin(), keep.end(), IdOf(st)) != keep.end();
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

// `path` with the symbolic links of its last part followed to the name they
// end at, which need not exist (a dangling link names the file to create);
// nullopt for a loop of links.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 256, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    path = target.starts_with('/') ? target : DirectoryOf(path) + target;
  }
  return std::nullopt;
}

// Names under these stand for a stream or a device of the process itself
// (/dev/stdout, /proc/self/fd/1): always written where they point, never
// replaced, even where they point at a regular file.
bool NamesAStream(const std::string& path) {
  return path.starts_with("/dev/") || path.starts_with("/proc/");
}

// The new file of a report being written, removed if a signal ends the run
// before it is put in place: a killed run leaves the old report and no trace.
// One at a time; the handlers stand only while there is one.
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
// run's: ".report.txt.tolvex-1f0c3a9e2b7d4c51".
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
  return directory + "." + target.substr(directory.size()) + ".tolvex-" + suffix;
}

class PosixReadFile : public ReadFile {
 public:
  // `offset`: where the descriptor stands (standard input need not stand at
  // the start of its file).
  PosixReadFile(int fd, const struct stat& st, std::uint64_t offset)
      : fd_(fd),
        source_(fd),
        id_(IdOf(st)),
        regular_(S_ISREG(st.st_mode)),
        size_(regular_ ? static_cast<std::uint64_t>(st.st_size) : 0),
        limit_(size_),
        offset_(offset) {}
  ~PosixReadFile() override { ::close(fd_); }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override {
    if (!regular_) return source_.Read(buffer, size);
    if (failed_) return -1;
    if (offset_ >= limit_ || size == 0) return 0;
    // One fstat per read: a log is read in blocks of megabytes.
    if (!SizeHolds()) return Fail();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - offset_));
    const std::int64_t n = source_.Read(buffer, want);
    if (n < 0) return Fail();
    // The end before the size: the file was cut since it was opened.
    if (n == 0) {
      shrank_ = true;
      return Fail();
    }
    offset_ += static_cast<std::uint64_t>(n);
    // The last bytes are whole only if the file was not cut before they came.
    if (offset_ == limit_ && !SizeHolds()) return Fail();
    return n;
  }
  FileId Id() const override { return id_; }
  bool IsRegular() const override { return regular_; }
  std::uint64_t Size() const override { return size_; }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (!regular_) return -1;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (n >= 0 || errno != EINTR) return n;
    }
  }
  void LimitTo(std::uint64_t size) override { limit_ = std::min(limit_, size); }
  bool SizeHolds() override {
    if (!regular_ || shrank_) return !shrank_;
    struct stat st;
    // A file that cannot even be looked at is taken as it stood.
    if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < size_) shrank_ = true;
    return !shrank_;
  }
  bool Shrank() const override { return shrank_; }

 private:
  std::int64_t Fail() {
    failed_ = true;
    return -1;
  }

  const int fd_;
  FdSource source_;
  const FileId id_;
  const bool regular_;
  const std::uint64_t size_;
  std::uint64_t limit_;   // Read gives no byte at or past it.
  std::uint64_t offset_;  // Where Read goes on.
  bool failed_ = false;
  bool shrank_ = false;
};

// A file written where it stands: a FIFO, a device, a stream of the process,
// or a file whose directory takes no new file.
class InPlaceFile : public WriteFile {
 public:
  explicit InPlaceFile(int fd) : fd_(fd) {}
  ~InPlaceFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  bool Write(std::string_view bytes) override { return fd_ >= 0 && WriteAll(fd_, bytes); }
  bool Commit() override {
    if (fd_ < 0) return false;
    // A pipe or a terminal has nothing to flush.
    const bool flushed = ::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed;
  }

 private:
  int fd_;
};

// A new file beside the one it replaces, renamed over it when whole.
class ReplacingFile : public WriteFile {
 public:
  ReplacingFile(int fd, std::string pending, std::string target)
      : fd_(fd), pending_(std::move(pending)), target_(std::move(target)) {
    WatchPending(pending_.c_str());
  }
  ~ReplacingFile() override { Abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool Write(std::string_view bytes) override { return fd_ >= 0 && WriteAll(fd_, bytes); }

  bool Commit() override {
    if (fd_ < 0) return false;
    const bool flushed = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!flushed || !closed || ::rename(pending_.c_str(), target_.c_str()) != 0) {
      Abandon();
      return false;
    }
    UnwatchPending(pending_.c_str());
    pending_.clear();
    // The rename itself reaches the disk with the directory; the new file is
    // in place either way.
    const std::string directory = DirectoryOf(target_);
    const int dir_fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      ::fsync(dir_fd);
      ::close(dir_fd);
    }
    return true;
  }

 private:
  void Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pending_.empty()) return;
    ::unlink(pending_.c_str());
    UnwatchPending(pending_.c_str());
    pending_.clear();
  }

  int fd_;
  std::string pending_;  // Empty once renamed or removed.
  std::string target_;
};

// Opens an existing file to write it where it stands; nullptr for one of the
// files to keep. `truncate` empties a regular file; `append` writes at its
// end (a stream of the process, positioned by whoever opened it).
std::unique_ptr<WriteFile> OpenInPlace(const std::string& path, const std::vector<FileId>& keep,
                                       bool truncate) {
  // Non-blocking, so that a FIFO without a reader fails instead of hanging;
  // and not truncating, so that a file to keep is compared before any byte
  // of it is lost.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || IsKept(st, keep)) {
    ::close(fd);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    const bool ok = truncate ? ::ftruncate(fd, 0) == 0 : ::lseek(fd, 0, SEEK_END) >= 0;
    if (!ok) {
      ::close(fd);
      return nullptr;
    }
  }
  MakeBlocking(fd);
  return std::make_unique<InPlaceFile>(fd);
}

}  // namespace

std::int64_t FdSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenForReading(const std::string& path) {
  if (path.empty() || HoldsNul(path)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixReadFile>(fd, st, 0);
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenStandardInput() {
  // A descriptor of its own, closed with the file; standard input stays.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // A file given as `< file` may have been read from already
  // (`{ head -1; tolvex -src:-; } < file`): it is read on from there.
  const off_t offset = S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : 0;
  return std::make_unique<PosixReadFile>(fd, st,
                                         static_cast<std::uint64_t>(std::max<off_t>(offset, 0)));
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> PosixFileSystem::Glob(const std::string& pattern) {
  std::vector<std::string> paths;
  if (pattern.empty() || HoldsNul(pattern)) return paths;
  glob_t found{};
  if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
      struct stat st;
      if (::stat(found.gl_pathv[i], &st) == 0 && S_ISREG(st.st_mode)) {
        paths.emplace_back(found.gl_pathv[i]);
      }
    }
  }
  ::globfree(&found);
  return paths;
}

std::unique_ptr<WriteFile> PosixFileSystem::CreateForWriting(const std::string& path,
                                                             const std::vector<FileId>& keep) {
  if (path.empty() || HoldsNul(path)) return nullptr;
  if (NamesAStream(path)) return OpenInPlace(path, keep, /*truncate=*/false);
  const std::optional<std::string> target = FollowLinks(path);
  if (!target) return nullptr;

  struct stat st;
  const bool exists = ::stat(target->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists) {
    if (S_ISDIR(st.st_mode) || IsKept(st, keep)) return nullptr;
    if (!S_ISREG(st.st_mode)) return OpenInPlace(*target, keep, /*truncate=*/false);
  }
  // The new file takes the old one's permission bits; a new one 0666 less the
  // umask, as any created file.
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string pending = PendingName(*target);
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      // A directory that takes no new file: an existing report is written
      // where it stands, as the only way left to write it.
      if (exists && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        return OpenInPlace(*target, keep, /*truncate=*/true);
      }
      return nullptr;
    }
    if (exists) {
      // The old owner, where the run may give the file away (root may);
      // else the file is the runner's own. Then the old bits, which the
      // umask trimmed at the open and a change of owner may clear.
      [[maybe_unused]] const bool owned = ::fchown(fd, st.st_uid, st.st_gid) == 0;
      ::fchmod(fd, mode);
    }
    return std::make_unique<ReplacingFile>(fd, std::move(pending), *target);
  }
  return nullptr;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking pipe or terminal is full for now: wait for its reader.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tolvex
