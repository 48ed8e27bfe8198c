// Faults of a real disk for the real program, put in its way with
// LD_PRELOAD. Set by the environment:
//   TOLVEX_FAULT_READ_PATH     a file opened by this name...
//   TOLVEX_FAULT_READ_AFTER    ...fails its reads (read and pread alike) with EIO
//                              from this byte on...
//   TOLVEX_FAULT_READ_UNTIL    ...up to this byte, when set: the bytes after the
//                              bad stretch read again
//   TOLVEX_FAULT_CUT_PATH      a file opened by this name...
//   TOLVEX_FAULT_CUT_AFTER     ...is cut, once read(2) has given this many bytes
//                              of it, to
//   TOLVEX_FAULT_CUT_TO        this many bytes, as a copy-and-truncate rotation
//                              cuts a log under its reader; then
//   TOLVEX_FAULT_CUT_WRITE     this text is written at its end, as the tosser
//                              writes on
//   TOLVEX_FAULT_VANISH_PATH   a file opened by this name is removed when its
//                              first opening is closed: the next finds nothing
//   TOLVEX_FAULT_WRITE_DIR     files opened for writing in this directory
//                              ("/dir/"), unnamed ones (O_TMPFILE) among them...
//   TOLVEX_FAULT_WRITE_AFTER   ...take this many bytes in all (unset: any), then
//   TOLVEX_FAULT_WRITE_SIGNAL  this signal is raised (else, or if it returns, ENOSPC)
//   TOLVEX_FAULT_RENAME_SIGNAL this signal is raised as a file is renamed into
//                              the directory; the rename goes on if it returns
//   TOLVEX_FAULT_WRITE_FAIL    what fails there, a comma list of:
//     fsync       fsync gives EIO
//     close       close gives EIO (the descriptor is closed all the same)
//     rename      a rename into the directory gives EIO
//     linkat      a link into the directory gives EIO
//     fallocate   fallocate gives ENOSPC; posix_fallocate lengthens the file
//                 to the end of the range, as one cut short by a full disk
//                 may, and gives ENOSPC
//     keep-size   fallocate with FALLOC_FL_KEEP_SIZE gives EOPNOTSUPP, as on
//                 a file system without it
//     tmpfile     O_TMPFILE gives EOPNOTSUPP, as on a file system without
//                 unnamed files
//     empty-path  a link of a descriptor (AT_EMPTY_PATH) gives ENOENT, as it
//                 does without CAP_DAC_READ_SEARCH
//     new-file    a new file, named or unnamed, gives EACCES: a directory
//                 that takes no new file
//     read-only   every open there for writing, a new file's or an old
//                 one's, gives EROFS: a file system mounted read-only
// Everything else passes straight to the C library.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

enum Kind : unsigned char {
  kPlain = 0,
  kFailingRead = 1,
  kFailingWrite = 2,
  kCut = 3,
  kVanishing = 4,
};

constexpr int kMaxFd = 4096;
std::atomic<unsigned char> g_kinds[kMaxFd];
// The failing stretch [begin, end) of the file to fail.
std::atomic<long long> g_read_begin{0};
std::atomic<long long> g_read_end{0};
std::atomic<long long> g_write_left{0};
std::atomic<long long> g_cut_left{0};  // Bytes to read before the cut.
std::atomic<bool> g_cut_done{false};
std::atomic<bool> g_vanished{false};

long long NumberFromEnv(const char* name, long long fallback = 0) {
  const char* value = getenv(name);
  return value != nullptr ? atoll(value) : fallback;
}

