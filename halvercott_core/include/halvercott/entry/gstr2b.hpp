// GSTR-2B beside the purchase register: the statement the portal makes each month from the
// suppliers' own returns, kept with the books as it came (one file a period, chained as the
// setting "gstr2b.MMYYYY"), and matched to the purchases and debit notes posted with GST detail.
//
// Matching, within one supplier GSTIN: first the pairs a person made by hand (kept as settings
// "gstr2b.MMYYYY.pair.GSTIN.NUMBER" naming the voucher's leaf), then documents of the same kind
// (an invoice with a purchase, the supplier's credit note with a debit note) whose numbers are
// the same once compared without a financial year's text (2026-27, 2026/27, 26-27), separators,
// spaces, case and leading zeros. A pair whose dates are within gst.match_days (10 when not set)
// and whose taxable value and each tax are within gst.match_rupees (1 when not set) is Matched;
// else Matched with differences, naming which and by how much. What is left is Missing in the
// books (in GSTR-2B alone) or Missing in GSTR-2B (posted, never uploaded by the supplier). A
// document GSTR-2B marks as without credit (itcavl N) is ITC not available, with the portal's
// reason, whether paired or not.
//
// The credit that may be claimed for the month is the books' credit of the Matched pairs, and
// of those with differences the lesser of the two by head; the rest of the books' credit is
// held back, with why.
//
// Thread safety: reads the ledger as its day_book() does, and the settings as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// One document of GSTR-2B: an invoice (b2b) or a note (cdnr) of a supplier.
struct Gstr2bDocument {
  std::string supplier_gstin;
  std::string supplier_name;
  std::string number;
  std::int64_t date_ms = 0;
  bool credit_note = false;  // the supplier's credit note, which reduces the credit
  bool debit_note = false;   // its debit note, which adds to it
  BalancePaisa value_paisa = 0;
  std::string place_of_supply;
  bool reverse_charge = false;
  bool credit_available = true;  // itcavl Y (or T)
  std::string reason;            // the portal's reason when not: "P", "C"
  GstAmounts amounts;            // summed over its items; a credit note's below zero
};

struct Gstr2b {
  std::string gstin;  // the shop's, whose statement it is
  int year = 0;
  int month = 0;
  std::vector<Gstr2bDocument> documents;  // b2b invoices, then notes, as the file lists them
};

// The documents of a GSTR-2B JSON file (data.gstin, data.rtnprd, data.docdata.b2b and cdnr).
// Fails with kMalformed naming what is wrong: "not JSON", "data.rtnprd is not MMYYYY",
// "b2b[0].inv[2]: dt is not DD-MM-YYYY", "...: txval is not rupees with at most two decimals".
[[nodiscard]] Result<Gstr2b> read_gstr2b(std::string_view json);

// The setting a period's file is kept under: "gstr2b.122026".
[[nodiscard]] std::string gstr2b_setting(int year, int month);

// Reads `json` and keeps it, as it came, through `set`: once a period, of the shop's own GSTIN
// (`own_gstin`). Fails, keeping nothing, as read_gstr2b does, or with kInvalidArgument, "the
// GSTR-2B is of 29AAGCB7383J1Z4, not of these books' 27AAPFU0939F1ZV", or kAlreadyExists, "the
// GSTR-2B of 122026 is kept already". The period read, on success.
[[nodiscard]] Result<Gstr2b> keep_gstr2b(const SettingReader& settings, const SettingWriter& set,
                                         std::string_view own_gstin, std::string_view json);

enum class Gstr2bStatus : std::uint8_t {
  kMatched,
  kMatchedWithDifferences,
  kMissingInBooks,
  kMissingIn2b,
  kCreditNotAvailable,
};

// The status as a person reads it: "Matched", "Matched with differences", "Missing in the books",
// "Missing in GSTR-2B", "ITC not available".
[[nodiscard]] std::string_view gstr2b_status_text(Gstr2bStatus status) noexcept;

// A purchase or debit note of the books, as matching reads it.
struct Gstr2bBookDocument {
  std::uint64_t leaf = 0;
  std::string voucher_id;
  std::string supplier_gstin;
  std::int64_t date_ms = 0;
  bool debit_note = false;
  GstAmounts amounts;  // a debit note's below zero
};

struct Gstr2bLine {
  Gstr2bStatus status = Gstr2bStatus::kMatched;
  std::optional<Gstr2bDocument> portal;
  std::optional<Gstr2bBookDocument> books;
  bool by_hand = false;
  std::vector<std::string> differences;  // "IGST 3.00 more in GSTR-2B", "dates 12 days apart"
  GstAmounts claimable;                  // of the books' credit (taxable_paisa unused)
  std::string held_back;                 // why the books' credit, or some, is not claimable
};

struct Gstr2bReconciliation {
  std::vector<Gstr2bLine> lines;  // pairs, then the books' alone, then GSTR-2B's alone
  GstAmounts books_credit;        // the credit of the month's purchases and debit notes
  GstAmounts claimable;
  GstAmounts held_back;
};

// The month's matching, of the GSTR-2B kept for it. Fails with kNotFound, "no GSTR-2B of 122026
// is kept (gstr2b import)", or as the kept file reads.
[[nodiscard]] Result<Gstr2bReconciliation> reconcile_gstr2b(const Ledger& ledger,
                                                            const SettingReader& settings, int year,
                                                            int month);

// Pairs by hand GSTR-2B's document `number` of `supplier_gstin` in the month's file with the
// voucher posted at `leaf`, through `set`. Fails, keeping nothing, with kNotFound when the file,
// the document or the voucher is not there, or kInvalidArgument when the voucher is not a
// purchase or debit note of that supplier.
[[nodiscard]] Status pair_gstr2b(const Ledger& ledger, const SettingReader& settings,
                                 const SettingWriter& set, int year, int month,
                                 std::string_view supplier_gstin, std::string_view number,
                                 std::uint64_t leaf);

// A document number as matching compares it: "INV/2026-27/0042" and "inv-42" are both "INV42".
[[nodiscard]] std::string matched_number(std::string_view number);

}  // namespace halvercott
