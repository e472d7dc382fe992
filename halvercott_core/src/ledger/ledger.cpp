/*
 * Posts vouchers to the books and puts accounts and vouchers back when books are restored. Without
 * a journal or a retry key, a single voucher is checked, applied to the balances, published and
 * filed in turn. Otherwise post_unit does the work under the units lock: it checks vouchers
 * against pending balances, has the bus and the journal commit them, and only then moves the
 * balances and files. Where the units lock is held with another, it is taken first. Restored
 * vouchers are filed unsorted, so finish_restoring must follow the last of them.
 */
#include "halvercott/ledger/ledger.hpp"

#include <iterator>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>

#include "ledger/ledger_books.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

// Posting puts this code into the VoucherCreated event, so changing one would make later events
// differ from those already published.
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

// The code cannot be derived from the enumerator's name: Debtor gives "sundry_debtors" and
// Purchase gives "purchases".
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
    case AccountGroup::StockInHand: return "stock_in_hand";
  }
  return "";
}

Ledger::Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal, const ChangeRecords& records)
    : books_(std::make_shared<Books>(std::move(bus), std::move(journal), records)) {}

Status Ledger::add_account(std::string_view id, std::string_view name, AccountGroup group,
                           std::optional<std::string> gstin) noexcept try {
  std::string key(id);
  LedgerAccount account{std::string(id), std::string(name), std::move(gstin), 0, group};
  {
    // One hold of the lock covers the lookup, the journal and the insertion, so two callers adding
    // the same id cannot both find it free.
    WriteLock lock(books_->accounts.mutex());
    StringMap<LedgerAccount>& by_id = books_->accounts.write();
    if (!by_id.contains(key)) {
      // The journal goes first: if it refuses, the map has not been touched and the caller gets
      // its error.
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

Result<std::string> Ledger::post_voucher(Voucher voucher) noexcept try {
  // The overload with a key sends an empty key back here when there is no journal. The two
  // conditions must stay opposite, or the functions would call each other without end.
  if (books_->journal) return post_voucher(std::move(voucher), std::string_view());
  const Result<Sums> sums = check_voucher(voucher, books_->closed_end.load());
  if (!sums) return std::unexpected(sums.error());
  // Everything the posting files and returns is made before any balance moves; what is left
  // after that is the publication, whose allocations end the process if they fail.
  std::string voucher_id = voucher.voucher_id;
  VoucherCreated event{voucher_id, std::string(voucher_type_text(voucher.voucher_type)),
                       sums->debits, std::string()};
  // Makes room before the balances move, so that reading in a hash of up to 64 characters
  // allocates nothing later.
  event.merkle_hash.reserve(64);
  std::list<FiledVoucher> node;
  node.push_back(FiledVoucher{std::move(voucher), LeafStamp{}});
  // The totals hold views of the ids inside the node's entries, so the node has to outlive them.
  AccountTotals totals(node.front().voucher.entries);
  if (Status applied = books_->apply(totals); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  books_->bus.spine().read_head_hash(event.merkle_hash);
  // A refused publish leaves the posting standing; the leaf is chained all the same.
  (void)books_->bus.publish(std::move(event), &node.front().leaf);
  (void)books_->file(node.front(), totals, /*restoring=*/false);
  return voucher_id;
} catch (...) {
  internal::stop_on_exception();
}

Result<std::string> Ledger::post_voucher(Voucher voucher, std::string_view retry_key) noexcept try {
  if (retry_key.empty() && !books_->journal) return post_voucher(std::move(voucher));
  WriteLock unit(books_->units.mutex());
  if (const Books::KeyUse* used = books_->used_key(retry_key)) {
    // A null posting marks a key spent on an alteration or a cancellation, so there is no posting
    // to report as done.
    if (used->posting == nullptr) {
      return std::unexpected(Books::key_used_otherwise(retry_key, *used, "a posting"));
    }
    return used->voucher_id;
  }
  // The outer result fails when the unit could not be committed, the inner one when this voucher
  // was refused; the caller sees either as a plain error.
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
  // No keys at all means that no voucher in the batch has one.
  return books_->post_unit(vouchers, {});
} catch (...) {
  internal::stop_on_exception();
}

Result<std::vector<Result<std::string>>> Ledger::post_vouchers(
    std::vector<Voucher> vouchers, const std::vector<std::string>& retry_keys) noexcept try {
  // post_unit looks a key up by its voucher's position, so a shorter list would be read past its
  // end.
  if (retry_keys.size() != vouchers.size()) {
    return fail(ErrorKind::kInvalidArgument, "one retry key (or \"\") for each voucher");
  }
  const std::vector<std::string_view> keys(retry_keys.begin(), retry_keys.end());
  WriteLock unit(books_->units.mutex());
  return books_->post_unit(vouchers, keys);
} catch (...) {
  internal::stop_on_exception();
}

// Works in three stages: next_event checks vouchers one by one and yields their events, commit
// stamps the leaves and hands the postings to the journal, and the last part moves balances, files
// vouchers and notes keys. Until that last part everything lies in local containers, so a failed
// publish leaves the books as they were. A refused voucher gets its own error in the results and
// does not stop the others.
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
  // AccountTotals can be neither copied nor moved, since its span may point into its own array; a
  // deque adds and drops elements at its end without moving the rest.
  std::deque<AccountTotals> totals;
  std::vector<std::size_t> accepted;
  std::unordered_map<LedgerAccount*, BalancePaisa> balances;
  std::vector<LedgerAccount*> touched;  // in order of first touch
  // Read once, so that the whole unit is judged by the same closing date.
  const std::int64_t closed = closed_end.load();

  {
    WriteLock lock(accounts.mutex());
    StringMap<LedgerAccount>& by_id = accounts.write();
    // Checks voucher `i` against the balances the accepted ones leave; on success, takes it.
    const auto take = [&](std::size_t i) -> Result<Sums> {
      const Result<Sums> sums = check_voucher(vouchers[i], closed);
      if (!sums) return sums;
      AccountTotals& lines = totals.emplace_back(vouchers[i].entries);
      // Pending balances come before stored ones. With an account at 100, a first voucher debiting
      // 50 leaves 150 pending, and a second crediting 30 starts from there and leaves 120.
      Status worked = lines.work_out(by_id, [&balances](LedgerAccount& account) {
        const auto pending = balances.find(&account);
        return pending != balances.end() ? pending->second : account.balance_paisa;
      });
      if (!worked) {
        totals.pop_back();
        return std::unexpected(std::move(worked.error()));
      }
      for (const AccountTotals::Total& total : lines.totals()) {
        // The second member is true only for a new entry, so an account used by several vouchers
        // is listed once and reaches the journal with its final balance.
        if (balances.insert_or_assign(total.account, total.new_balance).second) {
          touched.push_back(total.account);
        }
      }
      return sums;
    };
    std::size_t next_voucher = 0;
    // The index lives outside the lambda, so each call resumes after the voucher taken last.
    // Refused and repeated vouchers are dealt with on the way, and an empty return means none are
    // left.
    const auto next_event = [&](std::string_view head) -> std::optional<BusinessEvent> {
      for (; next_voucher < vouchers.size(); ++next_voucher) {
        const std::size_t i = next_voucher;
        if (const std::string_view key = key_of(i); !key.empty()) {
          if (const KeyUse* before = standing_key(used, key)) {
            if (before->posting == nullptr) {
              results[i] = std::unexpected(key_used_otherwise(key, *before, "a posting"));
            } else {
              results[i] = before->voucher_id;
            }
            continue;
          }
          if (const auto earlier = keyed.find(key); earlier != keyed.end()) {
            // The earlier voucher is accepted but has no result yet, as the unit may still fail,
            // so the answer is copied at the end.
            repeats.emplace_back(i, earlier->second);
            continue;
          }
        }
        Result<Sums> sums = take(i);
        if (!sums) {
          results[i] = std::unexpected(std::move(sums.error()));
          continue;
        }
        // The return below skips the loop's own increment; without this the next call would take
        // the same voucher again.
        ++next_voucher;
        accepted.push_back(i);
        // Only an accepted voucher claims its key. If the first one with a key is refused, a later
        // one in the unit with the same key is still tried.
        if (!key_of(i).empty()) keyed.emplace(key_of(i), i);
        // Built before the voucher is moved into its node, because it reads the id and type from
        // it.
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
    // With records, two vouchers give four leaves: 0 and 2 are the events, 1 and 3 their records.
    const std::size_t step = recorded ? 2 : 1;
    const auto commit = [&](std::span<const AuditLeaf> leaves) -> Status {
      auto node = nodes.begin();
      for (std::size_t i = 0; i < leaves.size(); i += step) {
        (node++)->leaf = LeafStamp{leaves[i].index, leaves[i].timestamp_ms};
      }
      // The nodes are stamped before this return because filing orders vouchers by leaf even
      // without a journal.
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
    // The accounts lock has been held since the first check, so no other posting has moved these
    // balances and the pending ones can be stored as they are.
    for (LedgerAccount* account : touched) account->balance_paisa = balances[account];
  }

  auto lines = totals.begin();
  auto node = nodes.begin();
  for (const std::size_t i : accepted) {
    // The id comes from the node, since the caller's voucher was moved from. The accepted indexes,
    // nodes and totals run in the same order and advance together.
    results[i] = node->voucher.voucher_id;
    // The accepted vouchers' lines are the first ones taken; refused ones' were given back.
    const StoredVoucher* const filed_at = file(*node++, *lines++, /*restoring=*/false);
    // A key whose posting was cancelled is used again: it names the new posting from now on.
    if (!key_of(i).empty()) {
      units.write().insert_or_assign(std::string(key_of(i)), KeyUse{*results[i], filed_at});
    }
  }
  // Runs after the loop has set the earlier results: if vouchers 0 and 2 share a key, voucher 2
  // gets the id of voucher 0.
  for (const auto& [i, earlier] : repeats) results[i] = results[earlier];
  return results;
}

Status Ledger::restore_account(const LedgerAccount& account) {
  LedgerAccount fresh = account;
  // Restoring the vouchers builds the balance up again. Keeping a saved 500 and then restoring the
  // voucher that made it would give 1000.
  fresh.balance_paisa = 0;
  WriteLock lock(books_->accounts.mutex());
  if (!books_->accounts.write().emplace(fresh.id, std::move(fresh)).second) {
    // The message takes the id from the parameter, as the local copy may have been moved from.
    return fail(ErrorKind::kAlreadyExists, "Ledger ID " + account.id + " already exists");
  }
  return {};
}

Status Ledger::restore_voucher(FiledVoucher filed, std::string_view retry_key) {
  // The real closing date is not used, because a restored voucher may well be dated in a period
  // that was closed after it was posted.
  if (Result<Sums> sums = check_voucher(filed.voucher, kOpenBooks); !sums) {
    return std::unexpected(std::move(sums.error()));
  }
  AccountTotals totals(filed.voucher.entries);
  if (Status applied = books_->apply(totals); !applied) return applied;
  const StoredVoucher* const posting = books_->file(filed, totals, /*restoring=*/true);
  if (!retry_key.empty()) {  // restored in leaf order: a key used again names its last posting
    WriteLock unit(books_->units.mutex());
    books_->units.write().insert_or_assign(std::string(retry_key),
                                           Books::KeyUse{filed.voucher.voucher_id, posting});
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
  // By now each account has been found and its new balance fits, so a voucher moves all of its
  // balances or none.
  for (const AccountTotals::Total& total : totals.totals()) {
    total.account->balance_paisa = total.new_balance;
  }
  return {};
}

const StoredVoucher* Ledger::Books::file(const FiledVoucher& filing, const AccountTotals& totals,
                                         bool restoring) noexcept try {
  StoredVoucher stored{PackedVoucher(filing.voucher), filing.leaf, filing.cancelled};
  WriteLock lock(filed.mutex());
  Filed& book = filed.write();
  // Adding at the end of a deque leaves the other elements where they are. The indexes and retry
  // keys hold pointers to them, so that must stay true of any other container.
  StoredVoucher& voucher = book.vouchers.emplace_back(std::move(stored));
  // A change leaf of 0 means the voucher was never altered or cancelled.
  if (filing.changed.index != 0) book.changed.insert_or_assign(filing.leaf.index, filing.changed);
  index(book, voucher, totals, restoring);
  // Almost always the last leaf: found from the back.
  auto place = book.by_leaf.end();
  while (place != book.by_leaf.begin() && std::prev(place)->first > voucher.leaf.index) --place;
  // Keeps the list sorted for the binary search in at_leaf: filing leaf 7 into 4, 5, 8 steps back
  // over 8 and lands after 5.
  book.by_leaf.emplace(place, voucher.leaf.index, &voucher);
  const ledger::DatedVoucher dated{&voucher, voucher.voucher.timestamp_ms()};
  if (restoring) {
    book.by_date.add_unsorted(dated);
    unsettled.store(true);
  } else {
    book.by_date.insert(dated);
  }
  return &voucher;
} catch (...) {
  internal::stop_on_exception();
}

// Adds one posting for each account, not for each line: debit lines of 100 and 50 on one account
// become a posting with debits of 150. The posting keeps the voucher's address, so the voucher
// must be the one stored in the books.
void Ledger::Books::index(Filed& book, const StoredVoucher& voucher, const AccountTotals& totals,
                          bool restoring) {
  for (const AccountTotals::Total& total : totals.totals()) {
    PostingIndex& postings = book.by_account[std::string(total.id)];
    const Posting posting{&voucher, voucher.voucher.timestamp_ms(), total.debits, total.credits};
    if (restoring) {
      postings.add_unsorted(posting);  // file() marks the books unsettled
    } else {
      postings.insert(posting);
    }
  }
}

// Works the accounts out again from the stored lines and finds each posting by date and leaf, so
// it must run while the voucher still has the lines and date it was indexed with. The day book and
// the leaf list are left alone.
void Ledger::Books::unindex(Filed& book, const StoredVoucher& voucher) {
  const AccountTotals totals(voucher.voucher);
  for (const AccountTotals::Total& total : totals.totals()) {
    const auto found = book.by_account.find(total.id);
    if (found == book.by_account.end()) continue;
    (void)found->second.erase(date_key(voucher), &voucher);
  }
}

void Ledger::finish_restoring() { books_->settle_all(); }

void Ledger::Books::settle_all() {
  // Tested without the lock, so a call with nothing waiting costs one atomic read. The flag is
  // cleared last, once the postings and the day book are in order.
  if (!unsettled.load()) return;
  WriteLock lock(filed.mutex());
  Filed& book = filed.write();
  for (auto& [id, postings] : book.by_account) postings.settle();
  book.by_date.settle();
  unsettled.store(false);
}

const Ledger::Books::KeyUse* Ledger::Books::standing_key(const StringMap<KeyUse>& keys,
                                                         std::string_view key) {
  if (key.empty()) return nullptr;
  const auto used = keys.find(key);
  // A change's key has no posting and so always stands, and the null test also guards the read of
  // the cancelled mark. A cancelled posting frees its key for another use.
  if (used == keys.end() || (used->second.posting && used->second.posting->cancelled)) {
    return nullptr;
  }
  return &used->second;
}

Error Ledger::Books::key_used_otherwise(std::string_view key, const KeyUse& use,
                                        std::string_view now) {
  // A cancellation of voucher V7 at leaf 12 reads "the retry key k1 was used by the cancellation
  // of voucher V7 (leaf 12); a posting takes a key of its own".
  const char* was = use.posting != nullptr                       ? "the posting of voucher "
                    : use.change == BookChange::Kind::kCancelled ? "the cancellation of voucher "
                                                                 : "the alteration of voucher ";
  return Error(
      ErrorKind::kAlreadyExists,
      "the retry key " + std::string(key) + " was used by " + was + use.voucher_id +
          (use.posting != nullptr ? "" : " (leaf " + std::to_string(use.changed_leaf) + ")") +
          "; " + std::string(now) + " takes a key of its own");
}

}  // namespace halvercott
