#include "halvercott/ledger/ledger.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <span>

#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

// The sum of the debit lines and of the credit lines, or nothing when either does not fit.
struct Sums {
  Paisa debits = 0;
  Paisa credits = 0;
};

std::optional<Sums> sum_lines(const std::vector<VoucherEntry>& entries) {
  Sums sums;
  for (const VoucherEntry& entry : entries) {
    Paisa& sum = entry.is_debit ? sums.debits : sums.credits;
    if (entry.amount_paisa > std::numeric_limits<Paisa>::max() - sum) return std::nullopt;
    sum += entry.amount_paisa;
  }
  return sums;
}

// `balance` + `debits` - `credits`, or nothing when the result leaves the signed 64-bit range.
// Computed in unsigned arithmetic, where both room figures below are exact.
std::optional<BalancePaisa> moved_balance(BalancePaisa balance, Paisa debits, Paisa credits) {
  using Limits = std::numeric_limits<BalancePaisa>;
  const auto from = static_cast<std::uint64_t>(balance);
  if (debits >= credits) {
    const std::uint64_t rise = debits - credits;
    const std::uint64_t room = static_cast<std::uint64_t>(Limits::max()) - from;
    if (rise > room) return std::nullopt;
    return static_cast<BalancePaisa>(from + rise);
  }
  const std::uint64_t fall = credits - debits;
  const std::uint64_t room = from - static_cast<std::uint64_t>(Limits::min());
  if (fall > room) return std::nullopt;
  return static_cast<BalancePaisa>(from - fall);
}

}  // namespace

std::string_view voucher_type_text(VoucherType type) {
  switch (type) {
    case VoucherType::Sales: return "F8";
  }
  return "";
}

Ledger::Ledger(EventBus bus)
    : accounts_(std::make_shared<Accounts>()),
      vouchers_(std::make_shared<VoucherBook>()),
      bus_(std::move(bus)) {}

bool Ledger::add_account(std::string_view id, std::string_view name, AccountGroup group,
                         std::optional<std::string> gstin) noexcept try {
  std::string key(id);
  LedgerAccount account{std::string(id), std::string(name), std::move(gstin), 0, group};
  WriteLock lock(accounts_->mutex());
  StringMap<LedgerAccount>& by_id = accounts_->write();
  if (by_id.contains(key)) return false;
  by_id.emplace(std::move(key), std::move(account));
  return true;
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::post_voucher(Voucher voucher) noexcept try {
  const std::optional<Sums> sums = sum_lines(voucher.entries);
  if (!sums) return Error(std::string(kVoucherAmountsOverflow));
  if (sums->debits == 0 || sums->debits != sums->credits) {
    return Error(std::string(kUnbalancedVoucher));
  }
  // A posting must be announced and chained; an id its event cannot carry is refused up front.
  if (!is_valid_utf8(voucher.voucher_id))
    return Error("VoucherCreated.voucher_id is not valid UTF-8");
  // Everything the posting files and returns is made before any balance moves; what is left
  // after that is the publication, whose allocations end the process if they fail.
  std::string voucher_id = voucher.voucher_id;
  VoucherCreated event{voucher_id, std::string(voucher_type_text(voucher.voucher_type)),
                       sums->debits, std::string()};
  event.merkle_hash.reserve(64);
  std::list<Voucher> node;
  node.push_back(std::move(voucher));
  if (Status applied = apply(node.front().entries); !applied) {
    return Error(std::move(applied.error()));
  }
  file(node);
  bus_.spine().read_head_hash(event.merkle_hash);
  (void)bus_.publish(std::move(event));  // a refused publish leaves the posting standing
  return voucher_id;
} catch (...) {
  internal::stop_on_exception();
}

Status Ledger::apply(const std::vector<VoucherEntry>& entries) {
  // Every account the voucher touches, in order of first appearance, with its lines combined.
  // Vouchers have few lines, so a linear search beats a map here.
  // The usual voucher's changes fit on the stack; a long one's go to the heap.
  struct Change {
    LedgerAccount* account = nullptr;
    Paisa debits = 0;
    Paisa credits = 0;
    BalancePaisa new_balance = 0;
  };
  std::array<Change, 8> few;
  std::vector<Change> many(entries.size() > few.size() ? entries.size() : 0);
  const std::span<Change> room = many.empty() ? std::span<Change>(few) : std::span<Change>(many);
  std::size_t used = 0;

  WriteLock lock(accounts_->mutex());
  StringMap<LedgerAccount>& by_id = accounts_->write();
  for (const VoucherEntry& entry : entries) {
    const auto found = by_id.find(entry.ledger_id);
    if (found == by_id.end()) {
      return Error("Ledger ID " + entry.ledger_id + " not found");
    }
    LedgerAccount* account = &found->second;
    const std::span<Change> seen = room.first(used);
    const auto found_change = std::find_if(
        seen.begin(), seen.end(), [account](const Change& c) { return c.account == account; });
    Change& change = found_change != seen.end() ? *found_change : room[used++];
    change.account = account;
    // Neither addition can overflow: each is bounded by the voucher's sums, which fit.
    (entry.is_debit ? change.debits : change.credits) += entry.amount_paisa;
  }
  const std::span<Change> changes = room.first(used);
  for (Change& change : changes) {
    const std::optional<BalancePaisa> moved =
        moved_balance(change.account->balance_paisa, change.debits, change.credits);
    if (!moved) return Error("Ledger ID " + change.account->id + " balance would overflow");
    change.new_balance = *moved;
  }
  for (const Change& change : changes) change.account->balance_paisa = change.new_balance;
  return {};
}

void Ledger::file(std::list<Voucher>& node) noexcept {
  WriteLock lock(vouchers_->mutex());
  std::list<Voucher>& filed = vouchers_->write();
  filed.splice(filed.end(), node);
}

std::optional<LedgerAccount> Ledger::account(std::string_view id) const {
  ReadLock lock(accounts_->mutex());
  const StringMap<LedgerAccount>& by_id = accounts_->read();
  const auto found = by_id.find(id);
  if (found == by_id.end()) return std::nullopt;
  return found->second;
}

std::vector<LedgerAccount> Ledger::accounts() const {
  ReadLock lock(accounts_->mutex());
  std::vector<LedgerAccount> out;
  out.reserve(accounts_->read().size());
  for (const auto& [id, account] : accounts_->read()) out.push_back(account);
  return out;
}

std::size_t Ledger::voucher_count() const {
  ReadLock lock(vouchers_->mutex());
  return vouchers_->read().size();
}

std::vector<Voucher> Ledger::vouchers() const {
  ReadLock lock(vouchers_->mutex());
  return {vouchers_->read().begin(), vouchers_->read().end()};
}

}  // namespace halvercott
