#include "stats/tables.h"

#include <cstring>

namespace tolvex {
namespace {

// The counter rule: a value of 0 goes behind everything, then larger first;
// equal values are "smaller or equal", so the later record goes in front.
int CompareCounters(std::int64_t a, std::int64_t b) {
  if (a == 0) return 1;
  if (b == 0) return -1;
  return a > b ? -1 : 1;
}

// msgsOut / msgsIn compared exactly. A record without messages in has no
// quotient and is treated like a quotient of 0.
bool HasZeroQuotient(const AreaStat& s) { return s.msgsIn == 0 || s.msgsOut == 0; }

bool QuotientGreater(const AreaStat& a, const AreaStat& b) {
  // a.out/a.in > b.out/b.in  <=>  a.out*b.in > b.out*a.in when a.in*b.in > 0;
  // the comparison turns round when the denominators differ in sign.
  // The products of 64-bit counters need 128 bits.
  __extension__ using Wide = __int128;
  const Wide left = Wide{a.msgsOut} * b.msgsIn;
  const Wide right = Wide{b.msgsOut} * a.msgsIn;
  const bool same_sign = (a.msgsIn > 0) == (b.msgsIn > 0);
  return same_sign ? left > right : left < right;
}

}  // namespace

int LinkTable::Compare(const LinkStat& a, const LinkStat& b) const {
  const std::int32_t left[4] = {a.zone, a.net, a.node, a.point};
  const std::int32_t right[4] = {b.zone, b.net, b.node, b.point};
  for (int i = 0; i < 4; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

int AreaTable::Compare(const AreaStat& a, const AreaStat& b) const {
  switch (sort_mode_) {
    case AreasSortMode::Size:
      return CompareCounters(a.bytesIn, b.bytesIn);
    case AreasSortMode::MInSize:
      return CompareCounters(a.msgsIn, b.msgsIn);
    case AreasSortMode::MOutSize:
      return CompareCounters(a.msgsOut, b.msgsOut);
    case AreasSortMode::MInOut:
      if (HasZeroQuotient(a)) return 1;
      if (HasZeroQuotient(b)) return -1;
      return QuotientGreater(a, b) ? -1 : 1;
    case AreasSortMode::Name:
    default: {
      // Byte by byte as unsigned values; a name that begins the other is smaller.
      const std::size_t n = std::min(a.name.size(), b.name.size());
      const int c = n == 0 ? 0 : std::memcmp(a.name.data(), b.name.data(), n);
      if (c != 0) return c < 0 ? -1 : 1;
      if (a.name.size() == b.name.size()) return 0;
      return a.name.size() < b.name.size() ? -1 : 1;
    }
  }
}

}  // namespace tolvex
