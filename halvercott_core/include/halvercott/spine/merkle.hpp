// A Merkle tree over the audit spine's leaves, hashed as RFC 9162 (section 2.1) defines it, and
// the proofs that let an auditor check one leaf, or that one tree extends another, without the
// whole chain.
//
// Hashing, exactly as the RFC has it, with SHA-256:
//   the root of the empty tree    SHA-256 of nothing
//   a leaf's hash                 SHA-256(0x00 || leaf data)
//   an interior node's hash       SHA-256(0x01 || left || right)
// and a tree of n > 1 leaves splits at k, the largest power of two smaller than n: its left
// subtree holds leaves 0 to k-1, its right subtree the rest.
//
// The spine's tree: leaf i of the tree (counted from 0) is the chain's leaf i+1, and its leaf
// data is the 32 raw bytes of that chain leaf's SHA-256 digest (whose hexadecimal form is the
// leaf's `leaf_hash`), so the tree binds each leaf's index, time, previous hash and event bytes.
//
// The functions here work on 32-byte hashes alone, so that any RFC 9162 test vector can be fed
// to them; they are pure and thread-safe. A hash of another length cannot be passed: texts are
// turned into hashes by `parse_merkle_hash`, which refuses any other length.
//
// Example, checking that a leaf is in a published tree head:
//   MerkleHash leaf = merkle_leaf_hash(chain_digest_bytes);
//   Status proven = verify_inclusion(leaf, leaf_index, head.tree_size, path, head.root);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"

namespace halvercott {

// A SHA-256 hash: a tree's root, a node or a leaf hash.
using MerkleHash = std::array<std::uint8_t, 32>;

// A tree's size (its number of leaves) and its root.
struct TreeHead {
  std::uint64_t tree_size = 0;
  MerkleHash root{};

  friend bool operator==(const TreeHead&, const TreeHead&) = default;
};

// The root of the empty tree: SHA-256 of nothing (e3b0c442…b855).
[[nodiscard]] MerkleHash merkle_empty_root() noexcept;

// SHA-256(0x00 || data): the hash of a leaf whose data is `data`.
[[nodiscard]] MerkleHash merkle_leaf_hash(std::span<const std::uint8_t> data) noexcept;

// SHA-256(0x01 || left || right): the hash of an interior node.
[[nodiscard]] MerkleHash merkle_node_hash(const MerkleHash& left, const MerkleHash& right) noexcept;

// The root of the tree whose leaves have these hashes, in order (the empty root for none).
[[nodiscard]] MerkleHash merkle_root(std::span<const MerkleHash> leaf_hashes);

// The inclusion proof (RFC 9162, 2.1.3.1) of leaf `leaf_index` in the tree of the first
// `tree_size` of `leaf_hashes`: the audit path, from the leaf's sibling up. Fails with
// kInvalidArgument when `leaf_index` >= `tree_size` or `tree_size` > the number of hashes. Takes
// time and memory linear in `tree_size`; the spine answers from the tree it keeps.
[[nodiscard]] Result<std::vector<MerkleHash>> merkle_inclusion_proof(
    std::span<const MerkleHash> leaf_hashes, std::uint64_t leaf_index, std::uint64_t tree_size);

// The consistency proof (RFC 9162, 2.1.4.1) that the tree of the first `first_size` hashes is a
// prefix of the tree of the first `second_size`. Empty when `first_size` is 0 or equals
// `second_size`. Fails with kInvalidArgument when `first_size` > `second_size` or
// `second_size` > the number of hashes.
[[nodiscard]] Result<std::vector<MerkleHash>> merkle_consistency_proof(
    std::span<const MerkleHash> leaf_hashes, std::uint64_t first_size, std::uint64_t second_size);

// Checks an inclusion proof as RFC 9162, 2.1.3.2 gives it: that the leaf with hash `leaf_hash`
// at `leaf_index` (from 0) is in the tree of `tree_size` leaves whose root is `root`. Fails with
// kInvalidArgument when `leaf_index` >= `tree_size`, and with kProofRejected when the path has
// an element too many or too few or does not lead to `root`; the message says which.
[[nodiscard]] Status verify_inclusion(const MerkleHash& leaf_hash, std::uint64_t leaf_index,
                                      std::uint64_t tree_size, std::span<const MerkleHash> proof,
                                      const MerkleHash& root);

// Checks a consistency proof as RFC 9162, 2.1.4.2 gives it: that the tree of `first_size` leaves
// with root `first_root` is a prefix of the tree of `second_size` leaves with root
// `second_root`. The algorithm covers 0 < first_size < second_size; beyond it, equal sizes need
// an empty proof and equal roots, and a first size of 0 an empty proof and the empty tree's root.
// Fails with kInvalidArgument when `first_size` > `second_size`, and with kProofRejected when
// the proof does not hold; the message says why.
[[nodiscard]] Status verify_consistency(std::uint64_t first_size, std::uint64_t second_size,
                                        const MerkleHash& first_root, const MerkleHash& second_root,
                                        std::span<const MerkleHash> proof);

// `hash` as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string merkle_hash_text(const MerkleHash& hash);

// The hash written as `text`: exactly 64 hexadecimal digits (either case). Fails with
// kInvalidArgument, "not a 32-byte hash (N digits)" or "not hexadecimal", otherwise.
[[nodiscard]] Result<MerkleHash> parse_merkle_hash(std::string_view text);

}  // namespace halvercott
