/*
 * Answers a period's GST figures from a small cache checked against the spine's leaf count, and
 * works them out outside the lock on a miss.
 */
#include "desk/gst_summaries.hpp"

#include <algorithm>

namespace halvercott::tools {

Result<GstSummary> GstSummaries::of(std::int64_t from_ms, std::int64_t to_ms) {
  const std::uint64_t leaves = store_.bus().leaf_count();
  {
    std::lock_guard lock(mutex_);
    for (const Kept& kept : kept_) {
      if (kept.from_ms == from_ms && kept.to_ms == to_ms && kept.leaves == leaves) {
        return kept.summary;
      }
    }
  }
  Result<GstSummary> summary = gst_summary(store_.ledger(), from_ms, to_ms);
  if (!summary) return summary;
  std::lock_guard lock(mutex_);
  // Another thread may have kept the same period meanwhile, so its entry goes too and no period is
  // held twice.
  std::erase_if(kept_, [&](const Kept& kept) {
    return kept.leaves != leaves || (kept.from_ms == from_ms && kept.to_ms == to_ms);
  });
  if (kept_.size() == kKept) kept_.erase(kept_.begin());
  kept_.push_back(Kept{from_ms, to_ms, leaves, *summary});
  return summary;
}

}  // namespace halvercott::tools
