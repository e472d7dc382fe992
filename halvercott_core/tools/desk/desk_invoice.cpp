/*
 * Builds the printable page of a tax invoice or credit note from one posted voucher, and writes
 * amounts out in Indian words. tax_invoice_page looks up the voucher and the GST settings, then
 * goes through the entries once, making a table row of each that carries tax detail and adding up
 * the totals on the way. The header, rows and totals are then joined into one article and wrapped
 * by `page`. The word helpers append to a shared string and leave out empty words, so zeros need
 * no special case.
 */
#include "desk/desk_invoice.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "desk/html_text.hpp"
#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// Indexed by the number itself. The empty word for 0 is skipped by append_word, so 20 comes out as
// "Twenty" with nothing after it.
constexpr std::array<std::string_view, 20> kOnes = {
    "",         "One",     "Two",     "Three",     "Four",     "Five",    "Six",
    "Seven",    "Eight",   "Nine",    "Ten",       "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
constexpr std::array<std::string_view, 10> kTens = {
    "", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

void append_word(std::string& out, std::string_view word) {
  if (word.empty()) return;
  if (!out.empty()) out += ' ';
  out += word;
}

// 1 to 99 in words.
void append_below_hundred(std::string& out, std::uint64_t n) {
  // `n` must be below 100, as it indexes the tables: 45 takes kTens[4] and kOnes[5], "Forty Five".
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
    // Calls itself because the crores may pass 99: 1,500,000,000 is 150 crore, "One Hundred Fifty
    // Crore". The smaller units need no such call, as each remainder keeps their count to 99 or
    // less.
    append_word(out, indian_words(n / 10'000'000));
    append_word(out, "Crore");
    n %= 10'000'000;
  }
  // For 123,456,789 the crores leave 3,456,789, then come 34 lakh, 56 thousand, 7 hundred and 89.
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

std::string quantity(std::uint64_t milli) {
  std::string text = std::to_string(milli / 1000);
  if (const std::uint64_t part = milli % 1000; part != 0) {
    // Adding 1000 keeps the leading zeros: 1050 has a part of 50, which becomes "1050", then
    // "050", then "05", giving "1.05". The part is not 0 here, so a digit remains after the zeros
    // are dropped.
    std::string digits = std::to_string(part + 1000).substr(1);
    while (digits.ends_with('0')) digits.pop_back();
    text += '.' + digits;
  }
  return text;
}

std::string cell(std::string_view text, bool amount = false) {
  // The text goes through `html` here, so callers pass it as it is and not already converted.
  return std::string(amount ? "<td class=\"amount\">" : "<td>") + html(text) + "</td>";
}

}  // namespace

std::string rupees_in_words(Paisa paisa) {
  const std::string rupees = indian_words(paisa / 100);
  // 1234550 paisa gives "Rupees Twelve Thousand Three Hundred Forty Five and Fifty Paise Only".
  // Below one rupee the words are empty and "Zero" stands in: 50 paisa is "Rupees Zero and Fifty
  // Paise Only".
  std::string out = "Rupees " + (rupees.empty() ? std::string("Zero") : rupees);
  if (const Paisa part = paisa % 100; part != 0) {
    std::string words;
    append_below_hundred(words, part);
    out += " and " + words + " Paise";
  }
  return out + " Only";
}

Result<std::string> tax_invoice_page(const Ledger& ledger, const SettingReader& settings,
                                     std::uint64_t leaf) {
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  if (!filed)
    return fail(ErrorKind::kNotFound, "no voucher was posted at leaf " + std::to_string(leaf));
  const Voucher& v = filed->voucher;
  const bool note = v.voucher_type == VoucherType::CreditNote;
  // Other voucher types are refused before any settings are read.
  if (v.voucher_type != VoucherType::Sales && !note) {
    return fail(ErrorKind::kInvalidArgument, "a tax invoice is of a sale or a credit note");
  }
  const Result<GstBooks> books = gst_books(settings);
  if (!books) return std::unexpected(books.error());
  const EInvoiceBuyer buyer = e_invoice_buyer(ledger, settings, *filed, *books);
  const std::optional<LedgerAccount> party = ledger.account(buyer.account);
  std::string rows;
  Paisa taxable = 0, cgst = 0, sgst = 0, igst = 0, total = 0;
  // Signed, unlike a plain amount, as rounding may go either way.
  BalancePaisa round_off = 0;
  std::string place;
  std::optional<std::string> gstin;
  std::size_t item = 0;
  for (const VoucherEntry& entry : v.entries) {
    if (entry.ledger_id == books->round_off) {
      // Rounding up is a credit on a sale (a debit on a note): it adds to what is due.
      const auto amount = static_cast<BalancePaisa>(entry.amount_paisa);
      // On a sale `note` is false, so 40 paisa credited gives +40 and 40 debited gives -40; on a
      // credit note the signs swap.
      round_off += entry.is_debit == note ? amount : -amount;
    }
    // The total is what was posted to the buyer's account, not a sum of the columns, so the figure
    // due is the one in the books.
    if (entry.ledger_id == buyer.account) total += entry.amount_paisa;
    // Entries without tax detail make no row and add nothing to the column totals.
    if (!entry.tax) continue;
    const LineTax& tax = *entry.tax;
    // Kept from line to line, so the header shows the place and the GSTIN of the last line that
    // gave them.
    place = tax.place_of_supply;
    if (tax.party_gstin) gstin = tax.party_gstin;
    // A line with IGST is inter-state. One with no tax at all, such as an exempt item, cannot show
    // it by its amounts, so its place of supply is compared with the seller's state.
    const bool inter_state = tax.igst_paisa != 0 || (tax.cgst_paisa == 0 && tax.sgst_paisa == 0 &&
                                                     tax.place_of_supply != books->seller.state());
    const std::string rate =
        tax.supply == GstSupply::kExempt ? "exempt" : gst_rate_text(tax.rate_bps);
    // CGST and SGST take half the rate apiece: 1800 basis points show as 900 in either column.
    const std::string half =
        tax.supply == GstSupply::kExempt ? "" : gst_rate_text(tax.rate_bps / 2);
    // The ten cells follow the order of the headings in the items table below, so a column must be
    // added or moved in both places. A line fills either the IGST cell or the CGST and SGST pair,
    // and leaves the other blank.
    rows += "<tr>" + cell(std::to_string(++item)) + cell(entry.line_narration.value_or("")) +
            cell(tax.hsn_sac) +
            cell(quantity(tax.quantity_milli) + (tax.item ? " " + tax.item->unit : ""), true) +
            cell(tax.item ? rupees(tax.item->unit_price_paisa) : "", true) +
            cell(rupees(entry.amount_paisa), true) + cell(rate) +
            cell(inter_state ? "" : half + " " + rupees(tax.cgst_paisa), true) +
            cell(inter_state ? "" : half + " " + rupees(tax.sgst_paisa), true) +
            cell(inter_state ? rate + " " + rupees(tax.igst_paisa) : "", true) + "</tr>";
    taxable += entry.amount_paisa;
    cgst += tax.cgst_paisa;
    sgst += tax.sgst_paisa;
    igst += tax.igst_paisa;
  }
  // `item` counts the rows made, so 0 means no entry had tax detail. Checked here, before any of
  // the page is put together.
  if (item == 0) {
    return fail(ErrorKind::kInvalidArgument,
                "the voucher has no GST items: it was not made as a GST document");
  }
  // The GSTIN recorded on the voucher's lines comes first, and the account's is a fallback. If
  // neither has one, the page says "unregistered".
  if (!gstin && party && party->gstin) gstin = party->gstin;
  const GstSeller& seller = books->seller;
  const std::string seller_name = seller.legal_name.empty() ? seller.trade_name : seller.legal_name;
  std::string body = "<article class=\"invoice\"><header><h2>" + html(seller_name) + "</h2><p>" +
                     html(seller.address) +
                     (seller.place.empty() ? "" : ", " + html(seller.place)) +
                     (seller.pin.empty() ? "" : " " + html(seller.pin)) + "</p><p>GSTIN " +
                     html(seller.gstin) + "</p></header>";
  body += "<table class=\"figures\"><tr><th>" + std::string(note ? "Credit note" : "Invoice") +
          " number</th><td>" + html(v.voucher_id) + "</td></tr><tr><th>Date</th><td>" +
          ist_day(v.timestamp_ms) + "</td></tr><tr><th>Customer</th><td>" + html(buyer.legal_name) +
          "</td></tr><tr><th>Address</th><td>" + html(buyer.address) +
          (buyer.place.empty() ? "" : ", " + html(buyer.place)) +
          (buyer.pin.empty() ? "" : " " + html(buyer.pin)) +
          "</td></tr><tr><th>Customer's GSTIN</th><td>" + html(gstin.value_or("unregistered")) +
          "</td></tr><tr><th>Place of supply</th><td>" + html(place) + " " +
          html(gst_state_name(place)) + "</td></tr></table>";
  body +=
      "<table class=\"items\"><tr><th>#</th><th>Description</th><th>HSN/SAC</th><th>Quantity</th>"
      "<th>Unit price</th><th>Taxable value</th><th>Rate</th><th>CGST</th><th>SGST</th>"
      "<th>IGST</th></tr>" +
      rows + "</table>";
  // The round-off's sign is written apart from its amount, which goes to `rupees` as a magnitude:
  // -40 is shown as "-" and the text for 40.
  body += "<table class=\"figures totals\"><tr><th>Taxable value</th>" +
          cell(rupees(taxable), true) + "</tr><tr><th>CGST</th>" + cell(rupees(cgst), true) +
          "</tr><tr><th>SGST</th>" + cell(rupees(sgst), true) + "</tr><tr><th>IGST</th>" +
          cell(rupees(igst), true) + "</tr><tr><th>Round-off</th>" +
          cell((round_off < 0 ? "-" : "") + rupees(magnitude(round_off)), true) +
          "</tr><tr class=\"total\"><th>Total</th>" + cell(rupees(total), true) + "</tr></table>";
  // Written from the same `total` as the figure in the table, so that words and figures agree.
  body += "<p class=\"words\">" + html(rupees_in_words(total)) + "</p><p class=\"signature\">For " +
          html(seller_name) + "<br><br><br>Authorised signatory</p></article>";
  return page(std::string(note ? "Credit note " : "Tax invoice ") + v.voucher_id, body);
}

}  // namespace halvercott::tools
