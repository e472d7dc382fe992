// The ledger's changes: alterations, cancellations and closings, each chained as its record.
#include <iterator>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>

#include "ledger/ledger_books.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

// Turns an alteration, a cancellation or a closing into a BookChange and carries it through
// Books::change(), which holds the units lock from the retry-key lookup to the end, so changes go
// one at a time. A voucher change is checked, written as a record, chained, and then applied to
// the balances and the filed voucher, in that order, so a refusal leaves the books in memory as
// they were. Closings branch off to close(), which chains in the same way but moves no balances.
// Replayed changes enter through restore_change() and skip the writing and chaining.
Result<std::string> Ledger::alter_voucher(std::uint64_t voucher_leaf, Voucher after,
                                          std::string_view user,
                                          std::string_view retry_key) noexcept try {
  return books_->change(BookChange{BookChange::Kind::kAltered,
                                   {},
                                   std::string(user),
                                   voucher_leaf,
                                   std::nullopt,
                                   std::move(after)},
                        retry_key, false);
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
  // A closing names no voucher and carries no retry key; an empty `through` makes close() open the
  // books again.
  BookChange change{BookChange::Kind::kClosed, {}, std::string(user)};
  change.closed_through = through;
  Result<std::string> made = books_->change(std::move(change), {}, false);
  if (!made) return std::unexpected(std::move(made.error()));
  return {};
} catch (...) {
  internal::stop_on_exception();
}

// Puts back a change already chained: no record is written or chained here, so the caller has to
// supply change.leaf, which is filed as it stands.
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
  // A repeat gets the stored voucher id and nothing is applied twice: cancelling leaf 7 again
  // under its key succeeds, while without the key the cancelled check below refuses it.
  if (const KeyUse* used = used_key(retry_key)) {
    // Made before with this key: done, and said so. A key used for anything else is refused.
    if (used->posting == nullptr && used->change == change.kind &&
        used->changed_leaf == change.voucher_leaf) {
      return used->voucher_id;
    }
    return std::unexpected(key_used_otherwise(
        retry_key, *used,
        change.kind == BookChange::Kind::kCancelled ? "a cancellation" : "an alteration"));
  }
  if (change.kind == BookChange::Kind::kClosed) {
    if (Status closed = close(change, restoring); !closed) {
      return std::unexpected(std::move(closed.error()));
    }
    return std::string();
  }
  const bool cancelling = change.kind == BookChange::Kind::kCancelled;
  // Copied out now because `change` is moved into the edit log before the retry key is filed with
  // these two.
  const BookChange::Kind change_kind = change.kind;
  const std::uint64_t change_leaf = change.voucher_leaf;
  {
    ReadLock lock(filed.mutex());
    const Filed& book = filed.read();
    const StoredVoucher* const found = book.at_leaf(change.voucher_leaf);
    if (found == nullptr) {
      return fail(ErrorKind::kNotFound,
                  "no voucher was posted at leaf " + std::to_string(change.voucher_leaf));
    }
    if (found->cancelled) {
      return fail(ErrorKind::kCancelled, "voucher " + std::string(found->voucher.voucher_id()) +
                                             " (leaf " + std::to_string(change.voucher_leaf) +
                                             ") is cancelled");
    }
    // The old version is taken from the books, not from the caller, so the reversal below undoes
    // what is filed. It stays current after this lock is released, because other changes wait on
    // the units lock.
    change.before = found->voucher.unpack();
  }
  // A replay uses kOpenBooks, the value that stands for no closing. Otherwise the last closed
  // millisecond is itself closed: with 999 stored, a voucher at 999 is refused and one at 1000
  // passes.
  const std::int64_t closed = restoring ? kOpenBooks : closed_end.load();
  const std::string_view doing = cancelling ? ": it cannot be cancelled" : ": it cannot be altered";
  if (change.before->timestamp_ms <= closed) {
    return std::unexpected(period_closed(closed, *change.before, doing));
  }
  // The lines that move the balances: the old version's undone, the new one's applied.
  std::vector<VoucherEntry> moves;
  // Both versions go into one list so that their effects net out: an account debited 500 before
  // and 700 after ends up 200 higher.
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
    // Held from working out the new balances until they are stored, so the balances journalled by
    // chain_change() are the ones applied below.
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
    StoredVoucher& voucher = *book.at_leaf(change.voucher_leaf);
    // Both removals come before the voucher is replaced: the date entry is found by its old date
    // and leaf, so a new date would leave the old entry behind.
    unindex(book, voucher);
    (void)book.by_date.erase(date_key(voucher), &voucher);
    if (cancelling) {
      voucher.cancelled = true;
    } else {
      voucher.voucher = PackedVoucher(*change.after);
      index(book, voucher, AccountTotals(voucher.voucher), /*restoring=*/false);
    }
    // A cancelled voucher goes back too, under its old date, so the day book still lists it; only
    // an altered one is indexed again.
    book.by_date.insert(ledger::DatedVoucher{&voucher, voucher.voucher.timestamp_ms()});
    // A second change to the same voucher overwrites the first, so this holds the leaf of the
    // latest one.
    book.changed.insert_or_assign(voucher.leaf.index, change.leaf);
    voucher_id = voucher.voucher.voucher_id();
    book.changes.push_back(std::move(change));
  }
  if (!retry_key.empty()) {
    // The null posting marks the key as used by a change, which the lookup at the top tests for.
    units.write().emplace(std::string(retry_key),
                          KeyUse{voucher_id, nullptr, change_kind, change_leaf});
  }
  return voucher_id;
}

Status Ledger::Books::close(BookChange& change, bool restoring) {
  // Taken before closed_end moves, so the record and the edit log carry the closing being
  // replaced.
  change.was_closed_through = closed_day();
  if (!restoring) {
    std::string record;
    if (Status written = change_records.write(change, {}, record); !written) {
      return written;
    }
    if (Status chained = chain_change(change, record, {}, {}); !chained) return chained;
  }
  WriteLock lock(filed.mutex());
  // Stored as the last millisecond of the day, so the whole day is closed.
  closed_end.store(change.closed_through ? last_ms(*change.closed_through) : kOpenBooks);
  filed.write().changes.push_back(std::move(change));
  return {};
}

Status Ledger::Books::chain_change(BookChange& change, std::string_view record,
                                   std::string_view retry_key,
                                   std::span<const JournalBalance> balances) {
  return bus.chain_record(record, [&](const AuditLeaf& leaf) -> Status {
    // The leaf is known only once the bus calls back, so it is stamped here, through the
    // reference, before the journal and the edit log take the change.
    change.leaf = LeafStamp{leaf.index, leaf.timestamp_ms};
    if (!journal) return {};
    return journal->keep_change(JournalChange{change, leaf, retry_key}, balances);
  });
}

}  // namespace halvercott
