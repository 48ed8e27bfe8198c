// tolvex_hash_flood: times tolvex on area names picked to fall together in
// its name index, against as many ordinary names; and on long names that
// share a long head, as an echo hierarchy's do, against random names as long.
//
// Area names arrive in other nodes' mail, so whoever writes them may choose
// them. Under a fixed hash function names can be crafted to share one hash:
// each new one then walks past all the ones before, and the scan's time
// grows with the square of their number. Keyed hashes leave the crafted
// names no better than any others. This program writes two logs of the
// tosser's shape, each with the same number of distinct area names of 16
// bytes in area blocks inside the default period: one with names crafted
// against the fixed hash the name index once used, one with random names of
// the same bytes. A second pair holds names of kLongNameBytes: all sharing
// one head of kSharedHeadBytes ("RU.FIDONET.REGIONAL.MOSCOW.", padded), so
// that only their last bytes tell them apart, against random names as long.
// It runs a tolvex binary on each log a few times, in turn, and prints the
// median CPU time (user+sys) of each and the ratio of each pair.
//
// Usage: tolvex_hash_flood --tolvex BINARY [--names N] [--runs N] [--dir DIR]
//   --names  distinct area names in each log; default 100000
//   --runs   runs of the binary on each log; default 5
//   --dir    where the logs and configurations are written and kept (made
//            if missing); default a fresh directory under /tmp, removed at
//            the end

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
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvex {
namespace {

constexpr std::size_t kNameBytes = 16;
constexpr std::size_t kLongNameBytes = 40;
constexpr std::size_t kSharedHeadBytes = 33;
constexpr std::size_t kAreasPerBlock = 50;

// The unkeyed hash the name index once used, kept to craft names against it.
std::uint64_t FixedHash(std::string_view name) {
  const char* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// A byte an area name can hold in the log: none that ends the name (blank,
// comma; a slash takes the reader off its quick path), the line or the text.
bool Usable(unsigned char byte) {
  return byte != ' ' && byte != ',' && byte != '/' && byte != '\r' && byte != '\n' && byte != 0x1A;
}

bool UsableWord(std::uint64_t word) {
  for (int i = 0; i < 8; ++i) {
    if (!Usable(static_cast<unsigned char>(word >> (8 * i)))) return false;
  }
  return true;
}

// Draws bytes the names may hold, uniformly; the first byte of a name is no
// digit, or the line would begin like a link line.
class NameBytes {
 public:
  explicit NameBytes(std::uint64_t seed) : rng_(seed) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      if (!Usable(byte)) continue;
      any_.push_back(byte);
      if (byte < '0' || byte > '9') first_.push_back(byte);
    }
  }
  unsigned char First() { return Pick(first_); }
  unsigned char Any() { return Pick(any_); }
  std::uint64_t Next() { return rng_(); }

 private:
  unsigned char Pick(const std::vector<unsigned char>& from) { return from[rng_() % from.size()]; }

  std::mt19937_64 rng_;
  std::vector<unsigned char> first_;
  std::vector<unsigned char> any_;
};

// Names that all share one FixedHash: the first word drawn as any name's,
// the second the state after the first xor a fixed target, so that every
// name reaches the same state; a second word with a byte no name can hold
// is drawn again. So its bytes are as evenly spread as a random name's.
std::vector<std::string> CraftedNames(std::size_t count, NameBytes& bytes) {
  constexpr std::uint64_t kTarget = 0x5A17ED5A17ED5A17ull;
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name(kNameBytes, '\0');
    name[0] = static_cast<char>(bytes.First());
    for (std::size_t i = 1; i < 8; ++i) name[i] = static_cast<char>(bytes.Any());
    std::uint64_t first;
    std::memcpy(&first, name.data(), 8);
    std::uint64_t state = ((0x9E3779B97F4A7C15ull ^ kNameBytes) ^ first) * 0xBF58476D1CE4E5B9ull;
    state ^= state >> 31;
    const std::uint64_t second = state ^ kTarget;
    if (!UsableWord(second)) continue;
    std::memcpy(name.data() + 8, &second, 8);
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> RandomNames(std::size_t count, NameBytes& bytes,
                                     std::size_t size = kNameBytes) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name(size, '\0');
    name[0] = static_cast<char>(bytes.First());
    for (std::size_t i = 1; i < size; ++i) name[i] = static_cast<char>(bytes.Any());
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

// Names of kLongNameBytes that share their first kSharedHeadBytes, as the
// areas of one echo hierarchy do: only the last few bytes differ, and they
// are the lower-case letters and digits such names use.
std::vector<std::string> SharedHeadNames(std::size_t count, NameBytes& bytes) {
  std::string head = "ru.fidonet.regional.moscow.";
  head.resize(kSharedHeadBytes, 'x');
  static constexpr char kTail[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name = head;
    while (name.size() < kLongNameBytes) name += kTail[bytes.Next() % (sizeof kTail - 1)];
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

// "DD/MM/YYYY HH:MM:SS " of `when`, local time.
std::string Prefix(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d ", t.tm_mday, t.tm_mon + 1,
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// A log of tosses, one second apart from yesterday's midnight on, well inside
// the default period: each a summary and an area block of up to
// kAreasPerBlock of the names, each name in one block.
bool WriteLog(const std::string& path, const std::vector<std::string>& names) {
  std::time_t start = std::time(nullptr) - 86400;
  std::tm t{};
  localtime_r(&start, &t);
  t.tm_hour = 0;
  t.tm_min = 0;
  t.tm_sec = 0;
  start = std::mktime(&t);

  std::string out;
  out.reserve(names.size() * 64 + 4096);
  std::time_t now = start;
  for (std::size_t first = 0; first < names.size(); first += kAreasPerBlock, ++now) {
    const std::size_t end = std::min(names.size(), first + kAreasPerBlock);
    const std::string prefix = Prefix(now);
    const std::string count = std::to_string(end - first);
    out += prefix + "M-STAT: 1 pkt tossed, " + count + " msgs\r\n";
    out += prefix + "0 personal, 0 dupes, 0 bad, " + count + " sent, 0 netmail, 0 areafix\r\n";
    out += prefix + "toss time: 1.00 sec 60Kb 60Kb/s " + count + "Msg/s\r\n";
    out += prefix + "E-STAT: areas\r\n";
    for (std::size_t i = first; i < end; ++i) {
      out += prefix + " " + names[i] + ", 1/2, 0, 0, 1234\r\n";
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written;
}

bool WriteConfig(const std::string& path, const std::string& log) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "; written by tolvex_hash_flood\r\nsource %s\r\ndestination /dev/null\r\n",
               log.c_str());
  return std::fclose(file) == 0;
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Runs `binary` on the configuration, its output gone; the CPU seconds of
// the child (user+sys), or a negative number when it failed.
double RunCpuSeconds(const std::string& binary, const std::string& config) {
  const std::string cfg_key = "-cfg:" + config;
  const pid_t child = fork();
  if (child < 0) {
    std::perror("tolvex_hash_flood: fork");
    return -1;
  }
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(binary.c_str(), binary.c_str(), cfg_key.c_str(), "-quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("tolvex_hash_flood: wait4");
      return -1;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "tolvex_hash_flood: %s failed (status %d)\n", binary.c_str(), status);
    return -1;
  }
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Usage() {
  std::fputs("usage: tolvex_hash_flood --tolvex BINARY [--names N] [--runs N] [--dir DIR]\n",
             stderr);
  return 2;
}

int Main(int argc, char** argv) {
  std::string binary;
  std::string dir;
  std::size_t name_count = 100000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (key == "--tolvex") {
      binary = value;
    } else if (key == "--dir") {
      dir = value;
    } else if (key == "--names") {
      name_count = std::strtoull(value, nullptr, 10);
    } else if (key == "--runs") {
      runs = std::atoi(value);
    } else {
      return Usage();
    }
  }
  if (binary.empty() || name_count == 0 || runs <= 0) return Usage();
  if (access(binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "tolvex_hash_flood: %s is no executable\n", binary.c_str());
    return 2;
  }
  const bool keep = !dir.empty();
  if (keep) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "tolvex_hash_flood: cannot make %s\n", dir.c_str());
      return 2;
    }
  } else {
    char pattern[] = "/tmp/tolvex-hash-flood-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("tolvex_hash_flood: mkdtemp");
      return 2;
    }
    dir = pattern;
  }
  // tolvex looks for a configuration named without a directory beside
  // itself, and for a log named without one in the current directory.
  if (char* absolute = realpath(dir.c_str(), nullptr)) {
    dir = absolute;
    std::free(absolute);
  }

  NameBytes bytes(20260101);
  const std::vector<std::string> crafted = CraftedNames(name_count, bytes);
  const std::vector<std::string> random = RandomNames(name_count, bytes);
  const std::vector<std::string> shared_head = SharedHeadNames(name_count, bytes);
  const std::vector<std::string> random_long = RandomNames(name_count, bytes, kLongNameBytes);
  const std::uint64_t shared = FixedHash(crafted[0]);
  const bool all_share = std::all_of(crafted.begin(), crafted.end(),
                                     [&](const std::string& n) { return FixedHash(n) == shared; });

  struct Case {
    const char* label;
    const std::vector<std::string>* names;
    std::string log;
    std::string config;
    std::vector<double> seconds;
  };
  Case cases[] = {{"crafted", &crafted, dir + "/crafted.log", dir + "/crafted.cfg", {}},
                  {"random", &random, dir + "/random.log", dir + "/random.cfg", {}},
                  {"shared", &shared_head, dir + "/shared.log", dir + "/shared.cfg", {}},
                  {"random40", &random_long, dir + "/random40.log", dir + "/random40.cfg", {}}};
  for (Case& c : cases) {
    if (!WriteLog(c.log, *c.names) || !WriteConfig(c.config, c.log)) {
      std::fprintf(stderr, "tolvex_hash_flood: cannot write %s\n", c.log.c_str());
      return 2;
    }
  }

  int code = 0;
  for (int round = 0; round < runs && code == 0; ++round) {
    for (Case& c : cases) {
      const double seconds = RunCpuSeconds(binary, c.config);
      if (seconds < 0) {
        code = 1;
        break;
      }
      c.seconds.push_back(seconds);
      std::fprintf(stderr, "   run %d %s: cpu %.3f s\n", round + 1, c.label, seconds);
    }
  }

  if (code == 0) {
    std::printf("tolvex: %s\n", binary.c_str());
    std::printf("%zu distinct area names of %zu bytes in each log, %zu to an area block%s\n",
                name_count, kNameBytes, kAreasPerBlock,
                all_share ? "; the crafted ones share one hash under the fixed function" : "");
    std::printf("%zu more of %zu bytes in each of the second pair, the shared ones alike in their "
                "first %zu\n",
                name_count, kLongNameBytes, kSharedHeadBytes);
    for (const Case& c : cases) {
      std::printf("%-8s median cpu (user+sys) over %d runs: %8.3f s\n", c.label, runs,
                  Median(c.seconds));
    }
    std::printf("crafted / random: %.2f\n", Median(cases[0].seconds) / Median(cases[1].seconds));
    std::printf("shared / random40: %.2f\n", Median(cases[2].seconds) / Median(cases[3].seconds));
  }
  if (!keep) {
    for (const Case& c : cases) {
      std::remove(c.log.c_str());
      std::remove(c.config.c_str());
    }
    rmdir(dir.c_str());
  }
  return code;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
