#include "input/line_split.h"

#include <algorithm>

#include "text/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvex {
namespace {

constexpr char kEndOfFile = 0x1A;

// The split of a block that holds more lines than wanted: the first
// `max_lines`, and the rest of the data from where the line after them begins.
SplitResult Full(std::size_t max_lines, const std::uint32_t* begins) {
  return {max_lines, begins[max_lines], false, true};
}

SplitResult SplitPlain(const char* base, std::uint32_t from, std::uint32_t size,
                       std::uint32_t first_begin, std::size_t max_lines, std::uint32_t* begins,
                       std::uint32_t* ends) {
  std::size_t n = 0;
  begins[0] = first_begin;
  // Whether the last entry is empty lines, and the 64 bytes its line end
  // lies in: an empty line right after it in the same 64 bytes joins it.
  bool last_empty = false;
  std::uint32_t last_step = 0;
  for (std::uint32_t i = from; i < size; ++i) {
    const char c = base[i];
    const bool line_end = c == '\r' || c == '\n';
    const bool joins = line_end && last_empty && i == begins[n] && (i - from) / 64 == last_step;
    if (n >= max_lines && !joins) return Full(max_lines, begins);
    if (c == kEndOfFile) return {n, i, true, false};
    if (!line_end) continue;
    if (!joins) {
      ends[n] = std::min<std::uint32_t>(i, begins[n] + static_cast<std::uint32_t>(kMaxText));
      last_empty = i == begins[n];
      last_step = (i - from) / 64;
      ++n;
    }
    if (c == '\r' && i + 1 < size && base[i + 1] == '\n') ++i;
    begins[n] = i + 1;
  }
  if (n >= max_lines) return Full(max_lines, begins);
  return {n, size, false, false};
}

#if defined(__x86_64__)
// Bit k: byte k of lo:hi equals the byte in `bytes`.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t MaskOf(__m256i lo, __m256i hi,
                                                                           __m256i bytes) {
  const auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, bytes)));
  const auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, bytes)));
  return static_cast<std::uint64_t>(h) << 32 | l;
}

// Where a split stands between chunks.
struct SplitState {
  std::size_t n = 0;            // Entries listed.
  std::uint32_t begin;          // Of the line whose end comes next.
  std::uint64_t cr_before = 0;  // Bit 0: the byte before the chunk is a CR.
};

// Lists the line ends of the 64-byte chunk at `at`, from the masks of its CR,
// LF and 0x1A bytes (only those within the data) and whether the byte after
// the chunk is an LF: a line ends at a CR, or at an LF not after a CR, and
// none from a 0x1A on.
__attribute__((target("bmi,bmi2"))) inline void ListChunk(std::uint32_t at, std::uint64_t cr,
                                                          std::uint64_t lf, std::uint64_t eof,
                                                          bool lf_after, SplitState& state,
                                                          std::uint32_t* begins,
                                                          std::uint32_t* ends) {
  // Bit k: byte at + k + 1 is an LF.
  std::uint64_t lf_next = lf >> 1 | static_cast<std::uint64_t>(lf_after) << 63;
  if (eof != 0) {
    // Nothing from the 0x1A on counts, nor does an LF there end a CR LF.
    const std::uint64_t before = (1ull << _tzcnt_u64(eof)) - 1;
    cr &= before;
    lf &= before;
    lf_next &= before >> 1;
  }
  const std::uint64_t line_ends = cr | (lf & ~(cr << 1 | state.cr_before));
  const std::uint64_t cr_lf = cr & lf_next;
  state.cr_before = cr >> 63;
  std::size_t n = state.n;
  std::uint32_t begin = state.begin;
  for (std::uint64_t t = line_ends; t != 0;) {
    const auto k = static_cast<std::uint32_t>(_tzcnt_u64(t));
    const std::uint32_t end = at + k;
    if (end == begin) [[unlikely]] {
      // An empty line, and the empty lines right after it in the chunk
      // (those whose line end is where the line end before them leads): one
      // entry. The line ends before this one lead no further than to it.
      const std::uint64_t single = t & ~cr_lf;
      const std::uint64_t empty = _blsi_u64(t) | (t & (single << 1 | (t & cr_lf) << 2));
      const std::uint64_t text_ends = t & ~empty;
      const std::uint64_t row = text_ends == 0 ? t : t & (_blsi_u64(text_ends) - 1);
      const auto last = static_cast<std::uint32_t>(63 - __builtin_clzll(row));
      ends[n] = end;
      begin = at + last + 1 + static_cast<std::uint32_t>((cr_lf >> last) & 1);
      begins[++n] = begin;
      t &= ~row;
      continue;
    }
    ends[n] = std::min<std::uint32_t>(end, begin + static_cast<std::uint32_t>(kMaxText));
    begin = end + 1 + static_cast<std::uint32_t>((cr_lf >> k) & 1);
    begins[++n] = begin;
    t = _blsr_u64(t);
  }
  state.n = n;
  state.begin = begin;
}

