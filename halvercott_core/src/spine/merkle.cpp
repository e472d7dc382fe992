#include "halvercott/spine/merkle.hpp"

#include <array>
#include <cstddef>

#include "platform/sha256.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

namespace {

// One digest context per thread, so that hashing a node allocates nothing.
platform::Sha256& thread_hasher() {
  thread_local platform::Sha256 hasher;
  return hasher;
}

std::unexpected<Error> rejected(std::string_view why) {
  return std::unexpected(Error::fixed(ErrorKind::kProofRejected, why));
}

// Step b.ii of both verifications: shifts `fn` and `sn` right together until `fn`'s lowest bit
// is set or `fn` is 0.
void shift_to_a_set_bit(std::uint64_t& fn, std::uint64_t& sn) {
  while ((fn & 1) == 0 && fn != 0) {
    fn >>= 1;
    sn >>= 1;
  }
}

constexpr std::string_view kTooMany = "the proof has more hashes than the tree has levels";
constexpr std::string_view kTooFew = "the proof has fewer hashes than the tree has levels";

}  // namespace

MerkleHash merkle_empty_root() noexcept {
  platform::Sha256& hasher = thread_hasher();
  hasher.reset();
  return hasher.finish();
}

MerkleHash merkle_leaf_hash(std::span<const std::uint8_t> data) noexcept {
  platform::Sha256& hasher = thread_hasher();
  constexpr std::uint8_t kLeafPrefix = 0x00;
  hasher.reset();
  hasher.update(&kLeafPrefix, 1);
  hasher.update(data.data(), data.size());
  return hasher.finish();
}

MerkleHash merkle_node_hash(const MerkleHash& left, const MerkleHash& right) noexcept {
  platform::Sha256& hasher = thread_hasher();
  constexpr std::uint8_t kNodePrefix = 0x01;
  hasher.reset();
  hasher.update(&kNodePrefix, 1);
  hasher.update(left.data(), left.size());
  hasher.update(right.data(), right.size());
  return hasher.finish();
}

namespace {

MerkleNodes nodes_of(std::span<const MerkleHash> leaf_hashes, std::uint64_t size) {
  MerkleNodes nodes;
  for (std::uint64_t i = 0; i < size; ++i) nodes.append(leaf_hashes[i]);
  return nodes;
}

}  // namespace

MerkleHash merkle_root(std::span<const MerkleHash> leaf_hashes) {
  MerkleFrontier frontier;
  for (const MerkleHash& leaf : leaf_hashes) frontier.append(leaf);
  return frontier.root();
}

Result<std::vector<MerkleHash>> merkle_inclusion_proof(std::span<const MerkleHash> leaf_hashes,
                                                       std::uint64_t leaf_index,
                                                       std::uint64_t tree_size) {
  if (tree_size > leaf_hashes.size()) {
    return tree_size_past(tree_size, leaf_hashes.size());
  }
  if (leaf_index >= tree_size) {
    return leaf_index_not_below(leaf_index, tree_size);
  }
  const MerkleNodes nodes = nodes_of(leaf_hashes, tree_size);
  return nodes.inclusion_path(leaf_index, tree_size,
                              [&](std::uint64_t i) { return leaf_hashes[i]; });
}

Result<std::vector<MerkleHash>> merkle_consistency_proof(std::span<const MerkleHash> leaf_hashes,
                                                         std::uint64_t first_size,
                                                         std::uint64_t second_size) {
  if (second_size > leaf_hashes.size()) {
    return tree_size_past(second_size, leaf_hashes.size());
  }
  if (first_size > second_size) {
    return first_size_larger(first_size, second_size);
  }
  const MerkleNodes nodes = nodes_of(leaf_hashes, second_size);
  return nodes.consistency_path(first_size, second_size,
                                [&](std::uint64_t i) { return leaf_hashes[i]; });
}

