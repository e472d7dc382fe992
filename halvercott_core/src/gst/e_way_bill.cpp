/*
 * Turns a filed sales voucher into the JSON of an e-way bill, or refuses it with an error that
 * says what stands in the way. e_way_bill first checks the voucher, its value, the parties, the
 * journey and the document number, and builds the bill only once those checks have passed, so the
 * building code leans on them. consignment_value supplies the worth that decides whether a bill is
 * needed, vehicle_number the tidied registration, and e_way_bill_validity_days the validity.
 * e_way_bill_file then wraps finished bills into one document. Nothing is kept between calls, and
 * money stays in whole paisa until amount() writes it.
 */
#include "halvercott/gst/e_way_bill.hpp"

#include <algorithm>
#include <limits>

#include "gst/return_json.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/rupees.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

using gst_json::amount;
using gst_json::array;
using gst_json::decimal;
using gst_json::Member;
using gst_json::object;
using gst_json::signed_paisa;
using gst_json::text;

std::unexpected<Error> bad(std::string why) {
  return fail(ErrorKind::kInvalidArgument, std::move(why));
}

// HSN and SAC codes share one field, and service codes are those that begin with 99: 998314 is a
// service, 8471 is goods.
bool is_goods(const LineTax& tax) { return !tax.hsn_sac.starts_with("99"); }

// Plain ASCII ranges, so the answer does not hang on the locale, and the bytes of a non-ASCII
// letter fail all three tests.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alnum(char c) { return is_digit(c) || is_upper(c) || (c >= 'a' && c <= 'z'); }

bool all_of(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The number of `text`, which is digits alone (a PIN, a state code).
std::string number_of(std::string_view text) {
  std::string digits(text);
  // At least one digit is left: "000" has no non-zero digit, so the minimum falls on size - 1 and
  // "0" remains. "07" becomes "7", since a JSON number may not begin with a zero.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return digits;
}

// The bill carries the PIN as it stands, without quotes, so the refusal of a leading zero also
// keeps the JSON valid. The size is tested first, so pin[0] is read only when it exists.
bool is_pin(std::string_view pin) {
  return pin.size() == 6 && pin[0] != '0' && all_of(pin, is_digit);
}

}  // namespace

std::optional<TransportMode> transport_mode_named(std::string_view text) noexcept {
  if (text == "road") return TransportMode::kRoad;
  if (text == "rail") return TransportMode::kRail;
  if (text == "air") return TransportMode::kAir;
  if (text == "ship") return TransportMode::kShip;
  return std::nullopt;
}

