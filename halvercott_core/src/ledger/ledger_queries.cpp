// The ledger's reading: accounts, vouchers, the trial balance, statements, the day book, the
// edit log and balances at a date.
#include <iterator>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>

#include "ledger/ledger_books.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

// Answers questions about the books from memory, under read locks, and mostly hands back copies
// that outlive the lock. Current balances come from the accounts map; date ranges come from two
// sorted indexes, by_date for whole vouchers and by_account for postings. Those indexes can hold
// entries still waiting to be merged, so the reads that search them call settle_all() first and
// take the filed lock after it. Cancelled vouchers are left out of the plain voucher lists but
// kept in the day book and in lookups by leaf or id.
std::optional<LedgerAccount> Ledger::account(std::string_view id) const {
  ReadLock lock(books_->accounts.mutex());
  const StringMap<LedgerAccount>& by_id = books_->accounts.read();
  const auto found = by_id.find(id);
  if (found == by_id.end()) return std::nullopt;
  return found->second;
}

// Copied in the map's own order; trial_balance() and balances_at() sort the result by id
// themselves.
std::vector<LedgerAccount> Ledger::accounts() const {
  ReadLock lock(books_->accounts.mutex());
  std::vector<LedgerAccount> out;
  out.reserve(books_->accounts.read().size());
  for (const auto& [id, account] : books_->accounts.read()) out.push_back(account);
  return out;
}

// Cancelled vouchers count too, so this can exceed the size of vouchers().
std::size_t Ledger::voucher_count() const {
  ReadLock lock(books_->filed.mutex());
  return books_->filed.read().vouchers.size();
}

std::vector<Voucher> Ledger::vouchers() const {
  ReadLock lock(books_->filed.mutex());
  const std::deque<StoredVoucher>& filed = books_->filed.read().vouchers;
  std::vector<Voucher> out;
  out.reserve(filed.size());
  for (const StoredVoucher& voucher : filed) {
    if (!voucher.cancelled) out.push_back(voucher.voucher.unpack());
  }
  return out;
}

namespace {

// Calls `take(stored)` for each voucher standing dated within [from_ms, to_ms], in filing order:
// the range's leaves are marked from the day book's dates, then taken in leaf order, since
// vouchers are filed as their leaves are chained. REQUIRES: the book's read lock is held.
template <typename Book, typename Take>
void each_in_range(const Book& book, std::int64_t from_ms, std::int64_t to_ms, Take&& take) {
  std::vector<bool> in_range;
  std::size_t count = 0;
  // With leaf 0 the key sorts at or before every voucher dated from_ms, so both ends of the range
  // are included.
  book.by_date.visit_from(DateKey{from_ms, 0}, [&](const ledger::DatedVoucher& dated, auto) {
    if (dated.date_ms > to_ms) return false;
    if (dated.filed->cancelled) return true;
    const std::uint64_t leaf = dated.filed->leaf.index;
    // At least doubles on growth, so a long range is not resized leaf by leaf: with 8 marks, leaf
    // 8 gives max(9, 16) = 16.
    if (leaf >= in_range.size())
      in_range.resize(std::max<std::uint64_t>(leaf + 1, 2 * in_range.size()));
    in_range[leaf] = true;
    ++count;
    return true;
  });
  std::size_t seen = 0;
  for (const auto& [leaf, stored] : book.by_leaf) {
    // The marks were counted, so the walk ends after the last one instead of running through the
    // remaining leaves.
    if (seen == count) break;
    if (leaf >= in_range.size() || !in_range[leaf]) continue;
    ++seen;
    take(*stored);
  }
}

}  // namespace

// `visit` runs while the filed lock is held, so it must not call anything that changes the ledger:
// that writer would wait for this very lock. The lines are gathered in one buffer, refilled for
// each voucher, so a visitor should copy what it keeps.
void Ledger::visit_vouchers(std::int64_t from_ms, std::int64_t to_ms,
                            std::span<const VoucherType> types,
                            const std::function<void(const VoucherView&)>& visit) const {
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  std::vector<VoucherView::Line> lines;
  // Each voucher's block is read once, in the second pass, its type too.
  each_in_range(books_->filed.read(), from_ms, to_ms, [&](const StoredVoucher& stored) {
    const ledger::PackedVoucher& packed = stored.voucher;
    if (!types.empty() && std::ranges::find(types, packed.voucher_type()) == types.end()) return;
    lines.clear();
    std::size_t i = 0;
    packed.for_each_line([&](const ledger::PackedVoucher::Line& line) {
      // The counter pairs a line with its tax by position, so it has to advance on every line.
      lines.push_back({line.ledger_id, line.amount_paisa, line.is_debit, packed.line_tax(i++)});
    });
    visit(VoucherView{packed.voucher_id(), packed.voucher_type(), packed.timestamp_ms(), lines});
  });
}

