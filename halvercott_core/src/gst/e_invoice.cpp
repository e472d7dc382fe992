/*
 * Builds the e-invoice JSON for a filed sale or credit note, and gathers the buyer's details that
 * it needs. e_invoice_json checks as it goes and returns the first fault with the schema field it
 * concerns: the voucher, the seller, the buyer, export and amendment details, then each item. The
 * totals are summed from the figures written for the items, and what is left against the voucher's
 * value becomes the round-off. JSON text is put together at the end, once nothing more can be
 * refused. e_invoice_buyer works out from the voucher's lines whose account the buyer is.
 */
#include "halvercott/gst/e_invoice.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "gst/return_json.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

using gst_json::amount;
using gst_json::array;
using gst_json::decimal;
using gst_json::Member;
using gst_json::object;
using gst_json::rate;
using gst_json::signed_paisa;
using gst_json::text;

constexpr BalancePaisa kMax = std::numeric_limits<BalancePaisa>::max();

std::unexpected<Error> bad(std::string why) {
  return fail(ErrorKind::kInvalidArgument, std::move(why));
}

// A text field the schema requires, of `least` to `most` characters; `setting` names where the
// books take it from.
Status required(std::string_view field, std::string_view value, std::size_t least, std::size_t most,
                std::string_view what, std::string_view setting) {
  // Empty is told apart from too short, because the remedy differs: this message names the setting
  // to fill in.
  if (value.empty()) {
    return bad(std::string(field) + ": " + std::string(what) + " is not set (" +
               std::string(setting) + ")");
  }
  // Counted in characters, not bytes, so a name in Devanagari has the same limit as one in Latin
  // letters.
  if (const std::size_t n = utf8_length(value); n < least || n > most) {
    return bad(std::string(field) + ": " + std::to_string(n) + " characters, not " +
               std::to_string(least) + " to " + std::to_string(most));
  }
  return {};
}

// Six digits, the first not 0. The PIN is later written as a bare JSON number, which may not start
// with 0.
bool is_pin(std::string_view pin) {
  return pin.size() == 6 && pin[0] != '0' &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The schema's document number: 1 to 16 of A-Z, 0-9, / and -, the first A-Z or 1-9.
bool is_document_number(std::string_view number) {
  const auto allowed = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-';
  };
  return !number.empty() && number.size() <= 16 && number[0] != '0' && number[0] != '/' &&
         number[0] != '-' && std::all_of(number.begin(), number.end(), allowed);
}

// DD/MM/YYYY, of a year the schema takes (2010 to 2029).
Result<std::string> schema_date(std::string_view field, std::int64_t ms) {
  const BookDay day = day_of(ms);
  // The year is taken from the book's day, the same calendar the voucher was entered in, and not
  // from the raw milliseconds.
  if (day.year < 2010 || day.year > 2029) {
    return bad(std::string(field) + ": " + day_text(day) + " is outside 2010 to 2029");
  }
  // Qualified because the plain day_text above is another function, used for the message.
  return gst_json::day_text(ms, '/');
}

