#include "stats/area_batch.h"

namespace tolvex {

void AreaBatch::Flush() {
  while (waiting_ > 0) AddOldest();
}

}  // namespace tolvex
