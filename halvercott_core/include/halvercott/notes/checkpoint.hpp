// Checkpoints: a log's tree head as a signed note (c2sp.org/tlog-checkpoint), so that a party
// holding one can hold the log to it. The note's text is three lines and any extension lines:
//   shop.example/branch_mum_01        the origin: which log
//   2                                 the tree size, in decimal without leading zeros
//   EUPWTrCNu0gcq0pXRr9lLt6KOj+6dbv…  the base64 of the RFC 9162 root at that size
// signed as any note (signed_note.hpp). The log's key is conventionally named after the origin;
// witnesses (head office, an auditor) add their own signatures to the same text once they have
// checked that it extends the last checkpoint they signed.
//
// Two checkpoints of one log fork when they cannot both hold: the same size with two roots, or a
// larger tree whose prefix at the smaller size has another root than the smaller checkpoint
// signed (which a consistency proof leading to the larger root shows).
//
// Example, an auditor checking a shop's checkpoint and a proof against it:
//   Result<NoteVerifier> shop = NoteVerifier::parse(verifier_key_text);
//   Result<Checkpoint> checkpoint = open_checkpoint(note, std::vector{*shop}, {.origin = origin});
//   Status in = verify_inclusion(leaf, index, checkpoint->tree.tree_size, path,
//                                checkpoint->tree.root);
//
// Thread safety: the functions are pure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/notes/signed_note.hpp"
#include "halvercott/spine/audit_proof.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

// A log's tree head at one size, named by the log's origin.
struct Checkpoint {
  std::string origin;
  TreeHead tree;
  std::vector<std::string> extensions;  // opaque lines after the root, rarely used

  friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};

// The note text of `checkpoint`. Fails with kInvalidArgument when the origin is empty or any of
// its lines holds a line feed or a control character, or an extension line is empty.
[[nodiscard]] Result<std::string> checkpoint_text(const Checkpoint& checkpoint);

// Reads a checkpoint's note text. Fails with kMalformed and what is wrong: "the origin is
// empty", "no tree size", "the tree size is not a decimal number without leading zeros", "the
// root is not base64", "the root is not 32 bytes", "an extension line is empty", "line 4 holds
// a control character", ...
[[nodiscard]] Result<Checkpoint> parse_checkpoint_text(std::string_view text);

// What a checkpoint must satisfy to be trusted.
struct CheckpointTrust {
  std::string origin;        // the origin expected; empty takes any
  std::size_t required = 1;  // how many distinct trusted keys must have signed it
};

// Opens a signed checkpoint: its signatures as open_signed_note checks them, its text as
// parse_checkpoint_text reads it, and its origin. Fails as those do, and with kUntrusted when
// the origin is not the one expected ("a checkpoint of other.example/log, not of
// shop.example/branch_mum_01").
[[nodiscard]] Result<Checkpoint> open_checkpoint(std::string_view note,
                                                 std::span<const NoteVerifier> trusted,
                                                 const CheckpointTrust& trust = {});

// The checkpoint signed by `signer`, as a signed note. Fails as checkpoint_text and sign_note.
[[nodiscard]] Result<std::string> sign_checkpoint(const Checkpoint& checkpoint,
                                                  const NoteSigner& signer);

// Checks that `later` extends `earlier`: one origin, a tree no smaller, and `proof` the RFC 9162
// consistency proof between their trees. Fails with kUntrusted when the origins differ, and with
// kProofRejected when the later tree is smaller or the proof does not hold ("the tree of 5
// leaves is smaller than the tree of 7 leaves it should extend", ...).
[[nodiscard]] Status verify_checkpoint_extends(const Checkpoint& earlier, const Checkpoint& later,
                                               std::span<const MerkleHash> proof);

// What two checkpoints of one log say of each other.
struct CheckpointComparison {
  bool fork = false;        // true when they cannot both hold
  std::string explanation;  // what was shown, or the evidence of the fork
};

// Compares two checkpoints of one log. Equal sizes need no proof: equal roots agree, two roots
// fork. Different sizes need the consistency proof from the smaller tree to the larger one's
// root: when it holds, its first root is the larger tree's prefix, which agrees with the smaller
// checkpoint or shows the fork. A checkpoint of 0 leaves agrees exactly when its root is the
// empty tree's. Fails with kUntrusted for checkpoints of two origins; with kInvalidArgument when
// sizes differ and no proof is given, or the proof is of other sizes or of another larger root;
// and with kProofRejected when the proof does not hold (it shows nothing either way).
[[nodiscard]] Result<CheckpointComparison> compare_checkpoints(
    const Checkpoint& a, const Checkpoint& b, const std::optional<ConsistencyProof>& proof = {});

}  // namespace halvercott
