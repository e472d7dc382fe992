/*
 * Turns a typed GST invoice form into an entered invoice, and draws that form as an HTML page.
 * `document_of` has the head fields read first, then the items one by one, and stops at the first
 * error with a message for the user. `invoice_form_page` takes the same form struct back, so a
 * refused or previewed entry is shown again with what was typed, under the refusal or the worked
 * figures.
 */
#include "desk/desk_invoice_form.hpp"

#include <string>

#include "desk/html_text.hpp"

namespace halvercott::tools {

Result<EnteredInvoice> document_of(const InvoiceForm& form) {
  Result<EnteredInvoice> entered =
      read_document_head({form.number, form.document, form.date, form.party, std::nullopt,
                          std::nullopt, form.narration});
  if (!entered) return entered;
  for (const InvoiceForm::Item& item : form.items) {
    // A row counts as blank when these four fields are empty, whatever its unit, discount or rate
    // holds, so a row with just a unit filled in is passed over and not refused.
    if (item.description.empty() && item.hsn.empty() && item.quantity.empty() &&
        item.price.empty()) {
      continue;
    }
    Result<GstInvoiceLine> line = read_item({item.description, item.hsn, item.quantity, item.unit,
                                             item.price, item.discount, "", item.rate});
    if (!line) {
      // The number counts the items kept so far plus this one, so blank rows take no number: with
      // rows 1 and 3 filled and row 3 refused, the message says "item 2".
      return fail(ErrorKind::kMalformed, "item " +
                                             std::to_string(entered->invoice.lines.size() + 1) +
                                             ": " + std::string(line.error().message()));
    }
    entered->invoice.lines.push_back(std::move(*line));
  }
  if (entered->invoice.lines.empty()) {
    return fail(ErrorKind::kMalformed,
                "no items: give each item its description, HSN or SAC, quantity, unit, price and "
                "rate");
  }
  return entered;
}

std::string invoice_form_page(const InvoiceForm& entered, std::string_view figures,
                              std::string_view refusal, std::string_view csrf,
                              std::string_view closed_through) {
  std::string body;
  if (!refusal.empty()) {
    body += "<p class=\"refusal\" role=\"alert\">" + html(refusal) + "</p>";
  }
  if (!figures.empty()) body += "<p class=\"notice\" role=\"status\">" + html(figures) + "</p>";
  body += "<form data-gst method=\"post\" action=\"/invoices/new\"" +
          closed_through_attribute(closed_through) +
          "><input type=\"hidden\" name=\"csrf\" "
          "value=\"" +
          html(csrf) + "\"><label>Document <select name=\"document\" autofocus>";
  for (const char* kind : {"sale", "purchase", "credit_note", "debit_note"}) {
    body += std::string("<option") + (entered.document == kind ? " selected" : "") + ">" + kind +
            "</option>";
  }
  // Escapes the value, which is what the user typed; `label` and `name` go in as they are, so pass
  // literals.
  const auto field = [&](const char* label, const char* name, const std::string& value) {
    body += std::string("<label>") + label + " <input name=\"" + name + "\" value=\"" +
            html(value) + "\"></label> ";
  };
  body += "</select></label> ";
  field("Number", "number", entered.number);
  field("Date", "date", entered.date);
  field("Party", "party", entered.party);
  field("Narration", "narration", entered.narration);
  body += kDateCheck;
  body +=
      "<table><tr><th>Description</th><th>HSN/SAC</th><th>Quantity</th><th>Unit</th>"
      "<th>Price</th><th>Discount</th><th>Rate %</th></tr>";
  for (std::size_t i = 0; i < kInvoiceItems; ++i) {
    // Rows past the entered items are drawn empty, so a new form and a refilled one have the same
    // number of rows. Field names count from 1: the first row has `description_1`.
    const InvoiceForm::Item item =
        i < entered.items.size() ? entered.items[i] : InvoiceForm::Item{};
    const std::string n = std::to_string(i + 1);
    const auto cell = [&](const char* name, const std::string& value) {
      body += "<td><input name=\"" + std::string(name) + "_" + n + "\" value=\"" + html(value) +
              "\"></td>";
    };
    body += "<tr>";
    cell("description", item.description);
    cell("hsn", item.hsn);
    cell("quantity", item.quantity);
    cell("unit", item.unit);
    cell("price", item.price);
    cell("discount", item.discount);
    cell("rate", item.rate);
    body += "</tr>";
  }
  body +=
      "</table><p id=\"figures\" class=\"totals\" aria-live=\"polite\"></p><button name=\"action\" "
      "value=\"preview\">Work out the tax</button> "
      "<button name=\"action\" value=\"save\">Save</button></form>";
  return page("New GST document", body);
}

}  // namespace halvercott::tools
