/*
 * Turns the desk's GST document form into the JSON document that the books' entry code reads, and
 * into the HTML page that shows the form. The page puts the entered values back into its inputs,
 * so a refused or previewed document can be corrected without typing it again. Values stay the
 * strings that were typed: no date, quantity or price is parsed here. They go through html() on
 * their way into the markup.
 */
#include "desk_invoice_form.hpp"

#include <nlohmann/json.hpp>

#include <string>

#include "html_text.hpp"

namespace halvercott::tools {

std::string invoice_json(const InvoiceForm& form) {
  nlohmann::json document = {{"number", form.number},
                             {"document", form.document},
                             {"date", form.date},
                             {"party", form.party}};
  if (!form.narration.empty()) document["narration"] = form.narration;
  nlohmann::json items = nlohmann::json::array();
  for (const InvoiceForm::Item& item : form.items) {
    // A row counts as blank when these four are empty, whatever its unit, rate and discount hold:
    // a row with only a unit and rate 18 is dropped, while one with just a price is kept for the
    // reader to judge.
    if (item.description.empty() && item.hsn.empty() && item.quantity.empty() &&
        item.price.empty()) {
      continue;
    }
    nlohmann::json entered = {{"description", item.description},
                              {"hsn", item.hsn},
                              {"quantity", item.quantity},
                              {"unit", item.unit},
                              {"price", item.price},
                              {"rate", item.rate}};
    if (!item.discount.empty()) entered["discount"] = item.discount;
    items.push_back(std::move(entered));
  }
  document["items"] = std::move(items);
  // An indent of -1 keeps the document on one line, as JSON Lines needs; line breaks inside a
  // value are escaped. The replace handler writes U+FFFD for bytes that are not UTF-8, where the
  // default one would throw.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
  // An option without a value attribute submits its text, so these words are the kinds the form
  // sends back.
  for (const char* kind : {"sale", "purchase", "credit_note", "debit_note"}) {
    body += std::string("<option") + (entered.document == kind ? " selected" : "") + ">" + kind +
            "</option>";
  }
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
    // The table has kInvoiceItems rows however many were entered: missing ones are blank, and
    // items past that count are not shown.
    const InvoiceForm::Item item =
        i < entered.items.size() ? entered.items[i] : InvoiceForm::Item{};
    // Input names count from 1: the first row's price is price_1.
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
