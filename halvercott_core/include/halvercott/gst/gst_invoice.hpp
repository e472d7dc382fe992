// GST invoices: taxing an invoice's lines as CGST and SGST or IGST, and the balanced voucher
// that posts it (a sale, a purchase, or a credit or debit note reversing one).
//
// The rules (docs/gst.md has them with worked examples):
//  - An intra-state supply (the supplier's state, the first two characters of its GSTIN, is the
//    place of supply) is taxed as CGST and SGST at half the rate each; an inter-state one (or
//    an export, place of supply 96) as IGST at the whole rate.
//  - Rounding is per line, to the paisa, half a paisa up: each line's CGST and SGST are each
//    round(taxable x rate / 2), its IGST round(taxable x rate); the invoice's tax is the sum of
//    its lines' (so the tax of a line never depends on the others, and CGST always equals SGST).
//  - The invoice's value (taxable values and tax) is rounded to the rupee, 50 paisa up, and the
//    difference (-49 to +50 paisa) posted to the round-off account.
//  - Nil-rated and exempt lines carry no tax and a rate of 0; taxable lines a rate of
//    `kGstRatesBps`.
//
// Example, an intra-state sale of Rs 1,00,000 at 18 %:
//   GstInvoice invoice{.number = "INV/26-27/0042", .date_ms = ..., .supplier_gstin =
//                      "27AAPFU0939F1ZV", .place_of_supply = "27", .lines = {{...}}};
//   Result<TaxedInvoice> taxed = tax_invoice(invoice);     // CGST 9,000.00, SGST 9,000.00
//   Result<Voucher> voucher = gst_voucher(*taxed, GstDocument::kSale, accounts);
//   Result<std::string> posted = ledger.post_voucher(*voucher);
//
// Thread safety: the functions are pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The GST rates a taxable supply may carry, in hundredths of a per cent: 0.1 % (supplies to
// merchant exporters), 0.25 %, 1 %, 1.5 %, 3 %, 5 %, 7.5 %, 12 %, 18 %, 28 % and 40 %.
inline constexpr std::array<std::uint32_t, 11> kGstRatesBps = {10,  25,   100,  150,  300, 500,
                                                               750, 1200, 1800, 2800, 4000};

// A rate as a per cent: "18 %", "0.25 %", "7.5 %".
[[nodiscard]] std::string gst_rate_text(std::uint32_t rate_bps);

// The GST list of unit quantity codes (UQC), which returns and e-invoices take a quantity's unit
// from, as the portal's offline tool lists them: litres are LTR and millilitres MLT, a great
// gross GGK; a unit not on the list is OTH, and NA is a service's.
inline constexpr std::array<std::string_view, 46> kGstUnits = {
    "BAG", "BAL", "BDL", "BKL", "BOU", "BOX", "BTL", "BUN", "CAN", "CBM", "CCM", "CMS",
    "CTN", "DOZ", "DRM", "GGK", "GMS", "GRS", "GYD", "KGS", "KLR", "KME", "LTR", "MLT",
    "MTR", "MTS", "NA",  "NOS", "OTH", "PAC", "PCS", "PRS", "QTL", "ROL", "SET", "SQF",
    "SQM", "SQY", "TBS", "TGM", "THD", "TON", "TUB", "UGS", "UNT", "YDS"};

// Whether an HSN or SAC code is a service's: a SAC, beginning 99.
[[nodiscard]] inline bool is_service_code(std::string_view hsn_sac) {
  return hsn_sac.starts_with("99");
}

// The taxable value of an item: its quantity (thousandths of a unit) times its unit price,
// rounded to the paisa half up, less its discount. Fails with kInvalidArgument when the discount
// is not less than the price, and kAmountOverflow when a figure does not fit.
[[nodiscard]] Result<Paisa> item_taxable_value(std::uint64_t quantity_milli, Paisa unit_price_paisa,
                                               Paisa discount_paisa);

// One line of an invoice. Its taxable value is given: for an item entered as such (with its
// unit), item_taxable_value's of its quantity, price and discount, which tax_invoice checks; for
// a line given by its value alone (no unit), as it is.
struct GstInvoiceLine {
  std::string description;
  std::string hsn_sac;               // 4, 6 or 8 digits
  std::uint64_t quantity_milli = 0;  // thousandths of a unit
  Paisa unit_price_paisa = 0;
  Paisa taxable_paisa = 0;
  GstSupply supply = GstSupply::kTaxable;
  std::uint32_t rate_bps = 0;  // one of kGstRatesBps for a taxable line, 0 otherwise
  std::string unit = {};       // one of kGstUnits, or "" for a line given by its value alone
  Paisa discount_paisa = 0;    // of an item: taken off its price times its quantity
};

