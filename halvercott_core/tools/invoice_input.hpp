// GST documents entered without code: sales and purchase invoices, credit and debit notes, read
// from JSON Lines (one document a line) or CSV (one row an item), as the GST page gives the
// formats. What the books must say (the seller's GSTIN, the party's, the accounts) is resolved
// when they are posted (gst_entry.hpp).
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "entry_lines.hpp"
#include "halvercott/gst/gst_invoice.hpp"

namespace halvercott::tools {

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

// The CSV header of an invoice input.
inline constexpr std::string_view kInvoiceCsvHeader =
    "number,document,date,party,gstin,place_of_supply,narration,amends_number,amends_date,"
    "retry_key,description,hsn,quantity,unit,price,discount,supply,rate";

// Reads every document of `in` (see entry_lines.hpp for how units and faults are read).
[[nodiscard]] Result<EnteredUnits<EnteredInvoice>> read_invoices(std::istream& in, bool as_csv);

}  // namespace halvercott::tools
