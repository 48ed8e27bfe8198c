// Report: the statistics of the period as a plain-text report, to the
// destination file or to standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "driver/calendar.h"
#include "report/report_output.h"
#include "report/sections.h"
#include "report/table_line.h"
#include "stats/stat_engine.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr char kMark = 0x04;
constexpr int kSpeedLabelWidth = 37;
constexpr int kSpeedCellWidth = 20;

// Creates (or empties) the report file; -1 when that cannot be done. The
// tosser log itself is never a report file: emptying it would lose the log.
int CreateReportFile(const std::string& path, const StatEngine& engine) {
  if (path.find('\0') != std::string::npos) return -1;
  // Non-blocking, so that a FIFO without a reader fails instead of hanging.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || engine.IsLogFile(st)) {
    ::close(fd);
    return -1;
  }
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// "45.67": hundredths of a second with at least one digit before the point.
std::string TossTimeText(std::int64_t toss_time) {
  std::string text = IntToText(toss_time);
  while (text.size() < 3) text.insert(text.begin(), '0');
  text.insert(text.size() - 2, 1, '.');
  return text;
}

// 100 * a 64-bit sum needs more than 64 bits, and so may the quotient by a
// toss time under one second.
__extension__ using Wide = __int128;

// round(100 * amount / toss_time), a half away from zero, exactly.
Wide AverageSpeed(std::int64_t amount, std::int64_t toss_time) {
  const Wide num = Wide{100} * amount;
  const Wide den = toss_time;
  const Wide abs_num = num < 0 ? -num : num;
  const Wide abs_den = den < 0 ? -den : den;
  const Wide rounded = (2 * abs_num + abs_den) / (2 * abs_den);
  return (num < 0) != (den < 0) ? -rounded : rounded;
}

// Grouped decimal digits of a wide number: "-1,234".
std::string WideToGroupedText(Wide n) {
  std::string digits;
  const bool negative = n < 0;
  do {
    const int digit = static_cast<int>(n % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    n /= 10;
  } while (n != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return GroupThousands(digits);
}

std::string SpeedLine(std::string_view label, Wide kb, Wide msgs) {
  return " " + PadRight(label, '.', kSpeedLabelWidth) +
         PadLeft(" " + WideToGroupedText(kb) + " Kb/s, " + WideToGroupedText(msgs) + " ", '.',
                 kSpeedCellWidth) +
         "msgs/sec";
}

void WriteOverall(const StatEngine& e, ReportOutput& report) {
  const auto row = [&](std::string_view label, std::int64_t value) {
    report.Line(TableLine(label, '.', {InnerCount(value)}, "message(s)"));
  };
  row("tossed ", e.tossed);
  row("sent ", e.sent);
  const struct {
    std::string_view label;
    std::int64_t value;
  } optional_rows[] = {{"dupes ", e.dupes},       {"bad ", e.bad},         {"personal ", e.personal},
                       {"exported ", e.exported}, {"netmail ", e.netmail}, {"areafix ", e.areafix}};
  for (const auto& r : optional_rows) {
    if (r.value != 0) row(r.label, r.value);
  }
  report.Line(TableLine("toss-time ", '.', {" " + TossTimeText(e.tossTime) + " "}, "second(s)"));
  if (e.tossTime != 0) {
    report.Line(SpeedLine("average toss-speed ", AverageSpeed(e.tossedKb, e.tossTime),
                          AverageSpeed(e.tossed, e.tossTime)));
    report.Line(SpeedLine("maximum toss-speed ", e.maxKbPerSec, e.maxMsgsPerSec));
  }
}

}  // namespace

bool StatEngine::IsLogFile(const struct stat& st) const {
  return log_fd_ >= 0 && st.st_dev == log_dev_ && st.st_ino == log_ino_;
}

ReportOutcome StatEngine::Report() {
  if (tossed == 0) {
    out("Nothing to do..\r\n");
    out("\r\n");
    return ReportOutcome::kNothingToDo;
  }
  const bool to_stdout = settings.destination.empty();
  out(to_stdout ? std::string("producing statistic ...\r\n")
                : "producing `" + settings.destination + "'...\r\n");

  std::unique_ptr<ReportOutput> report;
  if (to_stdout) {
    report = std::make_unique<ReportOutput>(out.raw());
  } else {
    const int fd = CreateReportFile(settings.destination, *this);
    if (fd < 0) {
      out.raw().Write("unable to create destination file!\r\n");
      return ReportOutcome::kFailed;
    }
    report = std::make_unique<ReportOutput>(fd);
  }

  report->Line("");
  report->Line(std::string(1, kMark) + " Echomail Statistic created by Tolvex ver.1.5");
  report->Line(std::string(1, kMark) + " for the period: from " + StampText(firstStamp) + " to " +
               StampText(lastStamp));
  report->Line("");
  report->Line("");
  report->Line("  * overall");
  report->Line("");
  WriteOverall(*this, *report);
  WriteLinksSection(*this, *report);
  WriteAreasSection(*this, *report);
  WriteBadAndDupesSection(*this, *report);
  report->Line("");
  report->Line("");
  report->Line(" " + std::string(1, kMark) + " started at " + NowText(clock));
  report->Line("");

  const bool written = report->Finish();
  sortedAreas.reset();
  // After a failed write the run says so, even in quiet mode, and writes
  // nothing else: standard output that failed the report gets the message too.
  if (!written) {
    out.raw().Write("unable to write destination file!\r\n");
    return ReportOutcome::kFailed;
  }
  out("\r\n");
  return ReportOutcome::kWritten;
}

}  // namespace tolvex
