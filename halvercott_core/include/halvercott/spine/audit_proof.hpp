// Proof documents: what an auditor needs to check one leaf of the audit chain, or that a later
// tree extends an earlier one, without the chain itself (docs/audit-export.md gives the format,
// with a worked example to check by hand).
//
// A document is one JSON object on one line, ending in a line feed. An inclusion proof carries
// one chain leaf's bytes (its index, time, previous hash and event text; its hash is recomputed
// from them), a tree head and the audit path from the leaf to the root:
//   {"format":"halvercott-proof","version":1,"type":"inclusion","index":2,
//    "timestamp_ms":1700000000250,"prev_hash":"b172…","event_json":"{…}","tree_size":2,
//    "tree_root":"1143…","path":["979f…"]}
// A consistency proof carries two tree heads and the path between them:
//   {"format":"halvercott-proof","version":1,"type":"consistency","first_size":1,
//    "first_root":"979f…","second_size":2,"second_root":"1143…","path":["91fd…"]}
// (each one line; folded here).
//
// Thread safety: the functions are pure, or read only the stream they are given.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

inline constexpr std::string_view kAuditProofFormat = "halvercott-proof";
inline constexpr std::uint64_t kAuditProofVersion = 1;

// That chain leaf `index` (counted from 1; tree leaf `index` - 1) is in the tree `tree`.
struct InclusionProof {
  std::uint64_t index = 0;
  std::int64_t timestamp_ms = 0;
  std::string prev_hash;
  std::string event_json;
  TreeHead tree;
  std::vector<MerkleHash> path;

  friend bool operator==(const InclusionProof&, const InclusionProof&) = default;
};

// That the tree `first` is a prefix of the tree `second`.
struct ConsistencyProof {
  TreeHead first;
  TreeHead second;
  std::vector<MerkleHash> path;

  friend bool operator==(const ConsistencyProof&, const ConsistencyProof&) = default;
};

using AuditProof = std::variant<InclusionProof, ConsistencyProof>;

// The document for `proof`, as one line with its line feed. Fails with kInvalidText when the
// leaf's texts are not UTF-8 ("prev_hash is not valid UTF-8").
[[nodiscard]] Result<std::string> write_audit_proof(const AuditProof& proof);

// Reads a document (a trailing line feed, or carriage return and line feed, allowed). Fails with
// kUnsupportedVersion for a version other than 1, and with kMalformed and what is wrong for
// anything else that is not a proof document: "not JSON (syntax error at byte 17)",
// "missing field \"path\"", "unknown field \"note\"", "field \"index\" appears twice",
// "field \"tree_size\" is not an integer", "field \"path\" is not an array of hash texts", ...
[[nodiscard]] Result<AuditProof> read_audit_proof(std::string_view text);

// Checks `proof` on its own: recomputes the leaf's chain hash from its bytes and walks the path
// to the root, or checks the consistency path between the two roots. Returns what was proven:
//   "leaf 2 is in the tree of 2 leaves with root 1143…"
//   "the tree of 1 leaves with root 979f… is a prefix of the tree of 2 leaves with root 1143…"
// Fails with kProofRejected, "the proof does not hold: {why}", otherwise.
[[nodiscard]] Result<std::string> check_audit_proof(const AuditProof& proof);

// The inclusion proof of chain leaf `index` (from 1) in the tree of all the leaves of the audit
// export read from `export_in`. The export is checked as check_audit_export checks it first, and
// its failure is returned; fails with kInvalidArgument when the export has no leaf `index`. Keeps
// about 64 bytes per leaf while it works.
[[nodiscard]] Result<InclusionProof> prove_inclusion(std::istream& export_in, std::uint64_t index);

// The consistency proof between the tree of the first `first_size` leaves of the export and the
// tree of all of them; checked and refused like prove_inclusion.
[[nodiscard]] Result<ConsistencyProof> prove_consistency(std::istream& export_in,
                                                         std::uint64_t first_size);

}  // namespace halvercott
