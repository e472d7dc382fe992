#include "halvercott/ledger/ledger.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <span>
#include <unordered_map>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "halvercott/ledger/journal.hpp"
#include "halvercott/utf8.hpp"
#include "ledger/change_records.hpp"
#include "ledger/posting_index.hpp"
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

using ledger::DateKey;
using ledger::Posting;
using ledger::PostingIndex;

DateKey date_key(const FiledVoucher& filed) {
  return {filed.voucher.timestamp_ms, filed.leaf.index};
}

// The books are open: no voucher's date is on or before this.
constexpr std::int64_t kOpenBooks = std::numeric_limits<std::int64_t>::min();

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

  struct Filed {
    std::list<FiledVoucher> vouchers;    // in filing order; nodes are made before posting
    StringMap<PostingIndex> by_account;  // each account's postings, in date order
    std::unordered_map<std::uint64_t, FiledVoucher*> by_leaf;  // by their posting's leaf
    std::map<DateKey, const FiledVoucher*> by_date;            // the day book
    // Vouchers restored, to be put in the day book at once (settle_dates).
    std::vector<std::pair<DateKey, const FiledVoucher*>> unsorted_dates;
    std::vector<BookChange> changes;  // the edit log, oldest first
  };

  Books(EventBus bus_handle, std::shared_ptr<LedgerJournal> journal_to_use,
        const ChangeRecords& records_to_write)
      : bus(std::move(bus_handle)),
        journal(std::move(journal_to_use)),
        change_records(records_to_write) {}

  // Posts `vouchers` as one unit (see post_vouchers), each with its retry key in `keys` (none
  // when `keys` is empty).
  Result<std::vector<Result<std::string>>> post_unit(std::span<Voucher> vouchers,
                                                     std::span<const std::string_view> keys)
      HALVERCOTT_REQUIRES(units.mutex());

  // Makes a change of a voucher or of the closed date: filling in its `before` or
  // `was_closed_through`, checking it, chaining its record and keeping it in the journal (not
  // when `restoring`: then its leaf is given), and applying it. Returns the voucher id, or ""
  // for a closing.
  Result<std::string> change(BookChange change, std::string_view retry_key, bool restoring);
  Status close(BookChange& change, bool restoring) HALVERCOTT_REQUIRES(units.mutex());
  // Chains `record`, the record of `change`, and keeps the change in the journal with the
  // balances it leaves, noting its leaf in it.
  Status chain_change(BookChange& change, std::string_view record, std::string_view retry_key,
                      std::span<const JournalBalance> balances);
  // The day the books are closed through, if any.
  std::optional<BookDay> closed_day() const;

  // Looks up every account and applies the voucher under one hold of the accounts lock.
  Status apply(AccountTotals& totals);
  // Files the voucher in `node`, chained as `leaf`, and notes it on each account it touches;
  // when `restoring`, to be put in date order at once with the others restored (settle_all).
  void file(std::list<FiledVoucher>& node, const AccountTotals& totals, bool restoring) noexcept;
  // Notes the voucher's postings on the accounts its lines touch, and takes them off again.
  static void index(Filed& book, const FiledVoucher& voucher, const AccountTotals& totals,
                    bool restoring);
  static void unindex(Filed& book, const FiledVoucher& voucher);
  // Puts every posting and voucher restored in its place by date, before they are read.
  void settle_all();
  static void settle_dates(Filed& book);

  Accounts accounts;
  Guarded<Filed> filed;
  EventBus bus;
  const std::shared_ptr<LedgerJournal> journal;  // or null: the books live in memory alone
  const ChangeRecords& change_records;           // writes the record each change is chained as
  // What a retry key was used for: the voucher id its posting or change returned, and for a
  // posting, the voucher it filed. A posting's key stands only while that voucher does.
  struct KeyUse {
    std::string voucher_id;
    const FiledVoucher* posting = nullptr;  // null for a change's key
  };
  // The voucher id that a use of `key` returns again, if the key stands. Its vouchers' being
  // cancelled changes only under the units lock, which the caller holds.
  std::optional<std::string> used_key(std::string_view key) const
      HALVERCOTT_REQUIRES(units.mutex()) {
    return standing_key(units.read(), key);
  }
  static std::optional<std::string> standing_key(const StringMap<KeyUse>& keys,
                                                 std::string_view key);

  // Taken by each posting made as a unit (with a journal, a key or in a batch) and each change,
  // before the accounts lock; guards the retry keys.
  Guarded<StringMap<KeyUse>> units;
  // The last millisecond of the day the books are closed through, or kOpenBooks. Changed under
  // the units lock; read without it by postings.
  std::atomic<std::int64_t> closed_end{kOpenBooks};
  // Whether postings restored wait for settle_all. Set under the filed lock.
  std::atomic<bool> unsettled{false};
};

