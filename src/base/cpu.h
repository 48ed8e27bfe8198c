#ifndef TOLVEX_BASE_CPU_H_
#define TOLVEX_BASE_CPU_H_

// The instruction sets the program's vectorised routines are written for.
//
// Each such routine lists its variants in one table, plainest first, each
// with the level it needs, and runs the best one at or below the level in
// force (PickVariant). The level in force is the machine's, unless the
// environment variable TOLVEX_CPU names a lower one when the program starts
// (plain, sse2, avx2, avx512: for the benchmark), or a test forces one
// (ScopedCpuLevel). Every variant of a routine gives the same results.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvex {

enum class CpuLevel : std::uint8_t {
  kPlain = 0,   // No vector instructions.
  kSse2 = 1,    // Every x86-64 processor.
  kAvx2 = 2,    // With BMI1 and BMI2.
  kAvx512 = 3,  // AVX-512 F and BW, with BMI1 and BMI2.
};

std::string_view CpuLevelName(CpuLevel level);
/// The level of a name as CpuLevelName writes it; none for another text.
std::optional<CpuLevel> CpuLevelNamed(std::string_view name);

/// The highest level this processor runs.
CpuLevel MachineCpuLevel();
/// Every level this processor runs, the plainest first.
std::vector<CpuLevel> RunnableCpuLevels();

/// The level in force.
CpuLevel ActiveCpuLevel();

/// Sets the level in force for as long as it lives (no higher than the
/// machine's), then puts the one before back. For tests and benchmarks;
/// not while another thread runs a vectorised routine.
class ScopedCpuLevel {
 public:
  explicit ScopedCpuLevel(CpuLevel level);
  ~ScopedCpuLevel();
  ScopedCpuLevel(const ScopedCpuLevel&) = delete;
  ScopedCpuLevel& operator=(const ScopedCpuLevel&) = delete;

 private:
  CpuLevel before_;
};

/// One variant of a vectorised routine.
template <typename Fn>
struct CpuVariant {
  CpuLevel level;
  std::string_view name;
  Fn fn;
};

/// The variant of the highest level not above `level`, from a table listed
/// plainest first whose first entry is plain.
template <typename Fn, std::size_t N>
const CpuVariant<Fn>& PickVariant(const CpuVariant<Fn> (&variants)[N], CpuLevel level) {
  static_assert(N > 0);
  std::size_t best = 0;
  for (std::size_t i = 1; i < N; ++i) {
    if (variants[i].level <= level) best = i;
  }
  return variants[best];
}

}  // namespace tolvex

#endif  // TOLVEX_BASE_CPU_H_
