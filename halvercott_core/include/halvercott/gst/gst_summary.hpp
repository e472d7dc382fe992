// A period's GST figures, from the books: the outward supplies by rate, by HSN or SAC code, to
// each registered customer and to consumers; the inward supplies and their input tax credit;
// and the tax payable by head once the credit is set off. docs/gst.md gives each figure with
// the return table it feeds.
//
// What counts: every voucher dated (its `timestamp_ms`) within the period, and of it every line
// that carries GST detail (`VoucherEntry::tax`, as gst_voucher makes them). A sale, purchase or
// note that moves a duties-and-taxes account with no such line is named in `without_detail`. Sales
// are outward supplies and credit notes reduce them; purchases are inward supplies and debit notes
// reduce them; lines of other voucher types are not counted. A line's taxable value is its amount.
//
// Setting off the credit, in the order the GST law sets: IGST credit against IGST, then CGST,
// then SGST; CGST credit against CGST, then IGST; SGST credit against SGST, then IGST; CGST
// credit never against SGST, nor SGST credit against CGST. What is left of a head's tax is
// payable in cash, what is left of its credit carried forward. A head whose credit notes
// exceed its sales in the period has no tax and the excess adds to its credit.
//
// Thread safety: reads the ledger as its `vouchers()` does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// Taxable values and tax by head, in paisa; negative where notes exceed the supplies.
struct GstAmounts {
  BalancePaisa taxable_paisa = 0;
  BalancePaisa cgst_paisa = 0;
  BalancePaisa sgst_paisa = 0;
  BalancePaisa igst_paisa = 0;

  friend bool operator==(const GstAmounts&, const GstAmounts&) = default;
};

// The supplies of one rate (taxable ones), or the nil-rated or the exempt ones.
struct GstRateRow {
  GstSupply supply = GstSupply::kTaxable;
  std::uint32_t rate_bps = 0;
  GstAmounts amounts;

  friend bool operator==(const GstRateRow&, const GstRateRow&) = default;
};

// The supplies of one HSN or SAC code at one rate.
struct GstHsnRow {
  std::string hsn_sac;
  std::uint32_t rate_bps = 0;
  std::int64_t quantity_milli = 0;
  GstAmounts amounts;

  friend bool operator==(const GstHsnRow&, const GstHsnRow&) = default;
};

// The supplies to one registered customer.
struct GstPartyRow {
  std::string gstin;
  std::size_t documents = 0;  // invoices and notes
  GstAmounts amounts;

  friend bool operator==(const GstPartyRow&, const GstPartyRow&) = default;
};

// One head's tax once the credit is set off.
struct GstHeadTax {
  BalancePaisa output_paisa = 0;  // tax on outward supplies, net of credit notes
  BalancePaisa credit_paisa = 0;  // input tax credit, net of debit notes
  BalancePaisa paid_by_credit_paisa = 0;
  BalancePaisa payable_paisa = 0;  // in cash
  BalancePaisa carried_forward_paisa = 0;

  friend bool operator==(const GstHeadTax&, const GstHeadTax&) = default;
};

struct GstSummary {
  std::vector<GstRateRow> outward_by_rate;  // taxable rates in order, then nil rated, exempt
  std::vector<GstHsnRow> outward_by_hsn;    // by code, then rate
  std::vector<GstPartyRow> business;        // by GSTIN
  GstAmounts consumers;                     // outward supplies without a customer GSTIN
  GstAmounts outward;                       // all outward supplies
  std::vector<GstRateRow> inward_by_rate;
  GstAmounts inward;  // all inward supplies: the input tax credit
  GstHeadTax igst;
  GstHeadTax cgst;
  GstHeadTax sgst;
  // The ids of the period's sales, purchases and notes that move a duties-and-taxes account
  // though none of their lines carries GST detail (tax posted by hand): the figures above leave
  // them out, and a report says so. In the order of `Ledger::vouchers()`.
  std::vector<std::string> without_detail;
};

// Sets `summary`'s heads (igst, cgst, sgst) off from their output_paisa and credit_paisa, in the
// order above: what the credit pays, what is payable in cash, what is carried forward. False,
// when a figure leaves the signed range.
[[nodiscard]] bool set_off_gst_credit(GstSummary& summary);

// The figures of the vouchers dated from `from_ms` to `to_ms`, both included. Fails with
// kInvalidArgument when `from_ms` > `to_ms`, and with kBalanceOverflow when a figure leaves the
// signed 64-bit range.
[[nodiscard]] Result<GstSummary> gst_summary(const Ledger& ledger, std::int64_t from_ms,
                                             std::int64_t to_ms);

}  // namespace halvercott
