#include "scan/area_line.h"

#include <cstring>

#include "text/short_words.h"
#include "text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex {
namespace {

constexpr CharSet kBlankCommaSlash(" ,/");

std::string_view AreaName(std::string_view line) {
  const std::size_t comma = line.find(',');
  return (comma == std::string_view::npos || comma <= 1) ? std::string_view()
                                                         : line.substr(1, comma - 1);
}

#if defined(__SSE2__)
// Up to eight decimal digits, known to be digits, at `p` (eight bytes
// readable) as a number, without a loop: the digits are moved to the top of
// a 64-bit word and combined pairwise.
inline std::int32_t EightDigitsValue(const char* p, int length) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  chunk -= 0x3030303030303030ull;
  chunk <<= 8 * (8 - length);  // Leading bytes become zero digits.
  chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FFull;
  chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFFull;
  chunk = (chunk * 10000 + (chunk >> 32)) & 0xFFFFFFFFull;
  return static_cast<std::int32_t>(chunk);
}

inline std::uint64_t Mask64(const char* bytes, __m128i (*test)(__m128i)) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(test(v))))
            << (16 * i);
  }
  return mask;
}
#endif

}  // namespace

AreaLineFields ReadAreaLineByWords(std::string_view line) {
  AreaLineFields fields;
  fields.name = AreaName(line);
  std::string_view words[6];
  const int found = FirstWords(line, kBlankCommaSlash, words, 6);
  for (int i = 0; i < 5; ++i) fields.values[i] = i + 1 < found ? TextToInt(words[i + 1]) : 0;
  return fields;
}

#if defined(__SSE2__)
namespace {

// One bit a byte of the line's first 64 bytes.
struct ByteMasks {
  std::uint64_t commas;
  std::uint64_t delims;  // Blank, comma, slash.
  std::uint64_t non_digits;
};

// The quick reading of a line of 1 to 64 bytes from the masks of its bytes
// at `bytes` (the line or a copy, with kAreaLinePadding more readable).
inline AreaLineFields FieldsFromMasks(const char* bytes, std::string_view line,
                                      const ByteMasks& masks) {
  // One object returned by every path, built in place: a copy of a
  // freshly stored one would stall on reading it back.
  AreaLineFields fields;
  const std::size_t n = line.size();
  const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint64_t commas = masks.commas & valid;
  if (commas == 0) {
    fields = ReadAreaLineByWords(line);
    return fields;
  }
  const int comma = __builtin_ctzll(commas);
  // The quick reading needs the name to be word 1: a leading blank, then a
  // name with no blank or slash up to the comma.
  const std::uint64_t name_bits = ((std::uint64_t{1} << comma) - 1) & ~std::uint64_t{1};
  if (comma < 2 || bytes[0] != ' ' || (masks.delims & name_bits) != 0) {
    fields = ReadAreaLineByWords(line);
    return fields;
  }

  fields.name = line.substr(1, static_cast<std::size_t>(comma) - 1);
  // Bytes of words after the comma (none when the comma is the 64th byte:
  // the shift then gives 0).
  const std::uint64_t in_word = ~masks.delims & valid & ~((std::uint64_t{2} << comma) - 1);
  std::uint64_t starts = in_word & ~(in_word << 1);

  // The usual tail: every word all digits and none longer than eight, so
  // each ends where the next run of delimiters begins.
  std::uint64_t runs = in_word & (in_word >> 1);  // Bits that start 2 word bytes.
  runs &= runs >> 2;                              // ... 4.
  runs &= runs >> 4;                              // ... 8.
  runs &= in_word >> 8;                           // ... 9.
  if ((in_word & masks.non_digits) == 0 && runs == 0) {
    std::uint64_t ends = in_word & ~(in_word >> 1);
    for (std::int32_t& value : fields.values) {
      if (starts == 0) break;  // Missing words count as 0.
      const int start = __builtin_ctzll(starts);
      const int end = __builtin_ctzll(ends);
      starts &= starts - 1;
      ends &= ends - 1;
      value = EightDigitsValue(bytes + start, end - start + 1);
    }
    return fields;
  }
  for (std::int32_t& value : fields.values) {
    if (starts == 0) break;  // Missing words count as 0.
    const int start = __builtin_ctzll(starts);
    starts &= starts - 1;
    const std::uint64_t rest = ~(in_word >> start);
    const int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
    const std::uint64_t word_bits =
        length == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << length) - 1);
    if (length <= 8 && ((masks.non_digits >> start) & word_bits) == 0) {
      value = EightDigitsValue(bytes + start, length);
    } else {
      value =
          TextToInt(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
    }
  }
  return fields;
}

// Sixteen bytes a compare.
AreaLineFields ReadAreaLineSse2(std::string_view line) {
  if (line.empty() || line.size() > 64) return ReadAreaLineByWords(line);
  const char* bytes = line.data();
  ByteMasks masks;
  masks.commas = Mask64(bytes, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(',')); });
  masks.delims = Mask64(bytes, [](__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))),
        _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
  });
  masks.non_digits = Mask64(bytes, [](__m128i v) {
    return _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8('0')),
                        _mm_cmpgt_epi8(v, _mm_set1_epi8('9')));
  });
  return FieldsFromMasks(bytes, line, masks);
}

}  // namespace
#endif

namespace {

// Every variant, plainest first; the plain one reads word by word.
constexpr CpuVariant<AreaLineReader> kReaders[] = {
    {CpuLevel::kPlain, "plain", ReadAreaLineByWords},
#if defined(__SSE2__)
    {CpuLevel::kSse2, "sse2", ReadAreaLineSse2},
#endif
};

}  // namespace

std::vector<CpuVariant<AreaLineReader>> AreaLineReaders() {
  std::vector<CpuVariant<AreaLineReader>> readers;
  for (const CpuVariant<AreaLineReader>& reader : kReaders) {
    if (reader.level <= MachineCpuLevel()) readers.push_back(reader);
  }
  return readers;
}

AreaLineReader PaddedAreaLineReader() { return PickVariant(kReaders, ActiveCpuLevel()).fn; }

}  // namespace tolvex
