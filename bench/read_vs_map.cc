// tolvex_read_vs_map: how fast a warm file's bytes reach the program when
// read into blocks against when mapped, on this machine.
//
// Usage: tolvex_read_vs_map FILE [ROUNDS]
// Each round touches one byte in 64 of the whole file in three ways, in
// turn: read into a 2 MiB block (in huge pages where offered), as the log
// reader does; mapped; mapped and populated up front. Prints the median wall
// and CPU seconds of each way. The scan touches every byte, so a way that is
// slower here is no faster in a whole run.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tolvex {
namespace {

constexpr std::size_t kBlock = std::size_t{2} << 20;

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double CpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

unsigned Touch(const char* bytes, std::size_t size) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; i += 64) sum += static_cast<unsigned char>(bytes[i]);
  return sum;
}

unsigned ByReading(int fd, char* block) {
  unsigned sum = 0;
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, block, kBlock);
    if (n <= 0) break;
    sum += Touch(block, static_cast<std::size_t>(n));
  }
  return sum;
}

unsigned ByMapping(int fd, std::size_t size, bool populate) {
  const int flags = MAP_PRIVATE | (populate ? MAP_POPULATE : 0);
  void* map = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
  if (map == MAP_FAILED) {
    std::perror("mmap");
    std::exit(2);
  }
  const unsigned sum = Touch(static_cast<const char*>(map), size);
  ::munmap(map, size);
  return sum;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tolvex_read_vs_map FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) {
    std::perror(argv[1]);
    return 2;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* block = nullptr;
  if (::posix_memalign(&block, kBlock, kBlock) != 0) return 2;
  ::madvise(block, kBlock, MADV_HUGEPAGE);

  const char* const names[] = {"read", "map", "map+populate"};
  std::vector<double> wall[3], cpu[3];
  unsigned sums[3] = {0, 0, 0};
  for (int round = 0; round < rounds; ++round) {
    for (int way = 0; way < 3; ++way) {
      const double w0 = Now(), c0 = CpuNow();
      sums[way] = way == 0 ? ByReading(fd, static_cast<char*>(block))
                           : ByMapping(fd, size, /*populate=*/way == 2);
      wall[way].push_back(Now() - w0);
      cpu[way].push_back(CpuNow() - c0);
    }
  }
  if (sums[0] != sums[1] || sums[0] != sums[2]) {
    std::fputs("the file changed while it was timed\n", stderr);
    return 2;
  }
  std::printf("%-13s %8s %8s  (%zu bytes, %d rounds)\n", "way", "wall s", "CPU s", size, rounds);
  for (int way = 0; way < 3; ++way) {
    std::printf("%-13s %8.3f %8.3f\n", names[way], Median(wall[way]), Median(cpu[way]));
  }
  std::free(block);
  ::close(fd);
  return 0;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
