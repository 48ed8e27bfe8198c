#include "stats/area_batch.h"

#include <cstring>

namespace tolvex {

void AreaBatch::Add(std::string_view name, const AreaCounts& counts) {
  Pending& next = pending_[(oldest_ + waiting_) % kDepth];
  next.counts = counts;
  next.size = name.size();
  if (!name.empty()) std::memcpy(next.name, name.data(), name.size());
  next.hash = NameIndex<AreaStat>::HashPadded(std::string_view(next.name, next.size));
  stats_.area_index_.PrefetchSlot(next.hash);
  ++waiting_;
  if (waiting_ >= 2) {
    stats_.area_index_.PrefetchRecord(pending_[(oldest_ + waiting_ - 2) % kDepth].hash);
  }
  if (waiting_ == kDepth) AddOldest();
}

void AreaBatch::Flush() {
  while (waiting_ > 0) AddOldest();
}

void AreaBatch::AddOldest() {
  const Pending& p = pending_[oldest_];
  AreaStat& area = stats_.FindOrAddArea(std::string_view(p.name, p.size), p.hash);
  AddTo(area.msgs_in, p.counts.msgs_in);
  AddTo(area.msgs_out, p.counts.msgs_out);
  AddTo(area.dupes, p.counts.dupes);
  AddTo(area.bad, p.counts.bad);
  AddTo(area.bytes_in, p.counts.bytes_in);
  oldest_ = (oldest_ + 1) % kDepth;
  --waiting_;
}

}  // namespace tolvex
