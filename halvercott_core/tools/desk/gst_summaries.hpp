// The GST figures the desk has worked out, kept until the books change: a period's views (by
// rate, HSN, GSTIN and tax), its page and its CSV are one working out. Every change of the books
// chains a leaf, so the spine's leaf count, read before the figures are worked out, tells when
// they may be stale.
//
// Thread safety: the figures kept sit behind their own mutex, taken and released within each
// call; the working out itself holds it not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/store/book_store.hpp"

namespace halvercott::tools {

class GstSummaries {
 public:
  explicit GstSummaries(BookStore& store) : store_(store) {}

  // gst_summary's answer for [from_ms, to_ms], from the figures kept when the books have not
  // changed since, worked out and kept otherwise.
  [[nodiscard]] Result<GstSummary> of(std::int64_t from_ms, std::int64_t to_ms);

 private:
  struct Kept {
    std::int64_t from_ms, to_ms;
    std::uint64_t leaves;
    GstSummary summary;
  };
  static constexpr std::size_t kKept = 8;

  BookStore& store_;
  std::mutex mutex_;
  std::vector<Kept> kept_;  // guarded by mutex_: the newest last
};

}  // namespace halvercott::tools
