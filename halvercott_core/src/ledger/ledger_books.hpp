// The ledger's books behind their locks, shared by the files that post to them (ledger.cpp),
// change them (ledger_changes.cpp) and read them (ledger_queries.cpp), with the checks and sums
// a voucher goes through on its way in.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/string_map.hpp"
#include "common/sync.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/journal.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/utf8.hpp"
#include "ledger/change_records.hpp"
#include "ledger/posting_index.hpp"
#include "ledger/stored_voucher.hpp"

namespace halvercott {

namespace ledger {

// The sum of the debit lines and of the credit lines, or nothing when either does not fit.
struct Sums {
  Paisa debits = 0;
  Paisa credits = 0;
};

inline std::optional<Sums> sum_lines(const std::vector<VoucherEntry>& entries) {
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
inline std::optional<BalancePaisa> moved_balance(BalancePaisa balance, Paisa debits,
                                                 Paisa credits) {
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
  explicit AccountTotals(const std::vector<VoucherEntry>& entries) : AccountTotals(entries.size()) {
    for (const VoucherEntry& entry : entries) {
      add(entry.ledger_id, entry.amount_paisa, entry.is_debit);
    }
  }
  // The same, of a filed voucher's lines (which the totals' ids point into).
  explicit AccountTotals(const PackedVoucher& voucher) : AccountTotals(voucher.line_count()) {
    voucher.for_each_line([this](const PackedVoucher::Line& line) {
      add(line.ledger_id, line.amount_paisa, line.is_debit);
    });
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
  explicit AccountTotals(std::size_t lines)
      : many_(lines > few_.size() ? lines : 0),
        room_(many_.empty() ? std::span<Total>(few_) : std::span<Total>(many_)) {}

  void add(std::string_view id, Paisa amount_paisa, bool is_debit) {
    const std::span<Total> seen = room_.first(used_);
    const auto found =
        std::find_if(seen.begin(), seen.end(), [id](const Total& t) { return t.id == id; });
    Total& total = found != seen.end() ? *found : room_[used_++];
    total.id = id;
    (is_debit ? total.debits : total.credits) += amount_paisa;
  }

  std::array<Total, 8> few_;
  std::vector<Total> many_;
  std::span<Total> room_;
  std::size_t used_ = 0;
};

inline DateKey date_key(const StoredVoucher& filed) {
  return {filed.voucher.timestamp_ms(), filed.leaf.index};
}

// The books are open: no voucher's date is on or before this.
inline constexpr std::int64_t kOpenBooks = std::numeric_limits<std::int64_t>::min();

// The refusal of a voucher dated on or before `closed_end`, the end of the closed day.
inline Error period_closed(std::int64_t closed_end, const Voucher& voucher,
                           std::string_view doing) {
  return Error(ErrorKind::kPeriodClosed,
               "the books are closed through " + day_text(day_of(closed_end)) + ": voucher " +
                   voucher.voucher_id + " is dated " + day_text(day_of(voucher.timestamp_ms)) +
                   std::string(doing));
}

// The checks a voucher passes before any account is looked at: its sums, back. Its date must
// fall after `closed_end`.
inline Result<Sums> check_voucher(const Voucher& voucher, std::int64_t closed_end) {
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
inline Status check_user(std::string_view user) {
  if (user.empty()) return fail(ErrorKind::kInvalidArgument, "a change needs the user making it");
  if (!is_valid_utf8(user)) {
    return fail(ErrorKind::kInvalidText, "the user's name is not valid UTF-8");
  }
  return {};
}

// The lines that undo `entries`: each on the other side.
inline void append_reversed(std::vector<VoucherEntry>& out,
                            const std::vector<VoucherEntry>& entries) {
  for (const VoucherEntry& entry : entries) {
    out.push_back(VoucherEntry{entry.ledger_id, std::nullopt, entry.amount_paisa, !entry.is_debit});
  }
}

}  // namespace ledger

using ledger::AccountTotals;
using ledger::append_reversed;
using ledger::check_user;
using ledger::check_voucher;
using ledger::date_key;
using ledger::DateKey;
using ledger::kOpenBooks;
using ledger::PackedVoucher;
using ledger::period_closed;
using ledger::Posting;
using ledger::PostingIndex;
using ledger::StoredVoucher;
using ledger::sum_lines;
using ledger::Sums;

struct Ledger::Books {
  using Accounts = Guarded<StringMap<LedgerAccount>>;  // by id

  struct Filed {
    std::deque<StoredVoucher> vouchers;  // in filing order, never moved
    StringMap<PostingIndex> by_account;  // each account's postings, in date order
    // By their posting's leaf, in its order: filed in it but for postings made at once without
    // a unit, which may be filed in the other order.
    std::vector<std::pair<std::uint64_t, StoredVoucher*>> by_leaf;
    // The day book: every voucher by its date, in blocks as an account's postings are, 16 bytes
    // a voucher; the restored ones put in order at once.
    ledger::DayIndex by_date;

    // The leaf of each altered or cancelled voucher's last change, by the voucher's leaf.
    std::unordered_map<std::uint64_t, LeafStamp> changed;

    // A copy of `stored`, as queries give it.
    [[nodiscard]] FiledVoucher unpack(const StoredVoucher& stored) const {
      const auto change = changed.find(stored.leaf.index);
      return FiledVoucher{stored.voucher.unpack(), stored.leaf,
                          change != changed.end() ? change->second : LeafStamp{}, stored.cancelled};
    }

    // The voucher posted at `leaf`, or null.
    [[nodiscard]] StoredVoucher* at_leaf(std::uint64_t leaf) const {
      const auto found = std::ranges::lower_bound(by_leaf, leaf, {},
                                                  &std::pair<std::uint64_t, StoredVoucher*>::first);
      return found != by_leaf.end() && found->first == leaf ? found->second : nullptr;
    }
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
  // Files `voucher`, chained as its leaf, and notes it on each account it touches (`totals`, of
  // its lines); when `restoring`, to be put in date order at once with the others restored
  // (settle_all). Returns where it is filed.
  const StoredVoucher* file(const FiledVoucher& voucher, const AccountTotals& totals,
                            bool restoring) noexcept;
  // Notes the voucher's postings on the accounts its lines touch, and takes them off again.
  static void index(Filed& book, const StoredVoucher& voucher, const AccountTotals& totals,
                    bool restoring);
  static void unindex(Filed& book, const StoredVoucher& voucher);
  // Puts every posting and voucher restored in its place by date, before they are read.
  void settle_all();

  Accounts accounts;
  Guarded<Filed> filed;
  EventBus bus;
  const std::shared_ptr<LedgerJournal> journal;  // or null: the books live in memory alone
  const ChangeRecords& change_records;           // writes the record each change is chained as
  // What a retry key was used for: the voucher id its posting or change returned; for a
  // posting, the voucher it filed; for a change, its kind and the voucher it changed. A
  // posting's key stands only while that voucher does.
  struct KeyUse {
    std::string voucher_id;
    const StoredVoucher* posting = nullptr;  // null for a change's key
    BookChange::Kind change = BookChange::Kind::kAltered;
    std::uint64_t changed_leaf = 0;
  };
  // The use of `key`, if the key stands. Its vouchers' being cancelled changes only under the
  // units lock, which the caller holds.
  const KeyUse* used_key(std::string_view key) const HALVERCOTT_REQUIRES(units.mutex()) {
    return standing_key(units.read(), key);
  }
  static const KeyUse* standing_key(const StringMap<KeyUse>& keys, std::string_view key);
  // Why a use of `key` is not the one it was used for ("a change" or "a posting"): a key made
  // once does one thing, and another thing brought with it is refused, not reported done.
  static Error key_used_otherwise(std::string_view key, const KeyUse& use, std::string_view now);

  // Taken by each posting made as a unit (with a journal, a key or in a batch) and each change,
  // before the accounts lock; guards the retry keys.
  Guarded<StringMap<KeyUse>> units;
  // The last millisecond of the day the books are closed through, or kOpenBooks. Changed under
  // the units lock; read without it by postings.
  std::atomic<std::int64_t> closed_end{kOpenBooks};
  // Whether postings restored wait for settle_all. Set under the filed lock.
  std::atomic<bool> unsettled{false};
};

}  // namespace halvercott
