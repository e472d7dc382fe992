#include "ledger/posting_index.hpp"

#include <algorithm>

namespace halvercott::ledger {

namespace {

// Whether `entry` comes before `key`: by date, and by leaf only between entries of one date, so
// that a search reads the voucher behind an entry only on a tie.
constexpr auto kBefore = [](const auto& entry, const DateKey& key) {
  return entry.date_ms < key.first ||
         (entry.date_ms == key.first && entry.filed->leaf.index < key.second);
};
constexpr auto kOrder = [](const auto& a, const auto& b) {
  return a.date_ms < b.date_ms ||
         (a.date_ms == b.date_ms && a.filed->leaf.index < b.filed->leaf.index);
};

}  // namespace

template <typename Entry>
typename SortedBlocks<Entry>::Place SortedBlocks<Entry>::place_of(DateKey key) const {
  // The first block whose last posting is not before `key`; past the last block, its end.
  const auto block = std::lower_bound(
      blocks_.begin(), blocks_.end(), key,
      [](const Block& b, const DateKey& k) { return kBefore(b.postings.back(), k); });
  if (block == blocks_.end()) {
    return blocks_.empty() ? Place{} : Place{blocks_.size() - 1, blocks_.back().postings.size()};
  }
  const auto at = std::lower_bound(block->postings.begin(), block->postings.end(), key,
                                   [](const Entry& e, const DateKey& k) { return kBefore(e, k); });
  return {static_cast<std::size_t>(block - blocks_.begin()),
          static_cast<std::size_t>(at - block->postings.begin())};
}

template <typename Entry>
std::uint64_t SortedBlocks<Entry>::moved_before(std::size_t block) const {
  std::uint64_t sum = 0;
  for (std::size_t i = block; i > 0; i &= i - 1) sum += tree_[i];
  return sum;
}

template <typename Entry>
BalancePaisa SortedBlocks<Entry>::balance_at(Place at) const {
  if (blocks_.empty()) return 0;
  std::uint64_t sum = moved_before(at.block);
  const std::vector<Entry>& postings = blocks_[at.block].postings;
  for (std::size_t i = 0; i < at.index; ++i) sum += postings[i].moved();
  return static_cast<BalancePaisa>(sum);
}

template <typename Entry>
BalancePaisa SortedBlocks<Entry>::balance_before(DateKey key) const {
  return balance_at(place_of(key));
}

template <typename Entry>
void SortedBlocks<Entry>::add_to_tree(std::size_t block, std::uint64_t moved) {
  for (std::size_t i = block + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += moved;
}

template <typename Entry>
void SortedBlocks<Entry>::build_tree() {
  // Each entry holds its own block's sum, then passes it up to its parent: linear in the blocks.
  tree_.assign(blocks_.size() + 1, 0);
  for (std::size_t i = 1; i < tree_.size(); ++i) {
    tree_[i] += blocks_[i - 1].moved;
    if (const std::size_t parent = i + (i & (~i + 1)); parent < tree_.size()) {
      tree_[parent] += tree_[i];
    }
  }
}

template <typename Entry>
void SortedBlocks<Entry>::insert(const Entry& posting) {
  settle();
  if (blocks_.empty()) {
    build_blocks({posting});
    return;
  }
  const Place at = place_of(posting.key());
  Block& block = blocks_[at.block];
  block.postings.insert(block.postings.begin() + static_cast<std::ptrdiff_t>(at.index), posting);
  block.moved += posting.moved();
  add_to_tree(at.block, posting.moved());
  if (block.postings.size() <= kMaxBlock) return;
  // Split in two halves; the tree is built again over the blocks.
  Block upper;
  const auto half = block.postings.begin() + static_cast<std::ptrdiff_t>(kMaxBlock / 2);
  upper.postings.assign(half, block.postings.end());
  block.postings.erase(half, block.postings.end());
  for (const Entry& moved : upper.postings) upper.moved += moved.moved();
  block.moved -= upper.moved;
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block) + 1, std::move(upper));
  build_tree();
}

template <typename Entry>
bool SortedBlocks<Entry>::erase(DateKey key, const StoredVoucher* filed) {
  settle();
  const Place at = place_of(key);
  if (at.block >= blocks_.size()) return false;
  Block& block = blocks_[at.block];
  if (at.index >= block.postings.size() || block.postings[at.index].filed != filed) return false;
  const std::uint64_t moved = block.postings[at.index].moved();
  block.postings.erase(block.postings.begin() + static_cast<std::ptrdiff_t>(at.index));
  block.moved -= moved;
  if (block.postings.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at.block));
    build_tree();
  } else {
    add_to_tree(at.block, std::uint64_t{0} - moved);
  }
  return true;
}

template <typename Entry>
void SortedBlocks<Entry>::build_blocks(std::vector<Entry> postings) {
  blocks_.clear();
  constexpr std::size_t kFill = kMaxBlock / 2;
  blocks_.reserve(postings.size() / kFill + 1);
  for (std::size_t first = 0; first < postings.size(); first += kFill) {
    Block& block = blocks_.emplace_back();
    const std::size_t end = std::min(postings.size(), first + kFill);
    block.postings.assign(postings.begin() + static_cast<std::ptrdiff_t>(first),
                          postings.begin() + static_cast<std::ptrdiff_t>(end));
    for (const Entry& posting : block.postings) block.moved += posting.moved();
  }
  build_tree();
}

template <typename Entry>
void SortedBlocks<Entry>::settle() {
  if (unsorted_.empty()) return;
  std::ranges::sort(unsorted_, kOrder);
  // The postings held, in order, and room after them; the new ones merged in from the back, so
  // that no posting held is moved before its place is final. (No std::inplace_merge: its
  // temporary buffer is deprecated in the standard library clang builds against.)
  std::vector<Entry> all;
  all.reserve(size());
  for (const Block& block : blocks_) {
    all.insert(all.end(), block.postings.begin(), block.postings.end());
  }
  std::size_t held = all.size();
  std::size_t added = unsorted_.size();
  all.resize(held + added);
  for (std::size_t to = all.size(); added > 0; --to) {
    if (held > 0 && kOrder(unsorted_[added - 1], all[held - 1])) {
      all[to - 1] = all[--held];
    } else {
      all[to - 1] = unsorted_[--added];
    }
  }
  unsorted_.clear();
  unsorted_.shrink_to_fit();
  build_blocks(std::move(all));
}

template <typename Entry>
std::size_t SortedBlocks<Entry>::size() const {
  std::size_t count = unsorted_.size();
  for (const Block& block : blocks_) count += block.postings.size();
  return count;
}

template class SortedBlocks<Posting>;
template class SortedBlocks<DatedVoucher>;

}  // namespace halvercott::ledger
