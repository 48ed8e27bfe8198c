// tolvex_report_memory: the peak memory, time and output size of a tolvex
// binary writing the text report, the JSON report and the HTML page of one
// log of very many areas. The JSON document and the page of a million areas
// are larger than the text report, so a writer that held either whole would
// show here at once; one that writes as it goes takes no more memory than
// the text report.
//
// Usage: tolvex_report_memory TOLVEX [--areas N] [--runs N] [--dir DIR]
// Writes a log of N distinct areas (default 1,000,000) and its configuration
// to a fresh directory under DIR (default $TMPDIR or /tmp), runs TOLVEX on it
// with -format:text, -format:json and -format:html in turn (the report to a
// file there), once unmeasured and then N rounds (default 3), and prints the
// least and the most of each format's peak resident memory (the child's
// ru_maxrss, KiB) and wall time, and the report's size. The directory is
// removed at the end.
//
// The log is a tosser's as far as the report is concerned: toss sessions of
// 50 areas each, every one an "E-STAT: " block of area lines followed by its
// "M-STAT: " summary, all stamped yesterday. The tags look like echo tags
// (a network prefix, a topic, a serial that keeps them apart, one in sixteen
// in Cyrillic), 17 characters long on average; some areas have dupes or bad
// messages, so the report has every section. A run of a million areas
// takes a second or so: the area table is put in name order once, when the
// report reads it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {
namespace {

constexpr int kAreasPerSession = 50;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// "DD/MM/YYYY 10:00:00 " of yesterday, inside the default period whatever
// the hour of the run.
std::string YesterdayStamp() {
  const std::time_t t = std::time(nullptr) - 86400;
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d 10:00:00 ", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return text;
}

// The tag of area `i`: distinct for every i.
std::string AreaTag(std::int64_t i) {
  static constexpr const char* kPrefixes[] = {"RU.", "SU.", "FIDOTEST.", "N5020.", "XSU.", "UA."};
  static constexpr const char* kTopics[] = {"SYSOP",    "GENERAL", "HUMOR",   "LINUX",
                                            "HARDWARE", "BINKD",   "TOSSERS", "MUSIC"};
  // "Privet" in code page 866.
  static constexpr const char kCyrillic[] = "\x8F\xE0\xA8\xA2\xA5\xE2";
  std::string tag = kPrefixes[i % 6];
  tag += i % 16 == 5 ? kCyrillic : kTopics[i / 6 % 8];
  tag += '.';
  tag += std::to_string(i);
  return tag;
}

// The whole log; about 60 bytes an area.
std::string MakeLog(std::int64_t areas) {
  const std::string stamp = YesterdayStamp();
  std::string log;
  log.reserve(static_cast<std::size_t>(areas) * 64);
  std::int64_t next = 0;
  while (next < areas) {
    const std::int64_t end = std::min(areas, next + kAreasPerSession);
    std::int64_t tossed = 0, sent = 0, dupes = 0, bad = 0, kb = 0;
    log += stamp + "E-STAT: \r\n";
    for (; next < end; ++next) {
      const std::int64_t in = 1 + next % 40;
      const std::int64_t out = in * (next % 3);
      const std::int64_t area_dupes = next % 11 == 0 ? 1 + next % 4 : 0;
      const std::int64_t area_bad = next % 29 == 0 ? 1 : 0;
      const std::int64_t bytes = in * (300 + next % 3000);
      log += stamp + " " + AreaTag(next) + ", " + std::to_string(in) + "/" + std::to_string(out) +
             ", " + std::to_string(area_dupes) + ", " + std::to_string(area_bad) + ", " +
             std::to_string(bytes) + "\r\n";
      tossed += in;
      sent += out;
      dupes += area_dupes;
      bad += area_bad;
      kb += bytes / 1024;
    }
    log += stamp + "M-STAT: 3 pkt tossed, " + std::to_string(tossed) + " msgs\r\n";
    log += stamp + "2 personal, " + std::to_string(dupes) + " dupes, " + std::to_string(bad) +
           " bad, " + std::to_string(sent) + " sent, 1 netmail, 0 areafix\r\n";
    log += stamp + "toss time: 1.50 sec " + std::to_string(kb) + "Kb 100Kb/s 60Msg/s\r\n";
  }
  return log;
}

struct Measure {
  double wall_seconds = 0;
  long max_rss_kib = 0;
};

// Runs `argv` with standard output to the file `out`; false when it could not
// be run or did not exit with 0.
bool RunMeasured(const std::vector<std::string>& args, const std::string& out,
                 Measure& measure) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const double start = Now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("tolvex_report_memory: fork");
    return false;
  }
  if (child == 0) {
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) _exit(127);
    ::close(file);
    execv(argv[0], argv.data());
    std::fprintf(stderr, "tolvex_report_memory: cannot run %s: %s\n", argv[0],
                 std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("tolvex_report_memory: wait4");
      return false;
    }
  }
  measure.wall_seconds = Now() - start;
  measure.max_rss_kib = usage.ru_maxrss;  // KiB on Linux.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tolvex_report_memory: %s gave status %d\n", argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return false;
  }
  return true;
}

