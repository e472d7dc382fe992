/*
 * Checks signed checkpoints for the command line: one alone or against an export, a proof against
 * one, two against each other, and one to be co-signed. Each command turns the options into
 * trusted keys and opens its notes with them before it compares or signs anything. Errors go
 * through report, which separates a failed check, status 1 on standard output, from a usage or
 * reading problem, status 2 on standard error. Co-signing prints the note only when every earlier
 * step has passed, so its standard output is either the signed note or a reason.
 */
#include "verify/checkpoint_commands.hpp"

#include <charconv>
#include <iostream>
#include <sstream>

#include "text/tool_support.hpp"

namespace halvercott::tools {

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
// 64 MiB, or 67,108,864 bytes. read_whole holds the document in memory, so this bounds what a
// proof file can take up.
constexpr std::size_t kMaxProofBytes = std::size_t{64} << 20;

// The keys and the rule for them travel together, since `trust.required` counts signatures among
// these same `keys`.
struct Trusted {
  std::vector<NoteVerifier> keys;
  CheckpointTrust trust;
};

Result<Trusted> trusted_keys(const CheckpointOptions& options) {
  if (options.verifier_keys.empty()) {
    return fail(ErrorKind::kInvalidArgument, "at least one --vkey is needed");
  }
  Trusted trusted;
  for (const std::string& argument : options.verifier_keys) {
    Result<NoteVerifier> key = verifier_key(argument);
    if (!key) return std::unexpected(std::move(key.error()));
    trusted.keys.push_back(std::move(*key));
  }
  // Set after the keys are read because --require is bounded by their number. When it is empty,
  // `required` keeps the default of CheckpointTrust.
  trusted.trust.origin = options.origin;
  if (options.require == "all") {
    trusted.trust.required = trusted.keys.size();
  } else if (!options.require.empty()) {
    std::size_t count = 0;
    const std::string& text = options.require;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // from_chars stops at the first character that is no digit, so the end is compared too: "2x"
    // parses as 2 but is refused. With three keys "3" is accepted, while "0", "4" and "-1" are
    // not.
    if (ec != std::errc() || end != text.data() + text.size() || count == 0 ||
        count > trusted.keys.size()) {
      return fail(ErrorKind::kInvalidArgument,
                  "--require is \"all\" or a number from 1 to the number of --vkey keys");
    }
    trusted.trust.required = count;
  }
  return trusted;
}

// A signed checkpoint read from a file: the checkpoint, and the note as the file holds it.
struct CheckpointFile {
  Checkpoint checkpoint;
  std::string note;
};

// The checkpoint in the file at `path`, opened with the trusted keys.
Result<CheckpointFile> open_file(const std::string& path, const Trusted& trusted) {
  Result<std::string> note = read_whole(path, "a signed note", kMaxSignedNoteBytes);
  if (!note) return std::unexpected(std::move(note.error()));
  Result<Checkpoint> checkpoint = open_checkpoint(*note, trusted.keys, trusted.trust);
  if (!checkpoint) {
    // The error's kind is kept while the path is put before its message, because report chooses
    // the exit status by kind.
    return std::unexpected(
        Error(checkpoint.error().kind(), path + ": " + std::string(checkpoint.error().message())));
  }
  return CheckpointFile{std::move(*checkpoint), std::move(*note)};
}

Result<ConsistencyProof> consistency_proof_file(const std::string& path) {
  Result<std::string> text = read_whole(path, "a proof document", kMaxProofBytes);
  if (!text) return std::unexpected(std::move(text.error()));
  Result<AuditProof> proof = read_audit_proof(*text);
  if (!proof) return std::unexpected(std::move(proof.error()));
  if (const auto* consistency = std::get_if<ConsistencyProof>(&*proof)) return *consistency;
  // The wrong kind of proof is a mistake in the arguments, so it gets a kind that report turns
  // into status 2 and not into a failed check.
  return fail(ErrorKind::kInvalidArgument,
              path + " is an inclusion proof, not a consistency proof");
}

// Opens the note a second time, with the same keys and count, because open_checkpoint gives back
// the checkpoint without its signers. If this opening fails the text is empty.
std::string signers_text(const std::string& note, const Trusted& trusted) {
  const Result<OpenedNote> opened = open_signed_note(note, trusted.keys, trusted.trust.required);
  std::string names;
  if (!opened) return names;
  for (const NoteVerifier& key : opened->signed_by) {
    names += (names.empty() ? "" : ", ") + key.name();
  }
  return names;
}

}  // namespace

