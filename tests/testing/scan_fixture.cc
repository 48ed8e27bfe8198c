#include "testing/scan_fixture.h"

#include <stdexcept>

#include "text/text.h"

namespace tolvex::testing {

std::string LogText(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

PackedDateTime Stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                     std::int32_t min, std::int32_t sec) {
  return PackDateTime(DateTimeFields{year, month, day, hour, min, sec});
}

ScannedLog::ScannedLog(std::string_view log, ScanSetup setup) : out_(console_, errors_, settings_.quiet) {
  settings_.quiet = setup.quiet;
  settings_.source = dir_.Write("quelta.log", log);
  settings_.periodStart = setup.periodStart;
  settings_.periodEnd = setup.periodEnd;
  engine_ = std::make_unique<StatEngine>(settings_, out_, clock_);
  engine_->excludeAreas = std::move(setup.excludeAreas);
  engine_->remainAreas = std::move(setup.remainAreas);
  if (!engine_->OpenLog(settings_.source)) throw std::runtime_error("cannot open the test log");
  engine_->Scan();
}

std::int64_t ScannedLog::LineCount() const {
  const std::string& text = console_.text;
  const std::size_t tail = text.rfind(" line(s) found.");
  if (tail == std::string::npos) return -1;
  const std::size_t head = text.rfind("\r\n ", tail);
  if (head == std::string::npos) return -1;
  std::string digits;
  for (std::size_t i = head + 3; i < tail; ++i) {
    if (text[i] != ',') digits += text[i];
  }
  return TextToInt(digits);
}

std::string ScannedLog::Areas() const {
  std::string text;
  engine_->areas.ForEach([&text](const AreaStat& a) {
    text += "[" + a.name + "] " + IntToText(a.msgsIn) + " " + IntToText(a.msgsOut) + " " +
            IntToText(a.dupes) + " " + IntToText(a.bad) + " " + IntToText(a.bytesIn) + "\n";
  });
  return text;
}

std::string ScannedLog::Links() const {
  std::string text;
  engine_->links.ForEach([&text](const LinkStat& l) {
    text += IntToText(l.zone) + ":" + IntToText(l.net) + "/" + IntToText(l.node) + "." +
            IntToText(l.point) + " " + IntToText(l.bytesIn) + " " + IntToText(l.bytesOut) + "\n";
  });
  return text;
}

}  // namespace tolvex::testing
