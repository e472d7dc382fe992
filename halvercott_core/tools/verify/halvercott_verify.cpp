// halvercott-verify: checks an audit export (a file, or standard input) leaf by leaf, and writes
// and checks Merkle proofs.
//
//   halvercott-verify [--anchor COUNT:HASH] [FILE | -]
//   halvercott-verify inclusion INDEX [FILE | -]
//   halvercott-verify consistency OLD_SIZE [FILE | -]
//   halvercott-verify books [FILE | -] [--csv]
//   halvercott-verify proof [FILE | -] [--checkpoint NOTE --vkey VKEY...]
//   halvercott-verify checkpoint NOTE --vkey VKEY... [--origin ORIGIN] [--require all|K]
//                                     [--export EXPORT]
//   halvercott-verify fork NOTE_A NOTE_B --vkey VKEY... [PROOF]
//   halvercott-verify cosign NOTE --key KEYFILE --vkey VKEY... [--last NOTE --proof PROOF]
//   halvercott-verify --help | --version
//
// Checking an export prints "verified N leaves, head HASH, root ROOT" and exits 0 when the chain
// holds (and reaches the anchor with its hash, and its tree head matches); prints the first
// fault, "leaf P: reason" or "tree head: what", and exits 1 when it does not. `inclusion` and
// `consistency` write a proof document for the export's tree to standard output (status 0), or
// say why the export does not hold (status 1). `books` rebuilds the books of a store from its
// export alone and prints their trial balance as halvercott-books prints a store's, or says why
// the export does not hold or carries no books (status 1). `proof` checks a proof document on its
// own, without the export, printing what it proved (0) or why it does not hold (1); with
// --checkpoint, also that its tree is the one a signed checkpoint names. `checkpoint` checks a
// signed checkpoint's signatures (and that an export's tree at its size has its root), `fork`
// whether two checkpoints can both hold, and `cosign` adds a witness's signature to a checkpoint
// that extends the last one it co-signed (checkpoints.md). Every command
// says on standard error what is wrong and exits 2 when its input is not what it should be or
// cannot be read, or the arguments are wrong.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "halvercott/books/rebuilt_books.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/spine/audit_proof.hpp"
#include "text/book_reports.hpp"
#include "text/tool_support.hpp"
#include "verify/checkpoint_commands.hpp"

