// The audit spine: an append-only, in-memory hash chain over the JSON texts of published events.
//
// Leaf n's hash is the SHA-256 digest of, with nothing between them: the previous leaf's hash
// text (for the first leaf the genesis text), n as 8 big-endian bytes, the leaf's timestamp_ms as
// 8 big-endian bytes (two's complement), and the event's JSON bytes. The head hash is the last
// leaf's hash, or "EMPTY" while there is none.
//
// Thread safety: one reader-writer lock guards the leaves. Each leaf is chained under the write
// side of that lock, from reading the previous hash to appending (the clock read and the digest
// included), so concurrent appends form one unbroken chain, each stamped in chain order; the
// readers hold it shared, so a read sees every append that has returned. The spine takes no
// other lock while holding its own, so callers may hold locks of their own when they append.
//
// Beside the chain the spine keeps a Merkle tree over the same leaves (see merkle.hpp): tree
// heads, and proofs that a leaf is in a tree or that a later tree extends an earlier one. The
// tree is brought up to date when a tree head or a proof is asked for, never while appending:
// after n new leaves that costs about n leaf hashes and n interior hashes, and it keeps about
// 32 bytes per leaf. Its own lock is taken before the spine's, never while holding it.
//
// Beside the chain itself the module offers `verify` and `verify_anchor`, which replay a list of
// leaves (for example a saved copy of `leaves()`) and name the first leaf that does not hold.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/clock.hpp"
#include "halvercott/common.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

// Stands in for the previous hash of the first leaf: "GENESIS_LEAF_" and 64 zero digits.
inline constexpr std::string_view kGenesisHash =
    "GENESIS_LEAF_0000000000000000000000000000000000000000000000000000000000000000";

// What `head_hash` reads while the spine has no leaf. It is never hashed.
inline constexpr std::string_view kEmptyHead = "EMPTY";

// One link of the chain, as the spine hands it out.
struct AuditLeaf {
  std::string prev_hash;    // the previous leaf's hash, or kGenesisHash for the first leaf
  std::string event_json;   // the exact JSON text of the chained event
  std::string leaf_hash;    // 64 lower-case hexadecimal digits
  std::uint64_t index = 0;  // position in the chain, counted from 1
  std::int64_t timestamp_ms = 0;

  friend bool operator==(const AuditLeaf&, const AuditLeaf&) = default;
};

// Whether `text` is a hash text: exactly 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_hash_text(std::string_view text) noexcept;

// The hash text of a leaf with these fields: what `append_leaf` computes.
std::string leaf_hash_of(std::string_view prev_hash, std::uint64_t index, std::int64_t timestamp_ms,
                         std::string_view event_json);

// Where and when a leaf was chained: its position, counted from 1, and its time.
struct LeafStamp {
  std::uint64_t index = 0;
  std::int64_t timestamp_ms = 0;

  friend bool operator==(const LeafStamp&, const LeafStamp&) = default;
};

// A saved checkpoint of a chain: how many leaves it had and the head hash at that count.
struct SpineAnchor {
  std::uint64_t leaf_count = 0;
  std::string head_hash{kEmptyHead};
};

// Reads back the texts of leaves `first` to `last` (counted from 1) where they are kept outside
// a spine, calling `visit(index, json)` for each in order. Fails with the reason they cannot be
// read.
using LeafTexts = std::function<Status(
    std::uint64_t first, std::uint64_t last,
    const std::function<void(std::uint64_t index, std::string_view json)>& visit)>;

class AuditSpine {
 public:
  // Creates an empty spine that stamps its leaves with readings of `clock`. The clock is read
  // under the spine's lock: it must not call back into the library (see clock.hpp).
  explicit AuditSpine(WallClock clock = system_wall_clock());
  ~AuditSpine();
  AuditSpine(const AuditSpine&) = delete;
  AuditSpine& operator=(const AuditSpine&) = delete;

  // Chains one event's JSON text as the next leaf and returns its position and time. Cannot
  // fail. A clock reading before 1970 stops the program with "system time before Unix epoch"
  // and appends nothing.
  LeafStamp append_leaf(std::string_view event_json) noexcept;

  // Chains leaves as one unit, for changes that must be kept elsewhere (on disk) before they
  // count: calls `write(head, index, json)` for each next leaf, with the hash it will follow
  // ("EMPTY" before the first), the position it will take and an empty `json` to write its text
  // into, until it returns false. Then
  // hands every leaf made to `commit`, before any is in the spine: they are appended only when
  // it succeeds; otherwise the spine is as it was and `commit`'s error is returned. With no
  // leaf written, `commit` is not called. All of it holds the spine's write lock, so neither
  // callback may call into the spine; each leaf is stamped with a reading of the clock.
  [[nodiscard]] Status append_leaves_committed(
      const std::function<bool(std::string_view head, std::uint64_t index, std::string& json)>&
          write,
      const std::function<Status(std::span<const AuditLeaf> leaves)>& commit);

  // Appends a leaf chained before (read back from storage) as it is, after checking it the
  // way `verify` does: its index is the next position, its hash text well formed, its
  // prev_hash the head, its hash the digest of its bytes. Fails with kChainBroken and the
  // reason, appending nothing.
  [[nodiscard]] Status restore_leaf(const AuditLeaf& leaf);

  // The last leaf's hash, or "EMPTY" when the spine has no leaf.
  [[nodiscard]] std::string head_hash() const;

  // The same, assigned to `out`: allocates nothing when `out` has room for 64 characters.
  void read_head_hash(std::string& out) const;

  [[nodiscard]] std::uint64_t leaf_count() const;

  // The leaf count and the head hash, read under one hold of the lock.
  [[nodiscard]] SpineAnchor anchor() const;