// The five kinds listed are answers about the data: the check ran and said no. Any other kind,
// including one added later, is taken as a problem that kept the check from being made.
int report(const Error& error) {
  const ErrorKind kind = error.kind();
  if (kind == ErrorKind::kChainBroken || kind == ErrorKind::kAnchorMismatch ||
      kind == ErrorKind::kProofRejected || kind == ErrorKind::kUntrusted ||
      kind == ErrorKind::kInconsistent) {
    std::cout << error.message() << "\n";
    return kFailed;
  }
  std::cerr << "halvercott-verify: " << error.message() << "\n";
  return kUsageError;
}

int check_checkpoint(const std::string& note_path, const CheckpointOptions& options) {
  const Result<Trusted> trusted = trusted_keys(options);
  if (!trusted) return report(trusted.error());
  const Result<CheckpointFile> file = open_file(note_path, *trusted);
  if (!file) return report(file.error());
  // Points into `file`, which must outlive it.
  const Checkpoint* checkpoint = &file->checkpoint;
  std::cout << "checkpoint of " << checkpoint->origin << ": " << checkpoint->tree.tree_size
            << " leaves, root " << merkle_hash_text(checkpoint->tree.root) << ", signed by "
            << signers_text(file->note, *trusted) << "\n";
  if (!options.export_path) return 0;
  Input input(*options.export_path);
  if (!input.problem().empty()) return report(Error(ErrorKind::kIoError, input.problem()));
  // Reads the export once to get the root of its first `tree_size` leaves, which is then held
  // against the signed root.
  const Result<ConsistencyProof> prefix =
      prove_consistency(input.stream(), checkpoint->tree.tree_size);
  // Caught before report, which would give this kind status 2. Here it means the export cannot
  // supply a tree of that size, which is a failed check and so status 1.
  if (!prefix && prefix.error().kind() == ErrorKind::kInvalidArgument) {
    std::cout << "the export does not hold the checkpoint's tree: " << prefix.error().message()
              << "\n";
    return kFailed;
  }
  if (!prefix) return report(prefix.error());
  // The proof was asked for at the checkpoint's own size, so the roots are all that is left to
  // compare.
  if (prefix->first.root != checkpoint->tree.root) {
    std::cout << "the export disagrees: its first " << checkpoint->tree.tree_size
              << " leaves have root " << merkle_hash_text(prefix->first.root) << "\n";
    return kFailed;
  }
  std::cout << "the export agrees: its first " << checkpoint->tree.tree_size
            << " leaves have this root\n";
  return 0;
}

// Ties the proof's tree to the signed one and nothing more. The proof's hashes are not verified
// here, so a caller that needs that must do it separately.
int check_proof_against_checkpoint(const AuditProof& proof, const std::string& note_path,
                                   const CheckpointOptions& options) {
  const Result<Trusted> trusted = trusted_keys(options);
  if (!trusted) return report(trusted.error());
  const Result<CheckpointFile> file = open_file(note_path, *trusted);
  if (!file) return report(file.error());
  const Checkpoint* checkpoint = &file->checkpoint;
  // An inclusion proof has one tree. A consistency proof has two, and it is the second that must
  // be the checkpoint's.
  const TreeHead& tree = std::holds_alternative<InclusionProof>(proof)
                             ? std::get<InclusionProof>(proof).tree
                             : std::get<ConsistencyProof>(proof).second;
  if (tree != checkpoint->tree) {
    std::cout << "the proof is about the tree of " << tree.tree_size << " leaves with root "
              << merkle_hash_text(tree.root) << ", not the checkpoint's tree of "
              << checkpoint->tree.tree_size << " leaves with root "
              << merkle_hash_text(checkpoint->tree.root) << "\n";
    return kFailed;
  }
  std::cout << "and that tree is the one " << checkpoint->origin << " signed\n";
  return 0;
}

