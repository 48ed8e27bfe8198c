#include "stats/statistics.h"

#include <memory>

namespace tolvex {

std::uint64_t Statistics::AddressKeys::Hash(const LinkAddress& a) {
  const auto u = [](std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
  };
  // Both halves mixed into every bit: the index takes the low bits for the
  // slot and the high ones for the tag.
  std::uint64_t h = ((u(a.zone) << 32) | u(a.net)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ ((u(a.node) << 32) | u(a.point))) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 32)) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

Statistics::Statistics(AreasSortMode sort_mode) : sort_mode_(sort_mode), areas_(sort_mode_) {}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address) {
  return FindOrAddLink(address, AddressKeys::Hash(address));
}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address, std::uint64_t hash) {
  if (LinkStat* found = link_index_.Find(address, hash)) return *found;
  LinkStat* record = links_.Adopt(std::make_unique<LinkStat>(address));
  link_index_.Add(hash, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  return FindOrAddArea(name, NameIndex<AreaStat>::Hash(name));
}

AreaStat& Statistics::AddArea(std::string_view name, std::uint64_t hash) {
  AreaStat* record = areas_.Adopt(std::make_unique<AreaStat>(name));
  area_index_.Add(hash, record);
  return *record;
}

}  // namespace tolvex
