#include "base/posix_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/posix_write_file.h"

namespace tolvex {
namespace {

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Sets `*error`, where the caller asked for it, and gives nullptr.
std::unique_ptr<ReadFile> Refused(FileError* error, FileError why) {
  if (error != nullptr) *error = std::move(why);
  return nullptr;
}

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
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
        device_(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)),
        size_(regular_ ? static_cast<std::uint64_t>(st.st_size) : 0),
        limit_(size_),
        offset_(offset) {}
  ~PosixReadFile() override { ::close(fd_); }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override {
    if (!regular_) {
      const std::int64_t n = source_.Read(buffer, size);
      if (n < 0) KeepError(errno);
      return n;
    }
    if (failed_) return -1;
    if (offset_ >= limit_ || size == 0) return 0;
    // One fstat per read: a log is read in blocks of megabytes.
    if (!SizeHolds()) return Fail();
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - offset_));
    const std::int64_t n = source_.Read(buffer, want);
    if (n < 0) {
      KeepError(errno);
      return Fail();
    }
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
  bool IsDevice() const override { return device_; }
  std::uint64_t Size() const override { return size_; }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (!regular_) return -1;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
      if (n >= 0) return n;
      if (errno != EINTR) {
        KeepError(errno);
        return -1;
      }
    }
  }
  void LimitTo(std::uint64_t size) override { limit_ = std::min(limit_, size); }
  std::uint64_t Limit() const override { return limit_; }
  bool Grown() override {
    struct stat st;
    return regular_ && ::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > limit_;
  }
  bool SizeHolds() override {
    if (!regular_ || shrank_) return !shrank_;
    struct stat st;
    // A file that cannot even be looked at is taken as it stood.
    if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < size_) shrank_ = true;
    return !shrank_;
  }
  bool Shrank() const override { return shrank_; }
  FileError Error() const override {
    if (const int number = error_.load()) return FileError::OfSystem(number);
    return shrank_ ? CutShortWhileRead() : FileError();
  }

 private:
  std::int64_t Fail() {
    failed_ = true;
    return -1;
  }
  // The first error is the one that ended the reads; ReadAt may meet one in
  // several threads at once.
  void KeepError(int number) {
    int none = 0;
    error_.compare_exchange_strong(none, number);
  }

  const int fd_;
  FdSource source_;
  const FileId id_;
  const bool regular_;
  const bool device_;
  const std::uint64_t size_;
  std::uint64_t limit_;   // Read gives no byte at or past it.
  std::uint64_t offset_;  // Where Read goes on.
  bool failed_ = false;
  bool shrank_ = false;
  std::atomic<int> error_{0};  // The system's error of the first failed read.
};

// Looks at the file open as `fd`: false, with the descriptor closed, when
// it is none to read (a directory, or one that cannot be looked at).
bool LookAt(int fd, struct stat& st, FileError* error) {
  int number = 0;
  if (::fstat(fd, &st) != 0) {
    number = errno;
  } else if (S_ISDIR(st.st_mode)) {
    number = EISDIR;  // What read(2) gives for it.
  } else {
    return true;
  }
  ::close(fd);
  Refused(error, FileError::OfSystem(number));
  return false;
}

}  // namespace

std::int64_t FdSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenForReading(const std::string& path,
                                                          FileError* error) {
  if (path.empty()) return Refused(error, FileError::OfSystem(ENOENT));
  if (HoldsNul(path)) return Refused(error, NulInName());
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Refused(error, FileError::OfSystem(errno));
  struct stat st;
  if (!LookAt(fd, st, error)) return nullptr;
  return std::make_unique<PosixReadFile>(fd, st, 0);
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenStandardInput(FileError* error) {
  // A descriptor of its own, closed with the file; standard input stays.
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return Refused(error, FileError::OfSystem(errno));
  struct stat st;
  if (!LookAt(fd, st, error)) return nullptr;
  // A file given as `< file` may have been read from already
  // (`{ head -1; tolvex -src:-; } < file`): it is read on from there.
  const off_t offset = S_ISREG(st.st_mode) ? ::lseek(fd, 0, SEEK_CUR) : 0;
  return std::make_unique<PosixReadFile>(fd, st,
                                         static_cast<std::uint64_t>(std::max<off_t>(offset, 0)));
}

bool PosixFileSystem::IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && !HoldsNul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
                                                             const std::vector<FileId>& keep,
                                                             FileError* error) {
  FileError why;
  std::unique_ptr<WriteFile> file;
  if (path.empty()) {
    why = FileError::OfSystem(ENOENT);
  } else if (HoldsNul(path)) {
    why = NulInName();
  } else {
    file = CreatePosixWriteFile(path, keep, why);
  }
  if (!file && error != nullptr) *error = std::move(why);
  return file;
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
