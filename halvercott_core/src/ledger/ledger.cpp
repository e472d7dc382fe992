#include "halvercott/ledger/ledger.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <list>
#include <mutex>
#include <span>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "halvercott/utf8.hpp"
#include "platform/fatal.hpp"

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

std::string_view voucher_type_text(VoucherType type) noexcept {
  switch (type) {
    case VoucherType::Receipt: return "F6";
    case VoucherType::Payment: return "F5";
    case VoucherType::Journal: return "F7";
    case VoucherType::Sales: return "F8";
    case VoucherType::Contra: return "F4";
    case VoucherType::Purchase: return "F9";
    case VoucherType::CreditNote: return "CF8";
    case VoucherType::DebitNote: return "CF9";
  }
  return "";
}

std::string_view account_group_text(AccountGroup group) noexcept {
  switch (group) {
    case AccountGroup::Capital: return "capital";
    case AccountGroup::Bank: return "bank";
    case AccountGroup::Cash: return "cash";
    case AccountGroup::Debtor: return "sundry_debtors";
    case AccountGroup::DutiesAndTaxes: return "duties_and_taxes";
    case AccountGroup::Sales: return "sales";
    case AccountGroup::Purchase: return "purchases";
    case AccountGroup::SundryCreditors: return "sundry_creditors";
    case AccountGroup::Loans: return "loans";
    case AccountGroup::FixedAssets: return "fixed_assets";
    case AccountGroup::CurrentAssets: return "current_assets";
    case AccountGroup::CurrentLiabilities: return "current_liabilities";
    case AccountGroup::DirectIncome: return "direct_incomes";
    case AccountGroup::IndirectIncome: return "indirect_incomes";
    case AccountGroup::DirectExpense: return "direct_expenses";
    case AccountGroup::IndirectExpense: return "indirect_expenses";
  }
  return "";
}

struct Ledger::Books {
  using Accounts = Guarded<StringMap<LedgerAccount>>;  // by id
  using VoucherBook = Guarded<std::list<Voucher>>;     // nodes are made before posting

  explicit Books(EventBus bus_handle) : bus(std::move(bus_handle)) {}

  // Looks up every line's account and applies the voucher under one hold of the accounts lock.
  Status apply(const std::vector<VoucherEntry>& entries);
  void file(std::list<Voucher>& node) noexcept;

  Accounts accounts;
  VoucherBook vouchers;
  EventBus bus;
};

Ledger::Ledger(EventBus bus) : books_(std::make_shared<Books>(std::move(bus))) {}

Status Ledger::add_account(std::string_view id, std::string_view name, AccountGroup group,
                           std::optional<std::string> gstin) noexcept try {
  std::string key(id);
  LedgerAccount account{std::string(id), std::string(name), std::move(gstin), 0, group};
  {
    WriteLock lock(books_->accounts.mutex());
    StringMap<LedgerAccount>& by_id = books_->accounts.write();
    if (!by_id.contains(key)) {
      by_id.emplace(std::move(key), std::move(account));
      return {};
    }
  }
  return fail(ErrorKind::kAlreadyExists, "Ledger ID " + key + " already exists");
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::post_voucher(Voucher voucher) noexcept try {
  const std::optional<Sums> sums = sum_lines(voucher.entries);
  if (!sums)
    return std::unexpected(Error::fixed(ErrorKind::kAmountOverflow, kVoucherAmountsOverflow));
  if (sums->debits == 0 || sums->debits != sums->credits) {
    return std::unexpected(Error::fixed(ErrorKind::kUnbalanced, kUnbalancedVoucher));
  }
  // A posting must be announced and chained; an id its event cannot carry is refused up front.
  if (!is_valid_utf8(voucher.voucher_id)) {
    return std::unexpected(
        Error::fixed(ErrorKind::kInvalidText, "VoucherCreated.voucher_id is not valid UTF-8"));
  }
  // Everything the posting files and returns is made before any balance moves; what is left
  // after that is the publication, whose allocations end the process if they fail.
  std::string voucher_id = voucher.voucher_id;
  VoucherCreated event{voucher_id, std::string(voucher_type_text(voucher.voucher_type)),
                       sums->debits, std::string()};
  event.merkle_hash.reserve(64);
  std::list<Voucher> node;
  node.push_back(std::move(voucher));
  if (Status applied = books_->apply(node.front().entries); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  books_->file(node);
  books_->bus.spine().read_head_hash(event.merkle_hash);
  (void)books_->bus.publish(std::move(event));  // a refused publish leaves the posting standing
  return voucher_id;
} catch (...) {
  internal::stop_on_exception();
}

Status Ledger::Books::apply(const std::vector<VoucherEntry>& entries) {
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

  WriteLock lock(accounts.mutex());
  StringMap<LedgerAccount>& by_id = accounts.write();
  for (const VoucherEntry& entry : entries) {
    const auto found = by_id.find(entry.ledger_id);
    if (found == by_id.end()) {
      return fail(ErrorKind::kNotFound, "Ledger ID " + entry.ledger_id + " not found");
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
    if (!moved) {
      return fail(ErrorKind::kBalanceOverflow,
                  "Ledger ID " + change.account->id + " balance would overflow");
    }
    change.new_balance = *moved;
  }
  for (const Change& change : changes) change.account->balance_paisa = change.new_balance;
  return {};
}

void Ledger::Books::file(std::list<Voucher>& node) noexcept {
  WriteLock lock(vouchers.mutex());
  std::list<Voucher>& filed = vouchers.write();
  filed.splice(filed.end(), node);
}

std::optional<LedgerAccount> Ledger::account(std::string_view id) const {
  ReadLock lock(books_->accounts.mutex());
  const StringMap<LedgerAccount>& by_id = books_->accounts.read();
  const auto found = by_id.find(id);
  if (found == by_id.end()) return std::nullopt;
  return found->second;
}

std::vector<LedgerAccount> Ledger::accounts() const {
  ReadLock lock(books_->accounts.mutex());
  std::vector<LedgerAccount> out;
  out.reserve(books_->accounts.read().size());
  for (const auto& [id, account] : books_->accounts.read()) out.push_back(account);
  return out;
}

std::size_t Ledger::voucher_count() const {
  ReadLock lock(books_->vouchers.mutex());
  return books_->vouchers.read().size();
}

std::vector<Voucher> Ledger::vouchers() const {
  ReadLock lock(books_->vouchers.mutex());
  return {books_->vouchers.read().begin(), books_->vouchers.read().end()};
}

}  // namespace halvercott
