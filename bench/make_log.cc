// tolvex_make_log: writes a synthetic tosser log of an exact size, for timing
// whole runs on logs far larger than any fixture.
//
// The log looks like a tosser's: CR LF lines with "DD/MM/YYYY HH:MM:SS "
// prefixes that advance in time and end on a chosen day, mostly chatter about
// packets, netmail and areafix, and now and then a toss session with its
// summary, area block, link block and export lines. The same options and seed
// always give the same bytes.
//
// Two shapes: "standard" is the log described above; "dense" tosses a little
// more often and keeps the chatter short (15 to 40 characters after the
// prefix), so a MiB holds a quarter more lines and a third more area and link
// lines: about 40% of the lines and 44% of the bytes, against 38% and 33%.
//
// Usage: tolvex_make_log --out FILE [--size BYTES] [--seed N] [--areas N]
//            [--links N] [--end-date YYYY-MM-DD] [--days N]
//            [--shape standard|dense]
// Sizes take a K, M or G suffix (powers of 1024).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tolvex {
namespace {

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
constexpr std::int64_t kSecondsPerDay = 86400;
// The last line of the log is stamped at this hour of the end date, which
// leaves the rest of that day free for a default period end.
constexpr std::int64_t kEndHour = 21;
// A closing margin big enough for the filler lines that make the size exact.
constexpr std::uint64_t kTailRoom = 400;
// The closing filler line: prefix, this text, dots, CR LF.
constexpr std::string_view kFillerText = "Done: ";
constexpr std::uint64_t kShortestFiller = 20 + kFillerText.size() + 2;

// splitmix64: fast, and good enough to vary a log.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, n).
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }
  /// Uniform in [lo, hi].
  int Range(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  /// True with the chance `per_mille` / 1000.
  bool Chance(int per_mille) { return Below(1000) < static_cast<std::uint32_t>(per_mille); }
  /// In [0, n), small values far likelier: popular areas and links.
  std::uint32_t Skewed(std::uint32_t n) {
    const double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    return std::min(n - 1, static_cast<std::uint32_t>(u * u * u * n));
  }
  /// Mostly small, now and then large: message counts.
  int Count(int typical, int rare_max) {
    return Chance(950) ? Range(0, typical) : Range(typical, rare_max);
  }

 private:
  std::uint64_t state_;
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Appends text and numbers to a growing byte string without locale or stream
// machinery.
class Text {
 public:
  void Clear() { bytes_.clear(); }
  std::size_t Size() const { return bytes_.size(); }
  const char* Data() const { return bytes_.data(); }
  void Put(std::string_view s) { bytes_.append(s.data(), s.size()); }
  void Put(char c) { bytes_.push_back(c); }
  void Put(std::uint64_t n) {
    char digits[20];
    int i = 0;
    do {
      digits[i++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (i > 0) bytes_.push_back(digits[--i]);
  }
  void Put(int n) {
    if (n < 0) {
      bytes_.push_back('-');
      Put(static_cast<std::uint64_t>(-static_cast<std::int64_t>(n)));
    } else {
      Put(static_cast<std::uint64_t>(n));
    }
  }
  void PutHex(std::uint32_t n, int width) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
      bytes_.push_back(kDigits[(n >> shift) & 15]);
  }
  void PutRepeated(char c, std::size_t n) { bytes_.append(n, c); }

 private:
  std::string bytes_;
};

struct Address {
  int zone, net, node, point;
  friend bool operator<(const Address& a, const Address& b) {
    return std::tie(a.zone, a.net, a.node, a.point) < std::tie(b.zone, b.net, b.node, b.point);
  }
};

void PutAddress(Text& t, const Address& a) {
  t.Put(a.zone);
  t.Put(':');
  t.Put(a.net);
  t.Put('/');
  t.Put(a.node);
  if (a.point != 0) {
    t.Put('.');
    t.Put(a.point);
  }
}

// Echo tags as tossers see them: a network or region prefix, a topic and now
// and then a suffix, mostly in capitals, some in small or mixed letters.
std::vector<std::string> MakeAreaTags(std::size_t count, Rng& rng) {
  static constexpr const char* kPrefixes[] = {
      "RU.",    "SU.",  "FIDOTEST.", "N5020.", "N5030.", "R50.",  "XSU.", "MO.",
      "SPB.",   "UA.",  "BY.",       "KZ.",    "PVT.",   "FTN.",  "NET.", "HOBBIT.",
      "TALKS.", "OS2.", "COMP.",     "LOCAL.", "ADINF.", "MAIL.", "SYS.", "FIDONET.",
      "Z2.",    "EUR.", "R46.",      "R77.",   "N463.",  ""};
  static constexpr const char* kTopics[] = {
      "OS2",      "GENERAL", "HUMOR",       "SYSOP",    "LINUX",    "HARDWARE",  "SOFTWARE",
      "MODEM",    "FIDO",    "GOLDED",      "TOSSERS",  "BINKD",    "MUSIC",     "CINEMA",
      "BOOKS",    "SCIFI",   "AUTO",        "NETMAIL",  "NODELIST", "CHAINIK",   "PASCAL",
      "CPP",      "ASM",     "DELPHI",      "PERL",     "PYTHON",   "WEB",       "SECURITY",
      "VIRUS",    "GAMES",   "QUAKE",       "DOOM",     "JOB",      "SALE",      "FLAME",
      "POLITICS", "HISTORY", "SPORT",       "FOOTBALL", "HOCKEY",   "CHESS",     "PHOTO",
      "RADIO",    "HAM",     "ELECTRONICS", "MATH",     "PHYSICS",  "CHEMISTRY", "MEDICINE",
      "TRAVEL",   "FOOD",    "BEER",        "CATS",     "DOGS",     "FISHING",   "GARDEN",
      "ANIME",    "ART",     "POETRY",      "JOKES",    "NEWS",     "ANNOUNCE",  "TALK",
      "HELP",     "TEST",    "X",           "DEBUG",    "UNIX",     "FREEBSD",   "WINDOWS",
      "DOS",      "NETWORK", "INTERNET",    "UUCP",     "SQUISH",   "JAM",       "HPT",
      "HUSKY",    "SPAM",    "CONSTRUCTION"};
  static constexpr const char* kSuffixes[] = {
      "", "", "", "", ".X", ".LOCAL", ".TALK", ".ANNOUNCE", ".FILES", ".2", ".OLD", ".NEW"};
  constexpr std::uint32_t kPrefixCount = sizeof(kPrefixes) / sizeof(kPrefixes[0]);
  constexpr std::uint32_t kTopicCount = sizeof(kTopics) / sizeof(kTopics[0]);
  constexpr std::uint32_t kSuffixCount = sizeof(kSuffixes) / sizeof(kSuffixes[0]);

  std::set<std::string> seen;
  std::vector<std::string> tags;
  tags.reserve(count);
  std::uint64_t serial = 0;
  while (tags.size() < count) {
    std::string tag = std::string(kPrefixes[rng.Below(kPrefixCount)]) +
                      kTopics[rng.Below(kTopicCount)] + kSuffixes[rng.Below(kSuffixCount)];
    // Past the combinations, numbered tags keep the count reachable.
    if (seen.size() > 20000) tag += "." + std::to_string(++serial);
    const int letters = rng.Range(0, 9);
    if (letters < 2) {
      for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (letters < 3) {
      bool word_start = true;
      for (char& c : tag) {
        if (!word_start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        word_start = c == '.';
      }
    }
    if (seen.insert(tag).second) tags.push_back(std::move(tag));
  }
  return tags;
}

// Links: mostly nodes and points of one city's net, some from other nets and
// zones.
std::vector<Address> MakeLinks(std::size_t count, Rng& rng) {
  static constexpr Address kNets[] = {{2, 5020, 0, 0}, {2, 5020, 0, 0}, {2, 5020, 0, 0},
                                      {2, 5030, 0, 0}, {2, 5010, 0, 0}, {2, 5000, 0, 0},
                                      {2, 463, 0, 0},  {2, 450, 0, 0},  {2, 50, 0, 0},
                                      {1, 123, 0, 0},  {3, 633, 0, 0},  {2, 5080, 0, 0}};
  constexpr std::uint32_t kNetCount = sizeof(kNets) / sizeof(kNets[0]);
  std::set<Address> seen;
  std::vector<Address> links;
  links.reserve(count);
  while (links.size() < count) {
    Address a = kNets[rng.Below(kNetCount)];
    a.node = rng.Chance(500) ? rng.Range(1, 999) : rng.Range(1000, 9999);
    a.point = rng.Chance(300) ? rng.Range(1, 99) : 0;
    if (seen.insert(a).second) links.push_back(a);
  }
  return links;
}

enum class Shape { kStandard, kDense };

const char* ShapeName(Shape shape) { return shape == Shape::kDense ? "dense" : "standard"; }

// The chance, per mille, that the next event is a toss rather than a run of
// chatter. With the dense shape's short chatter, 225 puts area and link lines
// at about 40% of the lines.
int SessionPerMille(Shape shape) { return shape == Shape::kDense ? 225 : 200; }

struct Options {
  std::string out;
  std::uint64_t size = kGiB;
  std::uint64_t seed = 1;
  std::size_t areas = 300;
  std::size_t links = 40;
  int end_year = 0, end_month = 0, end_day = 0;  // 0: today.
  std::int64_t days = 0;                         // 0: about three years per GiB.
  Shape shape = Shape::kStandard;
};

struct Counts {
  std::uint64_t lines = 0, sessions = 0, area_lines = 0, link_lines = 0, export_lines = 0;
};

class LogWriter {
 public:
  LogWriter(const Options& options, std::int64_t start, std::int64_t end)
      : options_(options), rng_(options.seed), start_(start), span_(end - start) {
    areas_ = MakeAreaTags(options.areas, rng_);
    links_ = MakeLinks(options.links, rng_);
    area_used_.assign(areas_.size(), 0);
    link_used_.assign(links_.size(), 0);
  }

  bool Write(int fd);
  const Counts& counts() const { return counts_; }

 private:
  void Prefix();
  void EndLine() {
    event_.Put("\r\n");
    ++pending_.lines;
  }
  void Tick(int max_seconds) { now_ += rng_.Range(0, max_seconds); }
  const Address& AnyLink() {
    return links_[rng_.Skewed(static_cast<std::uint32_t>(links_.size()))];
  }
  void PutPacketName() {
    event_.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
    event_.Put(".PKT");
  }
  void Chatter();
  void Talk();
  void ShortTalk();
  void Session();
  bool Commit(int fd, bool force);
  void Flush(int fd);
  void Filler(std::size_t length);

  const Options& options_;
  Rng rng_;
  std::int64_t start_;
  std::int64_t span_;
  std::int64_t now_ = 0;
  std::int64_t prefix_second_ = -1;
  char prefix_[20];
  std::vector<std::string> areas_;
  std::vector<Address> links_;
  std::vector<std::uint64_t> area_used_;  // Session number that last used it.
  std::vector<std::uint64_t> link_used_;
  Text event_;                 // The lines of the event being built.
  Counts pending_;             // What the event adds, counted once it is committed.
  std::string out_;            // Committed bytes not yet written.
  std::uint64_t written_ = 0;  // Committed bytes in all.
  bool failed_ = false;        // A write failed; nothing more is written.
  Counts counts_;
};

void LogWriter::Prefix() {
  if (now_ != prefix_second_) {
    prefix_second_ = now_;
    int y, m, d;
    const std::int64_t days =
        now_ >= 0 ? now_ / kSecondsPerDay : (now_ - kSecondsPerDay + 1) / kSecondsPerDay;
    const std::int64_t secs = now_ - days * kSecondsPerDay;
    CivilFromDays(days, y, m, d);
    const int fields[] = {d,
                          m,
                          y / 100,
                          y % 100,
                          static_cast<int>(secs / 3600),
                          static_cast<int>(secs / 60 % 60),
                          static_cast<int>(secs % 60)};
    // "DD/MM/YYYY HH:MM:SS ": two digits per field, the year as two fields.
    static constexpr char kAfter[] = {'/', '/', '\0', ' ', ':', ':', ' '};
    char* p = prefix_;
    for (int i = 0; i < 7; ++i) {
      *p++ = static_cast<char>('0' + fields[i] / 10 % 10);
      *p++ = static_cast<char>('0' + fields[i] % 10);
      if (kAfter[i] != '\0') *p++ = kAfter[i];
    }
  }
  event_.Put(std::string_view(prefix_, 20));
}

// One line of the tosser's everyday talk, in the log's shape.
void LogWriter::Chatter() {
  Prefix();
  if (options_.shape == Shape::kDense) {
    ShortTalk();
  } else {
    Talk();
  }
  EndLine();
  Tick(rng_.Chance(900) ? 1 : 20);
}

// The text of a chatter line, 10 to 100 characters; some hold no blank at all.
void LogWriter::Talk() {
  Text& t = event_;
  switch (rng_.Below(14)) {
    case 0:
      t.Put("Processing ");
      PutPacketName();
      t.Put(" from ");
      PutAddress(t, AnyLink());
      t.Put(", ");
      t.Put(rng_.Range(60, 400000));
      t.Put(" bytes");
      break;
    case 1:
      t.Put("Tossing ");
      PutPacketName();
      t.Put(" (");
      PutAddress(t, AnyLink());
      t.Put(")...");
      break;
    case 2:
      t.Put("Netmail from ");
      PutAddress(t, AnyLink());
      t.Put(" to ");
      PutAddress(t, AnyLink());
      t.Put(": \"Re: ");
      t.Put(areas_[rng_.Skewed(static_cast<std::uint32_t>(areas_.size()))]);
      t.Put(" rules and moderators\"");
      break;
    case 3:
      t.Put("Areafix: request from ");
      PutAddress(t, AnyLink());
      t.Put(rng_.Chance(500) ? ": +" : ": -");
      t.Put(areas_[rng_.Below(static_cast<std::uint32_t>(areas_.size()))]);
      break;
    case 4:
      t.Put("Scanning outbound for ");
      PutAddress(t, AnyLink());
      break;
    case 5:
      t.Put("Vostak: Packing mail for ");
      PutAddress(t, AnyLink());
      t.Put(" into ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(".MO");
      t.Put(rng_.Range(0, 9));
      break;
    case 6:
      t.PutRepeated('-', static_cast<std::size_t>(rng_.Range(12, 79)));
      break;
    case 7:
      PutPacketName();
      t.Put(':');
      PutAddress(t, AnyLink());
      t.Put(":ok:");
      t.Put(rng_.Range(60, 400000));
      break;
    case 8:
      t.Put("Bundle ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(".TU");
      t.Put(rng_.Range(0, 9));
      t.Put(" from ");
      PutAddress(t, AnyLink());
      t.Put(" unpacked, ");
      t.Put(rng_.Range(1, 12));
      t.Put(" packet(s)");
      break;
    case 9:
      t.Put("Dupe in ");
      t.Put(areas_[rng_.Skewed(static_cast<std::uint32_t>(areas_.size()))]);
      t.Put(" from ");
      PutAddress(t, AnyLink());
      t.Put(": MSGID ");
      PutAddress(t, AnyLink());
      t.Put(' ');
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      break;
    case 10:
      t.Put("Warning: bad packet password from ");
      PutAddress(t, AnyLink());
      t.Put(", packet renamed to ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(".BAD");
      break;
    case 11:
      t.Put("Memory: ");
      t.Put(rng_.Range(100000, 16000000));
      t.Put(" bytes free, ");
      t.Put(rng_.Range(1, 99));
      t.Put(" areas open");
      break;
    case 12:
      t.Put("Linking ");
      t.Put(rng_.Range(1, 5000));
      t.Put(" messages in ");
      t.Put(areas_[rng_.Below(static_cast<std::uint32_t>(areas_.size()))]);
      break;
    default:
      t.Put("Start: Quelta tosser, scanning ");
      t.Put(rng_.Range(1, 60));
      t.Put(" inbound file(s)");
      break;
  }
}

// The text of a short chatter line, 15 to 40 characters: no area tags, whose
// length has no bound, and an address at most 14 characters long. Some hold no
// blank at all.
void LogWriter::ShortTalk() {
  Text& t = event_;
  switch (rng_.Below(14)) {
    case 0:
      t.Put("Tossing ");
      PutPacketName();
      break;
    case 1:
      t.Put("Processing ");
      PutPacketName();
      break;
    case 2:
      PutPacketName();
      t.Put(":ok:");
      t.Put(rng_.Range(60, 99999));
      break;
    case 3:
      t.Put("Outbound for ");
      PutAddress(t, AnyLink());
      break;
    case 4:
      t.Put("Netmail to ");
      PutAddress(t, AnyLink());
      break;
    case 5:
      t.Put("Areafix request from ");
      PutAddress(t, AnyLink());
      break;
    case 6:
      t.PutRepeated('-', static_cast<std::size_t>(rng_.Range(15, 40)));
      break;
    case 7:
      t.Put("Bundle ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(".TU");
      t.Put(rng_.Range(0, 9));
      t.Put(" unpacked");
      break;
    case 8:
      t.Put("Memory: ");
      t.Put(rng_.Range(100000, 16000000));
      t.Put(" free");
      break;
    case 9:
      t.Put("Dupe ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(" from ");
      PutAddress(t, AnyLink());
      break;
    case 10:
      t.Put("Bad password: ");
      t.PutHex(static_cast<std::uint32_t>(rng_.Next()), 8);
      t.Put(".BAD");
      break;
    case 11:
      t.Put("Packing mail for ");
      PutAddress(t, AnyLink());
      break;
    case 12:
      t.Put("Linking ");
      t.Put(rng_.Range(1, 5000));
      t.Put(" messages");
      break;
    default:
      t.Put("Start: ");
      t.Put(rng_.Range(1, 60));
      t.Put(" inbound file(s)");
      break;
  }
}

// A toss: a few chatter lines, the three-line summary, the area block, the
// link block and the export lines, all within a few seconds.
void LogWriter::Session() {
  const std::uint64_t session = counts_.sessions + ++pending_.sessions;
  for (int i = rng_.Range(0, 3); i > 0; --i) Chatter();

  // Pick the areas and links first so the summary agrees with the blocks.
  std::vector<std::uint32_t> areas;
  const int area_count = std::min<int>(rng_.Range(10, 60), static_cast<int>(areas_.size()));
  for (int tries = 0; static_cast<int>(areas.size()) < area_count && tries < area_count * 8;
       ++tries) {
    const std::uint32_t a = rng_.Skewed(static_cast<std::uint32_t>(areas_.size()));
    if (area_used_[a] == session) continue;
    area_used_[a] = session;
    areas.push_back(a);
  }
  std::vector<std::uint32_t> links;
  const int link_count = std::min<int>(rng_.Range(2, 6), static_cast<int>(links_.size()));
  for (int tries = 0; static_cast<int>(links.size()) < link_count && tries < link_count * 8;
       ++tries) {
    const std::uint32_t l = rng_.Skewed(static_cast<std::uint32_t>(links_.size()));
    if (link_used_[l] == session) continue;
    link_used_[l] = session;
    links.push_back(l);
  }

  struct AreaFigures {
    int in, out, dupes, bad, bytes;
  };
  std::vector<AreaFigures> figures;
  int tossed = 0, dupes = 0, bad = 0, sent = 0, kb = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    AreaFigures f;
    f.in = rng_.Count(20, 600);
    f.out = f.in * rng_.Range(0, 4);
    f.dupes = rng_.Chance(850) ? 0 : rng_.Range(1, 9);
    f.bad = rng_.Chance(950) ? 0 : rng_.Range(1, 4);
    f.bytes = f.in * rng_.Range(300, 4000);
    figures.push_back(f);
    tossed += f.in;
    dupes += f.dupes;
    bad += f.bad;
    sent += f.out;
    kb += f.bytes / 1024;
  }

  Prefix();
  event_.Put("M-STAT: ");
  event_.Put(rng_.Range(1, 40));
  event_.Put(" pkt tossed, ");
  event_.Put(tossed);
  event_.Put(" msgs");
  EndLine();
  Prefix();
  event_.Put(rng_.Count(2, 30));
  event_.Put(" personal, ");
  event_.Put(dupes);
  event_.Put(" dupes, ");
  event_.Put(bad);
  event_.Put(" bad, ");
  event_.Put(sent);
  event_.Put(" sent, ");
  event_.Put(rng_.Count(5, 60));
  event_.Put(" netmail, ");
  event_.Put(rng_.Count(1, 10));
  event_.Put(" areafix");
  EndLine();
  const int hundredths = rng_.Range(30, 6000);
  Prefix();
  event_.Put("toss time: ");
  event_.Put(hundredths / 100);
  event_.Put('.');
  // Now and then a one-digit fraction, as some tosser builds write it.
  if (rng_.Chance(50)) {
    event_.Put(hundredths % 10);
  } else {
    event_.Put(static_cast<char>('0' + hundredths / 10 % 10));
    event_.Put(static_cast<char>('0' + hundredths % 10));
  }
  event_.Put(" sec ");
  event_.Put(kb);
  event_.Put("Kb ");
  event_.Put(static_cast<int>(static_cast<std::int64_t>(kb) * 100 / hundredths));
  event_.Put("Kb/s ");
  event_.Put(static_cast<int>(static_cast<std::int64_t>(tossed) * 100 / hundredths));
  event_.Put("Msg/s");
  EndLine();
  Tick(1);

  Prefix();
  event_.Put("E-STAT: ");
  EndLine();
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const AreaFigures& f = figures[i];
    Prefix();
    event_.Put(' ');
    event_.Put(areas_[areas[i]]);
    event_.Put(", ");
    event_.Put(f.in);
    event_.Put('/');
    event_.Put(f.out);
    event_.Put(", ");
    event_.Put(f.dupes);
    event_.Put(", ");
    event_.Put(f.bad);
    event_.Put(", ");
    event_.Put(f.bytes);
    EndLine();
  }
  pending_.area_lines += areas.size();

  Prefix();
  event_.Put("L-STAT: ");
  EndLine();
  for (std::uint32_t l : links) {
    Prefix();
    event_.Put(' ');
    PutAddress(event_, links_[l]);
    event_.Put(", msgs ");
    event_.Put(rng_.Count(50, 3000));
    event_.Put('/');
    event_.Put(rng_.Count(50, 3000));
    event_.Put(", bytes ");
    event_.Put(rng_.Count(200000, 3000000));
    event_.Put('/');
    event_.Put(rng_.Count(200000, 3000000));
    EndLine();
  }
  pending_.link_lines += links.size();
  Tick(1);

  const int exports = rng_.Range(0, 12);
  for (int i = 0; i < exports; ++i) {
    Prefix();
    event_.Put("Vostak: Exporting ");
    event_.Put(areas_[rng_.Skewed(static_cast<std::uint32_t>(areas_.size()))]);
    event_.Put('.');
    EndLine();
  }
  pending_.export_lines += static_cast<std::uint64_t>(exports);
  Tick(2);
}

// One chatter-like line of exactly `length` bytes with its line end.
void LogWriter::Filler(std::size_t length) {
  Prefix();
  event_.Put(kFillerText);
  event_.PutRepeated('.', length - kShortestFiller);
  EndLine();
}

void LogWriter::Flush(int fd) {
  std::size_t done = 0;
  while (!failed_ && done < out_.size()) {
    const ssize_t n = ::write(fd, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  out_.clear();
}

// Moves the event to the output unless it would leave too little room for
// the closing lines; false means the event was dropped.
bool LogWriter::Commit(int fd, bool force) {
  const bool fits = force || written_ + event_.Size() + kTailRoom <= options_.size;
  if (fits) {
    out_.append(event_.Data(), event_.Size());
    written_ += event_.Size();
    counts_.lines += pending_.lines;
    counts_.sessions += pending_.sessions;
    counts_.area_lines += pending_.area_lines;
    counts_.link_lines += pending_.link_lines;
    counts_.export_lines += pending_.export_lines;
    if (out_.size() >= (4u << 20)) Flush(fd);
  }
  event_.Clear();
  pending_ = Counts();
  return fits;
}

bool LogWriter::Write(int fd) {
  out_.reserve(5u << 20);
  now_ = start_;
  while (!failed_ && options_.size > kTailRoom) {
    // The clock follows the share of the log written, so it ends on the end
    // date whatever mix of lines was drawn.
    const std::int64_t due = start_ + static_cast<std::int64_t>(static_cast<double>(written_) /
                                                                static_cast<double>(options_.size) *
                                                                static_cast<double>(span_));
    now_ = std::max(now_, due);
    if (rng_.Chance(SessionPerMille(options_.shape))) {
      Session();
    } else {
      for (int i = rng_.Range(1, 25); i > 0; --i) Chatter();
    }
    if (!Commit(fd, false)) break;
  }
  // Close with filler lines that make the size exact; each leaves either
  // nothing or room for one more.
  std::uint64_t left = options_.size - written_;
  now_ = std::max(now_, start_ + span_);
  while (left > 0) {
    if (left < kShortestFiller) {
      // Too short for a prefixed line: a line of blanks.
      const std::size_t end = std::min<std::size_t>(left, 2);
      event_.PutRepeated(' ', left - end);
      event_.Put(std::string_view("\r\n", end));
      ++pending_.lines;
      left = 0;
    } else {
      const std::uint64_t length =
          left <= 120 ? left : std::min<std::uint64_t>(100, left - kShortestFiller);
      Filler(length);
      left -= length;
    }
    Commit(fd, true);
  }
  Flush(fd);
  return !failed_;
}

bool ParseSize(const char* text, std::uint64_t& size) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (errno != 0 || end == text || value < 0) return false;
  double scale = 1;
  switch (*end) {
    case 'k':
    case 'K':
      scale = 1024.0;
      ++end;
      break;
    case 'm':
    case 'M':
      scale = 1024.0 * 1024;
      ++end;
      break;
    case 'g':
    case 'G':
      scale = 1024.0 * 1024 * 1024;
      ++end;
      break;
    default:
      break;
  }
  if (*end == 'i' || *end == 'B') ++end;
  if (*end == 'B') ++end;
  if (*end != '\0') return false;
  size = static_cast<std::uint64_t>(value * scale);
  return true;
}

bool ParseCount(const char* text, std::uint64_t& n) {
  char* end = nullptr;
  errno = 0;
  n = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0';
}

int Usage() {
  std::fputs(
      "usage: tolvex_make_log --out FILE [--size BYTES[K|M|G]] [--seed N] [--areas N]\n"
      "                       [--links N] [--end-date YYYY-MM-DD] [--days N]\n"
      "                       [--shape standard|dense]\n"
      "  Writes a synthetic tosser log of exactly BYTES bytes (default 1G) whose\n"
      "  last line is stamped on the end date (default today), going back DAYS days\n"
      "  (default about three years per GiB).\n"
      "  The standard shape (the default) has chatter of 10 to 100 characters and a\n"
      "  toss now and then; the dense shape tosses a little more often and keeps the\n"
      "  chatter to 15 to 40 characters, so area and link lines make about 40% of\n"
      "  the lines (38% in the standard shape) and a third more of them fit in a MiB.\n",
      stderr);
  return 2;
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    std::uint64_t n = 0;
    if (key == "--out") {
      options.out = value;
    } else if (key == "--size") {
      if (!ParseSize(value, options.size)) return Usage();
    } else if (key == "--seed") {
      if (!ParseCount(value, options.seed)) return Usage();
    } else if (key == "--areas") {
      if (!ParseCount(value, n) || n == 0) return Usage();
      options.areas = n;
    } else if (key == "--links") {
      if (!ParseCount(value, n) || n == 0) return Usage();
      options.links = n;
    } else if (key == "--days") {
      if (!ParseCount(value, n) || n == 0) return Usage();
      options.days = static_cast<std::int64_t>(n);
    } else if (key == "--shape") {
      if (std::strcmp(value, "standard") == 0) {
        options.shape = Shape::kStandard;
      } else if (std::strcmp(value, "dense") == 0) {
        options.shape = Shape::kDense;
      } else {
        return Usage();
      }
    } else if (key == "--end-date") {
      if (std::sscanf(value, "%d-%d-%d", &options.end_year, &options.end_month, &options.end_day) !=
              3 ||
          options.end_month < 1 || options.end_month > 12 || options.end_day < 1 ||
          options.end_day > 31 || options.end_year < 2000) {
        return Usage();
      }
    } else {
      return Usage();
    }
  }
  if (options.out.empty()) return Usage();
  if (options.end_year == 0) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    options.end_year = local.tm_year + 1900;
    options.end_month = local.tm_mon + 1;
    options.end_day = local.tm_mday;
  }
  if (options.days == 0) {
    // About three years per GiB, kept inside the default ten-year period.
    const double per_gib =
        3.0 * 365.0 * static_cast<double>(options.size) / static_cast<double>(kGiB);
    options.days = std::clamp<std::int64_t>(static_cast<std::int64_t>(per_gib), 30, 3000);
  }
  const std::int64_t end = DaysFromCivil(options.end_year, static_cast<unsigned>(options.end_month),
                                         static_cast<unsigned>(options.end_day)) *
                               kSecondsPerDay +
                           kEndHour * 3600;
  const std::int64_t start = end - options.days * kSecondsPerDay;

  // Written under a temporary name so a broken run never looks finished.
  const std::string temp = options.out + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "tolvex_make_log: cannot create %s: %s\n", temp.c_str(),
                 std::strerror(errno));
    return 1;
  }
  LogWriter writer(options, start, end);
  const bool ok = writer.Write(fd);
  if (::close(fd) != 0 || !ok || std::rename(temp.c_str(), options.out.c_str()) != 0) {
    std::fprintf(stderr, "tolvex_make_log: cannot write %s: %s\n", options.out.c_str(),
                 std::strerror(errno));
    ::unlink(temp.c_str());
    return 1;
  }
  const Counts& c = writer.counts();
  std::printf("%s: %" PRIu64 " bytes, %s shape, %" PRIu64 " lines, %" PRIu64 " sessions, %" PRIu64
              " area lines, %" PRIu64 " link lines, %" PRIu64
              " export lines, %zu areas, %zu links, %" PRId64 " days up to %04d-%02d-%02d\n",
              options.out.c_str(), options.size, ShapeName(options.shape), c.lines, c.sessions,
              c.area_lines, c.link_lines, c.export_lines, options.areas, options.links,
              options.days, options.end_year, options.end_month, options.end_day);
  return 0;
}

}  // namespace
}  // namespace tolvex

int main(int argc, char** argv) { return tolvex::Main(argc, argv); }
