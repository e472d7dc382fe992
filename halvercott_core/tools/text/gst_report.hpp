// halvercott-books gst-summary: a period's GST figures as aligned text or CSV.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/entry/e_way_bills.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// The views of a period's GST figures, as `--by` names them; the first is the default.
inline constexpr std::array<std::string_view, 4> kGstSummaryViews = {"rate", "hsn", "gstin", "tax"};

// Prints to `out` the GST figures of the vouchers dated from `from_ms` to `to_ms` (both
// included), of the view `by` names ("rate", "hsn", "gstin" or "tax"), as text headed by the
// period or as CSV. Returns the tool's status: 0, or 2 with the reason on `err`, where the
// vouchers the figures leave out are also named.
int gst_report(std::ostream& out, std::ostream& err, const Ledger& ledger, std::int64_t from_ms,
               std::int64_t to_ms, std::string_view by, bool as_csv);

// The same, of the period's figures worked out already (gst_summary's answer).
int gst_report(std::ostream& out, std::ostream& err, const Result<GstSummary>& summary,
               std::int64_t from_ms, std::int64_t to_ms, std::string_view by, bool as_csv);

// An e-way bill the portal made, as the books say it: "181001234567, valid until 03-12-2026".
[[nodiscard]] std::string e_way_bill_said(const EWayBillNumber& bill);

// Input tax credit by head as a line says it: "IGST 19,800.00, CGST 900.00, SGST 900.00".
[[nodiscard]] std::string credit_text(const GstAmounts& credit);

// The tax by head once the credit is set off: each head's output tax, credit, what the credit
// paid, what is payable in cash and the credit carried forward, as text or CSV.
void print_set_off(std::ostream& out, const GstHeadTax& igst, const GstHeadTax& cgst,
                   const GstHeadTax& sgst, bool as_csv);

// Names on `err` the vouchers a period's GST figures leave out (GstSummary's
// without_detail: tax posted by hand), if any; with `csv_columns`, writes them to `out` first as
// a last CSV row of that many fields.
void name_left_out(std::ostream& out, std::ostream& err, const std::vector<std::string>& ids,
                   std::optional<std::size_t> csv_columns);

}  // namespace halvercott::tools
