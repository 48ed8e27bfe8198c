#ifndef TOLVEX_INPUT_LINE_ENDS_H_
#define TOLVEX_INPUT_LINE_ENDS_H_

// The leaf of the read: a walk over bytes in memory that finds the line
// ends, 64 bytes at a time, and hands each line to a handler on the spot.
// It is the one routine with variants for the instruction sets (plain,
// AVX2, AVX-512), each inlining the handler it is made for.
//
// A line ends at CR, at CR LF (one line end) or at a bare LF; 0x1A ends the
// text. The handler is called as handler(begin, size) -> bool with the
// line's first kMaxText bytes at most, and says true to stop the walk. A
// handler that has a Resume() -> const char* may have read on by itself
// past lines of the usual shape: when it says true, Resume() gives where
// the walk goes on (a line begins there, before the end), or null to stop.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/cpu.h"
#include "base/text_limit.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvex {

/// How a walk over [begin, end) ended.
struct LineWalk {
  const char* rest;  // Where the line after the last one handed out begins.
  const char* mark;  // The first 0x1A, where the text ends; null when none.
  bool stopped;      // The handler said stop.
};

/// Bytes past `end` a walk may load (never use).
inline constexpr std::size_t kLineWalkOverread = 64;

namespace line_ends {

constexpr char kEndOfText = 0x1A;

// The CR and LF bytes of 64 bytes, a bit a byte.
struct ChunkMasks {
  std::uint64_t cr;
  std::uint64_t lf;
};

// Eight bytes at a time in a word, for any machine.
struct PlainCompare {
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  static constexpr std::uint64_t kTop = 0x8080808080808080u;
  // The top bit of each byte of `x` that is 0; exact, as no byte carries
  // into the next.
  static std::uint64_t ZeroBytes(std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & kTop; }
  // Those top bits as the low eight bits, the first byte's lowest: the
  // multiply puts each in its own place of the top byte.
  static std::uint64_t Gathered(std::uint64_t top) {
    return ((top >> 7) * 0x0102040810204080u) >> 56;
  }
  static ChunkMasks Of(const char* p) {
    ChunkMasks m = {0, 0};
    for (int i = 0; i < 8; ++i) {
      std::uint64_t w;
      std::memcpy(&w, p + 8 * i, 8);
      if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
      const std::uint64_t cr = ZeroBytes(w ^ 0x0D0D0D0D0D0D0D0Du);
      const std::uint64_t lf = ZeroBytes(w ^ 0x0A0A0A0A0A0A0A0Au);
      if ((cr | lf) == 0) continue;  // Most words of a line.
      m.cr |= Gathered(cr) << (8 * i);
      m.lf |= Gathered(lf) << (8 * i);
    }
    return m;
  }
};

#if defined(__x86_64__)
struct Avx2Compare {
  // Loaded by lddqu, which g++ keeps in registers where its plain
  // unaligned load of a 32-byte value went through the stack.
  __attribute__((target("avx2"))) static ChunkMasks Of(const char* p) {
    const __m256i lo = _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_lddqu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const auto cr_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, cr)));
    const auto cr_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, cr)));
    const auto lf_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, lf)));
    const auto lf_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, lf)));
    return {std::uint64_t{cr_hi} << 32 | cr_lo, std::uint64_t{lf_hi} << 32 | lf_lo};
  }
};

