/*
 * Turns a posted sale or credit note into a printable page, reading it from the ledger and writing
 * nothing back. tax_invoice_page first refuses what can't be printed: an unknown leaf, another
 * voucher type, unset GST books or a missing seller detail. One pass over the entries then builds
 * the item rows and the sums together, and the results go into a Values tree that the tax_invoice
 * template renders. The amount in words comes from rupees_in_words, which splits off the paise and
 * builds the rest from small helpers that append to one string.
 */
#include "desk/pages_tax_invoice.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// Indexed by the number itself, so the order matters. Slot 0 is blank because append_word skips
// empty words: 40 comes out as "Forty" with nothing after it.
constexpr std::array<std::string_view, 20> kOnes = {
    "",         "One",     "Two",     "Three",     "Four",     "Five",    "Six",
    "Seven",    "Eight",   "Nine",    "Ten",       "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
// Indexed by the tens digit. Slots 0 and 1 are placeholders, as numbers below 20 are taken whole
// from kOnes.
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Puts a space only between words, so callers can append parts that may be empty without leaving
// stray blanks.
void append_word(std::string& out, std::string_view word) {
  if (word.empty()) return;
  if (!out.empty()) out += ' ';
  out += word;
}

// 1 to 99 in words.
void append_below_hundred(std::string& out, std::uint64_t n) {
  // Needs n below 100, or the index into kTens runs past its end. 18 is one lookup, "Eighteen"; 45
  // is kTens[4] and kOnes[5], "Forty Five".
  if (n < 20) {
    append_word(out, kOnes[n]);
    return;
  }
  append_word(out, kTens[n / 10]);
  append_word(out, kOnes[n % 10]);
}

// `n` in words with crore, lakh, thousand and hundred; "" for 0.
std::string indian_words(std::uint64_t n) {
  std::string out;
  if (n >= 10'000'000) {
    // The crores go through the whole function again because they have no upper limit: 100 crore
    // reads "One Hundred Crore". The smaller groups need no recursion, since each remainder keeps
    // the next count below 100. 123456789 gives "Twelve Crore Thirty Four Lakh Fifty Six Thousand
    // Seven Hundred Eighty Nine".
    append_word(out, indian_words(n / 10'000'000));
    append_word(out, "Crore");
    n %= 10'000'000;
  }
  if (n >= 100'000) {
    append_below_hundred(out, n / 100'000);
    append_word(out, "Lakh");
    n %= 100'000;
  }
  if (n >= 1'000) {
    append_below_hundred(out, n / 1'000);
    append_word(out, "Thousand");
    n %= 1'000;
  }
  if (n >= 100) {
    append_below_hundred(out, n / 100);
    append_word(out, "Hundred");
    n %= 100;
  }
  append_below_hundred(out, n);
  return out;
}

}  // namespace

std::string rupees_in_words(Paisa paisa) {
  // 11800050 paisa splits into 118000 rupees and 50 paise: "Rupees One Lakh Eighteen Thousand and
  // Fifty Paise Only". Below one rupee the words come back empty, and "Zero" stands in for them.
  const std::string rupees = indian_words(paisa / 100);
  std::string out = "Rupees " + (rupees.empty() ? std::string("Zero") : rupees);
  if (const Paisa part = paisa % 100; part != 0) {
    std::string words;
    append_below_hundred(words, part);
    out += " and " + words + " Paise";
  }
  return out + " Only";
}

Result<std::string> tax_invoice_page(const Ledger& ledger, const SettingReader& settings,
                                     std::uint64_t leaf, bool roll) {
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  if (!filed)
    return fail(ErrorKind::kNotFound, "no voucher was posted at leaf " + std::to_string(leaf));
  const Voucher& v = filed->voucher;
  // Also decides below which side of a round-off entry counts as an increase.
  const bool note = v.voucher_type == VoucherType::CreditNote;
  if (v.voucher_type != VoucherType::Sales && !note) {
    return fail(ErrorKind::kInvalidArgument, "a tax invoice is of a sale or a credit note");
  }
  const Result<GstBooks> books = gst_books(settings);
  if (!books) return std::unexpected(books.error());
  // A tax invoice names its seller in full: not printed while a detail is not set.
  for (const auto& [value, name] :
       {std::pair<const std::string*, const char*>{&books->seller.legal_name, "gst.legal_name"},
        {&books->seller.address, "gst.address"},
        {&books->seller.place, "gst.place"},
        {&books->seller.pin, "gst.pin"}}) {
    // Stops at the first empty setting, so when several are missing the message names them one at
    // a time, in the order listed.
    if (value->empty()) {
      return fail(ErrorKind::kInvalidArgument,
                  std::string(name) +
                      " is not set: a tax invoice names the seller's legal name, "
                      "address, town and PIN; set them first");
    }
  }
  const EInvoiceBuyer buyer = e_invoice_buyer(ledger, settings, *filed, *books);
  const std::optional<LedgerAccount> party = ledger.account(buyer.account);
  Values items = value_list();
  Paisa taxable = 0, cgst = 0, sgst = 0, igst = 0, total = 0;
  // Signed, unlike the other sums, because rounding can go either way.
  BalancePaisa round_off = 0;
  std::string place;
  std::optional<std::string> gstin;
  std::size_t item = 0;
  for (const VoucherEntry& entry : v.entries) {
    if (entry.ledger_id == books->round_off) {
      // Rounding up is a credit on a sale (a debit on a note): it adds to what is due.
      const auto amount = static_cast<BalancePaisa>(entry.amount_paisa);
      round_off += entry.is_debit == note ? amount : -amount;
    }
    // The total is read from the entries on the buyer's account, not added up from the columns
    // printed.
    if (entry.ledger_id == buyer.account) total += entry.amount_paisa;
    // Entries without tax details print no row. The buyer and round-off checks stand before this
    // line so that such entries are still counted.
    if (!entry.tax) continue;
    const LineTax& tax = *entry.tax;
    // Overwritten by each taxed entry, so the last one gives the place printed for the whole
    // invoice. The GSTIN works alike, but an entry without one leaves the earlier value.
    place = tax.place_of_supply;
    if (tax.party_gstin) gstin = tax.party_gstin;
    // IGST marks a line as inter-state. A line with no tax at all, such as an exempt one, has no
    // amount to tell by, so its place of supply is compared with the seller's state instead.
    const bool inter_state = tax.igst_paisa != 0 || (tax.cgst_paisa == 0 && tax.sgst_paisa == 0 &&
                                                     tax.place_of_supply != books->seller.state());
    const std::string rate =
        tax.supply == GstSupply::kExempt ? "exempt" : gst_rate_text(tax.rate_bps);
    // CGST and SGST each show half of the line's rate: 1800 basis points give 900 for each.
    const std::string half =
        tax.supply == GstSupply::kExempt ? "" : gst_rate_text(tax.rate_bps / 2);
    Values row;
    row.set("n", std::to_string(++item));
    row.set("description", entry.line_narration.value_or(""));
    row.set("hsn", tax.hsn_sac);
    row.set("quantity", quantity_text(tax.quantity_milli) + (tax.item ? " " + tax.item->unit : ""));
    row.set("price", tax.item ? rupees(tax.item->unit_price_paisa) : "");
    row.set("discount",
            tax.item && tax.item->discount_paisa != 0 ? rupees(tax.item->discount_paisa) : "");
    row.set("taxable", rupees(entry.amount_paisa));
    row.set("rate", rate);
    // The columns of the tax that doesn't apply stay blank, so a row fills either CGST and SGST or
    // IGST.
    row.set("cgst", inter_state ? "" : half + " " + rupees(tax.cgst_paisa));
    row.set("sgst", inter_state ? "" : half + " " + rupees(tax.sgst_paisa));
    row.set("igst", inter_state ? rate + " " + rupees(tax.igst_paisa) : "");
    items.push_back(row);
    taxable += entry.amount_paisa;
    cgst += tax.cgst_paisa;
    sgst += tax.sgst_paisa;
    igst += tax.igst_paisa;
  }
  // Past this check at least one taxed entry was seen, so place has been assigned.
  if (item == 0) {
    return fail(ErrorKind::kInvalidArgument,
                "the voucher has no GST items: it was not made as a GST document");
  }
  // The GSTIN filed with the voucher's lines comes first; the one on the party's account only
  // fills the gap.
  if (!gstin && party && party->gstin) gstin = party->gstin;
  const GstSeller& seller = books->seller;
  const std::string& seller_name = seller.legal_name;
  // The buyer's town or PIN may be empty, and its separator is then left out too. All three parts
  // give "12 Main Road, Pune 411001".
  const auto address = [](const std::string& street, const std::string& place_name,
                          const std::string& pin) {
    return street + (place_name.empty() ? "" : ", " + place_name) + (pin.empty() ? "" : " " + pin);
  };
  Values values;
  values.set("seller", seller_name);
  if (!seller.trade_name.empty() && seller.trade_name != seller.legal_name) {
    values.set("trade_name", seller.trade_name);
  }
  values.set("leaf", std::to_string(leaf));
  // Set only for the roll layout; for A4 the key is absent, not false.
  if (roll) values.set("roll", true);
  values.set("seller_address", address(seller.address, seller.place, seller.pin));
  values.set("seller_gstin", seller.gstin);
  values.set("kind", std::string(note ? "Credit note" : "Invoice"));
  values.set("number", v.voucher_id);
  values.set("date", desk_day(v.timestamp_ms));
  values.set("customer", buyer.legal_name);
  values.set("customer_address", address(buyer.address, buyer.place, buyer.pin));
  values.set("customer_gstin", gstin.value_or("unregistered"));
  values.set("place", place + " " + std::string(gst_state_name(place)));
  if (const std::string bill = e_way_bill_text(settings, leaf); !bill.empty()) {
    values.set("e_way_bill", bill);
  }
  values.set("items", items);
  values.set("taxable", rupees(taxable));
  values.set("cgst", rupees(cgst));
  values.set("sgst", rupees(sgst));
  values.set("igst", rupees(igst));
  // rupees gets the size without the sign, so the minus is put in front by hand: -40 is a minus
  // and the text for 40 paisa.
  values.set("round_off", (round_off < 0 ? "-" : "") + rupees(magnitude(round_off)));
  values.set("total", rupees(total));
  values.set("words", rupees_in_words(total));
  return framed(std::string(note ? "Credit note " : "Tax invoice ") + v.voucher_id,
                render("tax_invoice", values));
}

}  // namespace halvercott::tools
