// The Merkle tree's machinery, shared by the spine, the free functions and the audit export:
// a compact frontier that gives the root of a growing tree in logarithmic memory, and a node
// store that answers roots of any range and the RFC 9162 proofs.
//
// Not thread-safe: each user guards its own.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/spine/merkle.hpp"

namespace halvercott {

// The largest power of two smaller than `n`. REQUIRES: n > 1.
inline std::uint64_t merkle_split(std::uint64_t n) { return std::bit_floor(n - 1); }

// The tree's leaf for a chain leaf whose hash text is `hash_text`: SHA-256(00 || its digest).
// REQUIRES: is_hash_text(hash_text), or at least 64 hexadecimal digits.
inline MerkleHash tree_leaf_of_chain_hash(std::string_view hash_text) {
  return merkle_leaf_hash(*parse_merkle_hash(hash_text));
}

// The refusals of a claim about a tree that the tree cannot have, with their texts.
inline std::unexpected<Error> tree_size_past(std::uint64_t size, std::uint64_t leaves) {
  return fail(ErrorKind::kInvalidArgument, "tree size " + std::to_string(size) + " is past the " +
                                               std::to_string(leaves) + " leaves");
}
inline std::unexpected<Error> leaf_index_not_below(std::uint64_t index, std::uint64_t size) {
  return fail(ErrorKind::kInvalidArgument, "leaf index " + std::to_string(index) +
                                               " is not below the tree size " +
                                               std::to_string(size));
}
inline std::unexpected<Error> first_size_larger(std::uint64_t first, std::uint64_t second) {
  return fail(ErrorKind::kInvalidArgument, "the first size " + std::to_string(first) +
                                               " is larger than the second, " +
                                               std::to_string(second));
}

// The roots of the perfect subtrees a tree of `size()` leaves is made of, largest first: enough
// to give its root, and to grow it a leaf at a time, in memory logarithmic in its size.
class MerkleFrontier {
 public:
  void append(const MerkleHash& leaf_hash) {
    MerkleHash hash = leaf_hash;
    for (std::uint64_t index = size_; (index & 1) != 0; index >>= 1) {
      hash = merkle_node_hash(peaks_.back(), hash);
      peaks_.pop_back();
    }
    peaks_.push_back(hash);
    ++size_;
  }

  [[nodiscard]] std::uint64_t size() const { return size_; }

  [[nodiscard]] MerkleHash root() const {
    if (peaks_.empty()) return merkle_empty_root();
    MerkleHash root = peaks_.back();
    for (auto peak = peaks_.rbegin() + 1; peak != peaks_.rend(); ++peak) {
      root = merkle_node_hash(*peak, root);
    }
    return root;
  }

 private:
  std::vector<MerkleHash> peaks_;
  std::uint64_t size_ = 0;
};

// Every complete subtree's root above the leaves (level 1 and up: about 32 bytes per leaf). The
// leaves' own hashes are not kept: each query takes `leaf_at(i)`, a function giving leaf i's
// hash, for the few it needs. Appending a leaf costs one interior hash for each subtree it
// completes, one on average; a root or a proof costs a few hashes per level.
class MerkleNodes {
 public:
  // Adds the next leaf.
  void append(const MerkleHash& leaf_hash) {
    MerkleHash hash = leaf_hash;
    std::uint64_t index = size_;
    std::size_t level = 0;
    for (; (index & 1) != 0; index >>= 1) {
      const MerkleHash& left = level == 0 ? last_leaf_ : levels_[level - 1][index - 1];
      hash = merkle_node_hash(left, hash);
      if (++level > levels_.size()) levels_.emplace_back();
      levels_[level - 1].push_back(hash);
    }
    if (level == 0) last_leaf_ = hash;
    ++size_;
  }

  [[nodiscard]] std::uint64_t size() const { return size_; }

  // The root of leaves [begin, end). REQUIRES: begin < end <= size(), and `begin` a multiple of
  // the largest power of two not above end - begin (as every range the RFC's split makes is).
  template <typename LeafAt>
  [[nodiscard]] MerkleHash root(std::uint64_t begin, std::uint64_t end, LeafAt&& leaf_at) const {
    const std::uint64_t n = end - begin;
    if (n == 1) return leaf_at(begin);
    if (std::has_single_bit(n)) {
      const auto level = static_cast<std::size_t>(std::countr_zero(n));
      return levels_[level - 1][begin >> level];
    }
    const std::uint64_t k = merkle_split(n);
    return merkle_node_hash(root(begin, begin + k, leaf_at), root(begin + k, end, leaf_at));
  }

  // PATH(index, D[0:size]) of RFC 9162, 2.1.3.1. REQUIRES: index < size <= size().
  template <typename LeafAt>
  [[nodiscard]] std::vector<MerkleHash> inclusion_path(std::uint64_t index, std::uint64_t size,
                                                       LeafAt&& leaf_at) const {
    std::vector<MerkleHash> path;
    add_path(index, 0, size, leaf_at, path);
    return path;
  }

  // PROOF(first, D[0:second]) of RFC 9162, 2.1.4.1; empty for a first size of 0 or second.
  // REQUIRES: first <= second <= size().
  template <typename LeafAt>
  [[nodiscard]] std::vector<MerkleHash> consistency_path(std::uint64_t first, std::uint64_t second,
                                                         LeafAt&& leaf_at) const {
    std::vector<MerkleHash> path;
    if (first > 0 && first < second) add_subproof(first, 0, second, true, leaf_at, path);
    return path;
  }

 private:
  template <typename LeafAt>
  void add_path(std::uint64_t index, std::uint64_t begin, std::uint64_t end, LeafAt& leaf_at,
                std::vector<MerkleHash>& path) const {
    const std::uint64_t n = end - begin;
    if (n <= 1) return;
    const std::uint64_t k = merkle_split(n);
    if (index < k) {
      add_path(index, begin, begin + k, leaf_at, path);
      path.push_back(root(begin + k, end, leaf_at));
    } else {
      add_path(index - k, begin + k, end, leaf_at, path);
      path.push_back(root(begin, begin + k, leaf_at));
    }
  }

  // SUBPROOF(m, D[begin:end], whole) of RFC 9162, 2.1.4.1.
  template <typename LeafAt>
  void add_subproof(std::uint64_t m, std::uint64_t begin, std::uint64_t end, bool whole,
                    LeafAt& leaf_at, std::vector<MerkleHash>& path) const {
    const std::uint64_t n = end - begin;
    if (m == n) {
      if (!whole) path.push_back(root(begin, end, leaf_at));
      return;
    }
    const std::uint64_t k = merkle_split(n);
    if (m <= k) {
      add_subproof(m, begin, begin + k, whole, leaf_at, path);
      path.push_back(root(begin + k, end, leaf_at));
    } else {
      add_subproof(m - k, begin + k, end, false, leaf_at, path);
      path.push_back(root(begin, begin + k, leaf_at));
    }
  }

  std::vector<std::deque<MerkleHash>> levels_;  // levels_[l - 1][j]: the root of leaves
                                                // [j * 2^l, (j + 1) * 2^l)
  MerkleHash last_leaf_{};                      // the last leaf at an even index
  std::uint64_t size_ = 0;
};

}  // namespace halvercott
