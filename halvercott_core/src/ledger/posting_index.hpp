// One account's postings in date order, with their sums, so that a posting is added or taken
// off, and the balance before a date is asked, without working out again the running balance of
// every posting after it.
//
// The postings are kept in blocks of a few hundred, each in date order and each knowing the sum
// it moves the account by; a Fenwick tree over the blocks' sums gives the sum of every block
// before one in a logarithmic number of steps. Adding or taking off a posting touches its block
// (at most kMaxBlock postings moved) and the tree (log of the number of blocks); the balance
// before a date is the tree's sum before its block plus the block's own postings before it. A
// block grown past kMaxBlock is split in two, and the tree built again over the blocks, once
// every kMaxBlock / 2 postings added to a block at the most.
//
// Postings restored in bulk, out of date order (the books read back), are added unsorted and
// put in their places at once by settle(): a sort of the new postings, a merge with those held,
// and the blocks and the tree built over the result, with no posting inserted one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "halvercott/ledger/ledger.hpp"
#include "ledger/stored_voucher.hpp"

namespace halvercott::ledger {

// Where a posting or voucher stands in date order: its date, then its leaf.
using DateKey = std::pair<std::int64_t, std::uint64_t>;

// One posting on an account, as its statement lists it: the filed voucher, its date (kept here
// so that a search by date stays within the account's own list), and the voucher's lines on the
// account.
struct Posting {
  const StoredVoucher* filed = nullptr;
  std::int64_t date_ms = 0;
  Paisa debits = 0;
  Paisa credits = 0;

  [[nodiscard]] DateKey key() const { return {date_ms, filed->leaf.index}; }
  // What it moves the account's balance by, in two's complement.
  [[nodiscard]] std::uint64_t moved() const { return debits - credits; }
};

// Entries in date order, in blocks with their sums: an account's postings (PostingIndex), or the
// day book's vouchers by date (DayIndex, whose entries move nothing).
template <typename Entry>
class SortedBlocks {
 public:
  static constexpr std::size_t kMaxBlock = 512;

  // Adds `posting` in its place, the postings added unsorted put in theirs first. REQUIRES: no
  // posting of the same key held.
  void insert(const Entry& posting);

  // Adds `posting` to be put in its place by settle().
  void add_unsorted(const Entry& posting) { unsorted_.push_back(posting); }
  [[nodiscard]] bool settled() const { return unsorted_.empty(); }
  // Puts every posting added unsorted in its place.
  void settle();

  // Takes off the posting of `key` for `filed` (settling first); false when there is none.
  bool erase(DateKey key, const StoredVoucher* filed);

  // The account's balance from the postings before `key` (all of them for a key past the last),
  // in two's complement as running balances are. REQUIRES: settled().
  [[nodiscard]] BalancePaisa balance_before(DateKey key) const;

  // Calls `visit(posting, balance_after)` for each posting from the first at or after `from`, in
  // date order, until it returns false. REQUIRES: settled().
  template <typename Visit>
  void visit_from(DateKey from, Visit&& visit) const {
    Place at = place_of(from);
    BalancePaisa balance = balance_at(at);
    for (std::size_t b = at.block; b < blocks_.size(); ++b) {
      const std::vector<Entry>& postings = blocks_[b].postings;
      for (std::size_t i = b == at.block ? at.index : 0; i < postings.size(); ++i) {
        balance =
            static_cast<BalancePaisa>(static_cast<std::uint64_t>(balance) + postings[i].moved());
        if (!visit(postings[i], balance)) return;
      }
    }
  }

  [[nodiscard]] std::size_t size() const;

 private:
  struct Block {
    std::vector<Entry> postings;  // in date order
    std::uint64_t moved = 0;      // the sum of what they move the balance by
  };
  // The block where `key` is or would go, and its index there.
  struct Place {
    std::size_t block = 0;
    std::size_t index = 0;
  };

  [[nodiscard]] Place place_of(DateKey key) const;
  // The balance from every posting before `at`.
  [[nodiscard]] BalancePaisa balance_at(Place at) const;
  // The sum moved by the blocks before block `block`.
  [[nodiscard]] std::uint64_t moved_before(std::size_t block) const;
  void add_to_tree(std::size_t block, std::uint64_t moved);
  void build_tree();
  // Splits `postings`, in date order, into blocks of half kMaxBlock and builds the tree.
  void build_blocks(std::vector<Entry> postings);

  std::vector<Block> blocks_;
  std::vector<std::uint64_t> tree_;  // Fenwick tree over the blocks' sums, from index 1
  std::vector<Entry> unsorted_;
};

// A voucher in the day book: where it is filed and its date, 16 bytes.
struct DatedVoucher {
  const StoredVoucher* filed = nullptr;
  std::int64_t date_ms = 0;

  [[nodiscard]] DateKey key() const { return {date_ms, filed->leaf.index}; }
  [[nodiscard]] static std::uint64_t moved() { return 0; }
};

using PostingIndex = SortedBlocks<Posting>;
using DayIndex = SortedBlocks<DatedVoucher>;

extern template class SortedBlocks<Posting>;
extern template class SortedBlocks<DatedVoucher>;

}  // namespace halvercott::ledger
