// Faults of a real disk for the real program, put in its way with
// LD_PRELOAD: reads of one file that fail with EIO after some bytes, and
// writes into one directory that fail with ENOSPC, or end the process with a
// signal, after some bytes. Set by the environment:
//   TOLVEX_FAULT_READ_PATH   a file opened by this name...
//   TOLVEX_FAULT_READ_AFTER  ...gives this many bytes, then EIO
//   TOLVEX_FAULT_WRITE_DIR   files created in this directory ("/dir/")...
//   TOLVEX_FAULT_WRITE_AFTER ...take this many bytes in all, then
//   TOLVEX_FAULT_WRITE_SIGNAL  this signal is raised (else ENOSPC)
// Everything else passes straight to the C library.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

enum Kind : unsigned char { kPlain = 0, kFailingRead = 1, kFailingWrite = 2 };

constexpr int kMaxFd = 4096;
std::atomic<unsigned char> g_kinds[kMaxFd];
std::atomic<long long> g_read_left{0};
std::atomic<long long> g_read_limit{0};  // For reads at a place: the first byte that fails.
std::atomic<long long> g_write_left{0};

long long NumberFromEnv(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? atoll(value) : 0;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// What a file opened by `path` with `flags` is to the shim.
Kind KindOf(const char* path, int flags) {
  const char* read_path = getenv("TOLVEX_FAULT_READ_PATH");
  if (read_path != nullptr && strcmp(path, read_path) == 0 && (flags & O_ACCMODE) == O_RDONLY) {
    g_read_left = NumberFromEnv("TOLVEX_FAULT_READ_AFTER");
    g_read_limit = g_read_left.load();
    return kFailingRead;
  }
  const char* write_dir = getenv("TOLVEX_FAULT_WRITE_DIR");
  if (write_dir != nullptr && (flags & O_CREAT) != 0 &&
      strncmp(path, write_dir, strlen(write_dir)) == 0) {
    g_write_left = NumberFromEnv("TOLVEX_FAULT_WRITE_AFTER");
    return kFailingWrite;
  }
  return kPlain;
}

int Opened(int fd, const char* path, int flags) {
  if (fd >= 0 && fd < kMaxFd) g_kinds[fd] = KindOf(path, flags);
  return fd;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

Kind KindOfFd(int fd) { return fd >= 0 && fd < kMaxFd ? Kind(g_kinds[fd].load()) : kPlain; }

// A read at a place fails from the same byte of the file on, whichever
// thread reads it and in whatever order.
template <typename Fn>
ssize_t ReadAtPlace(Fn next, int fd, void* buffer, size_t size, long long offset) {
  if (KindOfFd(fd) != kFailingRead) return next(fd, buffer, size, offset);
  const long long limit = g_read_limit.load();
  if (offset >= limit) {
    errno = EIO;
    return -1;
  }
  const long long left = limit - offset;
  return next(fd, buffer, size < static_cast<size_t>(left) ? size : static_cast<size_t>(left),
              offset);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return Opened(next(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  return Opened(next(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  return Opened(next(dir, path, flags, mode), path, flags);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (KindOfFd(fd) != kFailingRead) return next(fd, buffer, size);
  const long long left = g_read_left.load();
  if (left <= 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t n =
      next(fd, buffer, size < static_cast<size_t>(left) ? size : static_cast<size_t>(left));
  if (n > 0) g_read_left -= n;
  return n;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return ReadAtPlace(next, fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
  return ReadAtPlace(next, fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (KindOfFd(fd) != kFailingWrite) return next(fd, buffer, size);
  const long long left = g_write_left.load();
  if (left <= 0) {
    const long long signal_number = NumberFromEnv("TOLVEX_FAULT_WRITE_SIGNAL");
    if (signal_number > 0) raise(static_cast<int>(signal_number));
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n =
      next(fd, buffer, size < static_cast<size_t>(left) ? size : static_cast<size_t>(left));
  if (n > 0) g_write_left -= n;
  return n;
}

int close(int fd) {
  static const auto next = Next<int (*)(int)>("close");
  if (fd >= 0 && fd < kMaxFd) g_kinds[fd] = kPlain;
  return next(fd);
}

}  // extern "C"