namespace {

using halvercott::Error;
using halvercott::ErrorKind;
using halvercott::tools::CheckpointOptions;
using halvercott::tools::Input;
using halvercott::tools::report;

constexpr int kUsageError = 2;

// The longest proof document read: a leaf's event text of up to the export's line limit, with
// room for its escapes.
constexpr std::size_t kMaxProofBytes = std::size_t{64} << 20;

constexpr std::string_view kUsage =
    "usage: halvercott-verify [--anchor COUNT:HASH] [FILE | -]\n"
    "       halvercott-verify inclusion INDEX [FILE | -]\n"
    "       halvercott-verify consistency OLD_SIZE [FILE | -]\n"
    "       halvercott-verify books [FILE | -] [--csv]\n"
    "       halvercott-verify proof [FILE | -] [--checkpoint NOTE --vkey VKEY...]\n"
    "       halvercott-verify checkpoint NOTE --vkey VKEY... [--origin ORIGIN] [--require all|K]\n"
    "                                         [--export EXPORT]\n"
    "       halvercott-verify fork NOTE_A NOTE_B --vkey VKEY... [PROOF]\n"
    "       halvercott-verify cosign NOTE --key KEYFILE --vkey VKEY... [--last NOTE --proof "
    "PROOF]\n";

constexpr std::string_view kHelp =
    "Checks an audit export leaf by leaf: every leaf's index, hash text, link to the previous\n"
    "leaf and digest, with --anchor that the chain reaches the anchored leaf with its hash, and\n"
    "that the tree head a version 2 export ends with matches its leaves.\n"
    "\n"
    "  inclusion INDEX      writes the proof that leaf INDEX (from 1) is in the export's tree\n"
    "  consistency OLD_SIZE writes the proof that the tree of the first OLD_SIZE leaves is a\n"
    "                       prefix of the export's tree\n"
    "  books                rebuilds a store's books from its export alone and prints their\n"
    "                       trial balance (--csv: in paisa, as CSV)\n"
    "  proof                checks a proof document on its own, without the export; with\n"
    "                       --checkpoint, also that its tree is the signed checkpoint's\n"
    "  checkpoint NOTE      checks a signed checkpoint's signatures, and with --export that\n"
    "                       the export's first leaves have the checkpoint's root\n"
    "  fork NOTE_A NOTE_B   whether two checkpoints of one log can both hold (status 0) or\n"
    "                       fork (status 1, with the evidence); checkpoints of two sizes need\n"
    "                       PROOF, the consistency proof between them\n"
    "  cosign NOTE          adds the signature of the witness's --key to a checkpoint, after\n"
    "                       checking it extends --last, the witness's last co-signed one\n"
    "  --vkey VKEY          a trusted verifier key (NAME+ID+KEY, or a file holding it)\n"
    "  --origin ORIGIN      the origin the checkpoint must name\n"
    "  --require all|K      how many of the --vkey keys must have signed (default 1)\n"
    "  --anchor COUNT:HASH  a saved leaf count and head hash (0:EMPTY for an empty chain)\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "Reads FILE, or standard input when FILE is - or missing.\n"
    "Exit status: 0 when the export or the proof holds (or a proof was written), 1 when it does\n"
    "not (the reason on standard output), 2 when the input is not an export or a proof\n"
    "document or cannot be read, or the arguments are wrong (on standard error).\n";

int usage(std::string_view problem) {
  std::cerr << "halvercott-verify: " << problem << "\n" << kUsage;
  return kUsageError;
}

// A whole number in decimal digits alone.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int check_export(Input& input, const std::optional<halvercott::SpineAnchor>& anchor) {
  const halvercott::Result<halvercott::ExportSummary> check =
      halvercott::check_audit_export(input.stream(), anchor);
  if (!check) return report(check.error());
  std::cout << "verified " << check->leaf_count << " leaves, head " << check->head_hash << ", root "
            << halvercott::merkle_hash_text(check->tree.root) << "\n";
  return 0;
}

int rebuild(Input& input, bool as_csv) {
  const halvercott::Result<halvercott::RebuiltBooks> books =
      halvercott::rebuild_books(input.stream());
  if (!books) return report(books.error());
  const halvercott::Result<halvercott::TrialBalance> trial = books->ledger.trial_balance();
  if (!trial) return report(trial.error());
  halvercott::tools::print_trial_balance(std::cout, *trial, as_csv);
  return 0;
}

int write_proof(const halvercott::AuditProof& proof) {
  const halvercott::Result<std::string> text = halvercott::write_audit_proof(proof);
  if (!text) return report(text.error());
  std::cout << *text;
  return 0;
}

int prove(std::string_view command, std::uint64_t number, Input& input) {
  if (command == "inclusion") {
    halvercott::Result<halvercott::InclusionProof> proof =
        halvercott::prove_inclusion(input.stream(), number);
    if (!proof) return report(proof.error());
    return write_proof(*proof);
  }
  halvercott::Result<halvercott::ConsistencyProof> proof =
      halvercott::prove_consistency(input.stream(), number);
  if (!proof) return report(proof.error());
  return write_proof(*proof);
}

int check_proof(const std::optional<std::string>& path,
                const std::optional<std::string>& checkpoint, const CheckpointOptions& options) {
  const halvercott::Result<std::string> text =
      halvercott::tools::read_whole(path, "a proof document", kMaxProofBytes);
  if (!text) return report(text.error());
  const halvercott::Result<halvercott::AuditProof> proof = halvercott::read_audit_proof(*text);
  if (!proof) return report(proof.error());
  const halvercott::Result<std::string> proven = halvercott::check_audit_proof(*proof);
  if (!proven) return report(proven.error());
  std::cout << *proven << "\n";
  if (!checkpoint) return 0;
  return halvercott::tools::check_proof_against_checkpoint(*proof, *checkpoint, options);
}

}  // namespace