// An export's ExpDtls, of the fields given; "" when none is.
Result<std::string> export_members(const EInvoiceExport& e) {
  std::vector<Member> members;
  // With `letters` set, digits are refused: a port may be "INMAA1", a currency may not hold a
  // digit.
  const auto alnum = [](std::string_view text, std::size_t least, std::size_t most, bool letters) {
    return text.size() >= least && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [&](char c) {
             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (!letters && c >= '0' && c <= '9');
           });
  };
  if (!e.shipping_bill.empty()) {
    // A double quote is refused along with a number that is too long.
    if (e.shipping_bill.size() > 20 || e.shipping_bill.find('"') != std::string::npos) {
      return bad("ExpDtls.ShipBNo: " + e.shipping_bill + " is not 1 to 20 characters");
    }
    members.emplace_back("ShipBNo", text(e.shipping_bill));
  }
  if (e.shipping_bill_date_ms) {
    Result<std::string> date = schema_date("ExpDtls.ShipBDt", *e.shipping_bill_date_ms);
    if (!date) return std::unexpected(std::move(date.error()));
    members.emplace_back("ShipBDt", text(*date));
  }
  if (!e.port.empty()) {
    if (!alnum(e.port, 2, 10, false)) {
      return bad("ExpDtls.Port: " + e.port + " is not a port's code, 2 to 10 letters and digits");
    }
    members.emplace_back("Port", text(e.port));
  }
  if (!e.currency.empty()) {
    if (!alnum(e.currency, 3, 16, true)) {
      return bad("ExpDtls.ForCur: " + e.currency + " is not a currency's code, as USD");
    }
    members.emplace_back("ForCur", text(e.currency));
  }
  if (!e.country.empty()) {
    // The last test narrows letters to capitals: "US" passes and "us" does not.
    if (e.country.size() != 2 || !alnum(e.country, 2, 2, true) ||
        !std::all_of(e.country.begin(), e.country.end(),
                     [](char c) { return c >= 'A' && c <= 'Z'; })) {
      return bad("ExpDtls.CntCode: " + e.country +
                 " is not a country's two capital letters, as US");
    }
    members.emplace_back("CntCode", text(e.country));
  }
  return members.empty() ? std::string() : object(members);
}

}  // namespace