  // Keeps the leaves' texts out of memory from now on, for books that keep them on disk: the
  // spine then holds each leaf's digest and time alone, and reads the texts back with `texts`
  // when asked for its leaves. Fails with kInvalidArgument when the spine has leaves already.
  [[nodiscard]] Status keep_texts_elsewhere(LeafTexts texts);

  // A copy of every leaf, oldest first, taken under one hold of the lock. Fails as `LeafTexts`
  // does where the texts are kept elsewhere and cannot be read back, or with kInconsistent when
  // they are not the leaves' (a leaf missing, or a text whose digest is not the leaf's).
  [[nodiscard]] Result<std::vector<AuditLeaf>> read_leaves() const;

  // The leaf at `index` (counted from 1), its text read back and checked as read_leaves checks
  // it. Fails with kNotFound when there is no such leaf, or as read_leaves does.
  [[nodiscard]] Result<AuditLeaf> read_leaf(std::uint64_t index) const;

  // The same, for a spine that keeps its texts in memory, whose copy cannot fail. Where the
  // texts are kept elsewhere and cannot be read back, the program is stopped with the reason.
  [[nodiscard]] std::vector<AuditLeaf> leaves() const;

  // The tree head over every leaf appended so far.
  [[nodiscard]] TreeHead tree_head() const;

  // The tree head over the first `tree_size` leaves. Fails with kInvalidArgument when the spine
  // has fewer leaves.
  [[nodiscard]] Result<TreeHead> tree_head(std::uint64_t tree_size) const;

  // The inclusion proof of tree leaf `leaf_index` (the chain's leaf `leaf_index` + 1) in the tree
  // of the first `tree_size` leaves, for verify_inclusion. Fails with kInvalidArgument when
  // `leaf_index` >= `tree_size` or the spine has fewer than `tree_size` leaves.
  [[nodiscard]] Result<std::vector<MerkleHash>> inclusion_proof(std::uint64_t leaf_index,
                                                                std::uint64_t tree_size) const;

  // The consistency proof between the trees of the first `first_size` and `second_size` leaves,
  // for verify_consistency. Fails with kInvalidArgument when `first_size` > `second_size` or the
  // spine has fewer than `second_size` leaves.
  [[nodiscard]] Result<std::vector<MerkleHash>> consistency_proof(std::uint64_t first_size,
                                                                  std::uint64_t second_size) const;

 private:
  class Impl;  // the chain, its lock and the tree

  const std::unique_ptr<Impl> impl_;
};

// Why and where a list of leaves fails verification: the leaf's position, counted from 1, and
// the error, whose kind is kChainBroken for a leaf that does not hold and kAnchorMismatch for a
// chain that does not reach or match its anchor, and whose message is the reason.
struct ChainFault {
  std::uint64_t position = 0;
  Error error;

  friend bool operator==(const ChainFault&, const ChainFault&) = default;
};

// Replays `leaves` from the genesis text. Succeeds when every leaf's index is its position, its
// hash text is 64 lower-case hexadecimal digits, its prev_hash is the previous leaf's hash (the
// genesis text for the first) and its hash is the digest of its own bytes. Otherwise names the
// first leaf that fails, with kChainBroken and one of the reasons "index is not the leaf's
// position", "leaf_hash is not 64 lower-case hexadecimal digits", "prev_hash does not link to the
// previous leaf" or "leaf_hash does not match the leaf's bytes". An empty list verifies.
[[nodiscard]] std::expected<void, ChainFault> verify(std::span<const AuditLeaf> leaves);

// Verifies `leaves` and checks that they still contain the anchored chain: at least
// `anchor.leaf_count` leaves, and leaf number `anchor.leaf_count` carrying `anchor.head_hash`.
// Catches what a chain alone cannot show, with kAnchorMismatch: a cut-off tail or rollback
// ("chain ends before the anchored leaf", at the first missing position, one past the last
// leaf) and a rewritten suffix ("anchored leaf has a different hash", at the anchored position).
// The anchor is checked when the anchored leaf has passed the leaf checks, so the fault named is
// always the first in the chain's order: a later leaf that fails too is not reached.
[[nodiscard]] std::expected<void, ChainFault> verify_anchor(std::span<const AuditLeaf> leaves,
                                                            const SpineAnchor& anchor);

// The checks of `verify` and `verify_anchor`, fed one leaf at a time: memory stays the same
// however long the chain, so a chain read back from outside need not be held whole.
//
// Example:
//   ChainVerifier verifier(anchor);
//   for (const AuditLeaf& leaf : leaves_from_somewhere) if (!verifier.add(leaf)) break;
//   std::expected<void, ChainFault> result = verifier.finish();
class ChainVerifier {
 public:
  // Checks a chain from the genesis text; with an `anchor`, `finish` also checks it as
  // `verify_anchor` does.
  explicit ChainVerifier(std::optional<SpineAnchor> anchor = std::nullopt);
  ~ChainVerifier();
  ChainVerifier(const ChainVerifier&) = delete;
  ChainVerifier& operator=(const ChainVerifier&) = delete;

  // Checks the next leaf, and at the anchored position the anchor's hash. Once a leaf has
  // failed, every later call returns that fault.
  [[nodiscard]] std::expected<void, ChainFault> add(const AuditLeaf& leaf);

  // The outcome after the last leaf: the first fault, or that the chain ended before the
  // anchored leaf, or success.
  [[nodiscard]] std::expected<void, ChainFault> finish() const;

  // How many leaves have passed, and the last one's hash ("EMPTY" before the first).
  [[nodiscard]] std::uint64_t leaf_count() const;
  [[nodiscard]] const std::string& head_hash() const;

 private:
  struct State;  // the anchor, the digest context, the last hash and the first fault

  const std::unique_ptr<State> state_;
};

}  // namespace halvercott
