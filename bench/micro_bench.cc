// Micro benchmarks of the scan's hot paths: finding line ends, reading lines
// from a file, working out line stamps, splitting words, reading numbers and
// matching area masks. The sample log is built in memory from a small mix of
// the lines a tosser writes.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "filters/masks.h"
#include "scan/stamp.h"
#include "base/posix_file_system.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr std::size_t kSampleBytes = 8u << 20;

// Lines after the prefix, in about the mix of a busy tosser's log.
constexpr std::string_view kBodies[] = {
    "Processing 3A4B5C6D.PKT from 2:5020/1234.5, 123456 bytes",
    "Tossing 0000ABCD.PKT (2:5020/1234)...",
    "Scanning outbound for 2:5030/12",
    "Vostak: Packing mail for 2:5020/1234.5 into 0ABC1234.MO1",
    "---------------------------------------------------",
    "M-STAT: 3 pkt tossed, 1234 msgs",
    "5 personal, 12 dupes, 3 bad, 2345 sent, 7 netmail, 0 areafix",
    "toss time: 45.67 sec 3456Kb 150Kb/s 60Msg/s",
    "E-STAT: ",
    " RU.OS2, 345/1000, 2, 0, 234567",
    " su.general, 12/48, 0, 0, 23456",
    " FIDOTEST.X, 1/3, 0, 0, 1024",
    " N5020.SYSOP, 77/231, 1, 0, 98765",
    "L-STAT: ",
    " 2:5020/100, msgs 12/3, bytes 1234567/45678",
    " 2:5020/1234.5, msgs 1/30, bytes 2345/456789",
    "Vostak: Exporting RU.OS2.",
    "Netmail from 2:5020/12 to 2:5020/1234: \"Re: rules and moderators\"",
};

// The sample log: CR LF lines with a prefix whose second advances now and then.
const std::string& SampleLog() {
  static const std::string log = [] {
    std::string s;
    s.reserve(kSampleBytes + 256);
    int second = 0;
    std::size_t i = 0;
    char prefix[32];
    while (s.size() < kSampleBytes) {
      if (i % 4 == 0) ++second;
      std::snprintf(prefix, sizeof(prefix), "%02d/%02d/2026 %02d:%02d:%02d ",
                    1 + second / 86400 % 28, 1 + second / (86400 * 28) % 12, second / 3600 % 24,
                    second / 60 % 60, second % 60);
      s += prefix;
      s += kBodies[i % std::size(kBodies)];
      s += "\r\n";
      ++i;
    }
    return s;
  }();
  return log;
}

// The sample's lines without their line ends, as the reader hands them out.
const std::vector<std::string_view>& SampleLines() {
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> v;
    const std::string& log = SampleLog();
    const char* p = log.data();
    const char* end = p + log.size();
    while (p < end) {
      const char* stop = FindLineEnd(p, end);
      v.emplace_back(p, static_cast<std::size_t>(stop - p));
      p = stop + 2;
    }
    return v;
  }();
  return lines;
}

std::int64_t LineBytes(const std::vector<std::string_view>& lines) {
  std::int64_t bytes = 0;
  for (std::string_view line : lines) bytes += static_cast<std::int64_t>(line.size());
  return bytes;
}

void BM_FindLineEnd(benchmark::State& state) {
  const std::string& log = SampleLog();
  for (auto _ : state) {
    const char* p = log.data();
    const char* end = p + log.size();
    std::size_t lines = 0;
    while (p < end) {
      // Past the line end, a CR LF pair counting as one, as the reader does.
      p = FindLineEnd(p, end);
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_FindLineEnd);

// memchr for LF alone, the floor that a line splitter can hope for.
void BM_MemchrLf(benchmark::State& state) {
  const std::string& log = SampleLog();
  for (auto _ : state) {
    const char* p = log.data();
    const char* end = p + log.size();
    std::size_t lines = 0;
    while (p < end) {
      const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = hit != nullptr ? static_cast<const char*>(hit) + 1 : end;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_MemchrLf);

// The whole read path from a file in the page cache, with the given buffer.
void BM_LineReader(benchmark::State& state) {
  const std::string& log = SampleLog();
  char path[] = "/tmp/tolvex_micro_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, log.data(), log.size()) != static_cast<ssize_t>(log.size())) {
    state.SkipWithError("cannot write the sample file");
    return;
  }
  unlink(path);
  const std::size_t buffer_size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    FdSource source(fd);
    LineReader reader(source, buffer_size);
    std::size_t bytes = 0;
    while (!reader.AtEnd()) bytes += reader.ReadLine().size();
    benchmark::DoNotOptimize(bytes);
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_LineReader)->Arg(LineReader::kDefaultBufferSize)->Arg(256 << 10)->Arg(1 << 20);

void BM_StampOfLine(benchmark::State& state) {
  const std::vector<std::string_view>& lines = SampleLines();
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (std::string_view line : lines) sum ^= StampOfLine(line).stamp;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * LineBytes(lines));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_StampOfLine);

void BM_StampCache(benchmark::State& state) {
  const std::vector<std::string_view>& lines = SampleLines();
  for (auto _ : state) {
    StampCache cache;
    std::int32_t sum = 0;
    for (std::string_view line : lines) sum ^= cache.Of(line).stamp;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * LineBytes(lines));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_StampCache);

// Splitting an area line into its six words, as the area block does.
void BM_FirstWordsAreaLine(benchmark::State& state) {
  constexpr CharSet kDelims(" ,/");
  const std::string_view line = " N5020.SYSOP, 77/231, 1, 0, 98765";
  for (auto _ : state) {
    std::string_view words[6];
    benchmark::DoNotOptimize(FirstWords(line, kDelims, words, 6));
    benchmark::DoNotOptimize(words[5].data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_FirstWordsAreaLine);

void BM_TextToInt(benchmark::State& state) {
  const std::string_view numbers[] = {"0",          "7",   "345", "1000", "234567",
                                      "2147483647", "-12", "$1F", "x1",   ""};
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (std::string_view n : numbers) sum += TextToInt(n);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(numbers)));
}
BENCHMARK(BM_TextToInt);

void BM_MatchMask(benchmark::State& state) {
  const std::string_view tags[] = {
      "RU.OS2",         "su.general", "FIDOTEST.X",     "N5020.SYSOP.LOCAL",
      "R50.HUMOR.TALK", "XSU.DOOM",   "FIDOTEST.DEBUG", "ru.linux.local"};
  const std::string_view masks[] = {"FIDOTEST.*", "*.LOCAL", "R?0.*", "RU.OS2"};
  for (auto _ : state) {
    int hits = 0;
    for (std::string_view tag : tags) {
      for (std::string_view mask : masks) hits += MatchMask(tag, mask) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::size(tags) * std::size(masks)));
}
BENCHMARK(BM_MatchMask);

}  // namespace
}  // namespace tolvex

BENCHMARK_MAIN();
