// halvercott-verify's commands on signed checkpoints: checking one (against an export too),
// comparing two for a fork, and co-signing one as a witness.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/notes/checkpoint.hpp"
#include "halvercott/spine/audit_proof.hpp"

namespace halvercott::tools {

// What the checkpoint commands are given besides their files.
struct CheckpointOptions {
  std::vector<std::string> verifier_keys;  // --vkey, each a key's text or a file holding it
  std::string origin;                      // --origin: the origin expected
  std::string require;                     // --require: "all" or a number of keys
  std::optional<std::string> export_path;  // --export
  std::optional<std::string> key_path;     // --key: the witness's private key file
  std::optional<std::string> last_path;    // --last: the witness's last co-signed checkpoint
  std::optional<std::string> proof_path;   // --proof: a consistency proof document
};

// The exit statuses: 0 when what was asked holds, 1 when it does not (the reason on standard
// output), 2 for input that cannot be read or arguments that are wrong (on standard error).
int check_checkpoint(const std::string& note_path, const CheckpointOptions& options);
int compare_two_checkpoints(const std::string& first_path, const std::string& second_path,
                            const std::optional<std::string>& proof_path,
                            const CheckpointOptions& options);
int cosign_checkpoint(const std::string& note_path, const CheckpointOptions& options);

// Checks that `proof` (already checked on its own) is about the tree of the checkpoint in the
// file at `note_path`: the inclusion proof's tree, or the consistency proof's second tree.
int check_proof_against_checkpoint(const AuditProof& proof, const std::string& note_path,
                                   const CheckpointOptions& options);

// Says what failed and returns its status: 1 where what was checked does not hold, 2 where the
// input is not what it should be.
int report(const Error& error);

}  // namespace halvercott::tools