bool Names(const char* variable, const char* path) {
  const char* value = getenv(variable);
  return value != nullptr && strcmp(path, value) == 0;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool IsUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// Whether `path` lies in the directory whose writes fail.
bool InWriteDir(const char* path) {
  const char* write_dir = getenv("TOLVEX_FAULT_WRITE_DIR");
  return write_dir != nullptr && path != nullptr && strncmp(path, write_dir, strlen(write_dir)) == 0;
}

// Whether `name` is in the list TOLVEX_FAULT_WRITE_FAIL.
bool Fails(const char* name) {
  const char* list = getenv("TOLVEX_FAULT_WRITE_FAIL");
  const size_t length = strlen(name);
  for (const char* at = list; at != nullptr && *at != '\0';) {
    const char* comma = strchr(at, ',');
    const size_t size = comma != nullptr ? static_cast<size_t>(comma - at) : strlen(at);
    if (size == length && strncmp(at, name, length) == 0) return true;
    at = comma != nullptr ? comma + 1 : nullptr;
  }
  return false;
}

// What a file opened by `path` with `flags` is to the shim.
Kind KindOf(const char* path, int flags) {
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  if (reading && Names("TOLVEX_FAULT_READ_PATH", path)) {
    g_read_begin = NumberFromEnv("TOLVEX_FAULT_READ_AFTER");
    g_read_end = NumberFromEnv("TOLVEX_FAULT_READ_UNTIL", LLONG_MAX);
    return kFailingRead;
  }
  if (reading && Names("TOLVEX_FAULT_CUT_PATH", path)) {
    g_cut_left = NumberFromEnv("TOLVEX_FAULT_CUT_AFTER");
    return kCut;
  }
  if (reading && Names("TOLVEX_FAULT_VANISH_PATH", path) && !g_vanished) return kVanishing;
  if (!reading && InWriteDir(path)) {
    g_write_left = getenv("TOLVEX_FAULT_WRITE_AFTER") != nullptr
                       ? NumberFromEnv("TOLVEX_FAULT_WRITE_AFTER")
                       : LLONG_MAX;
    return kFailingWrite;
  }
  return kPlain;
}

// An open that the faults refuse before it reaches the system: -1 and errno.
int RefusedOpen(const char* path, int flags) {
  if (!InWriteDir(path)) return 0;
  const bool creates = (flags & O_CREAT) != 0 || IsUnnamed(flags);
  if ((creates || (flags & O_ACCMODE) != O_RDONLY) && Fails("read-only")) {
    errno = EROFS;
    return -1;
  }
  if (creates && Fails("new-file")) {
    errno = EACCES;
    return -1;
  }
  if (IsUnnamed(flags) && Fails("tmpfile")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return 0;
}

int Opened(int fd, const char* path, int flags) {
  if (fd >= 0 && fd < kMaxFd) g_kinds[fd] = KindOf(path, flags);
  return fd;
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || IsUnnamed(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

Kind KindOfFd(int fd) { return fd >= 0 && fd < kMaxFd ? Kind(g_kinds[fd].load()) : kPlain; }

// How much of a read of `size` bytes at `offset` of the failing file may
// be read before the bad stretch; -1 (and EIO) for a read that begins in
// it. The same bytes fail whichever thread reads them and in whatever order.
long long ReadableAt(long long offset, size_t size) {
  const long long begin = g_read_begin.load();
  const long long end = g_read_end.load();
  if (offset >= end || offset + static_cast<long long>(size) <= begin) {
    return static_cast<long long>(size);
  }
  if (offset >= begin) {
    errno = EIO;
    return -1;
  }
  return begin - offset;
}

template <typename Fn>
ssize_t ReadAtPlace(Fn next, int fd, void* buffer, size_t size, long long offset) {
  if (KindOfFd(fd) != kFailingRead) return next(fd, buffer, size, offset);
  const long long readable = ReadableAt(offset, size);
  if (readable < 0) return -1;
  return next(fd, buffer, static_cast<size_t>(readable), offset);
}

// Cuts the file to cut (and writes the tosser's text after the cut).
void Cut() {
  static const auto next_open = Next<int (*)(const char*, int, ...)>("open");
  static const auto next_write = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static const auto next_close = Next<int (*)(int)>("close");
  const char* path = getenv("TOLVEX_FAULT_CUT_PATH");
  if (truncate(path, static_cast<off_t>(NumberFromEnv("TOLVEX_FAULT_CUT_TO"))) != 0) abort();
  const char* text = getenv("TOLVEX_FAULT_CUT_WRITE");
  if (text == nullptr) return;
  const int fd = next_open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 || next_write(fd, text, strlen(text)) != static_cast<ssize_t>(strlen(text))) abort();
  next_close(fd);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  if (RefusedOpen(path, flags) < 0) return -1;
  return Opened(next(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  if (RefusedOpen(path, flags) < 0) return -1;
  return Opened(next(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  if (RefusedOpen(path, flags) < 0) return -1;
  return Opened(next(dir, path, flags, mode), path, flags);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  const Kind kind = KindOfFd(fd);
  if (kind == kFailingRead) {
    const long long readable = ReadableAt(lseek(fd, 0, SEEK_CUR), size);
    if (readable < 0) return -1;
    return next(fd, buffer, static_cast<size_t>(readable));
  }
  if (kind == kCut && !g_cut_done) {
    const long long left = g_cut_left.load();
    if (left <= 0) {
      if (!g_cut_done.exchange(true)) Cut();
      return next(fd, buffer, size);
    }
    // The read that reaches the place stops there; the cut comes before the
    // next one.
    const ssize_t n =
        next(fd, buffer, size < static_cast<size_t>(left) ? size : static_cast<size_t>(left));
    if (n > 0 && (g_cut_left -= n) <= 0 && !g_cut_done.exchange(true)) Cut();
    return n;
  }
  return next(fd, buffer, size);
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
  if (KindOfFd(fd) == kVanishing && !g_vanished.exchange(true)) {
    unlink(getenv("TOLVEX_FAULT_VANISH_PATH"));
  }
  const bool fails = KindOfFd(fd) == kFailingWrite && Fails("close");
  if (fd >= 0 && fd < kMaxFd) g_kinds[fd] = kPlain;
  const int result = next(fd);
  if (!fails) return result;
  errno = EIO;
  return -1;
}

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (KindOfFd(fd) == kFailingWrite && Fails("fsync")) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int rename(const char* from, const char* to) noexcept {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (InWriteDir(to)) {
    const long long signal_number = NumberFromEnv("TOLVEX_FAULT_RENAME_SIGNAL");
    if (signal_number > 0) raise(static_cast<int>(signal_number));
    if (Fails("rename")) {
      errno = EIO;
      return -1;
    }
  }
  return next(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) noexcept {
  static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (InWriteDir(to)) {
    if (Fails("linkat")) {
      errno = EIO;
      return -1;
    }
    if ((flags & AT_EMPTY_PATH) != 0 && Fails("empty-path")) {
      errno = ENOENT;
      return -1;
    }
  }
  return next(from_dir, from, to_dir, to, flags);
}

}  // extern "C"

namespace {

template <typename Fn, typename Offset>
int Fallocate(Fn next, int fd, int mode, Offset offset, Offset length) {
  if (KindOfFd(fd) == kFailingWrite) {
    if ((mode & FALLOC_FL_KEEP_SIZE) != 0 && Fails("keep-size")) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if (Fails("fallocate")) {
      errno = ENOSPC;
      return -1;
    }
  }
  return next(fd, mode, offset, length);
}

template <typename Fn, typename Offset>
int PosixFallocate(Fn next, int fd, Offset offset, Offset length) {
  if (KindOfFd(fd) != kFailingWrite || !Fails("fallocate")) return next(fd, offset, length);
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size < offset + length) ftruncate(fd, offset + length);
  return ENOSPC;
}

}  // namespace

extern "C" {

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto next = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  return Fallocate(next, fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  static const auto next = Next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
  return Fallocate(next, fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  static const auto next = Next<int (*)(int, off_t, off_t)>("posix_fallocate");
  return PosixFallocate(next, fd, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
  static const auto next = Next<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
  return PosixFallocate(next, fd, offset, length);
}

}  // extern "C"
