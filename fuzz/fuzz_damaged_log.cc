// Fuzzes whole runs on a damaged compressed log: a log is compressed in one
// of the four formats, damaged (a bit flipped, a stretch zeroed as a bad
// sector does, or the end cut off), and run as the log alone or as the older
// file of a rotated set, against the run on the undamaged log. A damaged log
// may fail the run (status 2), or give what the undamaged one gives (the
// damage lay where no byte of the text does, or in a file the period passed
// over); never another report, or "nothing to do", with its own status.
// Damage can make a line dated past the end of the period, or a 0x1A, that
// stops the scan: the rest of the log must still be checked.
//
// Input: a flags byte, four damage bytes, then the plain log text.
//   flags bits 0-1  the format: gzip, xz, zstd, bzip2
//         bits 2-3  the period: the whole log, one that ends inside it, one
//                   that starts inside it, or both
//         bit 4     the log is one file of a set of two (else alone)
//         bit 5     read ahead by a second thread in small blocks
//   damage byte 0   bits 0-1: flip a bit, zero a stretch, cut the end
//          bytes 1-2  where, as a fraction of the compressed size
//          byte 3     the bit to flip, or the stretch's length in 16 bytes
// The clock shows 30 June 2025; the seeds hold the example log (10 to 12
// June 2025).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "driver/run.h"
#include "fuzz_support.h"
#include "testing/compressed.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"

namespace {

using tolvex::testing::Compression;

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr char kReport[] = "/fuzz/report.txt";
// The other file of a set: a summary at `stamp`.
std::string OtherFile(const std::string& stamp) {
  return stamp + " M-STAT: 1 pkt tossed, 7 msgs\r\n" + stamp +
         " 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n" + stamp +
         " toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
}

struct Outcome {
  int exit_code;
  std::string errors;
  std::string report;
};

Outcome RunOn(const std::string& compressed, const char* extension, unsigned flags) {
  tolvex::testing::MemoryFileSystem files;
  files.Write("/fuzz/tolvex.cfg", "");
  const bool in_set = (flags & 16) != 0;
  const std::string log = std::string(in_set ? "/log/t.log.1." : "/log/t.log.") + extension;
  files.Write(log, compressed);
  std::vector<std::string> args = {"-cfg:/fuzz/tolvex.cfg", std::string("-out:") + kReport,
                                   "-src:" + (in_set ? std::string("/log/t.log*") : log)};
  // From 30 June: 19 days back is 11 June, 00:00; 19.21 is 11 June, 21:00.
  // The other file of a set lies inside the period, so that the scan reads
  // the damaged file wherever its first lines, damaged too, put it: a
  // file that the period passes over, or that comes after the end of the
  // period, is never read, and the first line that placed it is taken as
  // it reads.
  std::string other_stamp;
  switch ((flags >> 2) & 3) {
    case 0:
      args.push_back("-ps:36500");
      other_stamp = "20/06/2025 10:00:00";
      break;
    case 1:
      args.insert(args.end(), {"-ps:36500", "-pe:19"});
      other_stamp = "05/06/2025 10:00:00";
      break;
    case 2:
      args.push_back("-ps:19");
      other_stamp = "20/06/2025 10:00:00";
      break;
    default:
      args.insert(args.end(), {"-ps:19", "-pe:19.21"});
      other_stamp = "11/06/2025 10:00:00";
      break;
  }
  if (in_set) files.Write("/log/t.log", OtherFile(other_stamp));
  tolvex::ReadTuning tuning;
  if ((flags & 32) != 0) tuning = {4096, true, 0, 0};
  tolvex::testing::FixedClock clock({2025, 6, 30, 1}, {8, 0, 0});
  tolvex::testing::StringConsole console;
  tolvex::testing::StringConsole errors;
  tolvex::Env env{clock, console, errors, files, "/nonexistent/tolvex", tuning};
  Outcome outcome;
  outcome.exit_code = tolvex::Run(args, env);
  outcome.errors = errors.text;
  outcome.report = files.Read(kReport).value_or("<missing>");
  return outcome;
}

std::string Damage(std::string bytes, const std::uint8_t* damage) {
  if (bytes.empty()) return bytes;
  const std::size_t at = (std::size_t{damage[1]} << 8 | damage[2]) * bytes.size() / 65536;
  switch (damage[0] & 3) {
    case 0:
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << (damage[3] & 7)));
      break;
    case 1:
      for (std::size_t i = at; i < bytes.size() && i < at + 16 * (damage[3] + 1u); ++i)
        bytes[i] = 0;
      break;
    default:
      bytes.resize(at);
      break;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5 || size > kMaxInput) return 0;
  const unsigned flags = data[0];
  const struct {
    Compression compression;
    const char* extension;
  } formats[] = {{Compression::kGzip, "gz"},
                 {Compression::kXz, "xz"},
                 {Compression::kZstd, "zst"},
                 {Compression::kBzip2, "bz2"}};
  const auto& format = formats[flags & 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 5, size - 5);
  const std::string compressed = tolvex::testing::Compress(format.compression, text);
  const std::string damaged = Damage(compressed, data + 1);
  if (damaged == compressed) return 0;

  const Outcome whole = RunOn(compressed, format.extension, flags);
  const Outcome hurt = RunOn(damaged, format.extension, flags);
  if (hurt.exit_code == 2) return 0;
  if (hurt.exit_code != whole.exit_code || hurt.errors != whole.errors ||
      hurt.report != whole.report) {
    std::fprintf(stderr, "a damaged %s log gave status %d; undamaged, %d\n", format.extension,
                 hurt.exit_code, whole.exit_code);
    tolvex::fuzzing::PrintBytes("standard error, damaged", hurt.errors);
    tolvex::fuzzing::PrintBytes("standard error, undamaged", whole.errors);
    tolvex::fuzzing::PrintBytes("report, damaged", hurt.report);
    tolvex::fuzzing::PrintBytes("report, undamaged", whole.report);
    std::abort();
  }
  return 0;
}
