/*
 * Drains waiting area lines into the statistics, oldest first.
 */
#include "stats/area_batch.h"

namespace tolvex {

// The destructor runs this too, so stats_ must outlive the batch.
void AreaBatch::Flush() {
  while (!queue_.empty()) AddOldest();
}

}  // namespace tolvex
