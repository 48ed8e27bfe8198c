#ifndef TOLVEX_SCAN_LINE_FIELDS_H_
#define TOLVEX_SCAN_LINE_FIELDS_H_

// The numbers of the statistics lines: area and link lines, and the second
// and third lines of a summary. Each is defined by the word rules (the words of the
// whole line on some delimiters, each read by TextToInt); the usual shape of
// each line is read in one walk, which gives exactly what the word rules
// give, and any other shape by the word rules themselves.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/link_address.h"

namespace tolvex {

/// Bytes a reader may read past the end of its line (whatever they hold).
inline constexpr std::size_t kLineFieldsPadding = 64;

/// What an area line of an "E-STAT: " block holds: the tag from the second
/// character to before the first comma (empty without a comma, or when the
/// comma is the second character; a view into the line all the same), and
/// words 2 to 6 of the whole line on blank, comma and slash as numbers:
/// messages in, out, dupes, bad, bytes.
struct AreaLineFields {
  std::string_view name;
  std::int32_t values[5] = {0, 0, 0, 0, 0};
};

/// The same by the word rules alone, for any line.
AreaLineFields ReadAreaLineByWords(std::string_view line);

/// What a link line of an "L-STAT: " block holds: the address is word 1 on
/// blank and comma, cut into zone, net, node and point at point, slash and
/// colon (missing parts 0); the bytes in and out are words 7 and 8 on blank,
/// comma and slash.
struct LinkLineFields {
  LinkAddress address;
  std::int32_t bytes_in = 0;
  std::int32_t bytes_out = 0;
};

/// Any link line, after which kLineFieldsPadding bytes are readable: the
/// usual one as ReadUsualLinkLine reads it, when it ends where the line
/// does, else by the word rules.
LinkLineFields ReadLinkLine(std::string_view line);

/// What the second line of a summary holds: words 1, 3, 5, 7, 9 and 11 on
/// blanks as numbers: personal, dupes, bad, sent, netmail, areafix.
struct SummaryCounts {
  std::int32_t values[6] = {0, 0, 0, 0, 0, 0};
};

SummaryCounts ReadSummaryCounts(std::string_view line);

/// What the third line of a summary holds: the seconds are word 3 on blank
/// and point, the hundredths the first two bytes of word 4 on blank, point
/// and "s", the Kb word 5 and the Kb speed word 7 on blank and "K", the
/// message speed word 7 on blank and "M".
struct TossTime {
  std::int32_t seconds = 0;
  std::int32_t hundredths = 0;
  std::int32_t kb = 0;
  std::int32_t kb_per_sec = 0;
  std::int32_t msgs_per_sec = 0;
};

TossTime ReadTossTime(std::string_view line);

namespace line_fields {

// ", WORD " at `p`, the word of at least one byte and none that is a blank,
// comma, slash or below 0x20 (no line end nor 0x1A hides in it), no later
// than `limit`: gives where the number after it begins, or null.
inline const char* MiddleWord(const char* p, const char* limit) {
  if (p[0] != ',' || p[1] != ' ') return nullptr;
  const char* q = p + 2;
  while (q < limit && *q != ' ' && *q != ',' && *q != '/' &&
         static_cast<unsigned char>(*q) >= 0x20) {
    ++q;
  }
  return q > p + 2 && q < limit && *q == ' ' ? q + 1 : nullptr;
}

inline unsigned DigitOf(char c) { return static_cast<unsigned char>(c) - unsigned{'0'}; }

// A run of 8 or 9 digits at `p`, as ReadNumber reads it.
inline const char* ReadLongNumber(const char* p, std::int32_t& value) {
  const char* const start = p;
  std::uint32_t v = 0;
  for (unsigned d; (d = DigitOf(*p)) <= 9 && p - start < 10; ++p) v = v * 10 + d;
  value = static_cast<std::int32_t>(v);
  return p - start <= 9 ? p : nullptr;
}

// ReadNumber for a number that mostly has many digits (bytes): up to seven
// read from one word, where its first byte that is no digit stands, then
// the digits in pairs, fours and eights by three multiplies.
__attribute__((always_inline)) inline const char* ReadWideNumber(const char* p,
                                                                 std::int32_t& value) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t x = word ^ 0x3030303030303030u;  // Digits to 0 to 9.
  // The top bit of each byte that is no digit: adding 0x76 to a byte below
  // 0x80 sets it from 10 on.
  const std::uint64_t others =
      (((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7676767676767676u) | x) & 0x8080808080808080u;
  if (others == 0) return ReadLongNumber(p, value);
  const int bits = __builtin_ctzll(others);  // 8 times the digits, and 7.
  if (bits < 8) return nullptr;
  // The digits to the top bytes, the first highest, zeros below them.
  std::uint64_t v = x << (64 - (bits & 0x38));
  v = ((v * (1 + (10 << 8))) >> 8) & 0x00FF00FF00FF00FFu;
  v = ((v * (1 + (100 << 16))) >> 16) & 0x0000FFFF0000FFFFu;
  v = (v * (1 + (std::uint64_t{10000} << 32))) >> 32;
  value = static_cast<std::int32_t>(v);
  return p + (bits >> 3);
}

// A run of 1 to 9 digits at `p`, as TextToInt reads it: the place after it,
// or null for none or a longer one. The run ends at a byte that is no
// digit: the line's own, or the one after the line, which the usual readers
// look at first. Most numbers of a log have a digit or two: those first,
// any longer one as ReadWideNumber reads it.
__attribute__((always_inline)) inline const char* ReadNumber(const char* p, std::int32_t& value) {
  const unsigned first = DigitOf(p[0]);
  if (first > 9) return nullptr;
  const unsigned second = DigitOf(p[1]);
  if (second > 9) {
    value = static_cast<std::int32_t>(first);
    return p + 1;
  }
  if (DigitOf(p[2]) > 9) {
    value = static_cast<std::int32_t>(first * 10 + second);
    return p + 2;
  }
  return ReadWideNumber(p, value);
}

// ", " at `p`.
__attribute__((always_inline)) inline bool CommaBlank(const char* p) {
  std::uint16_t two;
  std::memcpy(&two, p, 2);
  return two == (' ' << 8 | ',');
}

// The first blank, comma, slash or byte below 0x20 from `p` on (no line end
// nor 0x1A may hide in a name), or `limit` when there is none before it;
// the 16 bytes past `limit` are readable.
inline const char* NameEnd(const char* p, const char* limit) {
#if defined(__SSE2__)
  for (; p < limit; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A blank or a byte below it is its own minimum with a blank.
    const __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v));
    const int delims = _mm_movemask_epi8(found);
    if (delims != 0) {
      const char* const q = p + __builtin_ctz(static_cast<unsigned>(delims));
      return q < limit ? q : limit;
    }
  }
  return limit;
#else
  while (p < limit && *p != ',' && *p != '/' && static_cast<unsigned char>(*p) > ' ') ++p;
  return p;
#endif
}

}  // namespace line_fields

