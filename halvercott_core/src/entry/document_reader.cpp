/*
 * Reads invoices and notes from JSON or CSV into EnteredInvoice values. Both formats are first
 * reduced to plain texts and then meet in read_document_head, which fills everything but the
 * lines, and read_item, which checks one line and works out its taxable value. The head has to be
 * read first, since the lines are appended to the invoice it returns. The first text that does not
 * fit ends the reading of that document with an error that usually quotes it.
 */
#include "halvercott/entry/document_reader.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

using Json = nlohmann::json;
using Fields = std::vector<std::string>;

std::unexpected<Error> bad(std::string reason) {
  return std::unexpected(Error(ErrorKind::kMalformed, std::move(reason)));
}

constexpr std::array<std::pair<std::string_view, GstDocument>, 4> kDocuments{{
    {"sale", GstDocument::kSale},
    {"purchase", GstDocument::kPurchase},
    {"credit_note", GstDocument::kCreditNote},
    {"debit_note", GstDocument::kDebitNote},
}};

// Looks the document name up by exact, case-sensitive match. The day is stored as its first
// millisecond, the same form fill_amends uses for the date of the amended invoice.
Status fill_document(EnteredInvoice& entered, std::string_view number, std::string_view document,
                     std::string_view date) {
  if (number.empty()) return bad("no number");
  entered.invoice.number = std::string(number);
  const auto named =
      std::ranges::find(kDocuments, document, &std::pair<std::string_view, GstDocument>::first);
  if (named == kDocuments.end()) {
    return bad("document \"" + std::string(document) +
               "\" is not sale, purchase, credit_note or debit_note");
  }
  entered.document = named->second;
  const std::optional<BookDay> day = read_day(date);
  if (!day) return bad("date \"" + std::string(date) + "\" is not a day, YYYY-MM-DD or DD-MM-YYYY");
  entered.invoice.date_ms = first_ms(*day);
  return {};
}

// A note's invoice, from its number and date (both, or neither).
Status fill_amends(EnteredInvoice& entered, std::string_view number, std::string_view date) {
  // With both texts empty the document amends nothing and amends stays unset. Once either is
  // given, a missing number or an unreadable date fails.
  if (number.empty() && date.empty()) return {};
  const std::optional<BookDay> day = read_day(date);
  if (number.empty() || !day) {
    return bad("the invoice a note amends is its number and its date, YYYY-MM-DD or DD-MM-YYYY");
  }
  entered.invoice.amends = GstReference{std::string(number), first_ms(*day)};
  return {};
}

}  // namespace

Result<GstInvoiceLine> read_item(const ItemText& t) {
  // The order here fixes the meaning of f[0] to f[7] below. These are views into the caller's
  // text; what the line keeps is copied into its own strings.
  const std::array<std::string_view, 8> f = {t.description, t.hsn,      t.quantity, t.unit,
                                             t.price,       t.discount, t.supply,   t.rate};
  GstInvoiceLine line;
  line.description = std::string(f[0]);
  line.hsn_sac = std::string(f[1]);
  // A service may be given by its value alone: no quantity, no unit.
  const bool by_value = f[2].empty() && f[3].empty() && is_service_code(f[1]);
  // A service given by value skips this block, so quantity_milli and unit keep their defaults.
  // Giving just one of the two texts brings the quantity check back, and a unit alone then fails.
  if (!by_value) {
    // Quantities are held in thousandths, so "2.5" becomes 2500.
    const std::optional<std::uint64_t> quantity = parse_decimal(f[2], 3);
    if (!quantity || *quantity == 0) {
      return bad("quantity \"" + std::string(f[2]) +
                 "\" is not more than 0 with at most 3 decimals");
    }
    line.quantity_milli = *quantity;
    line.unit = std::string(f[3]);
  }
  const std::optional<Paisa> price = parse_rupees(f[4]);
  if (!price) return bad("price \"" + std::string(f[4]) + "\" is not rupees, more than 0");
  line.unit_price_paisa = *price;
  // Empty and exactly "0" both mean no discount and leave discount_paisa at its default. Any other
  // spelling, "0.00" included, goes through parse_rupees.
  if (!f[5].empty() && f[5] != "0") {
    const std::optional<Paisa> discount = parse_rupees(f[5]);
    if (!discount) return bad("discount \"" + std::string(f[5]) + "\" is not rupees");
    line.discount_paisa = *discount;
  }
  const std::string_view supply = f[6].empty() ? "taxable" : f[6];
  if (supply == "taxable") {
    // Two decimals of a per cent make basis points: "18" becomes 1800, and the upper bound 10000
    // is 100 per cent.
    const std::optional<std::uint64_t> rate = parse_decimal(f[7], 2);
    if (!rate || *rate > 10000) return bad("rate \"" + std::string(f[7]) + "\" is not a per cent");
    line.rate_bps = static_cast<std::uint32_t>(*rate);
  } else if (supply == "nil_rated" || supply == "exempt") {
    line.supply = supply == "exempt" ? GstSupply::kExempt : GstSupply::kNilRated;
    // A rate of "0" is accepted here but not stored; rate_bps keeps its default.
    if (!f[7].empty() && f[7] != "0") return bad("a nil-rated or exempt item has no rate");
  } else {
    return bad("supply \"" + std::string(supply) + "\" is not taxable, nil_rated or exempt");
  }
  // For a service given by value, 1000 thousandths stand in for a quantity of one, in this
  // calculation only; the line itself still records no quantity.
  Result<Paisa> taxable = item_taxable_value(by_value ? 1000 : line.quantity_milli,
                                             line.unit_price_paisa, line.discount_paisa);
  if (!taxable) return std::unexpected(std::move(taxable.error()));
  line.taxable_paisa = *taxable;
  return line;
}