int compare_two_checkpoints(const std::string& first_path, const std::string& second_path,
                            const std::optional<std::string>& proof_path,
                            const CheckpointOptions& options) {
  const Result<Trusted> trusted = trusted_keys(options);
  if (!trusted) return report(trusted.error());
  const Result<CheckpointFile> first = open_file(first_path, *trusted);
  if (!first) return report(first.error());
  const Result<CheckpointFile> second = open_file(second_path, *trusted);
  if (!second) return report(second.error());
  std::optional<ConsistencyProof> proof;
  if (proof_path) {
    Result<ConsistencyProof> read = consistency_proof_file(*proof_path);
    if (!read) return report(read.error());
    proof = std::move(*read);
  }
  // `proof` is empty when no path was given, and the comparison is still made. A failure to
  // compare goes to report, while a fork is a result and is handled below.
  const Result<CheckpointComparison> compared =
      compare_checkpoints(first->checkpoint, second->checkpoint, proof);
  if (!compared) return report(compared.error());
  if (!compared->fork) {
    std::cout << "the checkpoints can both hold: " << compared->explanation << "\n";
    return 0;
  }
  // Both notes are printed as their files hold them, signatures included, so the output itself
  // shows what was signed on each side of the fork.
  std::cout << "the checkpoints fork: " << compared->explanation << "\n"
            << "--- " << first_path << "\n"
            << first->note << "--- " << second_path << "\n"
            << second->note;
  return kFailed;
}

int cosign_checkpoint(const std::string& note_path, const CheckpointOptions& options) {
  if (!options.key_path) return report(Error(ErrorKind::kInvalidArgument, "cosign needs --key"));
  const Result<Trusted> trusted = trusted_keys(options);
  if (!trusted) return report(trusted.error());
  const Result<NoteSigner> witness = NoteSigner::read_key_file(*options.key_path);
  if (!witness) return report(witness.error());
  const Result<CheckpointFile> file = open_file(note_path, *trusted);
  if (!file) return report(file.error());
  const Checkpoint* checkpoint = &file->checkpoint;
  // Without --last this block is skipped, and the note is co-signed on the strength of its trusted
  // signatures alone.
  if (options.last_path) {
    // The last checkpoint this witness co-signed: its own signature shows it is.
    Trusted self{{witness->verifier()}, {checkpoint->origin, 1}};
    // `self` asks for the new checkpoint's origin and one signature, with the witness's own key as
    // the only one accepted.
    const Result<CheckpointFile> last_file = open_file(*options.last_path, self);
    if (!last_file) return report(last_file.error());
    const Checkpoint* last = &last_file->checkpoint;
    std::vector<MerkleHash> path;
    if (options.proof_path) {
      Result<ConsistencyProof> proof = consistency_proof_file(*options.proof_path);
      if (!proof) return report(proof.error());
      // Both ends must match exactly, in size and root, so that the path taken below belongs to
      // these two trees.
      if (proof->first != last->tree || proof->second != checkpoint->tree) {
        return report(Error(ErrorKind::kInvalidArgument,
                            "the proof is not between the last checkpoint and this one"));
      }
      path = std::move(proof->path);
    } else if (last->tree.tree_size != checkpoint->tree.tree_size) {
      // From 100 to 120 leaves without a proof stops here. From 100 to 100 goes on with an empty
      // path.
      return report(Error(ErrorKind::kInvalidArgument,
                          "--last of another size needs --proof, the consistency proof to this "
                          "checkpoint"));
    }
    // A refusal is printed here and not through report, so it is status 1 whatever the error's
    // kind.
    if (Status extends = verify_checkpoint_extends(*last, *checkpoint, path); !extends) {
      std::cout << "refusing to co-sign: " << extends.error().message() << "\n";
      return kFailed;
    }
  }
  // Signs the note as it was read, not one rebuilt from the parsed checkpoint.
  const Result<std::string> cosigned = add_note_signature(file->note, *witness);
  if (!cosigned) return report(cosigned.error());
  // No line feed is added, so the output is exactly the note that add_note_signature returned.
  std::cout << *cosigned;
  return 0;
}

}  // namespace halvercott::tools