Result<std::string> e_invoice_json(const FiledVoucher& filed, const GstSeller& seller,
                                   const EInvoiceBuyer& buyer,
                                   const EInvoiceExport& export_details) {
  const Voucher& v = filed.voucher;
  if (filed.cancelled) return bad("the voucher " + v.voucher_id + " is cancelled");
  const bool note = v.voucher_type == VoucherType::CreditNote;
  if (v.voucher_type != VoucherType::Sales && !note) {
    std::string type(voucher_type_title(v.voucher_type));
    // Makes the title's first letter small for the middle of a sentence; this counts on the title
    // starting with an ASCII capital.
    type[0] = static_cast<char>(type[0] - 'A' + 'a');
    return bad("a " + type + " voucher is no sale or credit note of the shop's");
  }
  // Points into the voucher's own entries, which stay in place as filed is const here. Lines
  // without tax detail, such as the buyer's and the tax accounts', are left out of the items.
  std::vector<const VoucherEntry*> lines;
  for (const VoucherEntry& entry : v.entries) {
    if (entry.tax) lines.push_back(&entry);
  }
  if (lines.empty()) return bad("the voucher " + v.voucher_id + " carries no GST detail");
  // The first taxed line speaks for the whole voucher: the place of supply, the buyer's GSTIN and
  // the amended invoice are read from it alone.
  const LineTax& first = *lines.front()->tax;
  const bool exported = first.place_of_supply == "96";
  // Past this test, a voucher without a buyer's GSTIN is an export. The BuyerDtls below depend on
  // that when they dereference party_gstin.
  if (!first.party_gstin && !exported) {
    return bad(
        "BuyerDtls.Gstin: the buyer has no GSTIN; an e-invoice is of a supply to a "
        "registered person");
  }
  if (first.party_gstin) {
    if (Status good = check_gstin(*first.party_gstin); !good) {
      return bad("BuyerDtls.Gstin: " + std::string(good.error().message()));
    }
  }
  if (!is_document_number(v.voucher_id)) {
    return bad("DocDtls.No: " + v.voucher_id +
               " is not 1 to 16 capital letters, digits, / and -, starting with a letter or 1-9");
  }
  Result<std::string> date = schema_date("DocDtls.Dt", v.timestamp_ms);
  if (!date) return std::unexpected(std::move(date.error()));
  // The seller, from the shop's settings.
  if (Status good = check_gstin(seller.gstin); !good) {
    return bad("SellerDtls.Gstin: " + std::string(good.error().message()));
  }
  // All four checks run as the list is built, and the first failure in this order is the one
  // reported.
  for (const Status& status :
       {required("SellerDtls.LglNm", seller.legal_name, 3, 100, "the shop's legal name",
                 "gst.legal_name"),
        required("SellerDtls.Addr1", seller.address, 3, 100, "the shop's address", "gst.address"),
        required("SellerDtls.Loc", seller.place, 3, 50, "the shop's town", "gst.place"),
        required("SellerDtls.Pin", seller.pin, 6, 6, "the shop's PIN code", "gst.pin")}) {
    // The elements of an initializer list are const, so the error is copied and not moved.
    if (!status) return std::unexpected(status.error());
  }
  // required has settled the length; this settles that the six characters are digits and the first
  // is not 0.
  if (!is_pin(seller.pin)) return bad("SellerDtls.Pin: " + seller.pin + " is not six digits");
  // The buyer, from its account and settings; abroad, its PIN is the portal's 999999.
  const std::string prefix = "party." + buyer.account + ".";
  const std::string buyer_pin = exported ? std::string("999999") : buyer.pin;
  for (const Status& status :
       {required("BuyerDtls.LglNm", buyer.legal_name, 3, 100, "the buyer's legal name",
                 prefix + "legal_name"),
        required("BuyerDtls.Addr1", buyer.address, 3, 100, "the buyer's address",
                 prefix + "address"),
        required("BuyerDtls.Loc", buyer.place, 3, 50, "the buyer's town", prefix + "place"),
        required("BuyerDtls.Pin", buyer_pin, 6, 6, "the buyer's PIN code", prefix + "pin")}) {
    if (!status) return std::unexpected(status.error());
  }
  if (!is_pin(buyer_pin)) return bad("BuyerDtls.Pin: " + buyer_pin + " is not six digits");
  // Checked for every voucher that gets this far, but written only when the place of supply is
  // "96". A bad export field is thus refused on a domestic sale too.
  Result<std::string> exporting = export_members(export_details);
  if (!exporting) return std::unexpected(std::move(exporting.error()));
  std::optional<std::string> amended;
  if (note) {
    // A credit note must name its invoice. On a sale, amends is not looked at and amended stays
    // empty, which leaves out RefDtls.
    if (!first.amends) return bad("RefDtls: the note names no invoice it amends");
    // The length alone is checked, and not the characters that is_document_number asks of the
    // voucher's own number.
    if (first.amends->number.empty() || first.amends->number.size() > 16) {
      return bad("RefDtls.PrecDocDtls.InvNo: " + first.amends->number +
                 " is not 1 to 16 "
                 "characters");
    }
    Result<std::string> invoice_date =
        schema_date("RefDtls.PrecDocDtls.InvDt", first.amends->date_ms);
    if (!invoice_date) return std::unexpected(std::move(invoice_date.error()));
    amended = *invoice_date;
  }

  // The items, and the totals they must come to.
  std::vector<std::string> items;
  // Kept in paisa as whole numbers, so the totals are exact sums of the items.
  BalancePaisa ass_val = 0, cgst = 0, sgst = 0, igst = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const VoucherEntry& entry = *lines[i];
    const LineTax& tax = *entry.tax;
    const std::string where = "ItemList[" + std::to_string(i + 1) + "]";
    // The code decides twice: what IsServc says, and whether a line without a unit price can be
    // accepted.
    const bool service = is_service_code(tax.hsn_sac);
    // A service given by its value alone is that value once.
    const GstItem item_of = tax.item ? *tax.item : GstItem{"", entry.amount_paisa, 0};
    // Quantities are in thousandths, so 1000 is one. A service line of 50000 paisa without item
    // detail becomes one unit at 50000 paisa with no discount, which comes to its own value.
    const std::uint64_t quantity = tax.item ? tax.quantity_milli : 1000;
    if (!tax.item && !service) {
      return bad(where + ": entered by its value alone, the line has no unit price");
    }
    // The value is worked out again from quantity, price and discount and must equal the amount on
    // the books to the paisa. A calculation that fails is refused in the same way.
    const Result<Paisa> taxable =
        item_taxable_value(quantity, item_of.unit_price_paisa, item_of.discount_paisa);
    if (!taxable || *taxable != entry.amount_paisa) {
      return bad(where + ": its quantity, price and discount do not give its taxable value");
    }
    const BalancePaisa assessable = signed_paisa(entry.amount_paisa);
    const BalancePaisa discount = signed_paisa(item_of.discount_paisa);
    const BalancePaisa line_tax =
        signed_paisa(tax.cgst_paisa) + signed_paisa(tax.sgst_paisa) + signed_paisa(tax.igst_paisa);
    // Each figure is held to a quarter of the type's range, so that assessable + line_tax below
    // cannot overflow.
    if (assessable > kMax / 4 || line_tax > kMax / 4) return bad(where + ": too large a figure");
    std::vector<Member> item{{"SlNo", text(std::to_string(i + 1))}};
    // A description of unfit length is left out and not refused: "TV", at two characters, gives an
    // item without PrdDesc.
    if (entry.line_narration && utf8_length(*entry.line_narration) >= 3 &&
        utf8_length(*entry.line_narration) <= 300) {
      item.emplace_back("PrdDesc", text(*entry.line_narration));
    }
    item.emplace_back("IsServc", text(service ? "Y" : "N"));
    item.emplace_back("HsnCd", text(tax.hsn_sac));
    item.emplace_back("Qty", decimal(static_cast<std::int64_t>(quantity), 3));
    if (!item_of.unit.empty()) item.emplace_back("Unit", text(item_of.unit));
    item.emplace_back("UnitPrice", amount(signed_paisa(item_of.unit_price_paisa)));
    // The amount before discount is found by adding the discount back: 90000 paisa assessable and
    // 10000 discount give 100000. TotAmt less Discount is therefore always AssAmt.
    item.emplace_back("TotAmt", amount(assessable + discount));
    item.emplace_back("Discount", amount(discount));
    item.emplace_back("AssAmt", amount(assessable));
    // A supply that is not kTaxable is shown at rate 0, whatever rate its line holds.
    item.emplace_back("GstRt", rate(tax.supply == GstSupply::kTaxable ? tax.rate_bps : 0));
    item.emplace_back("IgstAmt", amount(signed_paisa(tax.igst_paisa)));
    item.emplace_back("CgstAmt", amount(signed_paisa(tax.cgst_paisa)));
    item.emplace_back("SgstAmt", amount(signed_paisa(tax.sgst_paisa)));
    item.emplace_back("CesRt", "0");
    item.emplace_back("CesAmt", amount(0));
    item.emplace_back("CesNonAdvlAmt", amount(0));
    item.emplace_back("StateCesRt", "0");
    item.emplace_back("StateCesAmt", amount(0));
    item.emplace_back("StateCesNonAdvlAmt", amount(0));
    item.emplace_back("OthChrg", amount(0));
    // The taxable value with its three taxes; the cess and other charges above are written as
    // zero, so they add nothing.
    item.emplace_back("TotItemVal", amount(assessable + line_tax));
    items.push_back(object(item));
    ass_val += assessable;
    cgst += signed_paisa(tax.cgst_paisa);
    sgst += signed_paisa(tax.sgst_paisa);
    igst += signed_paisa(tax.igst_paisa);
  }
  // Exactly 1,000 items still pass.
  if (items.size() > 1000) return bad("ItemList: more than 1,000 items");
  // The side is read from the first taxed line and not from the voucher type, so a sale and a
  // credit note go through the same call.
  const BalancePaisa total = gst_json::document_value(v, lines.front()->is_debit);
  // What the items do not explain. With 100040 taxable and 9004 each of CGST and SGST, the sum is
  // 118048; a voucher of 118000 leaves -48 paisa.
  const BalancePaisa round_off = total - (ass_val + cgst + sgst + igst);
  // In paisa, the digit mark standing where the point would: 99'99 is 99.99 rupees. A larger gap
  // is refused, as it means that the voucher holds some amount the items do not show.
  if (round_off < -99'99 || round_off > 99'99) {
    return bad("ValDtls.RndOffAmt: " + amount(round_off) + " is not within -99.99 to 99.99");
  }

  std::vector<Member> seller_members{{"Gstin", text(seller.gstin)},
                                     {"LglNm", text(seller.legal_name)}};
  // Optional: an empty trade name leaves the member out, where an empty text would be written
  // otherwise.
  if (!seller.trade_name.empty()) seller_members.emplace_back("TrdNm", text(seller.trade_name));
  seller_members.emplace_back("Addr1", text(seller.address));
  seller_members.emplace_back("Loc", text(seller.place));
  // Written without text(), as a JSON number; is_pin has made sure that it reads as one. The
  // buyer's Pin below is written in the same way.
  seller_members.emplace_back("Pin", seller.pin);
  seller_members.emplace_back("Stcd", text(seller.state()));
  // SupTyp follows from the figures: B2B inside the country, EXPWP for an export with IGST on it,
  // EXPWOP for one without. A buyer abroad without a GSTIN is entered as URP. For a domestic sale
  // party_gstin is present, as checked above, and its first two characters are the state code.
  std::vector<Member> top{
      {"Version", text("1.1")},
      {"TranDtls", object({{"TaxSch", text("GST")},
                           {"SupTyp", text(!exported   ? "B2B"
                                           : igst != 0 ? "EXPWP"
                                                       : "EXPWOP")},
                           {"RegRev", text("N")},
                           {"IgstOnIntra", text("N")}})},
      {"DocDtls",
       object(
           {{"Typ", text(note ? "CRN" : "INV")}, {"No", text(v.voucher_id)}, {"Dt", text(*date)}})},
      {"SellerDtls", object(seller_members)},
      {"BuyerDtls",
       object({{"Gstin",
                text(exported && !first.party_gstin ? std::string("URP") : *first.party_gstin)},
               {"LglNm", text(buyer.legal_name)},
               {"Pos", text(first.place_of_supply)},
               {"Addr1", text(buyer.address)},
               {"Loc", text(buyer.place)},
               {"Pin", buyer_pin},
               // The buyer's own state, which its GSTIN names: not the place of
               // supply, where the goods go.
               {"Stcd", text(exported ? std::string("96") : first.party_gstin->substr(0, 2))}})},
      {"ItemList", array(items)},
      {"ValDtls", object({{"AssVal", amount(ass_val)},
                          {"CgstVal", amount(cgst)},
                          {"SgstVal", amount(sgst)},
                          {"IgstVal", amount(igst)},
                          {"CesVal", amount(0)},
                          {"StCesVal", amount(0)},
                          {"Discount", amount(0)},
                          {"OthChrg", amount(0)},
                          {"RndOffAmt", amount(round_off)},
                          {"TotInvVal", amount(total)}})},
  };
  // Left out when no export field was given, as export_members then returns empty text.
  if (exported && !exporting->empty()) top.emplace_back("ExpDtls", *exporting);
  // amended is set only for a credit note that has first.amends, so the dereference below holds.
  if (amended) {
    top.emplace_back("RefDtls",
                     object({{"PrecDocDtls", array({object({{"InvNo", text(first.amends->number)},
                                                            {"InvDt", text(*amended)}})})}}));
  }
  return object(top);
}