int main(int argc, char** argv) {
  halvercott::tools::use_binary_standard_streams();  // an export is bytes with line feeds
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t at = 0;
  std::string_view command = "check";
  std::uint64_t number = 0;
  constexpr std::string_view kCommands[] = {"inclusion",  "consistency", "books", "proof",
                                            "checkpoint", "fork",        "cosign"};
  if (!args.empty() &&
      std::find(std::begin(kCommands), std::end(kCommands), args[0]) != std::end(kCommands)) {
    command = args[at++];
    if (command == "inclusion" || command == "consistency") {
      const std::string_view what = command == "inclusion" ? "INDEX" : "OLD_SIZE";
      if (at == args.size()) return usage(std::string(command) + " needs " + std::string(what));
      const std::optional<std::uint64_t> parsed = whole_number(args[at++]);
      if (!parsed) return usage(std::string(what) + " is not a whole number");
      number = *parsed;
    }
  }
  const bool on_checkpoints =
      command == "checkpoint" || command == "fork" || command == "cosign" || command == "proof";
  std::optional<halvercott::SpineAnchor> anchor;
  std::vector<std::string> paths;
  CheckpointOptions options;
  std::optional<std::string> checkpoint;
  bool as_csv = false;
  for (; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (arg == "--help") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "halvercott-verify " << HALVERCOTT_VERSION << "\n";
      return 0;
    }
    // Options that take a value, and the commands that take them.
    const struct {
      std::string_view name;
      bool allowed;
      std::optional<std::string>* value;
    } valued[] = {
        {"--checkpoint", command == "proof", &checkpoint},
        {"--export", command == "checkpoint", &options.export_path},
        {"--key", command == "cosign", &options.key_path},
        {"--last", command == "cosign", &options.last_path},
        {"--proof", command == "cosign", &options.proof_path},
    };
    const auto option = std::find_if(std::begin(valued), std::end(valued),
                                     [&](const auto& o) { return o.allowed && o.name == arg; });
    const bool takes_value =
        option != std::end(valued) ||
        (on_checkpoints && (arg == "--vkey" || arg == "--origin" || arg == "--require"));
    if (takes_value && at + 1 == args.size()) return usage(std::string(arg) + " needs a value");
    if (arg == "--anchor" && command == "check" && at + 1 == args.size()) {
      return usage("--anchor needs COUNT:HASH");
    }
    if (arg == "--csv" && command == "books") {
      as_csv = true;
    } else if (arg == "--anchor" && command == "check") {
      halvercott::Result<halvercott::SpineAnchor> parsed = halvercott::parse_anchor(args[++at]);
      if (!parsed) return usage(parsed.error().message());
      anchor = std::move(*parsed);
    } else if (option != std::end(valued)) {
      *option->value = std::string(args[++at]);
    } else if (on_checkpoints && arg == "--vkey") {
      options.verifier_keys.emplace_back(args[++at]);
    } else if (on_checkpoints && arg == "--origin") {
      options.origin = std::string(args[++at]);
    } else if (on_checkpoints && arg == "--require") {
      options.require = std::string(args[++at]);
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + std::string(arg));
    } else {
      paths.emplace_back(arg);
    }
  }
  const std::size_t needed = command == "fork"                                ? 2
                             : command == "checkpoint" || command == "cosign" ? 1
                                                                              : 0;
  const std::size_t allowed = command == "fork" ? 3 : 1;
  if (paths.size() < needed) return usage(std::string(command) + " needs its NOTE files");
  if (paths.size() > allowed) return usage("one input at a time");
  if (command == "checkpoint") return halvercott::tools::check_checkpoint(paths[0], options);
  if (command == "cosign") return halvercott::tools::cosign_checkpoint(paths[0], options);
  if (command == "fork") {
    const std::optional<std::string> proof =
        paths.size() == 3 ? std::optional(paths[2]) : std::nullopt;
    return halvercott::tools::compare_two_checkpoints(paths[0], paths[1], proof, options);
  }
  const std::optional<std::string> path = paths.empty() ? std::nullopt : std::optional(paths[0]);
  if (command == "proof") return check_proof(path, checkpoint, options);

  Input input(path);
  if (!input.problem().empty()) {
    std::cerr << "halvercott-verify: " << input.problem() << "\n";
    return kUsageError;
  }
  int status = 0;
  if (command == "check") {
    status = check_export(input, anchor);
  } else if (command == "books") {
    status = rebuild(input, as_csv);
  } else {
    status = prove(command, number, input);
  }
  std::cout.flush();
  return status;
}