// Filing order, not date order: a voucher filed late with an early date comes last here but first
// in day_book().
std::vector<Voucher> Ledger::vouchers(std::int64_t from_ms, std::int64_t to_ms) const {
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  std::vector<Voucher> out;
  each_in_range(books_->filed.read(), from_ms, to_ms,
                [&out](const StoredVoucher& stored) { out.push_back(stored.voucher.unpack()); });
  return out;
}

// Several vouchers can share an id, so every filed one is compared and all matches are returned,
// lowest leaf first; an unknown id gives an empty list.
std::vector<FiledVoucher> Ledger::vouchers_with_id(std::string_view voucher_id) const {
  std::vector<FiledVoucher> out;
  {
    ReadLock lock(books_->filed.mutex());
    const Books::Filed& book = books_->filed.read();
    for (const StoredVoucher& filed : book.vouchers) {
      if (filed.voucher.voucher_id() == voucher_id) out.push_back(book.unpack(filed));
    }
  }
  std::ranges::sort(out, {}, [](const FiledVoucher& f) { return f.leaf.index; });
  return out;
}

Result<TrialBalance> Ledger::trial_balance() const {
  TrialBalance trial{accounts(), 0, 0};
  std::ranges::sort(trial.accounts, {}, &LedgerAccount::id);
  for (const LedgerAccount& account : trial.accounts) {
    // Negated after the cast, in Paisa: -500 becomes 500, and the lowest balance, which has no
    // positive counterpart in its signed type, still gets its magnitude.
    const auto magnitude = account.balance_paisa >= 0
                               ? static_cast<Paisa>(account.balance_paisa)
                               : Paisa{0} - static_cast<Paisa>(account.balance_paisa);
    Paisa& side = account.balance_paisa >= 0 ? trial.debit_total_paisa : trial.credit_total_paisa;
    // Compared by subtraction so that the test itself cannot wrap: were the maximum 255 and the
    // side at 200, 55 would be accepted and 56 refused.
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
    // Checked apart from the postings, so an unknown account is an error while a known one without
    // postings gets a page with no lines.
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
  // Leaf 0 means no cursor, so the listing starts from the earliest posting.
  if (request.after_leaf != 0) {
    const StoredVoucher* const cursor = book.at_leaf(request.after_leaf);
    if (cursor == nullptr) {
      return fail(ErrorKind::kInvalidArgument,
                  "leaf " + std::to_string(request.after_leaf) + " announced no voucher");
    }
    const DateKey after = date_key(*cursor);
    // The smallest key after the cursor: date 1000 with leaf 7 gives {1000, 8}, so the posting
    // already listed is not repeated. At the highest leaf number, adding one would wrap to 0 and
    // start that date again, so the next date is used.
    from = after.second == std::numeric_limits<std::uint64_t>::max()
               ? DateKey{after.first + 1, 0}
               : DateKey{after.first, after.second + 1};
  }
  // The later start wins, so a caller can send the same from_ms with each page.
  if (request.from_ms) from = std::max(from, DateKey{*request.from_ms, 0});
  const auto found = book.by_account.find(account_id);
  if (found == book.by_account.end()) return page;
  const PostingIndex& postings = found->second;
  // The sum of what was posted before this page, so a later page carries on from the last balance
  // of the one before, if nothing changed in between.
  page.opening_balance_paisa = postings.balance_before(from);
  postings.visit_from(from, [&](const Posting& posting, BalancePaisa balance_after) {
    if (request.to_ms && posting.date_ms > *request.to_ms) return false;
    // Reached only when a further posting lies within the range: with a limit of 2, three postings
    // set next_after_leaf and two do not.
    if (page.lines.size() == request.limit) {
      page.next_after_leaf = page.lines.back().leaf.index;
      return false;
    }
    const ledger::PackedVoucher& voucher = posting.filed->voucher;
    page.lines.push_back(StatementLine{posting.filed->leaf, posting.date_ms,
                                       std::string(voucher.voucher_id()), voucher.voucher_type(),
                                       std::string(voucher.narration()), posting.debits,
                                       posting.credits, balance_after});
    return true;
  });
  return page;
}

std::optional<FiledVoucher> Ledger::voucher_at(std::uint64_t leaf) const {
  ReadLock lock(books_->filed.mutex());
  const Books::Filed& book = books_->filed.read();
  const StoredVoucher* const found = book.at_leaf(leaf);
  if (found == nullptr) return std::nullopt;
  return book.unpack(*found);
}

std::optional<std::string> Ledger::retry_key_stands(std::string_view retry_key) const {
  // change() holds this lock for writing throughout, so a key in use right now is answered after
  // that change has finished.
  ReadLock unit(books_->units.mutex());
  const Books::KeyUse* used = Books::standing_key(books_->units.read(), retry_key);
  if (used == nullptr) return std::nullopt;
  return used->voucher_id;
}

std::vector<FiledVoucher> Ledger::day_book(std::int64_t from_ms, std::int64_t to_ms) const {
  return day_book(from_ms, to_ms, 0, std::numeric_limits<std::size_t>::max());
}

// By date, then by leaf, cancelled vouchers included. `skip` and `limit` count only vouchers that
// pass the filter: skip 2 with limit 3 returns the third to the fifth match.
std::vector<FiledVoucher> Ledger::day_book(std::int64_t from_ms, std::int64_t to_ms,
                                           std::size_t skip, std::size_t limit,
                                           const DayBookFilter& filter) const {
  const auto wanted = [&filter](const ledger::PackedVoucher& voucher) {
    if (filter.voucher_type && voucher.voucher_type() != *filter.voucher_type) return false;
    if (filter.account.empty()) return true;
    bool touches = false;
    voucher.for_each_line([&](const ledger::PackedVoucher::Line& line) {
      touches = touches || line.ledger_id == filter.account;
    });
    return touches;
  };
  std::vector<FiledVoucher> out;
  books_->settle_all();
  ReadLock lock(books_->filed.mutex());
  const Books::Filed& book = books_->filed.read();
  book.by_date.visit_from(DateKey{from_ms, 0}, [&](const ledger::DatedVoucher& dated, auto) {
    if (dated.date_ms > to_ms || out.size() == limit) return false;
    if (!wanted(dated.filed->voucher)) return true;
    if (skip > 0) {
      --skip;
      return true;
    }
    out.push_back(book.unpack(*dated.filed));
    return true;
  });
  return out;
}

std::vector<BookChange> Ledger::edit_log(std::optional<std::int64_t> from_ms,
                                         std::optional<std::int64_t> to_ms) const {
  std::vector<BookChange> out;
  ReadLock lock(books_->filed.mutex());
  for (const BookChange& change : books_->filed.read().changes) {
    // Tested against the time the change was chained, not the date of its voucher; both ends are
    // inclusive, and a missing bound leaves that side open.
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
    // The copied balance is the current one, so it is cleared first; an account without postings
    // then reports zero.
    account.balance_paisa = 0;
    const auto found = by_account.find(account.id);
    if (found == by_account.end()) continue;
    // The highest leaf number makes the key sort after the postings dated at_ms, so they count:
    // with +500 at 1000 and -200 at 2000, asking at 1000 gives 500 and at 2000 gives 300.
    account.balance_paisa =
        found->second.balance_before(DateKey{at_ms, std::numeric_limits<std::uint64_t>::max()});
  }
  return out;
}

std::optional<BookDay> Ledger::closed_through() const { return books_->closed_day(); }

std::optional<BookDay> Ledger::Books::closed_day() const {
  // Loaded once, so the test for open books and the conversion to a day see the same value even if
  // a closing lands in between.
  const std::int64_t end = closed_end.load();
  if (end == kOpenBooks) return std::nullopt;
  return day_of(end);
}

}  // namespace halvercott