// Finds the buyer by elimination and fills in its details from the settings. Missing details stay
// empty here; e_invoice_json is what refuses them, naming the setting to fill in.
EInvoiceBuyer e_invoice_buyer(const Ledger& ledger, const SettingReader& settings,
                              const FiledVoucher& filed, const GstBooks& books) {
  EInvoiceBuyer buyer;
  for (const VoucherEntry& entry : filed.voucher.entries) {
    const bool tax_account =
        entry.ledger_id == books.output_cgst || entry.ledger_id == books.output_sgst ||
        entry.ledger_id == books.output_igst || entry.ledger_id == books.round_off;
    // The buyer's is the line with no tax detail that is not on an output tax or round-off
    // account. In a sale with lines on asha, sales (taxed), output_cgst and output_sgst, that
    // leaves asha. If several lines qualify the last one wins, and if none does the account stays
    // empty.
    if (!entry.tax && !tax_account) buyer.account = entry.ledger_id;
  }
  const auto party = [&](std::string_view field) {
    return settings("party." + buyer.account + "." + std::string(field)).value_or("");
  };
  const std::optional<LedgerAccount> account = ledger.account(buyer.account);
  buyer.legal_name = party("legal_name");
  // The account's own name stands in when no legal name is set; if the ledger does not know the
  // account, the name stays empty.
  if (buyer.legal_name.empty() && account) buyer.legal_name = account->name;
  buyer.address = party("address");
  buyer.place = party("place");
  buyer.pin = party("pin");
  return buyer;
}

}  // namespace halvercott
