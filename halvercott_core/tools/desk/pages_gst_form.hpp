// The desk's form for a GST document (a sale or purchase invoice, a credit or debit note): what
// it was given, the document its fields give as document entry reads them, the form of a
// document posted (to alter it), and the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/entry/document_reader.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

struct InvoiceForm {
  struct Item {
    std::string description, hsn, quantity, unit, price, discount, rate;
  };
  std::string document = "sale";
  std::string number;
  std::string date;
  std::string party;
  std::string narration;
  std::string place_of_supply;  // a state's code; "" to leave it to the books
  std::string amends_number;    // a note's invoice
  std::string amends_date;
  std::vector<Item> items;
  std::string user;       // who alters it: the signed-in user
  std::string duplicate;  // what it looks like a second entry of ("" for nothing)
};
inline constexpr std::size_t kInvoiceItems = 5;

// The document the form gives, read as `invoice` reads its input's fields (the rows without an
// item left out); or why it is not one, in the reader's words ("item 2: ...").
[[nodiscard]] Result<EnteredInvoice> document_of(const InvoiceForm& form);

// The form of the GST document `filed` (made item by item), to alter it; nothing when the
// voucher carries no GST detail.
[[nodiscard]] std::optional<InvoiceForm> form_of_document(const FiledVoucher& filed);

// The form filled with `entered`; `figures` (the tax worked out) or `refusal` (the tool's words)
// above it when not empty; `csrf` goes with the form; `closed_through`, the day the books are
// closed through (empty: open), for the date to be checked as it is typed. With `altering`, the
// form alters the document posted at that leaf and asks who alters it.
[[nodiscard]] std::string invoice_form_page(const InvoiceForm& entered, std::string_view figures,
                                            std::string_view refusal, std::string_view csrf,
                                            std::string_view closed_through,
                                            std::optional<std::uint64_t> altering = std::nullopt);

}  // namespace halvercott::tools