// Leaves invoice.lines alone; the callers add them afterwards. An absent gstin or place_of_supply
// stays unset, which is kept distinct from one given as empty text.
Result<EnteredInvoice> read_document_head(const DocumentText& t) {
  EnteredInvoice entered;
  if (Status filled = fill_document(entered, t.number, t.document, t.date); !filled) {
    return std::unexpected(std::move(filled.error()));
  }
  entered.party = std::string(t.party);
  if (t.gstin) entered.gstin = std::string(*t.gstin);
  if (t.place_of_supply) entered.place_of_supply = std::string(*t.place_of_supply);
  entered.invoice.narration = std::string(t.narration);
  if (Status filled = fill_amends(entered, t.amends_number, t.amends_date); !filled) {
    return std::unexpected(std::move(filled.error()));
  }
  entered.retry_key = std::string(t.retry_key);
  // Empty text and "with_payment" have the same effect: without_payment keeps its default.
  if (t.export_payment == "without_payment") {
    entered.invoice.without_payment = true;
  } else if (!t.export_payment.empty() && t.export_payment != "with_payment") {
    return bad("export \"" + std::string(t.export_payment) +
               "\" is not with_payment or without_payment");
  }
  return entered;
}

namespace {

// The text of `key` in `object` ("" when absent); fails for another type or an unknown key.
Result<std::string> text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::string();
  // Numbers and null fail as well, so a quantity must be sent as "2", not 2.
  if (!found->is_string()) return bad(std::string(key) + " is not a text");
  return found->get<std::string>();
}

// Fails on the first key outside `keys`, so a misspelt optional field is reported and not silently
// dropped. `in` is added to the message to say where the key was found.
template <std::size_t N>
Status only(const Json& object, const std::array<const char*, N>& keys, std::string_view in) {
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(keys, key) == keys.end()) {
      return bad("unknown field \"" + key + "\"" + std::string(in));
    }
  }
  return {};
}