// Drops spaces and hyphens and raises a-z: "mh-12 ab 1234" becomes "MH12AB1234". Other characters
// are kept, so that is_vehicle_number can refuse them.
std::string vehicle_number(std::string_view vehicle) {
  std::string number;
  for (const char c : vehicle) {
    if (c == ' ' || c == '-') continue;
    number += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return number;
}

// Tries the patterns in turn on the tidied form, so a number may be passed as typed or already
// tidied. The TR test comes first and settles the answer for whatever begins with those letters.
bool is_vehicle_number(std::string_view vehicle) noexcept {
  const std::string v = vehicle_number(vehicle);
  // The bound is tested before substr, so a question past the end is answered false. The parsing
  // below relies on this and does not check lengths at each step.
  const auto letters = [&v](std::size_t from, std::size_t count) {
    return from + count <= v.size() && all_of(std::string_view(v).substr(from, count), is_upper);
  };
  const auto digits = [&v](std::size_t from, std::size_t count) {
    return from + count <= v.size() && all_of(std::string_view(v).substr(from, count), is_digit);
  };
  // Temporary: TR and 5 to 13 letters and digits.
  if (v.starts_with("TR")) return v.size() >= 7 && v.size() <= 15 && all_of(v, is_alnum);
  // Bharat series: YY BH NNNN XX.
  if (v.size() >= 9 && v.size() <= 10 && digits(0, 2) && v.substr(2, 2) == "BH" && digits(4, 4)) {
    return letters(8, v.size() - 8);
  }
  // State, district (1 or 2 digits), series (up to 3 letters), number (4 digits).
  if (!letters(0, 2)) return false;
  std::size_t at = 2;
  // Two digits are tried before one. MH12AB1234 has district 12, series AB and number 1234; in
  // DL1CAB1234 the two characters are "1C", so the district is 1 and the series CAB.
  const std::size_t district = digits(at, 2) ? 2 : digits(at, 1) ? 1 : 0;
  if (district == 0) return false;
  at += district;
  std::size_t series = 0;
  while (series < 3 && letters(at + series, 1)) ++series;
  at += series;
  return at + 4 == v.size() && digits(at, 4);
}

// One day for each 200 km begun: 200 gives 399 / 200 = 1, 201 gives 400 / 200 = 2, and 4,000, the
// longest journey e_way_bill accepts, gives 20. Zero would come out as 0 days, hence its own case.
std::uint32_t e_way_bill_validity_days(std::uint32_t distance_km) noexcept {
  return distance_km == 0 ? 1 : (distance_km + 199) / 200;
}

// Works down from the document's value, taking off what does not count as goods on the move: a
// service line with its taxes, and the bare amount of an exempt goods line. A document of Rs
// 60,000 holding a service of Rs 10,000 with Rs 900 each of CGST and SGST leaves Rs 48,200.
BalancePaisa consignment_value(const FiledVoucher& filed) {
  const Voucher& v = filed.voucher;
  BalancePaisa value = gst_json::document_value(v, false);
  for (const VoucherEntry& entry : v.entries) {
    if (!entry.tax) continue;
    const LineTax& tax = *entry.tax;
    if (!is_goods(tax)) {
      value -= signed_paisa(entry.amount_paisa) + signed_paisa(tax.cgst_paisa) +
               signed_paisa(tax.sgst_paisa) + signed_paisa(tax.igst_paisa);
    } else if (tax.supply == GstSupply::kExempt) {
      value -= signed_paisa(entry.amount_paisa);
    }
  }
  // Held at zero or above because e_way_bill casts the result to an unsigned type for its message.
  return std::max<BalancePaisa>(value, 0);
}

Result<EWayBill> e_way_bill(const FiledVoucher& filed, const GstSeller& seller,
                            const EInvoiceBuyer& buyer, const EWayTransport& transport,
                            bool needed_or_not) {
  const Voucher& v = filed.voucher;
  if (filed.cancelled) return bad("the voucher is cancelled");
  if (v.voucher_type != VoucherType::Sales) {
    return bad("an e-way bill is made for a sale: " + v.voucher_id + " is a " +
               lower(voucher_type_title(v.voucher_type)));
  }
  // The first entry with tax detail, goods or service, speaks for the whole voucher on place of
  // supply and party GSTIN. Both it and the goods list point into the caller's voucher, so nothing
  // here may outlive that.
  const LineTax* first = nullptr;
  std::vector<const VoucherEntry*> goods;
  for (const VoucherEntry& entry : v.entries) {
    if (!entry.tax) continue;
    if (first == nullptr) first = &*entry.tax;
    if (is_goods(*entry.tax)) goods.push_back(&entry);
  }
  if (first == nullptr) return bad(v.voucher_id + " carries no GST detail");
  if (first->place_of_supply == "96") return bad("an export's e-way bill is not made here");
  if (goods.empty()) return bad(v.voucher_id + " carries no goods, only services");
  const BalancePaisa consignment = consignment_value(filed);
  // A consignment exactly at the limit needs no bill. needed_or_not lets the caller have one made
  // all the same.
  if (consignment <= kEWayBillLimitPaisa && !needed_or_not) {
    return bad(v.voucher_id + "'s consignment is worth " +
               indian_rupees(static_cast<std::uint64_t>(consignment)) +
               ", not above Rs 50,000: no e-way bill is needed");
  }
  // The parties.
  const std::string seller_state = seller.state();
  const std::string& pos = first->place_of_supply;
  const std::string buyer_state = first->party_gstin ? first->party_gstin->substr(0, 2) : pos;
  const std::string seller_name = seller.trade_name.empty() ? seller.legal_name : seller.trade_name;
  // Each row pairs the bill's field with its value and the complaint if that is empty; the first
  // empty one ends the call. The values are views, so seller_name has to stay a named local.
  const std::pair<const char*, std::pair<std::string_view, const char*>> needed[] = {
      {"fromTrdName", {seller_name, "the shop's name is not set (gst.legal_name)"}},
      {"fromAddr1", {seller.address, "the shop's address is not set (gst.address)"}},
      {"fromPlace", {seller.place, "the shop's town is not set (gst.place)"}},
      {"toAddr1", {buyer.address, "the buyer's address is not set (party.ACCOUNT.address)"}},
      {"toPlace", {buyer.place, "the buyer's town is not set (party.ACCOUNT.place)"}},
  };
  for (const auto& [field, check] : needed) {
    if (check.first.empty()) {
      std::string why = check.second;
      if (const std::size_t at = why.find("ACCOUNT"); at != std::string::npos) {
        // 7 is the length of "ACCOUNT", which gives way to the buyer's account so that the message
        // names the setting to fill in.
        why.replace(at, 7, buyer.account);
      }
      return bad(std::string(field) + ": " + why);
    }
  }
  if (!is_pin(seller.pin)) return bad("fromPincode: the shop's PIN is not set (gst.pin)");
  if (!is_pin(buyer.pin)) {
    return bad("toPincode: the buyer's PIN is not set (party." + buyer.account + ".pin)");
  }
  // The journey and Part B.
  const std::uint32_t km = transport.distance_km;
  if (km == 0) return bad("the distance is needed, 1 to 4,000 km");
  if (km > 4000) {
    return bad("the distance is " + indian_grouping(km) + " km, more than 4,000");
  }
  if (seller.pin == buyer.pin && km > 100) {
    return bad("the distance is " + std::to_string(km) + " km between the same PIN, more than 100");
  }
  const std::string vehicle = vehicle_number(transport.vehicle);
  if (transport.mode == TransportMode::kRoad) {
    // By road the vehicle may be left out only up to 50 km and within one state; the bill then
    // goes out with vehicleNo and vehicleType both empty.
    if (vehicle.empty() && (km > 50 || seller_state != pos)) {
      return bad("Part B: a vehicle number is needed beyond 50 km or across states");
    }
    if (!vehicle.empty() && !is_vehicle_number(vehicle)) {
      return bad("Part B: " + transport.vehicle + " is not a vehicle number");
    }
  } else if (transport.transport_document.empty() || !transport.transport_document_ms) {
    const char* by = transport.mode == TransportMode::kRail  ? "rail"
                     : transport.mode == TransportMode::kAir ? "air"
                                                             : "ship";
    return bad(std::string("Part B: a journey by ") + by +
               " needs the transport document's number and date");
  }
  if (!transport.transporter_gstin.empty()) {
    if (Status good = check_gstin(transport.transporter_gstin); !good) {
      return bad("the transporter's GSTIN: " + std::string(good.error().message()));
    }
  }
  if (transport.transport_document.size() > 15) {
    return bad("the transport document's number is longer than 15 characters");
  }
  const auto number_ok = [](std::string_view n) {
    return !n.empty() && n.size() <= 16 && std::all_of(n.begin(), n.end(), [](char c) {
      return is_alnum(c) || c == '/' || c == '-';
    });
  };
  if (!number_ok(v.voucher_id)) {
    return bad("docNo: " + v.voucher_id + " is not 1 to 16 letters, digits, / and -");
  }
  // The goods.
  const bool inter = seller_state != pos;
  std::vector<std::string> items;
  BalancePaisa total = 0, cgst = 0, sgst = 0, igst = 0;
  for (const VoucherEntry* entry : goods) {
    const LineTax& tax = *entry->tax;
    const std::string rate = tax.supply == GstSupply::kTaxable ? decimal(tax.rate_bps, 2) : "0";
    // Half the rate needs a third decimal: 25 basis points give 125 thousandths, or 0.125 percent,
    // and 1800 give 9000, or 9 percent.
    const std::string half =
        tax.supply == GstSupply::kTaxable ? decimal(std::int64_t{tax.rate_bps} * 5, 3) : "0";
    const std::string name = entry->line_narration.value_or(tax.hsn_sac).substr(0, 100);
    // Numbered from 1 over the goods alone, so a service line in between leaves no gap. The item
    // shows either the two halves or the whole IGST rate, and the others as 0.
    std::vector<Member> item{
        {"itemNo", std::to_string(items.size() + 1)},
        {"productName", text(name)},
        {"productDesc", text(name)},
        {"hsnCode", number_of(tax.hsn_sac)},
        {"quantity", decimal(static_cast<std::int64_t>(tax.quantity_milli), 3)},
        {"qtyUnit", text(tax.item ? tax.item->unit : std::string("OTH"))},
        {"taxableAmount", amount(signed_paisa(entry->amount_paisa))},
        {"sgstRate", inter ? "0" : half},
        {"cgstRate", inter ? "0" : half},
        {"igstRate", inter ? rate : "0"},
        {"cessRate", "0"},
        {"cessNonAdvol", "0"}};
    items.push_back(object(item));
    total += signed_paisa(entry->amount_paisa);
    cgst += signed_paisa(tax.cgst_paisa);
    sgst += signed_paisa(tax.sgst_paisa);
    igst += signed_paisa(tax.igst_paisa);
  }
  const BalancePaisa invoice = gst_json::document_value(v, false);
  // Judged by the goods' taxes alone: tax on a service line does not turn a BIL into an INV.
  const bool taxed = cgst + sgst + igst > 0;
  const std::string doc_date = gst_json::day_text(v.timestamp_ms, '/');
  // OthValue is whatever the goods and their taxes do not explain, such as service lines and the
  // round-off, and may be negative: goods of 10,033 paisa with 903 and 903 of tax on an invoice of
  // 11,800 leave -39. transMode writes the enum's own number, so renumbering TransportMode would
  // change the bill.
  const std::vector<Member> bill{
      {"userGstin", text(seller.gstin)},
      {"supplyType", text("O")},
      {"subSupplyType", "1"},
      {"subSupplyDesc", text("")},
      {"docType", text(taxed ? "INV" : "BIL")},
      {"docNo", text(v.voucher_id)},
      {"docDate", text(doc_date)},
      {"transType", "1"},
      {"fromGstin", text(seller.gstin)},
      {"fromTrdName", text(seller_name.substr(0, 100))},
      {"fromAddr1", text(seller.address.substr(0, 120))},
      {"fromAddr2", text("")},
      {"fromPlace", text(seller.place.substr(0, 50))},
      {"fromPincode", seller.pin},
      {"fromStateCode", number_of(seller_state)},
      {"actualFromStateCode", number_of(seller_state)},
      {"toGstin", text(first->party_gstin.value_or("URP"))},
      {"toTrdName", text(buyer.legal_name.substr(0, 100))},
      {"toAddr1", text(buyer.address.substr(0, 120))},
      {"toAddr2", text("")},
      {"toPlace", text(buyer.place.substr(0, 50))},
      {"toPincode", buyer.pin},
      {"toStateCode", number_of(buyer_state)},
      {"actualToStateCode", number_of(pos)},
      {"totalValue", amount(total)},
      {"cgstValue", amount(cgst)},
      {"sgstValue", amount(sgst)},
      {"igstValue", amount(igst)},
      {"cessValue", amount(0)},
      {"TotNonAdvolVal", amount(0)},
      {"OthValue", amount(invoice - total - cgst - sgst - igst)},
      {"totInvValue", amount(invoice)},
      {"transMode", std::to_string(static_cast<int>(transport.mode))},
      {"transDistance", std::to_string(km)},
      {"transporterName", text("")},
      {"transporterId", text(transport.transporter_gstin)},
      {"transDocNo", text(transport.transport_document)},
      {"transDocDate", text(transport.transport_document_ms
                                ? gst_json::day_text(*transport.transport_document_ms, '/')
                                : std::string())},
      {"vehicleNo", text(vehicle)},
      {"vehicleType", text(vehicle.empty() ? "" : "R")},
      {"mainHsnCode", number_of(goods.front()->tax->hsn_sac)},
      {"itemList", array(items)}};
  return EWayBill{object(bill), consignment, e_way_bill_validity_days(km)};
}

// The bills must already be JSON objects, as e_way_bill makes them; they are placed in the list as
// they are, without a check.
std::string e_way_bill_file(const std::vector<std::string>& bills) {
  return object({{"version", text("1.0.0621")}, {"billLists", array(bills)}});
}

}  // namespace halvercott