// The masks of a 64-byte chunk's CR, LF and 0x1A bytes, whichever way they
// are compared.
struct ChunkMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t eof;
};

// Splits 64 bytes at a time with the masks `Compare::Of` gives. It is only
// ever inlined whole (flattened) into a caller built for what Compare needs.
template <typename Compare>
inline SplitResult SplitByChunks(const char* base, std::uint32_t from, std::uint32_t size,
                                 std::uint32_t first_begin, std::size_t max_lines,
                                 std::uint32_t* begins, std::uint32_t* ends) {
  SplitState state;
  state.begin = first_begin;
  begins[0] = first_begin;
  for (std::uint32_t i = from; i < size; i += 64) {
    const std::uint32_t left = size - i;
    const std::uint64_t valid = left >= 64 ? ~0ull : (1ull << left) - 1;
    const char* p = base + i;
    const ChunkMasks masks = Compare::Of(p);
    const std::uint64_t eof = masks.eof & valid;
    // The storage runs on past the data, so p[64] is readable.
    ListChunk(i, masks.cr & valid, masks.lf & valid, eof, left > 64 && p[64] == '\n', state, begins,
              ends);
    if (state.n >= max_lines) return Full(max_lines, begins);
    if (eof != 0)
      return {state.n, i + static_cast<std::uint32_t>(__builtin_ctzll(eof)), true, false};
  }
  return {state.n, size, false, false};
}

// Thirty-two bytes a compare; 0x1A is looked for with one test per chunk.
struct Avx2Compare {
  __attribute__((target("avx2"))) static ChunkMasks Of(const char* p) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i eof_bytes = _mm256_set1_epi8(kEndOfFile);
    const __m256i eof_any =
        _mm256_or_si256(_mm256_cmpeq_epi8(lo, eof_bytes), _mm256_cmpeq_epi8(hi, eof_bytes));
    return {MaskOf(lo, hi, _mm256_set1_epi8('\r')), MaskOf(lo, hi, _mm256_set1_epi8('\n')),
            _mm256_testz_si256(eof_any, eof_any) ? 0 : MaskOf(lo, hi, eof_bytes)};
  }
};

// All sixty-four bytes in one compare, straight into bit masks.
struct Avx512Compare {
  __attribute__((target("avx512f,avx512bw"))) static ChunkMasks Of(const char* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')),
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kEndOfFile))};
  }
};

__attribute__((target("avx2,bmi,bmi2"), flatten)) SplitResult SplitAvx2(
    const char* base, std::uint32_t from, std::uint32_t size, std::uint32_t first_begin,
    std::size_t max_lines, std::uint32_t* begins, std::uint32_t* ends) {
  return SplitByChunks<Avx2Compare>(base, from, size, first_begin, max_lines, begins, ends);
}

__attribute__((target("avx512f,avx512bw,bmi,bmi2"), flatten)) SplitResult SplitAvx512(
    const char* base, std::uint32_t from, std::uint32_t size, std::uint32_t first_begin,
    std::size_t max_lines, std::uint32_t* begins, std::uint32_t* ends) {
  return SplitByChunks<Avx512Compare>(base, from, size, first_begin, max_lines, begins, ends);
}

#endif

// Every variant, plainest first.
constexpr CpuVariant<SplitFn> kSplits[] = {
    {CpuLevel::kPlain, "plain", SplitPlain},
#if defined(__x86_64__)
    {CpuLevel::kAvx2, "avx2", SplitAvx2},
    {CpuLevel::kAvx512, "avx512", SplitAvx512},
#endif
};

}  // namespace

SplitResult SplitLines(const char* base, std::uint32_t from, std::uint32_t size,
                       std::uint32_t first_begin, std::size_t max_lines, std::uint32_t* begins,
                       std::uint32_t* ends) {
  // Once a block: the level in force is read afresh, at no cost that counts.
  const SplitFn split = PickVariant(kSplits, ActiveCpuLevel()).fn;
  return split(base, from, size, first_begin, max_lines, begins, ends);
}

std::vector<CpuVariant<SplitFn>> SplitVariants() {
  std::vector<CpuVariant<SplitFn>> variants;
  for (const CpuVariant<SplitFn>& variant : kSplits) {
    if (variant.level <= MachineCpuLevel()) variants.push_back(variant);
  }
  return variants;
}

}  // namespace tolvex
