/*
 * Detects the processor's vector level once and keeps the level in force in one process-wide
 * atomic. The first use of that slot fills it with the machine's level, lowered by TOLVEX_CPU;
 * afterwards only ScopedCpuLevel changes it. Both ways cap at the machine's level, so the level in
 * force never exceeds it.
 */
#include "base/cpu.h"

#include <atomic>
#include <cstdlib>

namespace tolvex {
namespace {

// Indexed by the value of CpuLevel, so the order must match the enum.
constexpr std::string_view kNames[] = {"plain", "sse2", "avx2", "avx512"};

CpuLevel DetectMachineLevel() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool bmi = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  if (bmi && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return CpuLevel::kAvx512;
  }
  // AVX2 without both BMI sets falls to kSse2, since kAvx2 promises all three.
  if (bmi && __builtin_cpu_supports("avx2")) return CpuLevel::kAvx2;
  return CpuLevel::kSse2;
#else
  return CpuLevel::kPlain;
#endif
}

CpuLevel Lower(CpuLevel a, CpuLevel b) { return a < b ? a : b; }

// The level in force, first the machine's as TOLVEX_CPU lowers it.
std::atomic<CpuLevel>& ActiveSlot() {
  static std::atomic<CpuLevel> level = [] {
    CpuLevel initial = MachineCpuLevel();
    if (const char* name = std::getenv("TOLVEX_CPU")) {
      if (const std::optional<CpuLevel> asked = CpuLevelNamed(name)) {
        // Asking for avx512 on an AVX2 machine leaves kAvx2; an unknown name changes nothing.
        initial = Lower(initial, *asked);
      }
    }
    return initial;
  }();
  return level;
}

}  // namespace

std::string_view CpuLevelName(CpuLevel level) { return kNames[static_cast<int>(level)]; }

std::optional<CpuLevel> CpuLevelNamed(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<CpuLevel>(i);
  }
  return std::nullopt;
}

CpuLevel MachineCpuLevel() {
  static const CpuLevel level = DetectMachineLevel();
  return level;
}

std::vector<CpuLevel> RunnableCpuLevels() {
  std::vector<CpuLevel> levels;
  for (std::size_t i = 0; i <= static_cast<std::size_t>(MachineCpuLevel()); ++i) {
    levels.push_back(static_cast<CpuLevel>(i));
  }
  return levels;
}

CpuLevel ActiveCpuLevel() { return ActiveSlot().load(std::memory_order_relaxed); }

// Saves the level before replacing it, so nested scopes must end in reverse order.
ScopedCpuLevel::ScopedCpuLevel(CpuLevel level) : before_(ActiveCpuLevel()) {
  ActiveSlot().store(Lower(level, MachineCpuLevel()), std::memory_order_relaxed);
}

ScopedCpuLevel::~ScopedCpuLevel() { ActiveSlot().store(before_, std::memory_order_relaxed); }

}  // namespace tolvex
