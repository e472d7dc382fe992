/*
 * Records e-way bill numbers for posted sales, builds bills for chosen vouchers and lists the
 * sales whose consignment value is above the limit. The leaf index ties these together: it finds
 * the voucher in the ledger and forms the setting keys under which a bill's number and last valid
 * day are kept. The listing reads those settings back, so a recorded number shows beside its sale.
 */
#include "halvercott/entry/e_way_bills.hpp"

#include <algorithm>

#include "halvercott/gst/e_way_bill.hpp"

namespace halvercott {

// For leaf 7 and the field "number" the key is "eway.7.number". Reading and recording both build
// their keys here, so they cannot drift apart.
std::string e_way_bill_setting(std::uint64_t leaf, std::string_view field) {
  return "eway." + std::to_string(leaf) + "." + std::string(field);
}

std::optional<EWayBillNumber> e_way_bill_number(const SettingReader& settings, std::uint64_t leaf) {
  const std::optional<std::string> number = settings(e_way_bill_setting(leaf, "number"));
  const std::optional<std::string> until = settings(e_way_bill_setting(leaf, "valid_until"));
  // Half a record counts as none: both settings must exist and the day must parse.
  if (!number || !until) return std::nullopt;
  const std::optional<BookDay> day = parse_day(*until);
  if (!day) return std::nullopt;
  return EWayBillNumber{*number, *day};
}

// Makes every check before the first write, so a refused number leaves the settings as they were.
Status record_e_way_bill(const Ledger& ledger, const SettingWriter& set, std::uint64_t leaf,
                         const std::string& number, BookDay valid_until) {
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  if (!filed) {
    return fail(ErrorKind::kNotFound, "no voucher was posted at leaf " + std::to_string(leaf));
  }
  const Voucher& v = filed->voucher;
  if (filed->cancelled) return fail(ErrorKind::kInvalidArgument, v.voucher_id + " is cancelled");
  if (v.voucher_type != VoucherType::Sales) {
    return fail(ErrorKind::kInvalidArgument,
                "an e-way bill is made for a sale: " + v.voucher_id + " is not one");
  }
  if (number.size() != 12 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(ErrorKind::kInvalidArgument,
                "the e-way bill number " + number + " is not twelve digits");
  }
  // A bill that ends on the invoice's own day is accepted.
  if (valid_until < day_of(v.timestamp_ms)) {
    return fail(ErrorKind::kInvalidArgument, "the bill is valid until " + day_text(valid_until) +
                                                 ", before its invoice's date " +
                                                 day_text(day_of(v.timestamp_ms)));
  }
  // On a first recording, if the second write fails, the number stands without a day and
  // e_way_bill_number reports no bill.
  if (Status kept = set(e_way_bill_setting(leaf, "number"), number); !kept) return kept;
  return set(e_way_bill_setting(leaf, "valid_until"), day_text(valid_until));
}

// All or nothing: the first leaf that fails discards the bills already made. Otherwise the result
// has one bill per leaf, in the order given.
Result<std::vector<EWayBill>> make_e_way_bills(const Ledger& ledger, const SettingReader& settings,
                                               std::span<const std::uint64_t> leaves,
                                               const EWayTransport& transport, bool needed_or_not) {
  const Result<GstBooks> books = gst_books(settings);
  if (!books) return std::unexpected(books.error());
  std::vector<EWayBill> bills;
  for (const std::uint64_t leaf : leaves) {
    const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
    if (!filed) {
      return fail(ErrorKind::kNotFound, "no voucher was posted at leaf " + std::to_string(leaf));
    }
    const EInvoiceBuyer buyer = e_invoice_buyer(ledger, settings, *filed, *books);
    Result<EWayBill> bill = e_way_bill(*filed, books->seller, buyer, transport, needed_or_not);
    if (!bill) return std::unexpected(std::move(bill.error()));
    bills.push_back(std::move(*bill));
  }
  return bills;
}

std::vector<EWayConsignment> e_way_consignments(const Ledger& ledger, const SettingReader& settings,
                                                std::int64_t from_ms, std::int64_t to_ms) {
  std::vector<EWayConsignment> found;
  for (const FiledVoucher& filed : ledger.day_book(from_ms, to_ms)) {
    const Voucher& v = filed.voucher;
    if (filed.cancelled || v.voucher_type != VoucherType::Sales) continue;
    const auto taxed = std::ranges::find_if(
        v.entries, [](const VoucherEntry& entry) { return entry.tax != nullptr; });
    // The first line with GST detail speaks for the whole voucher, here and for the party's GSTIN
    // below. A sale without such a line is left out.
    if (taxed == v.entries.end() || taxed->tax->place_of_supply == "96") continue;
    const BalancePaisa value = consignment_value(filed);
    // A value exactly at the limit is not listed.
    if (value <= kEWayBillLimitPaisa) continue;
    // The party: the largest line on the side the items are not, without GST detail.
    const VoucherEntry* party = nullptr;
    for (const VoucherEntry& entry : v.entries) {
      // Since these are sales, the party is sought among debits. The strict comparison keeps the
      // earlier of two equal lines.
      if (entry.tax == nullptr && entry.is_debit &&
          (!party || entry.amount_paisa > party->amount_paisa)) {
        party = &entry;
      }
    }
    const std::optional<LedgerAccount> account =
        party ? ledger.account(party->ledger_id) : std::nullopt;
    // The name is empty when no party line or account was found; the sale is still listed.
    found.push_back(EWayConsignment{
        filed.leaf.index, v.voucher_id, v.timestamp_ms, account ? account->name : std::string(),
        taxed->tax->party_gstin, value, e_way_bill_number(settings, filed.leaf.index)});
  }
  return found;
}

}  // namespace halvercott
