#include "stats/statistics.h"

#include <memory>

namespace tolvex {

std::uint64_t Statistics::AddressKeys::Hash(const LinkAddress& a) const {
  const auto u = [](std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
  };
  // Both halves of the address, each with a word of the key, multiplied;
  // then every bit mixed into the low ones, which the index takes for the
  // slot, and the high ones, its tag.
  const std::uint64_t h = MultiplyFold(((u(a.zone) << 32) | u(a.net)) ^ key_.words[0],
                                       ((u(a.node) << 32) | u(a.point)) ^ key_.words[1]);
  return MultiplyFold(h ^ key_.words[2], key_.words[3]);
}

Statistics::Statistics(AreasSortMode sort_mode) : sort_mode_(sort_mode), areas_(sort_mode_) {}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address) {
  return FindOrAddLink(address, link_index_.keys().Hash(address));
}

LinkStat& Statistics::FindOrAddLink(const LinkAddress& address, std::uint64_t hash) {
  if (LinkStat* found = link_index_.Find(address, hash)) return *found;
  LinkStat* record = links_.Adopt(std::make_unique<LinkStat>(address));
  link_index_.Add(hash, record);
  return *record;
}

AreaStat& Statistics::FindOrAddArea(std::string_view name) {
  return FindOrAddArea(name, area_index_.Hash(name));
}

AreaStat& Statistics::AddArea(std::string_view name, std::uint64_t hash) {
  AreaStat* record = areas_.Adopt(std::make_unique<AreaStat>(name));
  area_index_.Add(hash, record);
  return *record;
}

}  // namespace tolvex
