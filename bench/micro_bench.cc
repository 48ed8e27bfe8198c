// Micro benchmarks of the scan's hot paths: walking a buffer for its line
// ends (every variant the processor runs), reading lines through the line
// buffer, stamping lines, reading area and link lines, finding area records among 300 or 10,000, reading numbers and
// matching area masks. The sample log is built in memory from a small mix of
// the lines a tosser writes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpu.h"
#include "base/file_system.h"
#include "filters/masks.h"
#include "input/line_buffer.h"
#include "input/line_ends.h"
#include "scan/line_fields.h"
#include "scan/stamp.h"
#include "stats/statistics.h"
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
      const char* stop =
          static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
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

// A byte source over the sample, as the page cache hands a regular file.
class SampleSource : public ByteSource {
 public:
  explicit SampleSource(std::string_view text) : text_(text) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A text of nothing but CR LF line ends, as large as the sample.
const std::string& LineEndsLog() {
  static const std::string log = [] {
    std::string s;
    while (s.size() < kSampleBytes) s += "\r\n";
    return s;
  }();
  return log;
}

// Counts lines and their bytes, as a handler of the walk that does nothing
// more.
struct CountingHandler {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  bool operator()(const char* /*line*/, std::size_t size) {
    ++lines;
    bytes += size;
    return false;
  }
};

// Walking 2 MiB of a text at a time for its lines, with one variant.
void BM_LineWalk(benchmark::State& state, LineWalkFn<CountingHandler> walk,
                 const std::string& (*text)()) {
  const std::string& log = text();
  constexpr std::size_t kBlock = std::size_t{2} << 20;
  std::vector<char> storage(kBlock + kLineWalkOverread);
  for (auto _ : state) {
    CountingHandler counter;
    for (std::size_t at = 0; at + kBlock <= log.size(); at += kBlock) {
      std::memcpy(storage.data(), log.data() + at, kBlock);
      walk(storage.data(), storage.data() + kBlock, counter);
    }
    benchmark::DoNotOptimize(counter.bytes);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(log.size() / kBlock * kBlock));
}

// The whole read path from memory: fills, the walk, every line handed out.
void BM_LineBuffer(benchmark::State& state) {
  const std::string& log = SampleLog();
  for (auto _ : state) {
    SampleSource source(log);
    LineBuffer buffer(source, LineBuffer::kDefaultCapacity);
    CountingHandler counter;
    ReadLines(buffer, counter);
    benchmark::DoNotOptimize(counter.bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_LineBuffer)->UseRealTime();

void BM_LineStamps(benchmark::State& state) {
  const std::vector<std::string_view>& lines = SampleLines();
  for (auto _ : state) {
    LineStamps stamps;
    std::int32_t sum = 0;
    // The sample's lines lie in one text: readable bytes follow each.
    for (std::string_view line : lines) {
      if (stamps.Stamp(line.data(), line.size())) {
        sum ^= stamps.stamp();
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * LineBytes(lines));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_LineStamps);

// Area lines of the sample read in place, each followed by its line end as
// in a log.
void BM_AreaLine(benchmark::State& state) {
  std::vector<std::string> padded;
  for (std::string_view line : SampleLines()) {
    const std::string_view body = line.substr(std::min<std::size_t>(line.size(), 20));
    if (body.size() > 1 && body[0] == ' ' && body[1] != '2') {
      padded.push_back(std::string(body) + "\r\n" + std::string(kLineFieldsPadding - 2, ' '));
    }
  }
  for (auto _ : state) {
    std::int32_t sum = 0;
    for (const std::string& p : padded) {
      sum += ReadAreaLine(std::string_view(p).substr(0, p.size() - kLineFieldsPadding)).values[4];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(padded.size()));
}
BENCHMARK(BM_AreaLine);

// Area lines added up, among `state.range(0)` distinct areas.
void BM_AddAreaLine(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < areas; ++i) {
    // Sixteen readable bytes after each name, as in the line buffer.
    names.push_back("AREA." + std::to_string(i * 7919 % 100003) + std::string(16, ' '));
  }
  std::uint32_t seed = 1;
  std::vector<int> order(1 << 16);
  for (int& i : order) {
    seed = seed * 1103515245u + 12345u;
    i = static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(areas));
  }
  Statistics stats(AreasSortMode::kName);
  for (auto _ : state) {
    for (const int i : order) {
      const std::string& name = names[static_cast<std::size_t>(i)];
      stats.AddAreaLine(std::string_view(name).substr(0, name.size() - 16), {1, 2, 0, 0, 1000}, 0);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(order.size()));
}
BENCHMARK(BM_AddAreaLine)->Arg(300)->Arg(10000);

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

// Each vectorised routine under every variant this processor runs.
void RegisterVariants() {
  for (const CpuVariant<LineWalkFn<CountingHandler>>& v : kLineWalks<CountingHandler>) {
    if (v.level > MachineCpuLevel()) continue;
    benchmark::RegisterBenchmark(("BM_LineWalk/" + std::string(v.name)).c_str(), BM_LineWalk, v.fn,
                                 SampleLog);
    // Nothing but line ends: a line every two bytes.
    benchmark::RegisterBenchmark(("BM_LineEndsWalk/" + std::string(v.name)).c_str(), BM_LineWalk,
                                 v.fn, LineEndsLog);
  }
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) {
  tolvex::RegisterVariants();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
