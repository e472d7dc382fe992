// GST documents entered without code: sales and purchase invoices, credit and debit notes, read
// from JSON Lines (one document a line) or CSV (one row an item), as the GST page gives the
// formats, or from a form's fields as typed. What the books must say (the seller's GSTIN, the
// party's, the accounts) is resolved when they are posted (gst_documents.hpp).
//
// Thread safety: the functions are pure; read_invoices reads the stream it is given.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/entry/entry_lines.hpp"
#include "halvercott/gst/gst_invoice.hpp"

namespace halvercott {

struct EnteredInvoice {
  GstDocument document = GstDocument::kSale;
  // Its number, date, narration, items (each with its taxable value worked out) and a note's
  // invoice; the GSTINs and place of supply are filled in when it is posted.
  GstInvoice invoice;
  std::string party;                           // the customer's or supplier's account
  std::optional<std::string> gstin;            // the party's, when given
  std::optional<std::string> place_of_supply;  // when given
  std::string retry_key;                       // "" for none
};

// The CSV header of an invoice input, and its longer form with an export's payment of tax.
inline constexpr std::string_view kInvoiceCsvHeader =
    "number,document,date,party,gstin,place_of_supply,narration,amends_number,amends_date,"
    "retry_key,description,hsn,quantity,unit,price,discount,supply,rate";
inline constexpr std::string_view kInvoiceCsvHeaderWithExport =
    "number,document,date,party,gstin,place_of_supply,narration,amends_number,amends_date,"
    "retry_key,description,hsn,quantity,unit,price,discount,supply,rate,export";

// A document's head as its fields are written, in a CSV row, a JSON object or a form: the texts
// as typed. `gstin` and `place_of_supply` are absent when not given at all ("" gstin: a
// consumer's).
struct DocumentText {
  std::string_view number;
  std::string_view document;  // "sale", "purchase", "credit_note" or "debit_note"
  std::string_view date;      // YYYY-MM-DD
  std::string_view party;
  std::optional<std::string_view> gstin = std::nullopt;
  std::optional<std::string_view> place_of_supply = std::nullopt;
  std::string_view narration = {};
  std::string_view amends_number = {};  // a note's invoice: its number and date, or neither
  std::string_view amends_date = {};
  std::string_view retry_key = {};
  // An export's tax: "" or "with_payment" (IGST paid), or "without_payment" (under a bond or
  // letter of undertaking).
  std::string_view export_payment = {};
};

// The document those fields give, with no item yet. Fails with kMalformed: "no number",
// "export \"x\" is not with_payment or without_payment",
// "document \"x\" is not sale, purchase, credit_note or debit_note", "date \"x\" is not a day,
// YYYY-MM-DD", "the invoice a note amends is its number and its date, YYYY-MM-DD".
[[nodiscard]] Result<EnteredInvoice> read_document_head(const DocumentText& text);

// An item as its fields are written: description, HSN or SAC, quantity, unit, price, discount
// ("" or "0" for none), supply ("" for taxable, "nil_rated" or "exempt") and rate (a per cent).
// A service (a SAC, 99...) may be given by its value alone: no quantity and no unit, its price
// the value.
struct ItemText {
  std::string_view description, hsn, quantity, unit, price, discount, supply, rate;
};

// The item those fields give, its taxable value worked out. Fails with kMalformed naming the
// field: "quantity \"0\" is not more than 0 with at most 3 decimals", "price \"x\" is not rupees,
// more than 0", "rate \"13.555\" is not a per cent", ..., or as item_taxable_value does.
[[nodiscard]] Result<GstInvoiceLine> read_item(const ItemText& text);

// One document object as a JSON Lines line holds it (for an alteration given alone).
[[nodiscard]] Result<EnteredInvoice> parse_document_json(std::string_view text);

// Reads every document of `in` (see entry_lines.hpp for how units and faults are read).
[[nodiscard]] Result<EnteredUnits<EnteredInvoice>> read_invoices(std::istream& in, bool as_csv);

}  // namespace halvercott
