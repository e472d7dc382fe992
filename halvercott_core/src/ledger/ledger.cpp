#include "halvercott/ledger/ledger.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <limits>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "halvercott/ledger/journal.hpp"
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

// A voucher's lines combined by account, in order of each account's first line. The usual
// voucher's accounts fit in the object; a long one's go to the heap.
class AccountTotals {
 public:
  struct Total {
    std::string_view id;
    Paisa debits = 0;
    Paisa credits = 0;
    LedgerAccount* account = nullptr;  // once worked out
    BalancePaisa new_balance = 0;      // the account's balance after the voucher, likewise
  };

  // REQUIRES: the voucher's sums fit in 64 bits (then no total can overflow).
  explicit AccountTotals(const std::vector<VoucherEntry>& entries)
      : many_(entries.size() > few_.size() ? entries.size() : 0),
        room_(many_.empty() ? std::span<Total>(few_) : std::span<Total>(many_)) {
    for (const VoucherEntry& entry : entries) {
      const std::span<Total> seen = room_.first(used_);
      const auto found = std::find_if(seen.begin(), seen.end(),
                                      [&entry](const Total& t) { return t.id == entry.ledger_id; });
      Total& total = found != seen.end() ? *found : room_[used_++];
      total.id = entry.ledger_id;
      (entry.is_debit ? total.debits : total.credits) += entry.amount_paisa;
    }
  }
  AccountTotals(const AccountTotals&) = delete;
  AccountTotals& operator=(const AccountTotals&) = delete;

  [[nodiscard]] std::span<const Total> totals() const { return room_.first(used_); }

  // Looks every account up in `by_id` and works out its balance after the voucher, starting
  // from `balance_of(account)`. Refuses as posting does: the first account missing, else the
  // first whose balance would leave the signed 64-bit range.
  template <typename BalanceOf>
  Status work_out(StringMap<LedgerAccount>& by_id, BalanceOf&& balance_of) {
    const std::span<Total> totals = room_.first(used_);
    for (Total& total : totals) {
      const auto found = by_id.find(total.id);
      if (found == by_id.end()) {
        return fail(ErrorKind::kNotFound, "Ledger ID " + std::string(total.id) + " not found");
      }
      total.account = &found->second;
    }
    for (Total& total : totals) {
      const std::optional<BalancePaisa> moved =
          moved_balance(balance_of(*total.account), total.debits, total.credits);
      if (!moved) {
        return fail(ErrorKind::kBalanceOverflow,
                    "Ledger ID " + total.account->id + " balance would overflow");
      }
      total.new_balance = *moved;
    }
    return {};
  }

 private:
  std::array<Total, 8> few_;
  std::vector<Total> many_;
  std::span<Total> room_;
  std::size_t used_ = 0;
};

// One posting on an account, as its statement lists it: the filed voucher, the posting's time
// (kept here so that a search by time stays within the account's own list), the voucher's lines
// on the account and the account's running balance after it, in leaf order.
struct Posting {
  const FiledVoucher* filed = nullptr;
  std::int64_t timestamp_ms = 0;
  Paisa debits = 0;
  Paisa credits = 0;
  BalancePaisa balance_after = 0;
};

