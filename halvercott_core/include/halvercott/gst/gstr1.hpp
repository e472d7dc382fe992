// GSTR-1, the return of a month's outward supplies, as the JSON file the GST portal's offline
// tool makes and the portal takes for upload, from the books alone.
//
// What goes where (docs/gst.md has each table with a worked month):
//  - b2b: each invoice to a registered customer (a Sales voucher whose lines carry a customer
//    GSTIN), by customer GSTIN, its taxable lines summed by rate;
//  - b2cl: each inter-state invoice to a consumer whose value is above the limit in force on its
//    date (Rs 2,50,000 before 2024-08-01, Rs 1,00,000 from then on), by place of supply;
//  - b2cs: the other supplies to consumers, by intra or inter-state, place of supply and rate,
//    net of the credit notes that reduce them;
//  - cdnr: each credit note to a registered customer; cdnur: each to a consumer that reduces a
//    b2cl invoice or an export (an export's without a place of supply, as the format has it);
//  - exp: each export (place of supply 96), with payment of IGST or without (WOPAY, each item at
//    its rate with no tax: a zero-rated supply);
//  - nil: nil-rated and exempt supplies, in the four rows of inter or intra-state and registered
//    or consumer, those without any at zero;
//  - hsn: every outward supply by HSN or SAC, unit and rate, with its quantity (a service's unit
//    NA, without one), split into supplies to registered customers and to consumers for return
//    periods from May 2025, as the portal's advisory has it, and one list before;
//  - doc_issue: the invoices and credit notes issued, by series (a number's text before its last
//    digits), first to last, with how many were cancelled.
// Cancelled vouchers count in doc_issue alone; altered ones as they stand. Vouchers without GST
// detail are left out (gst_summary names them). Dates are DD-MM-YYYY, amounts numbers with two
// decimals, rates per cent. Cess, reverse charge, e-commerce operators, advances and
// amendments of earlier returns are not made here.
//
// Thread safety: reads the ledger as its `day_book()` does.
#pragma once

#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The GSTR-1 JSON of the shop `gstin` for month `month` (1 to 12) of `year`. Fails with
// kInvalidArgument for another month or a GSTIN check_gstin refuses, and kBalanceOverflow when
// a figure leaves the signed 64-bit range.
[[nodiscard]] Result<std::string> gstr1_json(const Ledger& ledger, std::string_view gstin, int year,
                                             int month);

}  // namespace halvercott
