// The e-invoice of a B2B invoice or credit note: the JSON of schema INV-01, version 1.1, that the
// invoice registration portal takes to give the document its IRN (which this does not make).
//
// The document is read from its voucher's lines (each item's GST detail: its unit, price and
// discount as entered, gst_invoice.hpp), the seller from the shop's settings, the buyer from its
// account and its own settings. Before it is written, the JSON is checked against the schema's
// mandatory fields, lengths and patterns and its totals against each other; a field the books
// cannot fill is an error naming it ("BuyerDtls.Addr1: the buyer's address is not set
// (party.apex.address)"), never a guess or a blank.
//
// Example:
//   Result<std::string> json = e_invoice_json(filed, seller, buyer);
//
// Thread safety: the functions are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The buyer as an e-invoice names it: its account, and what its settings give
// (party.ACCOUNT.legal_name, .address, .place, .pin; empty when not set).
struct EInvoiceBuyer {
  std::string account;
  std::string legal_name;  // the account's name when its setting is not set
  std::string address;
  std::string place;
  std::string pin;
};

// The buyer of `filed`, a sale or note made by gst_voucher: its party's account (the line that
// is neither an item nor a tax or round-off of `books`) and what that party's settings, read
// through `settings`, give; its legal name the account's name when its setting is not set.
[[nodiscard]] EInvoiceBuyer e_invoice_buyer(const Ledger& ledger, const SettingReader& settings,
                                            const FiledVoucher& filed, const GstBooks& books);

// What an export's e-invoice carries beyond the books (ExpDtls): the port of loading's code, the
// shipping bill's number and date, the currency and the country of the buyer; each left out
// when not given.
struct EInvoiceExport {
  std::string port;
  std::string shipping_bill;
  std::optional<std::int64_t> shipping_bill_date_ms;
  std::string currency;
  std::string country;  // its two-letter code
};

// The INV-01 v1.1 JSON of `filed`, a Sales voucher (INV) or a CreditNote (CRN, with RefDtls of
// the invoice it amends) made by gst_voucher from items, to a registered buyer (B2B), or an
// export (place of supply 96: EXPWP with IGST paid, EXPWOP without, the buyer URP of state 96 at
// PIN 999999, with `export_details`). A service entered by its value alone is its value at a
// quantity of one. Fails with kInvalidArgument naming the first field that cannot be filled or
// checked: "the voucher is cancelled", "a receipt voucher is no sale or credit note of the
// shop's", "BuyerDtls.Gstin: the buyer has no GSTIN; an e-invoice is of a supply to a registered
// person", "DocDtls.No: inv-1 is not 1 to 16 capital letters, digits, / and -, starting with a
// letter or 1-9", "SellerDtls.Addr1: the shop's address is not set (gst.address)",
// "BuyerDtls.LglNm: 2 characters, not 3 to 100", "BuyerDtls.Pin: 041104 is not six digits",
// "ItemList[1]: entered by its value alone, the line has no unit price", "ItemList[1]: its
// quantity, price and discount do not give its taxable value", "RefDtls: the note names no
// invoice it amends", "ExpDtls.Port: ...".
[[nodiscard]] Result<std::string> e_invoice_json(const FiledVoucher& filed, const GstSeller& seller,
                                                 const EInvoiceBuyer& buyer,
                                                 const EInvoiceExport& export_details = {});

}  // namespace halvercott