// An invoice (or a purchase bill, or a note) as its supplier issues it.
struct GstInvoice {
  std::string number;  // at most 16 characters: letters, digits, "-" and "/"
  std::int64_t date_ms = 0;
  std::string supplier_gstin;
  std::optional<std::string> recipient_gstin;  // none: a consumer (business to consumer)
  std::string place_of_supply;                 // a GST state code, or 96 for another country
  std::string narration;
  std::vector<GstInvoiceLine> lines;
  std::optional<GstReference> amends = std::nullopt;  // a note's: the invoice it amends
  // An export (place of supply 96) made without payment of IGST, under a bond or letter of
  // undertaking: a zero-rated supply, each line keeping its rate with no tax on it.
  bool without_payment = false;
};

// A line with its tax.
struct TaxedLine {
  GstInvoiceLine line;
  Paisa cgst_paisa = 0;
  Paisa sgst_paisa = 0;
  Paisa igst_paisa = 0;
};

// An invoice with its tax and totals.
struct TaxedInvoice {
  GstInvoice invoice;
  bool inter_state = false;
  std::vector<TaxedLine> lines;
  Paisa taxable_paisa = 0;  // the lines' taxable values
  Paisa cgst_paisa = 0;     // the lines' tax, by head
  Paisa sgst_paisa = 0;
  Paisa igst_paisa = 0;
  Paisa total_paisa = 0;             // the invoice's value, rounded to the rupee
  BalancePaisa round_off_paisa = 0;  // total less the exact value: -49 to +50
};

// Taxes `invoice`. Fails with kInvalidArgument and what is wrong: "the invoice number ... is
// not 1 to 16 letters, digits, - or /", "the supplier's GSTIN: {why}", "the recipient's GSTIN:
// {why}", "the place of supply 00 is not a GST state code", "only an export (place of supply 96)
// is made without payment of tax", "an invoice needs a line",
// "line 2: the HSN or SAC code 12 is not 4, 6 or 8 digits", "line 2: a taxable value of 0",
// "line 2: 13 % is not a GST rate", "line 2: a nil-rated or exempt supply has no rate";
// of an item, "line 2: the unit BOXES is not a GST unit quantity code", "line 2: an item of no
// quantity", "line 2: a taxable value of 99.00, where the quantity, price and discount give
// 100.00"; and with kAmountOverflow when a figure does not fit in 64 bits.
[[nodiscard]] Result<TaxedInvoice> tax_invoice(GstInvoice invoice);

// What a GST document records.
enum class GstDocument : std::uint8_t {
  kSale,        // a Sales voucher: the customer debited, sales and output tax credited
  kPurchase,    // a Purchase voucher: purchases and input tax credit debited, the supplier credited
  kCreditNote,  // a CreditNote voucher: a sale reversed in whole or part
  kDebitNote,   // a DebitNote voucher: a purchase reversed in whole or part
};

// The accounts a GST document posts to: for sales and credit notes the output tax accounts,
// for purchases and debit notes the input tax credit accounts (group DutiesAndTaxes).
struct GstAccounts {
  std::string party;  // the customer or the supplier
  std::string goods;  // the sales or purchases account, on which each line is its own entry
  std::string cgst;
  std::string sgst;
  std::string igst;
  std::string round_off;
};

// The balanced voucher for `taxed` as `document`: its id the invoice number, its time the
// invoice date, the party for the rounded total, one entry on `goods` per line carrying the
// line's LineTax (the party's GSTIN: the recipient's for sales and credit notes, the supplier's
// for purchases and debit notes; an item's unit, price and discount; a note's invoice), one
// entry per tax head that is not zero, and the round-off.
// Fails with kInvalidArgument when an account named is empty.
[[nodiscard]] Result<Voucher> gst_voucher(const TaxedInvoice& taxed, GstDocument document,
                                          const GstAccounts& accounts);

// The value of a GST document's voucher, as its invoice shows it: its party's line (the largest
// line without GST detail on the side its items are not), round-off and all; nothing for a
// voucher that carries no GST detail.
[[nodiscard]] std::optional<Paisa> gst_document_value(const Voucher& voucher);

}  // namespace halvercott
