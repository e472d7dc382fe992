/*
 * Turns the form's fields into an entered document, a posted voucher back into form fields, and
 * form fields into the page. The fields stay text as typed, so a refused form can be shown again
 * unchanged; they are read as a document in document_of, through read_document_head and read_item.
 * form_of_document has to write dates, prices and rates in a shape those readers take, so a change
 * of format on one side needs the same on the other.
 */
#include "desk/pages_gst_form.hpp"

#include <string>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// Paisa as the form takes rupees: "50000", "601.5", "0.25"; "" for none.
std::string rupees_typed(Paisa paisa) {
  if (paisa == 0) return {};
  std::string text = std::to_string(paisa / 100);
  // The last digit is dropped when it is zero: 60150 gives "601.5". With 60105 the part is 5,
  // whose tens digit is written as "0" first, giving "601.05" and not "601.5".
  if (const Paisa part = paisa % 100; part != 0) {
    text += '.' + std::to_string(part / 10);
    if (part % 10 != 0) text += std::to_string(part % 10);
  }
  return text;
}

// A rate as typed: "18", "0.25", "7.5".
std::string rate_typed(std::uint32_t rate_bps) {
  std::string text = gst_rate_text(rate_bps);
  // The cut relies on gst_rate_text ending in exactly these two characters; another ending there
  // would spoil the rate put back in the form.
  return text.substr(0, text.size() - 2);  // without " %"
}

}  // namespace

// The head is read first, so a fault in it is refused before an item is looked at. An empty place
// of supply is passed on as absent, not as an empty code, since the two mean different things to
// the reader: left to the books, or a code to be read.
Result<EnteredInvoice> document_of(const InvoiceForm& form) {
  Result<EnteredInvoice> entered = read_document_head(
      {form.number, form.document, form.date, form.party, std::nullopt,
       form.place_of_supply.empty() ? std::nullopt
                                    : std::optional<std::string_view>(form.place_of_supply),
       form.narration, form.amends_number, form.amends_date});
  if (!entered) return entered;
  for (const InvoiceForm::Item& item : form.items) {
    // These four fields alone decide whether a row is blank. A row with just a unit, a discount or
    // a rate is skipped too, while a price by itself makes the row an item to be read, and refused
    // if it is incomplete.
    if (item.description.empty() && item.hsn.empty() && item.quantity.empty() &&
        item.price.empty()) {
      continue;
    }
    Result<GstInvoiceLine> line = read_item({item.description, item.hsn, item.quantity, item.unit,
                                             item.price, item.discount, "", item.rate});
    if (!line) {
      // The number counts the items taken so far, not the rows of the form: with row 1 read and
      // row 2 blank, a fault in row 3 is reported as item 2.
      return fail(ErrorKind::kMalformed, "item " +
                                             std::to_string(entered->invoice.lines.size() + 1) +
                                             ": " + std::string(line.error().message()));
    }
    entered->invoice.lines.push_back(std::move(*line));
  }
  // When all the rows are blank the loop skips them without a refusal, so the lack of items has to
  // be caught here.
  if (entered->invoice.lines.empty()) {
    return fail(ErrorKind::kMalformed,
                "no items: give each item its description, HSN or SAC, quantity, unit, price and "
                "rate");
  }
  return entered;
}