Result<EnteredInvoice> invoice_of_json(std::string_view text) {
  // The false turns exceptions off: text that does not parse comes back as a discarded value,
  // tested on the next line.
  const Json object = Json::parse(text, nullptr, false);
  if (object.is_discarded()) return bad("not JSON");
  if (!object.is_object()) return bad("not an invoice object");
  // The order matters: the loop below reads the first eight keys by index into head. The last
  // three are read separately, as amends and items are not texts.
  constexpr std::array<const char*, 11> kKeys = {"number", "document",        "date",      "party",
                                                 "gstin",  "place_of_supply", "narration", "export",
                                                 "amends", "retry_key",       "items"};
  if (Status known = only(object, kKeys, ""); !known) return std::unexpected(known.error());
  std::array<std::string, 9> head;  // the texts up to retry_key, amends' number and date last
  for (std::size_t i = 0; i < 8; ++i) {
    Result<std::string> field = text_of(object, kKeys[i]);
    if (!field) return std::unexpected(std::move(field.error()));
    head[i] = std::move(*field);
  }
  Result<std::string> key = text_of(object, "retry_key");
  if (!key) return std::unexpected(std::move(key.error()));
  std::string amends_number, amends_date;
  // An empty amends object passes: both texts stay empty, and fill_amends takes that as no
  // amendment.
  if (const auto amends = object.find("amends"); amends != object.end()) {
    if (!amends->is_object()) return bad("amends is {\"number\", \"date\"}");
    if (Status known = only(*amends, std::array{"number", "date"}, " of amends"); !known) {
      return std::unexpected(known.error());
    }
    Result<std::string> number = text_of(*amends, "number");
    Result<std::string> date = text_of(*amends, "date");
    if (!number || !date) return bad("amends is {\"number\", \"date\"}");
    amends_number = std::move(*number);
    amends_date = std::move(*date);
  }
  // Tells an absent field from an empty one: "gstin": "" gives an empty view, a missing gstin
  // gives nullopt. The view points into head, which must outlive the call below.
  const auto given = [&](const char* name, std::size_t i) {
    return object.contains(name) ? std::optional<std::string_view>(head[i]) : std::nullopt;
  };
  // The values go by position, in DocumentText's order and not that of kKeys: the export text,
  // head[7], comes last.
  Result<EnteredInvoice> read = read_document_head(
      {head[0], head[1], head[2], head[3], given("gstin", 4), given("place_of_supply", 5), head[6],
       amends_number, amends_date, *key, head[7]});
  if (!read) return read;
  EnteredInvoice& entered = *read;
  const auto items = object.find("items");
  if (items == object.end() || !items->is_array() || items->empty()) {
    return bad(
        "no items: \"items\" is an array of {\"description\", \"hsn\", \"quantity\", "
        "\"unit\", \"price\", \"discount\", \"supply\", \"rate\"}");
  }
  constexpr std::array<const char*, 8> kItemKeys = {"description", "hsn",      "quantity", "unit",
                                                    "price",       "discount", "supply",   "rate"};
  for (const Json& item : *items) {
    if (!item.is_object()) return bad("an item that is not an object");
    if (Status known = only(item, kItemKeys, " in an item"); !known) {
      return std::unexpected(known.error());
    }
    // These strings own the text that the views below point into, so they must live until
    // read_item has returned.
    std::array<std::string, 8> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Result<std::string> field = text_of(item, kItemKeys[i]);
      if (!field) return std::unexpected(std::move(field.error()));
      texts[i] = std::move(*field);
    }
    std::array<std::string_view, 8> views;
    for (std::size_t i = 0; i < views.size(); ++i) views[i] = texts[i];
    Result<GstInvoiceLine> line =
        read_item({views[0], views[1], views[2], views[3], views[4], views[5], views[6], views[7]});
    if (!line) {
      // The count of lines already read gives the position from 1: with two lines stored, the
      // failing item is reported as "item 3".
      return bad("item " + std::to_string(entered.invoice.lines.size() + 1) + ": " +
                 std::string(line.error().message()));
    }
    entered.invoice.lines.push_back(std::move(*line));
  }
  return read;
}

}  // namespace

Result<EnteredInvoice> parse_document_json(std::string_view text) { return invoice_of_json(text); }

// Hands read_units one parser for a JSON document and two for CSV rows: the first makes the head
// from a document's first row, the second adds one row's item. Columns 0 to 9 hold the head, 10 to
// 17 the item, and 18, present only with the longer header, the export text. The callbacks index
// up to f[17] without a check, so rows must have at least 18 fields when they arrive here.
Result<EnteredUnits<EnteredInvoice>> read_invoices(std::istream& in, bool as_csv) {
  return read_units<EnteredInvoice>(
      in, as_csv, {kInvoiceCsvHeader, kInvoiceCsvHeaderWithExport}, invoice_of_json,
      // The document's fields are its first row's.
      [](const Fields& f) -> Result<EnteredInvoice> {
        // A CSV cell cannot be absent, so an empty gstin or place of supply counts as not given,
        // unlike in JSON.
        return read_document_head(
            {f[0], f[1], f[2], f[3],
             f[4].empty() ? std::nullopt : std::optional<std::string_view>(f[4]),
             f[5].empty() ? std::nullopt : std::optional<std::string_view>(f[5]), f[6], f[7], f[8],
             f[9], f.size() > 18 ? std::string_view(f[18]) : std::string_view()});
      },
      [](EnteredInvoice& entered, const Fields& f) -> Status {
        Result<GstInvoiceLine> line =
            read_item({f[10], f[11], f[12], f[13], f[14], f[15], f[16], f[17]});
        if (!line) return std::unexpected(std::move(line.error()));
        entered.invoice.lines.push_back(std::move(*line));
        return {};
      });
}

}  // namespace halvercott
