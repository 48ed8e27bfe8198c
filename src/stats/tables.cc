#include "stats/tables.h"

#include <algorithm>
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

// msgs_out / msgs_in compared exactly. A record without messages in has no
// quotient and is treated like a quotient of 0.
bool HasZeroQuotient(const AreaStat& s) { return s.msgs_in == 0 || s.msgs_out == 0; }

bool QuotientGreater(const AreaStat& a, const AreaStat& b) {
  // a.out/a.in > b.out/b.in  <=>  a.out*b.in > b.out*a.in when a.in*b.in > 0;
  // the comparison turns round when the denominators differ in sign.
  // The products of 64-bit counters need 128 bits.
  __extension__ using Wide = __int128;
  const Wide left = Wide{a.msgs_out} * b.msgs_in;
  const Wide right = Wide{b.msgs_out} * a.msgs_in;
  const bool same_sign = (a.msgs_in > 0) == (b.msgs_in > 0);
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
    case AreasSortMode::kSize:
      return CompareCounters(a.bytes_in, b.bytes_in);
    case AreasSortMode::kMInSize:
      return CompareCounters(a.msgs_in, b.msgs_in);
    case AreasSortMode::kMOutSize:
      return CompareCounters(a.msgs_out, b.msgs_out);
    case AreasSortMode::kMInOut:
      if (HasZeroQuotient(a)) return 1;
      if (HasZeroQuotient(b)) return -1;
      return QuotientGreater(a, b) ? -1 : 1;
    case AreasSortMode::kName:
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

std::vector<AreaStat*> ResortedAreas(const AreaTable& table, const AreasSortMode& mode) {
  std::vector<AreaStat*> records;
  records.reserve(static_cast<std::size_t>(table.Count()));
  table.ForEach([&](AreaStat& area) { records.push_back(&area); });
  // An insert goes in front of every record it does not go behind: the
  // later of two equal records comes first.
  std::reverse(records.begin(), records.end());
  const AreaTable order(mode);
  std::stable_sort(records.begin(), records.end(),
                   [&](const AreaStat* a, const AreaStat* b) { return order.Compare(*a, *b) < 0; });
  return records;
}

}  // namespace tolvex