Ledger::Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal, const ChangeRecords& records)
    : books_(std::make_shared<Books>(std::move(bus), std::move(journal), records)) {}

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

// The refusal of a voucher dated on or before `closed_end`, the end of the closed day.
Error period_closed(std::int64_t closed_end, const Voucher& voucher, std::string_view doing) {
  return Error(ErrorKind::kPeriodClosed,
               "the books are closed through " + day_text(day_of(closed_end)) + ": voucher " +
                   voucher.voucher_id + " is dated " + day_text(day_of(voucher.timestamp_ms)) +
                   std::string(doing));
}

// The checks a voucher passes before any account is looked at: its sums, back. Its date must
// fall after `closed_end`.
Result<Sums> check_voucher(const Voucher& voucher, std::int64_t closed_end) {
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
  if (voucher.timestamp_ms <= closed_end) {
    return std::unexpected(period_closed(closed_end, voucher, ""));
  }
  return *sums;
}

// A change must say who makes it, in a text its record can carry.
Status check_user(std::string_view user) {
  if (user.empty()) return fail(ErrorKind::kInvalidArgument, "a change needs the user making it");
  if (!is_valid_utf8(user)) {
    return fail(ErrorKind::kInvalidText, "the user's name is not valid UTF-8");
  }
  return {};
}

// The lines that undo `entries`: each on the other side.
void append_reversed(std::vector<VoucherEntry>& out, const std::vector<VoucherEntry>& entries) {
  for (const VoucherEntry& entry : entries) {
    out.push_back(VoucherEntry{entry.ledger_id, std::nullopt, entry.amount_paisa, !entry.is_debit});
  }
}

}  // namespace