Status verify_inclusion(const MerkleHash& leaf_hash, std::uint64_t leaf_index,
                        std::uint64_t tree_size, std::span<const MerkleHash> proof,
                        const MerkleHash& root) {
  if (leaf_index >= tree_size) {
    return leaf_index_not_below(leaf_index, tree_size);
  }
  std::uint64_t fn = leaf_index;
  std::uint64_t sn = tree_size - 1;
  MerkleHash r = leaf_hash;
  for (std::size_t i = 0; i < proof.size(); ++i) {
    if (sn == 0) return rejected(kTooMany);
    if ((fn & 1) != 0 || fn == sn) {
      r = merkle_node_hash(proof[i], r);
      shift_to_a_set_bit(fn, sn);
    } else {
      r = merkle_node_hash(r, proof[i]);
    }
    fn >>= 1;
    sn >>= 1;
  }
  if (sn != 0) return rejected(kTooFew);
  if (r != root) return rejected("the path does not lead to the root");
  return {};
}

Status verify_consistency(std::uint64_t first_size, std::uint64_t second_size,
                          const MerkleHash& first_root, const MerkleHash& second_root,
                          std::span<const MerkleHash> proof) {
  if (first_size > second_size) {
    return first_size_larger(first_size, second_size);
  }
  if (first_size == 0 || first_size == second_size) {
    if (!proof.empty()) return rejected("the proof must be empty for these sizes");
    if (first_size == 0 && first_root != merkle_empty_root()) {
      return rejected("the first root is not the empty tree's");
    }
    if (first_size == second_size && first_root != second_root) {
      return rejected("the two roots of one size differ");
    }
    return {};
  }
  if (proof.empty()) return rejected("the proof is empty");
  // Step 2 of the algorithm: a first tree that is a perfect subtree is the path's first node,
  // ahead of the proof's hashes.
  const bool starts_at_first_root = std::has_single_bit(first_size);
  const std::span<const MerkleHash> rest = starts_at_first_root ? proof : proof.subspan(1);
  std::uint64_t fn = first_size - 1;
  std::uint64_t sn = second_size - 1;
  while ((fn & 1) != 0) {
    fn >>= 1;
    sn >>= 1;
  }
  MerkleHash fr = starts_at_first_root ? first_root : proof[0];
  MerkleHash sr = fr;
  for (const MerkleHash& c : rest) {
    if (sn == 0) return rejected(kTooMany);
    if ((fn & 1) != 0 || fn == sn) {
      fr = merkle_node_hash(c, fr);
      sr = merkle_node_hash(c, sr);
      shift_to_a_set_bit(fn, sn);
    } else {
      sr = merkle_node_hash(sr, c);
    }
    fn >>= 1;
    sn >>= 1;
  }
  if (sn != 0) return rejected(kTooFew);
  if (fr != first_root) return rejected("the proof does not lead to the first root");
  if (sr != second_root) return rejected("the proof does not lead to the second root");
  return {};
}

std::string merkle_hash_text(const MerkleHash& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * hash.size(), '\0');
  for (std::size_t i = 0; i < hash.size(); ++i) {
    text[2 * i] = kDigits[hash[i] >> 4];
    text[2 * i + 1] = kDigits[hash[i] & 0x0F];
  }
  return text;
}

Result<MerkleHash> parse_merkle_hash(std::string_view text) {
  // Each byte's value as a hexadecimal digit, or -1.
  static constexpr std::array<std::int8_t, 256> kDigitValue = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
      values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
      values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
      values[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
    return values;
  }();
  MerkleHash hash{};
  if (text.size() != 2 * hash.size()) {
    return fail(ErrorKind::kInvalidArgument,
                "not a 32-byte hash (" + std::to_string(text.size()) + " digits)");
  }
  bool all_digits = true;
  for (std::size_t i = 0; i < hash.size(); ++i) {
    const int high = kDigitValue[static_cast<unsigned char>(text[2 * i])];
    const int low = kDigitValue[static_cast<unsigned char>(text[2 * i + 1])];
    all_digits &= (high | low) >= 0;
    hash[i] = static_cast<std::uint8_t>(high << 4 | (low & 0x0F));
  }
  if (!all_digits) return fail(ErrorKind::kInvalidArgument, "not hexadecimal");
  return hash;
}

}  // namespace halvercott