std::optional<InvoiceForm> form_of_document(const FiledVoucher& filed) {
  const Voucher& v = filed.voucher;
  InvoiceForm form;
  // Types other than the first three fall through to "debit_note". That is harmless for a voucher
  // that is no GST document, because the check for items at the end returns nothing for it.
  form.document = v.voucher_type == VoucherType::Sales        ? "sale"
                  : v.voucher_type == VoucherType::Purchase   ? "purchase"
                  : v.voucher_type == VoucherType::CreditNote ? "credit_note"
                                                              : "debit_note";
  form.number = v.voucher_id;
  form.date = desk_day(v.timestamp_ms);
  form.narration = v.narration;
  // A GST document's voucher has its party first (gst_voucher).
  if (!v.entries.empty()) form.party = v.entries.front().ledger_id;
  for (const VoucherEntry& entry : v.entries) {
    // Entries without tax detail, such as the party's, are not items of the form and are passed
    // over.
    if (!entry.tax) continue;
    const LineTax& tax = *entry.tax;
    // The form has one place of supply and one amended invoice, while each taxed entry carries its
    // own. They are set again for each entry, so those of the last one stand.
    form.place_of_supply = tax.place_of_supply;
    if (tax.amends) {
      form.amends_number = tax.amends->number;
      form.amends_date = desk_day(tax.amends->date_ms);
    }
    InvoiceForm::Item item;
    item.description = entry.line_narration.value_or("");
    item.hsn = tax.hsn_sac;
    item.quantity = quantity_text(tax.quantity_milli);
    if (tax.item) {
      item.unit = tax.item->unit;
      item.price = rupees_typed(tax.item->unit_price_paisa);
      item.discount = rupees_typed(tax.item->discount_paisa);
    } else {
      item.price = rupees_typed(entry.amount_paisa);
    }
    // The stored rate is used just for a taxable supply: 1800 basis points give "18". Other kinds
    // of supply are shown at "0", whatever rate they hold.
    item.rate = tax.supply == GstSupply::kTaxable ? rate_typed(tax.rate_bps) : "0";
    form.items.push_back(std::move(item));
  }
  if (form.items.empty()) return std::nullopt;
  return form;
}

std::string invoice_form_page(const InvoiceForm& entered, std::string_view figures,
                              std::string_view refusal, std::string_view csrf,
                              std::string_view closed_through,
                              std::optional<std::uint64_t> altering) {
  Values values;
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  if (!figures.empty()) values.set("figures", std::string(figures));
  // The same form serves both uses and differs in where it is sent: altering leaf 12 posts to
  // /vouchers/12/alter.
  values.set("action",
             altering ? "/vouchers/" + std::to_string(*altering) + "/alter" : "/invoices/new");
  if (!closed_through.empty()) values.set("closed_through", std::string(closed_through));
  values.set("csrf", std::string(csrf));
  Values documents = value_list();
  for (const char* kind : {"sale", "purchase", "credit_note", "debit_note"}) {
    Values option;
    option.set("code", std::string(kind));
    option.set("selected", entered.document == kind);
    documents.push_back(option);
  }
  values.set("documents", documents);
  values.set("number", entered.number);
  values.set("date", entered.date);
  values.set("party", entered.party);
  values.set("narration", entered.narration);
  Values places = value_list();
  for (const GstState& state : kGstStates) {
    Values place;
    place.set("code", std::string(state.code));
    place.set("name", std::string(state.name));
    place.set("selected", entered.place_of_supply == state.code);
    places.push_back(place);
  }
  // Added by hand after the states. The code offered and the code compared below must stay the
  // same, or a form shown again would lose this choice.
  Values abroad;
  abroad.set("code", std::string("96"));
  abroad.set("name", std::string("Another country (an export)"));
  abroad.set("selected", entered.place_of_supply == "96");
  places.push_back(abroad);
  values.set("places", places);
  values.set("amends_number", entered.amends_number);
  values.set("amends_date", entered.amends_date);
  Values items = value_list();
  // Blank rows fill the form up to kInvoiceItems, and a longer document gets a row for each item:
  // two items show 5 rows, eight show 8. Stopping at the constant would drop items from a document
  // being altered.
  for (std::size_t i = 0; i < std::max(kInvoiceItems, entered.items.size()); ++i) {
    const InvoiceForm::Item item =
        i < entered.items.size() ? entered.items[i] : InvoiceForm::Item{};
    Values row;
    row.set("n", std::to_string(i + 1));
    row.set("description", item.description);
    row.set("hsn", item.hsn);
    row.set("quantity", item.quantity);
    row.set("unit", item.unit);
    row.set("price", item.price);
    row.set("discount", item.discount);
    row.set("rate", item.rate);
    items.push_back(row);
  }
  values.set("items", items);
  if (!entered.duplicate.empty()) values.set("duplicate", entered.duplicate);
  if (altering) {
    values.set("altering", true);
    values.set("leaf", std::to_string(*altering));
  }
  return framed(altering ? "Alter " + entered.number : std::string("New GST document"),
                render("gst_document_form", values));
}

}  // namespace halvercott::tools