/// The usual area line, " NAME, IN/OUT, DUPES, BAD, BYTES" with a name of
/// no blank, slash or byte below 0x20 and numbers of at most nine digits,
/// that begins at `line` (its blank) and ends right after its last number,
/// at a CR or LF no later than `limit`, read in one walk that finds that
/// end: hands its fields to take(name, in, out, dupes, bad, bytes) and
/// gives where it ends, or null for any other shape. On such a line the
/// word rules give exactly these fields; every byte read before its end is
/// a digit, a delimiter of the shape or a byte of the name, none of which
/// can end a line, so that it is what a walk would hand out. The 64 bytes
/// past `limit` are readable.
template <typename Take>
__attribute__((always_inline)) inline const char* ReadUsualAreaLine(const char* line,
                                                                    const char* limit,
                                                                    Take&& take) {
  using line_fields::CommaBlank;
  using line_fields::ReadNumber;
  const char* const name = line + 1;
  const char* p = line_fields::NameEnd(name, limit);
  if (p == limit || *p != ',' || p == name) return nullptr;
  const auto name_size = static_cast<std::size_t>(p - name);
  std::int32_t in;
  std::int32_t out;
  std::int32_t dupes = 0;
  std::int32_t bad = 0;
  std::int32_t bytes;
  // ", " before each number but the second, which follows a slash.
  if (!CommaBlank(p) || !(p = ReadNumber(p + 2, in)) || *p != '/' ||
      !(p = ReadNumber(p + 1, out))) {
    return nullptr;
  }
  // Mostly no dupes and no bad messages.
  std::uint64_t zeros;
  std::memcpy(&zeros, p, 8);
  if (zeros == 0x202C30202C30202Cu) {  // ", 0, 0, "
    p += 6;
  } else if (!CommaBlank(p) || !(p = ReadNumber(p + 2, dupes)) || !CommaBlank(p) ||
             !(p = ReadNumber(p + 2, bad)) || !CommaBlank(p)) {
    return nullptr;
  }
  if (!(p = line_fields::ReadWideNumber(p + 2, bytes))) return nullptr;
  if (p > limit || (*p != '\r' && *p != '\n')) return nullptr;
  take(std::string_view(name, name_size), in, out, dupes, bad, bytes);
  return p;
}

