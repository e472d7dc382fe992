// The desk's pages of the accountant's statements: the profit and loss account and the balance
// sheet of a period, each group opening to its accounts and each account to its statement, with
// the files to download; and the period's GST summary in one of the tool's views.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// The profit and loss account from `from_ms` to `to_ms` and the balance sheet at `to_ms`, and
// links to their CSV, the GST summary's views and the month's GSTR-1.
[[nodiscard]] std::string reports_page(const Ledger& ledger, std::int64_t from_ms,
                                       std::int64_t to_ms);

// The period's GST figures in the view `by` (one of kGstSummaryViews), as the tool prints them,
// with what the tool says beside them and its CSV to download.
[[nodiscard]] std::string gst_summary_page(const Result<GstSummary>& summary, std::int64_t from_ms,
                                           std::int64_t to_ms, std::string_view by);

}  // namespace halvercott::tools