// `balance` + `debits` - `credits` in two's complement: running balances in leaf order reach
// the account's balance, even if, with postings applied in another order, one on the way would
// not fit.
BalancePaisa wrapping_move(BalancePaisa balance, Paisa debits, Paisa credits) {
  return static_cast<BalancePaisa>(static_cast<std::uint64_t>(balance) + debits - credits);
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

  // Each account's postings, in leaf order; `time_ordered` while their times never fall.
  struct AccountPostings {
    std::vector<Posting> postings;
    bool time_ordered = true;
  };
  struct Filed {
    std::list<FiledVoucher> vouchers;  // in filing order; nodes are made before posting
    StringMap<AccountPostings> by_account;
  };

  Books(EventBus bus_handle, std::shared_ptr<LedgerJournal> journal_to_use)
      : bus(std::move(bus_handle)), journal(std::move(journal_to_use)) {}

  // Posts `vouchers` as one unit (see post_vouchers), `retry_key` going with a single voucher.
  Result<std::vector<Result<std::string>>> post_unit(std::span<Voucher> vouchers,
                                                     std::string_view retry_key)
      HALVERCOTT_REQUIRES(units.mutex());

  // Looks up every account and applies the voucher under one hold of the accounts lock.
  Status apply(AccountTotals& totals);
  // Files the voucher in `node`, chained as `leaf`, and notes it on each account it touches.
  void file(std::list<FiledVoucher>& node, const AccountTotals& totals) noexcept;

  Accounts accounts;
  Guarded<Filed> filed;
  EventBus bus;
  const std::shared_ptr<LedgerJournal> journal;  // or null: the books live in memory alone
  // Taken by each posting made as a unit (with a journal, a key or in a batch), before the
  // accounts lock; guards the retry keys, each with the voucher id its posting returned.
  Guarded<StringMap<std::string>> units;
};

Ledger::Ledger(EventBus bus) : books_(std::make_shared<Books>(std::move(bus), nullptr)) {}

Ledger::Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal)
    : books_(std::make_shared<Books>(std::move(bus), std::move(journal))) {}

Status Ledger::add_account(std::string_view id, std::string_view name, AccountGroup group,
                           std::optional<std::string> gstin) noexcept try {
  std::string key(id);
  LedgerAccount account{std::string(id), std::string(name), std::move(gstin), 0, group};
  {
    WriteLock lock(books_->accounts.mutex());
    StringMap<LedgerAccount>& by_id = books_->accounts.write();
    if (!by_id.contains(key)) {
      if (books_->journal) {
        if (Status kept = books_->journal->add_account(account); !kept) return kept;
      }
      by_id.emplace(std::move(key), std::move(account));
      return {};
    }
  }
  return fail(ErrorKind::kAlreadyExists, "Ledger ID " + key + " already exists");
} catch (...) {
  internal::stop_on_exception();
}

namespace {

// The checks a voucher passes before any account is looked at: its sums, back.
Result<Sums> check_voucher(const Voucher& voucher) {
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
  return *sums;
}

}  // namespace

