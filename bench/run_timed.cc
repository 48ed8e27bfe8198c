// tolvex_time: runs a command and reports its wall time, CPU times and peak
// resident memory, more precisely than time(1)'s centiseconds.
//
// Usage: tolvex_time [-o FILE] [--io] COMMAND [ARG...]
// Writes one line "WALL_SECONDS MAX_RSS_KIB USER_SECONDS SYS_SECONDS EXIT"
// to FILE (default standard error) and exits with the command's exit code;
// with --io the line ends with the bytes the command read through read(2)
// and its kin (rchar of /proc/PID/io), page cache or not.
// The command keeps this program's standard input, output and error.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <string_view>

namespace tolvex {
namespace {

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The bytes a process read (rchar), from its /proc entry; -1 when unknown.
long long BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

int Main(int argc, char** argv) {
  int first = 1;
  const char* report_path = nullptr;
  if (argc > 2 && std::string_view(argv[1]) == "-o") {
    report_path = argv[2];
    first = 3;
  }
  bool io = false;
  if (first < argc && std::string_view(argv[first]) == "--io") {
    io = true;
    ++first;
  }
  if (first < argc && std::string_view(argv[first]) == "--") ++first;
  if (first >= argc) {
    std::fputs("usage: tolvex_time [-o FILE] [--io] COMMAND [ARG...]\n", stderr);
    return 2;
  }

  const double start = Now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("tolvex_time: fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::fprintf(stderr, "tolvex_time: cannot run %s: %s\n", argv[first], std::strerror(errno));
    _exit(127);
  }
  // The counts of a process that has ended are there until it is reaped.
  long long bytes_read = -1;
  if (io) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
      if (errno != EINTR) break;
    }
    bytes_read = BytesRead(child);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("tolvex_time: wait4");
      return 2;
    }
  }
  const double wall = Now() - start;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::FILE* report = report_path != nullptr ? std::fopen(report_path, "w") : stderr;
  if (report == nullptr) {
    std::perror("tolvex_time: report file");
    return 2;
  }
  // ru_maxrss is in KiB on Linux.
  std::fprintf(report, "%.4f %ld %.3f %.3f %d", wall, usage.ru_maxrss, Seconds(usage.ru_utime),
               Seconds(usage.ru_stime), code);
  if (io) std::fprintf(report, " %lld", bytes_read);
  std::fputc('\n', report);
  if (report != stderr) std::fclose(report);
  return code;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