int Usage() {
  std::fputs("usage: tolvex_report_memory TOLVEX [--areas N] [--runs N] [--dir DIR]\n", stderr);
  return 2;
}

int Main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string tolvex = argv[1];
  std::int64_t areas = 1000000;
  int runs = 3;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  for (int i = 2; i < argc; i += 2) {
    const std::string_view key = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[i + 1];
    if (key == "--areas") {
      areas = std::atoll(value);
      if (areas < 1) return Usage();
    } else if (key == "--runs") {
      runs = std::atoi(value);
      if (runs < 1) return Usage();
    } else if (key == "--dir") {
      dir = value;
    } else {
      return Usage();
    }
  }

  std::string work = dir + "/tolvex-report-memory.XXXXXX";
  if (::mkdtemp(work.data()) == nullptr) {
    std::perror(work.c_str());
    return 2;
  }
  // tolvex takes a relative configuration path from its own directory.
  if (char* full = ::realpath(work.c_str(), nullptr)) {
    work = full;
    std::free(full);
  }
  const std::string log_path = work + "/tosser.log";
  const std::string cfg_path = work + "/tolvex.cfg";
  std::size_t log_size = 0;
  {
    const std::string log = MakeLog(areas);
    log_size = log.size();
    if (!WriteFile(log_path, log) || !WriteFile(cfg_path, "source " + log_path + "\r\n")) {
      std::fprintf(stderr, "tolvex_report_memory: cannot write %s\n", log_path.c_str());
      return 2;
    }
  }

  constexpr int kFormats = 3;
  const char* const formats[kFormats] = {"text", "json", "html"};
  std::vector<Measure> measures[kFormats];
  long long sizes[kFormats] = {};
  const std::string out_path = work + "/report";
  bool ok = true;
  // Round 0 warms the page cache and the binary; it is not counted.
  for (int round = 0; round <= runs && ok; ++round) {
    for (int f = 0; f < kFormats && ok; ++f) {
      Measure measure;
      ok = RunMeasured(
          {tolvex, "-quiet", "-cfg:" + cfg_path, "-ps:36500", std::string("-format:") + formats[f]},
          out_path, measure);
      struct stat out_stat {};
      if (ok && ::stat(out_path.c_str(), &out_stat) == 0) sizes[f] = out_stat.st_size;
      if (round > 0) measures[f].push_back(measure);
    }
  }
  std::remove(out_path.c_str());
  std::remove(log_path.c_str());
  std::remove(cfg_path.c_str());
  ::rmdir(work.c_str());
  if (!ok) return 1;

  std::printf("%s: %lld areas, a log of %zu bytes, %d rounds\n", tolvex.c_str(),
              static_cast<long long>(areas), log_size, runs);
  // The scan's threads make the peak vary by a few hundred KiB from run to
  // run, hence the least and the most of the rounds.
  std::printf("%-7s %12s %12s %10s %10s %14s\n", "format", "RSS KiB min", "RSS KiB max",
              "wall s min", "wall s max", "bytes");
  for (int f = 0; f < kFormats; ++f) {
    long least = measures[f][0].max_rss_kib, most = least;
    double fastest = measures[f][0].wall_seconds, slowest = fastest;
    for (const Measure& m : measures[f]) {
      least = std::min(least, m.max_rss_kib);
      most = std::max(most, m.max_rss_kib);
      fastest = std::min(fastest, m.wall_seconds);
      slowest = std::max(slowest, m.wall_seconds);
    }
    std::printf("%-7s %12ld %12ld %10.3f %10.3f %14lld\n", formats[f], least, most, fastest,
                slowest, sizes[f]);
  }
  return 0;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