Result<std::string> Ledger::post_voucher(Voucher voucher) noexcept try {
  if (books_->journal) return post_voucher(std::move(voucher), std::string_view());
  const Result<Sums> sums = check_voucher(voucher);
  if (!sums) return std::unexpected(sums.error());
  // Everything the posting files and returns is made before any balance moves; what is left
  // after that is the publication, whose allocations end the process if they fail.
  std::string voucher_id = voucher.voucher_id;
  VoucherCreated event{voucher_id, std::string(voucher_type_text(voucher.voucher_type)),
                       sums->debits, std::string()};
  event.merkle_hash.reserve(64);
  std::list<FiledVoucher> node;
  node.push_back(FiledVoucher{std::move(voucher), LeafStamp{}});
  AccountTotals totals(node.front().voucher.entries);
  if (Status applied = books_->apply(totals); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  books_->bus.spine().read_head_hash(event.merkle_hash);
  // A refused publish leaves the posting standing; the leaf is chained all the same.
  (void)books_->bus.publish(std::move(event), &node.front().leaf);
  books_->file(node, totals);
  return voucher_id;
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::post_voucher(Voucher voucher, std::string_view retry_key) noexcept try {
  if (retry_key.empty() && !books_->journal) return post_voucher(std::move(voucher));
  WriteLock unit(books_->units.mutex());
  if (!retry_key.empty()) {
    const StringMap<std::string>& keys = books_->units.read();
    if (const auto used = keys.find(retry_key); used != keys.end()) return used->second;
  }
  Result<std::vector<Result<std::string>>> posted =
      books_->post_unit(std::span<Voucher>(&voucher, 1), retry_key);
  if (!posted) return std::unexpected(std::move(posted.error()));
  return std::move(posted->front());
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::post_vouchers(
    std::vector<Voucher> vouchers) noexcept try {
  WriteLock unit(books_->units.mutex());
  return books_->post_unit(vouchers, std::string_view());
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::Books::post_unit(std::span<Voucher> vouchers,
                                                                  std::string_view retry_key) {
  std::vector<Result<std::string>> results(vouchers.size());
  // What the accepted vouchers will be: filed nodes, their lines by account, and the accounts'
  // balances once they are applied.
  std::list<FiledVoucher> nodes;
  std::deque<AccountTotals> totals;
  std::vector<std::size_t> accepted;
  std::unordered_map<LedgerAccount*, BalancePaisa> balances;
  std::vector<LedgerAccount*> touched;  // in order of first touch

  {
    WriteLock lock(accounts.mutex());
    StringMap<LedgerAccount>& by_id = accounts.write();
    // Checks voucher `i` against the balances the accepted ones leave; on success, takes it.
    const auto take = [&](std::size_t i) -> Result<Sums> {
      const Result<Sums> sums = check_voucher(vouchers[i]);
      if (!sums) return sums;
      AccountTotals& lines = totals.emplace_back(vouchers[i].entries);
      Status worked = lines.work_out(by_id, [&balances](LedgerAccount& account) {
        const auto pending = balances.find(&account);
        return pending != balances.end() ? pending->second : account.balance_paisa;
      });
      if (!worked) {
        totals.pop_back();
        return std::unexpected(std::move(worked.error()));
      }
      for (const AccountTotals::Total& total : lines.totals()) {
        if (balances.insert_or_assign(total.account, total.new_balance).second) {
          touched.push_back(total.account);
        }
      }
      return sums;
    };
    std::size_t next_voucher = 0;
    const auto next_event = [&](std::string_view head) -> std::optional<BusinessEvent> {
      for (; next_voucher < vouchers.size(); ++next_voucher) {
        const std::size_t i = next_voucher;
        Result<Sums> sums = take(i);
        if (!sums) {
          results[i] = std::unexpected(std::move(sums.error()));
          continue;
        }
        ++next_voucher;
        accepted.push_back(i);
        VoucherCreated event{vouchers[i].voucher_id,
                             std::string(voucher_type_text(vouchers[i].voucher_type)), sums->debits,
                             std::string(head)};
        // Moving the voucher keeps its lines where they are, which its totals point into.
        nodes.push_back(FiledVoucher{std::move(vouchers[i]), LeafStamp{}});
        return event;
      }
      return std::nullopt;
    };
    // With a journal that records postings, every event's leaf is followed by its record's.
    const bool recorded = journal && journal->records_postings();
    const std::size_t step = recorded ? 2 : 1;
    const auto commit = [&](std::span<const AuditLeaf> leaves) -> Status {
      auto node = nodes.begin();
      for (std::size_t i = 0; i < leaves.size(); i += step) {
        (node++)->leaf = LeafStamp{leaves[i].index, leaves[i].timestamp_ms};
      }
      if (!journal) return {};
      std::vector<JournalPosting> postings;
      postings.reserve(leaves.size() / step);
      node = nodes.begin();
      for (std::size_t i = 0; i < leaves.size(); i += step) {
        postings.push_back(JournalPosting{(node++)->voucher, leaves[i], retry_key,
                                          recorded ? &leaves[i + 1] : nullptr});
      }
      std::vector<JournalBalance> after;
      after.reserve(touched.size());
      for (LedgerAccount* account : touched) after.push_back({account->id, balances[account]});
      return journal->post_vouchers(postings, after);
    };
    // The record follows the event of the voucher `next_event` took last.
    const auto record = [&](std::uint64_t index, std::string& json) {
      return journal->write_posting_record(nodes.back().voucher, index, retry_key, json);
    };
    if (Status published = recorded ? bus.publish_committed(next_event, commit, record)
                                    : bus.publish_committed(next_event, commit);
        !published) {
      return std::unexpected(std::move(published.error()));
    }
    for (LedgerAccount* account : touched) account->balance_paisa = balances[account];
  }

  auto lines = totals.begin();
  for (const std::size_t i : accepted) {
    std::list<FiledVoucher> node;
    node.splice(node.end(), nodes, nodes.begin());
    results[i] = node.front().voucher.voucher_id;
    // The accepted vouchers' lines are the first ones taken; refused ones' were given back.
    file(node, *lines++);
  }
  if (!retry_key.empty() && !accepted.empty()) {
    units.write().emplace(std::string(retry_key), *results[accepted.front()]);
  }
  return results;
}

Status Ledger::restore_account(const LedgerAccount& account) {
  LedgerAccount fresh = account;
  fresh.balance_paisa = 0;
  WriteLock lock(books_->accounts.mutex());
  if (!books_->accounts.write().emplace(fresh.id, std::move(fresh)).second) {
    return fail(ErrorKind::kAlreadyExists, "Ledger ID " + account.id + " already exists");
  }
  return {};
}

Status Ledger::restore_voucher(FiledVoucher filed, std::string_view retry_key) {
  if (Result<Sums> sums = check_voucher(filed.voucher); !sums) {
    return std::unexpected(std::move(sums.error()));
  }
  std::list<FiledVoucher> node;
  node.push_back(std::move(filed));
  AccountTotals totals(node.front().voucher.entries);
  if (Status applied = books_->apply(totals); !applied) return applied;
  const std::string voucher_id = node.front().voucher.voucher_id;
  books_->file(node, totals);
  if (!retry_key.empty()) {
    WriteLock unit(books_->units.mutex());
    books_->units.write().emplace(std::string(retry_key), voucher_id);
  }
  return {};
}

Status Ledger::Books::apply(AccountTotals& totals) {
  WriteLock lock(accounts.mutex());
  if (Status worked =
          totals.work_out(accounts.write(), [](const LedgerAccount& a) { return a.balance_paisa; });
      !worked) {
    return worked;
  }
  for (const AccountTotals::Total& total : totals.totals()) {
    total.account->balance_paisa = total.new_balance;
  }
  return {};
}

void Ledger::Books::file(std::list<FiledVoucher>& node, const AccountTotals& totals) noexcept try {
  const FiledVoucher& voucher = node.front();
  WriteLock lock(filed.mutex());
  Filed& book = filed.write();
  for (const AccountTotals::Total& total : totals.totals()) {
    AccountPostings& account = book.by_account[std::string(total.id)];
    std::vector<Posting>& postings = account.postings;
    // Usually the last; concurrent postings may be filed out of their leaves' order.
    auto at = postings.end();
    while (at != postings.begin() && std::prev(at)->filed->leaf.index > voucher.leaf.index) --at;
    at = postings.insert(
        at, Posting{&voucher, voucher.leaf.timestamp_ms, total.debits, total.credits, 0});
    if (at != postings.begin() && std::prev(at)->timestamp_ms > at->timestamp_ms) {
      account.time_ordered = false;
    }
    if (std::next(at) != postings.end() && std::next(at)->timestamp_ms < at->timestamp_ms) {
      account.time_ordered = false;
    }
    BalancePaisa balance = at == postings.begin() ? 0 : std::prev(at)->balance_after;
    for (; at != postings.end(); ++at) {
      balance = wrapping_move(balance, at->debits, at->credits);
      at->balance_after = balance;
    }
  }
  book.vouchers.splice(book.vouchers.end(), node);
} catch (...) {
  internal::stop_on_exception();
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
  ReadLock lock(books_->filed.mutex());
  return books_->filed.read().vouchers.size();
}

std::vector<Voucher> Ledger::vouchers() const {
  ReadLock lock(books_->filed.mutex());
  const std::list<FiledVoucher>& filed = books_->filed.read().vouchers;
  std::vector<Voucher> out;
  out.reserve(filed.size());
  for (const FiledVoucher& voucher : filed) out.push_back(voucher.voucher);
  return out;
}

std::vector<FiledVoucher> Ledger::vouchers_with_id(std::string_view voucher_id) const {
  std::vector<FiledVoucher> out;
  {
    ReadLock lock(books_->filed.mutex());
    for (const FiledVoucher& filed : books_->filed.read().vouchers) {
      if (filed.voucher.voucher_id == voucher_id) out.push_back(filed);
    }
  }
  std::ranges::sort(out, {}, [](const FiledVoucher& f) { return f.leaf.index; });
  return out;
}

Result<TrialBalance> Ledger::trial_balance() const {
  TrialBalance trial{accounts(), 0, 0};
  std::ranges::sort(trial.accounts, {}, &LedgerAccount::id);
  for (const LedgerAccount& account : trial.accounts) {
    const auto magnitude = account.balance_paisa >= 0
                               ? static_cast<Paisa>(account.balance_paisa)
                               : Paisa{0} - static_cast<Paisa>(account.balance_paisa);
    Paisa& side = account.balance_paisa >= 0 ? trial.debit_total_paisa : trial.credit_total_paisa;
    if (magnitude > std::numeric_limits<Paisa>::max() - side) {
      return fail(ErrorKind::kAmountOverflow, "a trial balance total overflows 64 bits of paisa");
    }
    side += magnitude;
  }
  return trial;
}

Result<StatementPage> Ledger::statement(std::string_view account_id,
                                        const StatementRequest& request) const {
  if (request.limit == 0) {
    return fail(ErrorKind::kInvalidArgument, "a statement page holds at least one line");
  }
  {
    ReadLock accounts(books_->accounts.mutex());
    if (!books_->accounts.read().contains(account_id)) {
      return fail(ErrorKind::kNotFound, "Ledger ID " + std::string(account_id) + " not found");
    }
  }
  StatementPage page;
  ReadLock lock(books_->filed.mutex());
  const StringMap<Books::AccountPostings>& by_account = books_->filed.read().by_account;
  const auto found = by_account.find(account_id);
  if (found == by_account.end()) return page;
  const std::vector<Posting>& postings = found->second.postings;
  const bool time_ordered = found->second.time_ordered;
  const auto in_range = [&request](const Posting& p) {
    return (!request.from_ms || p.timestamp_ms >= *request.from_ms) &&
           (!request.to_ms || p.timestamp_ms <= *request.to_ms);
  };
  const auto past_range = [&](const Posting& p) {
    return time_ordered && request.to_ms && p.timestamp_ms > *request.to_ms;
  };
  auto at = std::ranges::upper_bound(postings, request.after_leaf, {},
                                     [](const Posting& p) { return p.filed->leaf.index; });
  if (time_ordered && request.from_ms) {
    at = std::max(at,
                  std::ranges::lower_bound(postings, *request.from_ms, {}, &Posting::timestamp_ms));
  }
  while (at != postings.end() && !in_range(*at) && !past_range(*at)) ++at;
  page.opening_balance_paisa = at == postings.begin() ? 0 : std::prev(at)->balance_after;
  for (; at != postings.end() && !past_range(*at); ++at) {
    if (!in_range(*at)) continue;
    if (page.lines.size() == request.limit) {
      page.next_after_leaf = page.lines.back().leaf.index;
      break;
    }
    const Voucher& voucher = at->filed->voucher;
    page.lines.push_back(StatementLine{at->filed->leaf, voucher.voucher_id, voucher.voucher_type,
                                       voucher.narration, at->debits, at->credits,
                                       at->balance_after});
  }
  return page;
}

}  // namespace halvercott
