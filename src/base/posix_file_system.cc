#include "base/posix_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex {
namespace {

bool HoldsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

FileId IdOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Back to blocking reads and writes, once the open could not wait.
void MakeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

class PosixReadFile : public ReadFile {
 public:
  PosixReadFile(int fd, const struct stat& st)
      : fd_(fd),
        source_(fd),
        id_(IdOf(st)),
        regular_(S_ISREG(st.st_mode)),
        size_(regular_ ? static_cast<std::uint64_t>(st.st_size) : 0) {}
  ~PosixReadFile() override { ::close(fd_); }
  PosixReadFile(const PosixReadFile&) = delete;
  PosixReadFile& operator=(const PosixReadFile&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override { return source_.Read(buffer, size); }
  FileId Id() const override { return id_; }
  bool IsRegular() const override { return regular_; }
  std::uint64_t Size() const override { return size_; }

 private:
  const int fd_;
  FdSource source_;
  const FileId id_;
  const bool regular_;
  const std::uint64_t size_;
};

class PosixWriteFile : public WriteFile {
 public:
  explicit PosixWriteFile(int fd) : fd_(fd) {}
  ~PosixWriteFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixWriteFile(const PosixWriteFile&) = delete;
  PosixWriteFile& operator=(const PosixWriteFile&) = delete;

  bool Write(std::string_view bytes) override { return fd_ >= 0 && WriteAll(fd_, bytes); }
  bool Close() override {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

}  // namespace

std::int64_t FdSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::unique_ptr<ReadFile> PosixFileSystem::OpenForReading(const std::string& path) {
  if (path.empty() || HoldsNul(path)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  MakeBlocking(fd);
  return std::make_unique<PosixReadFile>(fd, st);
}

std::unique_ptr<WriteFile> PosixFileSystem::CreateForWriting(const std::string& path,
                                                             const std::optional<FileId>& keep) {
  if (HoldsNul(path)) return nullptr;
  // Non-blocking, so that a FIFO without a reader fails instead of hanging;
  // and not truncating, so that the file to keep is compared before any byte
  // of it is lost.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (keep && IdOf(st) == *keep)) {
    ::close(fd);
    return nullptr;
  }
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  MakeBlocking(fd);
  return std::make_unique<PosixWriteFile>(fd);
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
