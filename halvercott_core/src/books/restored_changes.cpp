/*
 * Makes the changes of kept books again on the ledger, in leaf order, while the vouchers are being
 * restored. make_before deals with those ahead of a given leaf, and alter with an alteration whose
 * new version is at hand; both go through make. The order matters because make takes the earlier
 * state from the ledger as it stands at that moment, and a change made out of turn could carry the
 * wrong one.
 */
#include "books/restored_changes.hpp"

#include <utility>

namespace halvercott::books {

namespace {

std::unexpected<Error> inconsistent(std::string what) {
  return std::unexpected(Error(ErrorKind::kInconsistent, std::move(what)));
}

std::string where_of(std::int64_t leaf) {
  return "book_changes: leaf " + std::to_string(leaf) + ": ";
}

}  // namespace

Result<Voucher> standing_before(const Ledger& ledger, std::uint64_t voucher_leaf,
                                const std::string& where) {
  std::optional<FiledVoucher> filed = ledger.voucher_at(voucher_leaf);
  // A cancelled voucher does not count as standing, so a further change of it fails.
  if (!filed || filed->cancelled) {
    return inconsistent(where + "changes leaf " + std::to_string(voucher_leaf) +
                        ", which holds no voucher standing");
  }
  return std::move(filed->voucher);
}

Status RestoredChanges::make_before(std::optional<std::int64_t> leaf,
                                    std::unordered_map<std::int64_t, std::string>& keys) {
  // With changes at leaves 4, 7 and 12 and leaf 9 given, 4 and 7 are made and 12 waits. The
  // comparison is strict, so a change at the given leaf itself is left for alter.
  while (!pending_.empty() && (!leaf || pending_.begin()->first < *leaf)) {
    // A copy, not a reference, because at is still used as the key when its entry is erased.
    const auto [at, row] = *pending_.begin();
    if (row.kind == static_cast<std::int64_t>(BookChange::Kind::kAltered)) {
      return inconsistent(where_of(at) + "an alteration without its new version in vouchers");
    }
    std::string key;
    if (const auto found = keys.find(at); found != keys.end()) {
      key = std::move(found->second);
      keys.erase(found);
    }
    if (Status made = make(at, row, std::nullopt, key); !made) return made;
    pending_.erase(at);
  }
  return {};
}

Status RestoredChanges::alter(std::int64_t leaf, Voucher after, std::string retry_key) {
  const auto found = pending_.find(leaf);
  // A leaf without a pending change is a success with no effect; is_change tells the two cases
  // apart beforehand.
  if (found == pending_.end()) return {};
  if (found->second.kind != static_cast<std::int64_t>(BookChange::Kind::kAltered)) {
    return inconsistent("vouchers: leaf " + std::to_string(leaf) +
                        ": a voucher under a change that alters none");
  }
  if (Status made = make(leaf, found->second, std::move(after), retry_key); !made) return made;
  pending_.erase(found);
  return {};
}

Status RestoredChanges::make(std::int64_t leaf, const Row& row, std::optional<Voucher> after,
                             const std::string& retry_key) {
  const std::string where = where_of(leaf);
  BookChange change;
  change.leaf = LeafStamp{static_cast<std::uint64_t>(leaf), row.time_ms};
  change.user = row.user;
  switch (row.kind) {
    case static_cast<std::int64_t>(BookChange::Kind::kAltered):
    case static_cast<std::int64_t>(BookChange::Kind::kCancelled): {
      change.kind = static_cast<BookChange::Kind>(row.kind);
      // Checked before the cast to unsigned, which would turn -1 into 18446744073709551615.
      if (!row.voucher_leaf || *row.voucher_leaf <= 0) {
        return inconsistent(where + "a change of a voucher that names none");
      }
      change.voucher_leaf = static_cast<std::uint64_t>(*row.voucher_leaf);
      Result<Voucher> before = standing_before(ledger_, change.voucher_leaf, where);
      if (!before) return std::unexpected(std::move(before.error()));
      change.before = std::move(*before);
      change.after = std::move(after);
      break;
    }
    case static_cast<std::int64_t>(BookChange::Kind::kClosed):
      change.kind = BookChange::Kind::kClosed;
      if (row.closed_through) {
        change.closed_through = parse_day(*row.closed_through);
        if (!change.closed_through) {
          return inconsistent(where + "closed_through " + *row.closed_through + " is not a day");
        }
      }
      change.was_closed_through = ledger_.closed_through();
      break;
    default:
      return inconsistent(where + "kind " + std::to_string(row.kind) + " is not a kind of change");
  }
  // The record is compared before the ledger is touched, and before change is moved away.
  if (Status bound = records_.change(change, retry_key, where); !bound) return bound;
  if (Status made = ledger_.restore_change(std::move(change), retry_key); !made) {
    return inconsistent(where + std::string(made.error().message()));
  }
  return {};
}

}  // namespace halvercott::books
