// tolvex_time: runs a command and reports its wall time, CPU times and peak
// resident memory, more precisely than time(1)'s centiseconds.
//
// Usage: tolvex_time [-o FILE] COMMAND [ARG...]
// Writes one line "WALL_SECONDS MAX_RSS_KIB USER_SECONDS SYS_SECONDS EXIT"
// to FILE (default standard error) and exits with the command's exit code.
// The command keeps this program's standard input, output and error.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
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

int Main(int argc, char** argv) {
  int first = 1;
  const char* report_path = nullptr;
  if (argc > 2 && std::string_view(argv[1]) == "-o") {
    report_path = argv[2];
    first = 3;
  }
  if (first < argc && std::string_view(argv[first]) == "--") ++first;
  if (first >= argc) {
    std::fputs("usage: tolvex_time [-o FILE] COMMAND [ARG...]\n", stderr);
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
  std::fprintf(report, "%.4f %ld %.3f %.3f %d\n", wall, usage.ru_maxrss, Seconds(usage.ru_utime),
               Seconds(usage.ru_stime), code);
  if (report != stderr) std::fclose(report);
  return code;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