struct Avx512Compare {
  __attribute__((target("avx512f,avx512bw"))) static ChunkMasks Of(const char* p) {
    // As bytes: g++ reloads a plain load of the 64 bytes from the stack.
    const __m512i v = _mm512_loadu_epi8(p);
    return {_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')),
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'))};
  }
};
#endif

// Where a handler that said true has the walk go on; null to stop.
template <typename Handler>
__attribute__((always_inline)) inline const char* ResumeOf(Handler& handler) {
  if constexpr (requires { handler.Resume(); }) {
    return handler.Resume();
  } else {
    return nullptr;
  }
}

// Where the line after the line end at `p` (a CR, a CR LF or an LF)
// begins; the byte after `p` is readable.
__attribute__((always_inline)) inline const char* AfterLineEnd(const char* p) {
  std::uint16_t two;
  std::memcpy(&two, p, 2);
  return p + 1 + (two == ('\n' << 8 | '\r'));
}

// The walk, for one way of comparing; inlined whole into each variant. The
// text ends at its first 0x1A, found first (the C library's search is as
// fast as any here), so that the chunks need no test of their own for it.
// A chunk's state is its masks alone: what a line end is followed by is
// read from the bytes, so that little lives across the handler's calls.
template <typename Compare, typename Handler>
__attribute__((always_inline)) inline LineWalk Walk(const char* begin, const char* end,
                                                    Handler& handler) {
  const char* const mark = static_cast<const char*>(
      std::memchr(begin, kEndOfText, static_cast<std::size_t>(end - begin)));
  if (mark != nullptr) end = mark;
  const char* line = begin;
  for (const char* p = begin; p < end;) {
    ChunkMasks m = Compare::Of(p);
    const auto left = static_cast<std::size_t>(end - p);
    if (left < 64) [[unlikely]] {
      // The last chunk: nothing from the end on is text.
      const std::uint64_t valid = (std::uint64_t{1} << left) - 1;
      m.cr &= valid;
      m.lf &= valid;
    }
    // Each CR ends a line, and each LF but that of a CR LF; a CR that ended
    // the chunk before took the LF at its start with it when the line after
    // begins past it.
    std::uint64_t ends = m.cr | (m.lf & ~(m.cr << 1));
    ends &= ~std::uint64_t{line > p};
    while (ends != 0) {
      const int k = __builtin_ctzll(ends);
      ends &= ends - 1;
      const char* const line_end = p + k;
      const auto size = static_cast<std::size_t>(line_end - line);
      if (handler(line, size < kMaxText ? size : kMaxText)) [[unlikely]] {
        const char* const resume = ResumeOf(handler);
        if (resume == nullptr) return {line, nullptr, true};
        // A chunk afresh from there; the handler took any CR LF whole.
        line = p = resume;
        goto next_chunk;
      }
      line = AfterLineEnd(line_end);
    }
    p += 64;
  next_chunk:;
  }
  // A CR at the very end may have seen an LF past it, which is no text.
  return {line < end ? line : end, mark, false};
}

template <typename Handler>
LineWalk WalkPlain(const char* begin, const char* end, Handler& handler) {
  return Walk<PlainCompare>(begin, end, handler);
}

#if defined(__x86_64__)
template <typename Handler>
__attribute__((target("avx2,bmi,bmi2"))) LineWalk WalkAvx2(const char* begin, const char* end,
                                                           Handler& handler) {
  return Walk<Avx2Compare>(begin, end, handler);
}

template <typename Handler>
__attribute__((target("avx512f,avx512bw,bmi,bmi2"))) LineWalk WalkAvx512(const char* begin,
                                                                         const char* end,
                                                                         Handler& handler) {
  return Walk<Avx512Compare>(begin, end, handler);
}
#endif

}  // namespace line_ends

template <typename Handler>
using LineWalkFn = LineWalk (*)(const char* begin, const char* end, Handler& handler);

/// Every variant of the walk for `Handler`, plainest first.
template <typename Handler>
inline constexpr CpuVariant<LineWalkFn<Handler>> kLineWalks[] = {
    {CpuLevel::kPlain, "plain", line_ends::WalkPlain<Handler>},
#if defined(__x86_64__)
    {CpuLevel::kAvx2, "avx2", line_ends::WalkAvx2<Handler>},
    {CpuLevel::kAvx512, "avx512", line_ends::WalkAvx512<Handler>},
#endif
};

/// Walks [begin, end), whose next kLineWalkOverread bytes are readable, at
/// the level in force, handing each line that ends there to `handler` until
/// it says stop or 0x1A comes.
template <typename Handler>
LineWalk WalkLines(const char* begin, const char* end, Handler& handler) {
  return PickVariant(kLineWalks<Handler>, ActiveCpuLevel()).fn(begin, end, handler);
}

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LINE_ENDS_H_
