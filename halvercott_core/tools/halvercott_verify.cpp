// halvercott-verify: checks an audit export (a file, or standard input) leaf by leaf, and writes
// and checks Merkle proofs.
//
//   halvercott-verify [--anchor COUNT:HASH] [FILE | -]
//   halvercott-verify inclusion INDEX [FILE | -]
//   halvercott-verify consistency OLD_SIZE [FILE | -]
//   halvercott-verify proof [FILE | -]
//   halvercott-verify --help | --version
//
// Checking an export prints "verified N leaves, head HASH, root ROOT" and exits 0 when the chain
// holds (and reaches the anchor with its hash, and its tree head matches); prints the first
// fault, "leaf P: reason" or "tree head: what", and exits 1 when it does not. `inclusion` and
// `consistency` write a proof document for the export's tree to standard output (status 0), or
// say why the export does not hold (status 1). `proof` checks a proof document on its own,
// without the export, printing what it proved (0) or why it does not hold (1). Every command
// says on standard error what is wrong and exits 2 when its input is not what it should be or
// cannot be read, or the arguments are wrong.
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

#include "halvercott/spine/audit_export.hpp"
#include "halvercott/spine/audit_proof.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using halvercott::Error;
using halvercott::ErrorKind;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// The longest proof document read: a leaf's event text of up to the export's line limit, with
// room for its escapes.
constexpr std::size_t kMaxProofBytes = std::size_t{64} << 20;

constexpr std::string_view kUsage =
    "usage: halvercott-verify [--anchor COUNT:HASH] [FILE | -]\n"
    "       halvercott-verify inclusion INDEX [FILE | -]\n"
    "       halvercott-verify consistency OLD_SIZE [FILE | -]\n"
    "       halvercott-verify proof [FILE | -]\n";

constexpr std::string_view kHelp =
    "Checks an audit export leaf by leaf: every leaf's index, hash text, link to the previous\n"
    "leaf and digest, with --anchor that the chain reaches the anchored leaf with its hash, and\n"
    "that the tree head a version 2 export ends with matches its leaves.\n"
    "\n"
    "  inclusion INDEX      writes the proof that leaf INDEX (from 1) is in the export's tree\n"
    "  consistency OLD_SIZE writes the proof that the tree of the first OLD_SIZE leaves is a\n"
    "                       prefix of the export's tree\n"
    "  proof                checks a proof document on its own, without the export\n"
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

// Says what failed and returns its status: 1 where the export or the proof does not hold, 2
// where the input is not what it should be.
int report(const Error& error) {
  const ErrorKind kind = error.kind();
  if (kind == ErrorKind::kChainBroken || kind == ErrorKind::kAnchorMismatch ||
      kind == ErrorKind::kProofRejected) {
    std::cout << error.message() << "\n";
    return kFailed;
  }
  std::cerr << "halvercott-verify: " << error.message() << "\n";
  return kUsageError;
}

// A whole number in decimal digits alone.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The input named by `path` (standard input for none or "-"), or why it cannot be opened.
class Input {
 public:
  explicit Input(const std::optional<std::string>& path) {
    if (path && *path != "-") {
      file_.open(*path, std::ios::binary);
      if (!file_) {
        problem_ = "cannot open " + *path + ": " + std::generic_category().message(errno);
      }
      in_ = &file_;
    }
  }
  [[nodiscard]] const std::string& problem() const { return problem_; }
  std::istream& stream() { return *in_; }

 private:
  std::ifstream file_;
  std::istream* in_ = &std::cin;
  std::string problem_;
};

int check_export(Input& input, const std::optional<halvercott::SpineAnchor>& anchor) {
  const halvercott::Result<halvercott::ExportSummary> check =
      halvercott::check_audit_export(input.stream(), anchor);
  if (!check) return report(check.error());
  std::cout << "verified " << check->leaf_count << " leaves, head " << check->head_hash << ", root "
            << halvercott::merkle_hash_text(check->tree.root) << "\n";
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

int check_proof(Input& input) {
  std::string text;
  std::vector<char> block(std::size_t{64} << 10);
  while (input.stream()) {
    input.stream().read(block.data(), static_cast<std::streamsize>(block.size()));
    text.append(block.data(), static_cast<std::size_t>(input.stream().gcount()));
    if (text.size() > kMaxProofBytes) {
      return report(Error(ErrorKind::kMalformed, "a proof document is at most " +
                                                     std::to_string(kMaxProofBytes) + " bytes"));
    }
  }
  if (input.stream().bad()) return report(Error(ErrorKind::kIoError, "cannot read the input"));
  const halvercott::Result<halvercott::AuditProof> proof = halvercott::read_audit_proof(text);
  if (!proof) return report(proof.error());
  const halvercott::Result<std::string> proven = halvercott::check_audit_proof(*proof);
  if (!proven) return report(proven.error());
  std::cout << *proven << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // An export is bytes with line feeds: no carriage returns added on output, none taken away
  // (and no end of input at a Ctrl-Z) on standard input.
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t at = 0;
  std::string_view command = "check";
  std::uint64_t number = 0;
  if (!args.empty() && (args[0] == "inclusion" || args[0] == "consistency" || args[0] == "proof")) {
    command = args[at++];
    if (command != "proof") {
      const std::string_view what = command == "inclusion" ? "INDEX" : "OLD_SIZE";
      if (at == args.size()) return usage(std::string(command) + " needs " + std::string(what));
      const std::optional<std::uint64_t> parsed = whole_number(args[at++]);
      if (!parsed) return usage(std::string(what) + " is not a whole number");
      number = *parsed;
    }
  }
  std::optional<halvercott::SpineAnchor> anchor;
  std::optional<std::string> path;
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
    if (arg == "--anchor" && command == "check") {
      if (at + 1 == args.size()) return usage("--anchor needs COUNT:HASH");
      halvercott::Result<halvercott::SpineAnchor> parsed = halvercott::parse_anchor(args[++at]);
      if (!parsed) return usage(parsed.error().message());
      anchor = std::move(*parsed);
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + std::string(arg));
    } else if (path) {
      return usage("one input at a time");
    } else {
      path = std::string(arg);
    }
  }

  Input input(path);
  if (!input.problem().empty()) {
    std::cerr << "halvercott-verify: " << input.problem() << "\n";
    return kUsageError;
  }
  int status = 0;
  if (command == "check") {
    status = check_export(input, anchor);
  } else if (command == "proof") {
    status = check_proof(input);
  } else {
    status = prove(command, number, input);
  }
  std::cout.flush();
  return status;
}