/// The usual link line, " ZONE:NET/NODE[.POINT], WORD N/N, bytes IN/OUT"
/// with numbers of at most nine digits and any word in the middle (msgs,
/// pkts: no blank, comma, slash or byte below 0x20 in it), that begins at
/// `line` (its blank)
/// and ends right after its last number, at a CR or LF no later than
/// `limit`, read in one walk that finds that end as ReadUsualAreaLine does:
/// hands its address and bytes to take(address, in, out) and gives where
/// it ends, or null for any other shape.
/// On such a line the word rules give exactly these fields. The 64 bytes
/// past `limit` are readable.
template <typename Take>
__attribute__((always_inline)) inline const char* ReadUsualLinkLine(const char* line,
                                                                    const char* limit,
                                                                    Take&& take) {
  using line_fields::ReadNumber;
  using line_fields::ReadWideNumber;
  LinkAddress a;
  std::int32_t msgs;
  std::int32_t in;
  std::int32_t out;
  const char* p = line;
  if (*p != ' ' || !(p = ReadNumber(p + 1, a.zone)) || *p != ':' ||
      !(p = ReadNumber(p + 1, a.net)) || *p != '/' || !(p = ReadNumber(p + 1, a.node))) {
    return nullptr;
  }
  if (*p == '.' && !(p = ReadNumber(p + 1, a.point))) return nullptr;
  // Each part no further than the readable bytes past `limit` reach.
  if (p > limit) return nullptr;
  if (std::memcmp(p, ", msgs ", 7) == 0) {  // Mostly.
    p += 7;
  } else if (!(p = line_fields::MiddleWord(p, limit))) {
    return nullptr;
  }
  if (!(p = ReadNumber(p, msgs)) || *p != '/' || !(p = ReadNumber(p + 1, msgs)) || p > limit ||
      std::memcmp(p, ", bytes ", 8) != 0 || !(p = ReadWideNumber(p + 8, in)) || *p != '/' ||
      !(p = ReadWideNumber(p + 1, out))) {
    return nullptr;
  }
  if (p > limit || (*p != '\r' && *p != '\n')) return nullptr;
  take(a, in, out);
  return p;
}

/// Any area line, after which kLineFieldsPadding bytes are readable: the
/// usual one as ReadUsualAreaLine reads it, when it ends where the line
/// does, else by the word rules.
inline AreaLineFields ReadAreaLine(std::string_view line) {
  AreaLineFields f;
  const char* const end = line.data() + line.size();
  const auto take = [&f](std::string_view name, std::int32_t in, std::int32_t out,
                         std::int32_t dupes, std::int32_t bad, std::int32_t bytes) {
    f = {name, {in, out, dupes, bad, bytes}};
  };
  if (!line.empty() && line[0] == ' ' && ReadUsualAreaLine(line.data(), end, take) == end) {
    return f;
  }
  return ReadAreaLineByWords(line);
}

}  // namespace tolvex

#endif  // TOLVEX_SCAN_LINE_FIELDS_H_
