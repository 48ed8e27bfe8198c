#ifndef TOLVEX_TESTS_TESTING_LOG_MAKER_H_
#define TOLVEX_TESTS_TESTING_LOG_MAKER_H_

#include <cstdio>
#include <random>
#include <string>

namespace tolvex::testing {

// A log of the lines a tosser writes, in random order and shape: heads with
// their blocks and summaries, chatter, undated lines, empty lines (also
// inside blocks and between a summary's lines), both year widths and every
// line end; now and then 0x1A.
class LogMaker {
 public:
  explicit LogMaker(unsigned seed) : rng_(seed), stray_rng_(seed + 1000) {}

  std::string Make(int sessions) {
    std::string log;
    for (int i = 0; i < sessions; ++i) {
      const int kind = Pick(10);
      if (kind < 2) {
        Line(log, "E-STAT: areas");
        for (int n = Pick(5); n > 0; --n) {
          Line(log, " " + AreaName() + ", " + Number() + "/" + Number() + ", " + Number() + ", " +
                        Number() + ", " + Number());
        }
      } else if (kind < 4) {
        Line(log, "L-STAT: links");
        for (int n = Pick(4); n > 0; --n) {
          Line(log, " 2:5020/" + std::to_string(Pick(6)) + (Pick(2) ? ".1" : "") + ", msgs " +
                        Number() + "/" + Number() + ", bytes " + Number() + "/" + Number());
        }
      } else if (kind < 6) {
        Line(log, "M-STAT: 1 pkt tossed, " + Number() + " msgs");
        Line(log, Number() + " personal, " + Number() + " dupes, " + Number() + " bad, " +
                      Number() + " sent, " + Number() + " netmail, " + Number() + " areafix");
        Line(log, "toss time: " + Number() + "." + std::to_string(Pick(100)) + " sec " + Number() +
                      "Kb " + Number() + "Kb/s " + Number() + "Msg/s");
      } else if (kind == 6) {
        Line(log, "Vostak: Exporting " + AreaName() + ".pkt");
      } else if (kind == 7) {
        log += Pick(2) ? "note: see 30" : "";
        log += LineEnd();
      } else if (kind == 8 && Pick(40) == 0) {
        log += '\x1a';
      } else {
        Line(log, "Quelta/2 idle");
      }
    }
    return log;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string Number() { return std::to_string(Pick(4) == 0 ? Pick(100000) : Pick(50)); }
  std::string AreaName() { return "area." + std::to_string(Pick(14)); }
  std::string LineEnd() {
    static const char* const kEnds[] = {"\r\n", "\r\n", "\n", "\r"};
    return kEnds[Pick(4)];
  }
  // Now and then a few stray lines: empty or undated, some beginning with
  // a blank as a block's lines do. Drawn from a generator of their own, so
  // the rest of the log is what it would be without them.
  void MaybeStray(std::string& log) {
    const auto pick = [this](int n) {
      return std::uniform_int_distribution<int>(0, n - 1)(stray_rng_);
    };
    if (pick(6) != 0) return;
    for (int n = 1 + pick(3); n > 0; --n) {
      static const char* const kStray[] = {"", "", "  wrapped text", "note: see 30",
                                           " 2:5020/9, msgs 1/1, bytes 9/9"};
      static const char* const kEnds[] = {"\r\n", "\n", "\r"};
      log += kStray[pick(5)];
      log += kEnds[pick(3)];
    }
  }

  // A dated line, a minute or so after the one before (seldom before it),
  // between 20 December 1998 and mid-January 1999; stray lines may come
  // before it.
  void Line(std::string& log, const std::string& text) {
    MaybeStray(log);
    if (Pick(3) == 0) minute_ += Pick(4) == 0 ? -Pick(30) : Pick(300);
    const int day = 20 + minute_ / 1440;
    const int hour = minute_ / 60 % 24;
    const int min = minute_ % 60;
    char prefix[32];
    const int dd = day > 31 ? day - 31 : day;
    const int mm = day > 31 ? 1 : 12;
    const int yyyy = day > 31 ? 1999 : 1998;
    if (Pick(5) == 0) {
      std::snprintf(prefix, sizeof prefix, "%02d/%02d/%04d %02d:%02d:%02d ", dd, mm, yyyy, hour,
                    min, Pick(60));
    } else {
      std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02d:%02d:%02d ", dd, mm, yyyy % 100,
                    hour, min, Pick(60));
    }
    log += prefix + text + LineEnd();
  }

  std::mt19937 rng_;
  std::mt19937 stray_rng_;
  int minute_ = 0;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_LOG_MAKER_H_
