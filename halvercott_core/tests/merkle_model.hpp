// The Merkle tree as RFC 9162 defines it, written as plainly as the definition reads: whole
// slices, recursion, no cache. Tests and fuzz targets compare the library's tree against it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "halvercott/spine/merkle.hpp"

namespace halvercott::test_support {

using Bytes = std::vector<std::uint8_t>;
using Leaves = std::span<const MerkleHash>;

// Reads two digits at a time, so "2021" gives the bytes 0x20 and 0x21. A last odd digit is
// dropped, and an empty text gives no bytes.
inline Bytes bytes_of_hex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The result is dereferenced without a check, so the text must be a valid hash.
inline MerkleHash hash_of(std::string_view hex) { return *parse_merkle_hash(hex); }

// The largest power of two strictly below n, for n of 2 or more: 5 gives 4, and 8 gives 4 too.
inline std::size_t split_of(std::size_t n) {
  std::size_t k = 1;
  while (2 * k < n) k *= 2;
  return k;
}

// MTH(D[n]) over leaf hashes.
inline MerkleHash model_root(Leaves d) {
  if (d.empty()) return merkle_empty_root();
  if (d.size() == 1) return d[0];
  const std::size_t k = split_of(d.size());
  return merkle_node_hash(model_root(d.first(k)), model_root(d.subspan(k)));
}

// PATH(m, D[n]).
inline std::vector<MerkleHash> model_path(Leaves d, std::size_t m) {
  // The index m must be below the size of d; a lone leaf has no sibling to name.
  if (d.size() <= 1) return {};
  const std::size_t k = split_of(d.size());
  std::vector<MerkleHash> path =
      m < k ? model_path(d.first(k), m) : model_path(d.subspan(k), m - k);
  // The sibling's root goes in after the recursion, so the path runs from the leaf up to the root.
  path.push_back(m < k ? model_root(d.subspan(k)) : model_root(d.first(k)));
  return path;
}

inline std::vector<MerkleHash> model_path(Leaves all, std::uint64_t index, std::uint64_t size) {
  return model_path(all.first(size), index);
}

// SUBPROOF(m, D[n], b).
inline std::vector<MerkleHash> model_subproof(std::size_t m, Leaves d, bool b) {
  // While b holds, this subtree is the whole first tree, whose root the verifier already has, so
  // it is left out.
  if (m == d.size()) return b ? std::vector<MerkleHash>{} : std::vector<MerkleHash>{model_root(d)};
  const std::size_t k = split_of(d.size());
  // For m = 6 of 8 leaves: right with m = 2, left with m = 2, then the root of leaves 4 and 5,
  // followed by two sibling roots.
  std::vector<MerkleHash> proof =
      m <= k ? model_subproof(m, d.first(k), b) : model_subproof(m - k, d.subspan(k), false);
  proof.push_back(m <= k ? model_root(d.subspan(k)) : model_root(d.first(k)));
  return proof;
}

// PROOF(first, D[second]).
inline std::vector<MerkleHash> model_consistency(Leaves all, std::uint64_t first,
                                                 std::uint64_t second) {
  // The first size must be from 1 to the second; the recursion has no end for 0.
  return model_subproof(first, all.first(second), true);
}

}  // namespace halvercott::test_support