Result<std::string> Ledger::post_voucher(Voucher voucher) noexcept try {
  if (books_->journal) return post_voucher(std::move(voucher), std::string_view());
  const Result<Sums> sums = check_voucher(voucher, books_->closed_end.load());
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
  books_->file(node, totals, /*restoring=*/false);
  return voucher_id;
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::post_voucher(Voucher voucher, std::string_view retry_key) noexcept try {
  if (retry_key.empty() && !books_->journal) return post_voucher(std::move(voucher));
  WriteLock unit(books_->units.mutex());
  if (std::optional<std::string> used = books_->used_key(retry_key)) return std::move(*used);
  Result<std::vector<Result<std::string>>> posted =
      books_->post_unit(std::span<Voucher>(&voucher, 1), std::span(&retry_key, 1));
  if (!posted) return std::unexpected(std::move(posted.error()));
  return std::move(posted->front());
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::post_vouchers(
    std::vector<Voucher> vouchers) noexcept try {
  WriteLock unit(books_->units.mutex());
  return books_->post_unit(vouchers, {});
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::post_vouchers(
    std::vector<Voucher> vouchers, const std::vector<std::string>& retry_keys) noexcept try {
  if (retry_keys.size() != vouchers.size()) {
    return fail(ErrorKind::kInvalidArgument, "one retry key (or \"\") for each voucher");
  }
  const std::vector<std::string_view> keys(retry_keys.begin(), retry_keys.end());
  WriteLock unit(books_->units.mutex());
  return books_->post_unit(vouchers, keys);
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::Books::post_unit(
    std::span<Voucher> vouchers, std::span<const std::string_view> keys) {
  std::vector<Result<std::string>> results(vouchers.size());
  const auto key_of = [&keys](std::size_t i) {
    return keys.empty() ? std::string_view() : keys[i];
  };
  // A key used before, or earlier in this unit, posts nothing: its voucher id is the answer.
  std::unordered_map<std::string_view, std::size_t> keyed;   // in this unit: the voucher's index
  std::vector<std::pair<std::size_t, std::size_t>> repeats;  // (voucher, the earlier one)
  const StringMap<KeyUse>& used = units.read();
  // What the accepted vouchers will be: filed nodes, their lines by account, and the accounts'
  // balances once they are applied.
  std::list<FiledVoucher> nodes;
  std::deque<AccountTotals> totals;
  std::vector<std::size_t> accepted;
  std::unordered_map<LedgerAccount*, BalancePaisa> balances;
  std::vector<LedgerAccount*> touched;  // in order of first touch
  const std::int64_t closed = closed_end.load();

  {
    WriteLock lock(accounts.mutex());
    StringMap<LedgerAccount>& by_id = accounts.write();
    // Checks voucher `i` against the balances the accepted ones leave; on success, takes it.
    const auto take = [&](std::size_t i) -> Result<Sums> {
      const Result<Sums> sums = check_voucher(vouchers[i], closed);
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
        if (const std::string_view key = key_of(i); !key.empty()) {
          if (std::optional<std::string> before = standing_key(used, key)) {
            results[i] = std::move(*before);
            continue;
          }
          if (const auto earlier = keyed.find(key); earlier != keyed.end()) {
            repeats.emplace_back(i, earlier->second);
            continue;
          }
        }
        Result<Sums> sums = take(i);
        if (!sums) {
          results[i] = std::unexpected(std::move(sums.error()));
          continue;
        }
        ++next_voucher;
        accepted.push_back(i);
        if (!key_of(i).empty()) keyed.emplace(key_of(i), i);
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
      auto taken = accepted.begin();
      for (std::size_t i = 0; i < leaves.size(); i += step) {
        postings.push_back(JournalPosting{(node++)->voucher, leaves[i], key_of(*taken++),
                                          recorded ? &leaves[i + 1] : nullptr});
      }
      std::vector<JournalBalance> after;
      after.reserve(touched.size());
      for (LedgerAccount* account : touched) after.push_back({account->id, balances[account]});
      return journal->post_vouchers(postings, after);
    };
    // The record follows the event of the voucher `next_event` took last.
    const auto record = [&](std::uint64_t index, std::string& json) {
      return journal->write_posting_record(nodes.back().voucher, index, key_of(accepted.back()),
                                           json);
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
    // A key whose posting was cancelled is used again: it names the new posting from now on.
    if (!key_of(i).empty()) {
      units.write().insert_or_assign(std::string(key_of(i)), KeyUse{*results[i], &node.front()});
    }
    // The accepted vouchers' lines are the first ones taken; refused ones' were given back.
    file(node, *lines++, /*restoring=*/false);
  }
  for (const auto& [i, earlier] : repeats) results[i] = results[earlier];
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
  if (Result<Sums> sums = check_voucher(filed.voucher, kOpenBooks); !sums) {
    return std::unexpected(std::move(sums.error()));
  }
  std::list<FiledVoucher> node;
  node.push_back(std::move(filed));
  AccountTotals totals(node.front().voucher.entries);
  if (Status applied = books_->apply(totals); !applied) return applied;
  const FiledVoucher* posting = &node.front();
  books_->file(node, totals, /*restoring=*/true);
  if (!retry_key.empty()) {  // restored in leaf order: a key used again names its last posting
    WriteLock unit(books_->units.mutex());
    books_->units.write().insert_or_assign(std::string(retry_key),
                                           Books::KeyUse{posting->voucher.voucher_id, posting});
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

void Ledger::Books::file(std::list<FiledVoucher>& node, const AccountTotals& totals,
                         bool restoring) noexcept try {
  FiledVoucher& voucher = node.front();
  WriteLock lock(filed.mutex());
  Filed& book = filed.write();
  index(book, voucher, totals, restoring);
  book.by_leaf.emplace(voucher.leaf.index, &voucher);
  if (restoring) {
    book.unsorted_dates.emplace_back(date_key(voucher), &voucher);
    unsettled.store(true);
  } else {
    settle_dates(book);
    book.by_date.emplace(date_key(voucher), &voucher);
  }
  book.vouchers.splice(book.vouchers.end(), node);
} catch (...) {
  internal::stop_on_exception();
}

void Ledger::Books::index(Filed& book, const FiledVoucher& voucher, const AccountTotals& totals,
                          bool restoring) {
  for (const AccountTotals::Total& total : totals.totals()) {
    PostingIndex& postings = book.by_account[std::string(total.id)];
    const Posting posting{&voucher, voucher.voucher.timestamp_ms, total.debits, total.credits};
    if (restoring) {
      postings.add_unsorted(posting);  // file() marks the books unsettled
    } else {
      postings.insert(posting);
    }
  }
}

void Ledger::Books::unindex(Filed& book, const FiledVoucher& voucher) {
  const AccountTotals totals(voucher.voucher.entries);
  for (const AccountTotals::Total& total : totals.totals()) {
    const auto found = book.by_account.find(total.id);
    if (found == book.by_account.end()) continue;
    (void)found->second.erase(date_key(voucher), &voucher);
  }
}

void Ledger::Books::settle_dates(Filed& book) {
  if (book.unsorted_dates.empty()) return;
  std::ranges::sort(book.unsorted_dates);
  // In order, each goes in at the end (or just before what is there): constant time a voucher.
  for (const auto& [key, voucher] : book.unsorted_dates) {
    book.by_date.emplace_hint(book.by_date.lower_bound(key), key, voucher);
  }
  book.unsorted_dates.clear();
  book.unsorted_dates.shrink_to_fit();
}

void Ledger::Books::settle_all() {
  if (!unsettled.load()) return;
  WriteLock lock(filed.mutex());
  Filed& book = filed.write();
  for (auto& [id, postings] : book.by_account) postings.settle();
  settle_dates(book);
  unsettled.store(false);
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
  for (const FiledVoucher& voucher : filed) {
    if (!voucher.cancelled) out.push_back(voucher.voucher);
  }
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
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  const Books::Filed& book = books_->filed.read();
  // The first posting listed: after the cursor's, and on or after `from_ms`.
  DateKey from{std::numeric_limits<std::int64_t>::min(), 0};
  if (request.after_leaf != 0) {
    const auto cursor = book.by_leaf.find(request.after_leaf);
    if (cursor == book.by_leaf.end()) {
      return fail(ErrorKind::kInvalidArgument,
                  "leaf " + std::to_string(request.after_leaf) + " announced no voucher");
    }
    const DateKey after = date_key(*cursor->second);
    from = after.second == std::numeric_limits<std::uint64_t>::max()
               ? DateKey{after.first + 1, 0}
               : DateKey{after.first, after.second + 1};
  }
  if (request.from_ms) from = std::max(from, DateKey{*request.from_ms, 0});
  const auto found = book.by_account.find(account_id);
  if (found == book.by_account.end()) return page;
  const PostingIndex& postings = found->second;
  page.opening_balance_paisa = postings.balance_before(from);
  postings.visit_from(from, [&](const Posting& posting, BalancePaisa balance_after) {
    if (request.to_ms && posting.date_ms > *request.to_ms) return false;
    if (page.lines.size() == request.limit) {
      page.next_after_leaf = page.lines.back().leaf.index;
      return false;
    }
    const Voucher& voucher = posting.filed->voucher;
    page.lines.push_back(StatementLine{posting.filed->leaf, posting.date_ms, voucher.voucher_id,
                                       voucher.voucher_type, voucher.narration, posting.debits,
                                       posting.credits, balance_after});
    return true;
  });
  return page;
}

std::optional<FiledVoucher> Ledger::voucher_at(std::uint64_t leaf) const {
  ReadLock lock(books_->filed.mutex());
  const Books::Filed& book = books_->filed.read();
  const auto found = book.by_leaf.find(leaf);
  if (found == book.by_leaf.end()) return std::nullopt;
  return *found->second;
}

std::optional<std::string> Ledger::retry_key_stands(std::string_view retry_key) const {
  WriteLock unit(books_->units.mutex());
  return books_->used_key(retry_key);
}

std::vector<FiledVoucher> Ledger::day_book(std::int64_t from_ms, std::int64_t to_ms) const {
  std::vector<FiledVoucher> out;
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  const std::map<DateKey, const FiledVoucher*>& by_date = books_->filed.read().by_date;
  for (auto at = by_date.lower_bound(DateKey{from_ms, 0});
       at != by_date.end() && at->first.first <= to_ms; ++at) {
    out.push_back(*at->second);
  }
  return out;
}

std::vector<BookChange> Ledger::edit_log(std::optional<std::int64_t> from_ms,
                                         std::optional<std::int64_t> to_ms) const {
  std::vector<BookChange> out;
  ReadLock lock(books_->filed.mutex());
  for (const BookChange& change : books_->filed.read().changes) {
    if ((!from_ms || change.leaf.timestamp_ms >= *from_ms) &&
        (!to_ms || change.leaf.timestamp_ms <= *to_ms)) {
      out.push_back(change);
    }
  }
  return out;
}

std::vector<LedgerAccount> Ledger::balances_at(std::int64_t at_ms) const {
  std::vector<LedgerAccount> out = accounts();
  std::ranges::sort(out, {}, &LedgerAccount::id);
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  const StringMap<PostingIndex>& by_account = books_->filed.read().by_account;
  for (LedgerAccount& account : out) {
    account.balance_paisa = 0;
    const auto found = by_account.find(account.id);
    if (found == by_account.end()) continue;
    account.balance_paisa =
        found->second.balance_before(DateKey{at_ms, std::numeric_limits<std::uint64_t>::max()});
  }
  return out;
}

std::optional<BookDay> Ledger::closed_through() const { return books_->closed_day(); }

std::optional<BookDay> Ledger::Books::closed_day() const {
  const std::int64_t end = closed_end.load();
  if (end == kOpenBooks) return std::nullopt;
  return day_of(end);
}

Result<std::string> Ledger::alter_voucher(std::uint64_t voucher_leaf, Voucher after,
                                          std::string_view user,
                                          std::string_view retry_key) noexcept try {
  BookChange change{BookChange::Kind::kAltered, {}, std::string(user), voucher_leaf};
  change.after = std::move(after);
  return books_->change(std::move(change), retry_key, false);
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::cancel_voucher(std::uint64_t voucher_leaf, std::string_view user,
                                           std::string_view retry_key) noexcept try {
  return books_->change(
      BookChange{BookChange::Kind::kCancelled, {}, std::string(user), voucher_leaf}, retry_key,
      false);
} catch (...) {
  internal::stop_on_exception();
}

Status Ledger::close_books(std::optional<BookDay> through, std::string_view user) noexcept try {
  BookChange change{BookChange::Kind::kClosed, {}, std::string(user)};
  change.closed_through = through;
  Result<std::string> made = books_->change(std::move(change), {}, false);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
} catch (...) {
  internal::stop_on_exception();
}

Status Ledger::restore_change(BookChange change, std::string_view retry_key) {
  Result<std::string> made = books_->change(std::move(change), retry_key, true);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
}

Result<std::string> Ledger::Books::change(BookChange change, std::string_view retry_key,
                                          bool restoring) {
  if (Status checked = check_user(change.user); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  WriteLock unit(units.mutex());
  if (std::optional<std::string> used = used_key(retry_key)) return std::move(*used);
  if (change.kind == BookChange::Kind::kClosed) {
    if (Status closed = close(change, restoring); !closed) {
      return std::unexpected(std::move(closed.error()));
    }
    return std::string();
  }
  const bool cancelling = change.kind == BookChange::Kind::kCancelled;
  {
    ReadLock lock(filed.mutex());
    const Filed& book = filed.read();
    const auto found = book.by_leaf.find(change.voucher_leaf);
    if (found == book.by_leaf.end()) {
      return fail(ErrorKind::kNotFound,
                  "no voucher was posted at leaf " + std::to_string(change.voucher_leaf));
    }
    if (found->second->cancelled) {
      return fail(ErrorKind::kCancelled, "voucher " + found->second->voucher.voucher_id +
                                             " (leaf " + std::to_string(change.voucher_leaf) +
                                             ") is cancelled");
    }
    change.before = found->second->voucher;
  }
  const std::int64_t closed = restoring ? kOpenBooks : closed_end.load();
  const std::string_view doing = cancelling ? ": it cannot be cancelled" : ": it cannot be altered";
  if (change.before->timestamp_ms <= closed) {
    return std::unexpected(period_closed(closed, *change.before, doing));
  }
  // The lines that move the balances: the old version's undone, the new one's applied.
  std::vector<VoucherEntry> moves;
  append_reversed(moves, change.before->entries);
  if (!cancelling) {
    if (!change.after)
      return fail(ErrorKind::kInvalidArgument, "an alteration without its voucher");
    if (Result<Sums> sums = check_voucher(*change.after, closed); !sums) {
      return std::unexpected(std::move(sums.error()));
    }
    moves.insert(moves.end(), change.after->entries.begin(), change.after->entries.end());
  }
  if (!sum_lines(moves)) {
    return std::unexpected(Error::fixed(ErrorKind::kAmountOverflow, kVoucherAmountsOverflow));
  }
  // Written before the accounts are locked: a change that cannot be recorded is refused first.
  std::string record;
  if (!restoring) {
    if (Status written = change_records.write(change, retry_key, record); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  AccountTotals totals(moves);
  {
    WriteLock lock(accounts.mutex());
    if (Status worked = totals.work_out(accounts.write(),
                                        [](const LedgerAccount& a) { return a.balance_paisa; });
        !worked) {
      return std::unexpected(std::move(worked.error()));
    }
    if (!restoring) {
      std::vector<JournalBalance> after;
      for (const AccountTotals::Total& total : totals.totals()) {
        after.push_back({total.account->id, total.new_balance});
      }
      if (Status chained = chain_change(change, record, retry_key, after); !chained) {
        return std::unexpected(std::move(chained.error()));
      }
    }
    for (const AccountTotals::Total& total : totals.totals()) {
      total.account->balance_paisa = total.new_balance;
    }
  }
  std::string voucher_id;
  {
    WriteLock lock(filed.mutex());
    Filed& book = filed.write();
    FiledVoucher& voucher = *book.by_leaf.at(change.voucher_leaf);
    unindex(book, voucher);
    settle_dates(book);
    book.by_date.erase(date_key(voucher));
    if (cancelling) {
      voucher.cancelled = true;
    } else {
      voucher.voucher = *change.after;
      index(book, voucher, AccountTotals(voucher.voucher.entries), /*restoring=*/false);
    }
    book.by_date.emplace(date_key(voucher), &voucher);
    voucher.changed = change.leaf;
    voucher_id = voucher.voucher.voucher_id;
    book.changes.push_back(std::move(change));
  }
  if (!retry_key.empty()) units.write().emplace(std::string(retry_key), KeyUse{voucher_id});
  return voucher_id;
}

std::optional<std::string> Ledger::Books::standing_key(const StringMap<KeyUse>& keys,
                                                       std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto used = keys.find(key);
  if (used == keys.end() || (used->second.posting && used->second.posting->cancelled)) {
    return std::nullopt;
  }
  return used->second.voucher_id;
}

Status Ledger::Books::close(BookChange& change, bool restoring) {
  change.was_closed_through = closed_day();
  if (!restoring) {
    std::string record;
    if (Status written = change_records.write(change, {}, record); !written) {
      return written;
    }
    if (Status chained = chain_change(change, record, {}, {}); !chained) return chained;
  }
  WriteLock lock(filed.mutex());
  closed_end.store(change.closed_through ? last_ms(*change.closed_through) : kOpenBooks);
  filed.write().changes.push_back(std::move(change));
  return {};
}

Status Ledger::Books::chain_change(BookChange& change, std::string_view record,
                                   std::string_view retry_key,
                                   std::span<const JournalBalance> balances) {
  return bus.chain_record(record, [&](const AuditLeaf& leaf) -> Status {
    change.leaf = LeafStamp{leaf.index, leaf.timestamp_ms};
    if (!journal) return {};
    return journal->keep_change(JournalChange{change, leaf, retry_key}, balances);
  });
}

}  // namespace halvercott
