/*
 * Searches the day book for a voucher that resembles a new one: an equal debit total, a debtor or
 * creditor ledger in common, and a date at most one day away.
 */
#include "halvercott/entry/duplicates.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

namespace {

// The voucher's debit total, or nothing when it leaves 64 bits.
std::optional<Paisa> debit_total(const Voucher& voucher) {
  Paisa total = 0;
  for (const VoucherEntry& entry : voucher.entries) {
    if (!entry.is_debit) continue;
    // Compares with the room left before adding, so the sum itself cannot overflow.
    if (entry.amount_paisa > std::numeric_limits<Paisa>::max() - total) return std::nullopt;
    total += entry.amount_paisa;
  }
  return total;
}

}  // namespace

std::optional<FiledVoucher> likely_duplicate(const Ledger& ledger, const Voucher& voucher) {
  std::set<std::string, std::less<>> parties;
  for (const VoucherEntry& entry : voucher.entries) {
    const std::optional<LedgerAccount> account = ledger.account(entry.ledger_id);
    if (account && (account->group == AccountGroup::Debtor ||
                    account->group == AccountGroup::SundryCreditors)) {
      parties.insert(entry.ledger_id);
    }
  }
  const std::optional<Paisa> total = debit_total(voucher);
  // Without a party or a usable total there is nothing to match on.
  if (parties.empty() || !total) return std::nullopt;
  const BookDay day = day_of(voucher.timestamp_ms);
  // For a voucher dated the 10th, the window runs from the start of the 9th to the end of the
  // 11th.
  const std::int64_t from = first_ms(day) - kDayMs;
  const std::int64_t to = last_ms(day) + kDayMs;
  for (FiledVoucher& filed : ledger.day_book(from, to)) {
    // An overflowing filed total is nullopt, which cannot equal the total held here.
    if (filed.cancelled || debit_total(filed.voucher) != total) continue;
    const bool same_party = std::ranges::any_of(filed.voucher.entries, [&](const VoucherEntry& e) {
      return parties.contains(e.ledger_id);
    });
    if (same_party) return std::move(filed);
  }
  return std::nullopt;
}

}  // namespace halvercott
