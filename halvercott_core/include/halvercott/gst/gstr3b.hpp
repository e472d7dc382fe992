// GSTR-3B, the month's summary return with the tax paid, from the books alone: its figures
// table by table, and the JSON file the portal's offline utility writes for it.
//
// What goes where (docs/gst.md has each table with a worked month), from the standing sales,
// credit notes, purchases and debit notes dated in the month that carry GST detail, a note
// reducing what its document type adds:
//  - 3.1(a) outward taxable supplies: every taxable line of sales, but exports;
//  - 3.1(b) zero-rated: exports (place of supply 96), with the IGST paid on them (none on an
//    export without payment);
//  - 3.1(c) nil-rated and exempt outward supplies;
//  - 3.1(d) inward supplies on reverse charge and 3.1(e) non-GST supplies: the books keep
//    neither, so nothing;
//  - 3.2 of 3.1(a), the inter-state supplies to consumers (no GSTIN), by place of supply;
//  - 4 input tax credit: every taxable line of purchases as "all other ITC" (4(A)(5)), nothing
//    reversed or ineligible unless debit notes exceed the month's purchases (the excess
//    reversed, 4(B)(2)); the net credit;
//  - 5 nil-rated and exempt inward supplies, inter- and intra-state;
//  - the tax payable by head after the credit is set off, as gst_summary sets it off (the file
//    does not carry it; the portal works it out and the text form shows it).
// A table whose notes exceed its supplies is filed at zero (the portal takes no negative), the
// excess shown in `notes_exceed`. Every figure is gst_summary's of the same month, split.
//
// Thread safety: reads the ledger as its `visit_vouchers()` does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// 3.2's row: the inter-state supplies to consumers of one place of supply.
struct Gstr3bPlaceRow {
  std::string place_of_supply;  // a state code, "29"
  BalancePaisa taxable_paisa = 0;
  BalancePaisa igst_paisa = 0;

  friend bool operator==(const Gstr3bPlaceRow&, const Gstr3bPlaceRow&) = default;
};

struct Gstr3b {
  GstAmounts outward_taxable;                      // 3.1(a)
  GstAmounts zero_rated;                           // 3.1(b)
  BalancePaisa nil_exempt_paisa = 0;               // 3.1(c)
  std::vector<Gstr3bPlaceRow> to_consumers;        // 3.2, by place of supply
  GstAmounts credit_available;                     // 4(A)(5): taxable_paisa the purchases' value
  GstAmounts credit_reversed;                      // 4(B)(2)
  GstAmounts credit_net;                           // 4(C)
  BalancePaisa inward_nil_exempt_inter_paisa = 0;  // 5
  BalancePaisa inward_nil_exempt_intra_paisa = 0;
  GstHeadTax igst;  // the tax payable after set-off, as gst_summary has it
  GstHeadTax cgst;
  GstHeadTax sgst;
  // The tables filed at zero whose notes exceeded their supplies, each with the excess: "3.1(a)"
  // and its figures (positive).
  std::vector<std::pair<std::string, GstAmounts>> notes_exceed;
  std::vector<std::string> without_detail;  // as gst_summary names them
  // When the credit claimed is the part of the books' matched with GSTR-2B: the books' credit
  // held back (4(A)(5) and the set-off then take the credit claimed).
  std::optional<GstAmounts> held_back;
};

// The figures of month `month` (1 to 12) of `year` for the shop of GSTIN `gstin`; with
// `claimed`, the input tax credit claimed is that (the credit matched with GSTR-2B) rather than
// the books' whole, the rest held back, and the tax is set off against it. Fails with
// kInvalidArgument for another month or a GSTIN check_gstin refuses, and kBalanceOverflow when
// a figure leaves the signed 64-bit range.
[[nodiscard]] Result<Gstr3b> gstr3b(const Ledger& ledger, std::string_view gstin, int year,
                                    int month, std::optional<GstAmounts> claimed = std::nullopt);

// The return's JSON as the offline utility writes it: every table, the ones the books do not
// keep at zero, amounts with two decimals.
[[nodiscard]] std::string gstr3b_json(const Gstr3b& figures, std::string_view gstin, int year,
                                      int month);

}  // namespace halvercott
