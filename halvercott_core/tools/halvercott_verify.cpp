// halvercott-verify: checks an audit export (a file, or standard input) leaf by leaf.
//
//   halvercott-verify [--anchor COUNT:HASH] [FILE | -]
//   halvercott-verify --help | --version
//
// Prints "verified N leaves, head HASH" and exits 0 when the chain holds (and reaches the anchor
// with its hash); prints the first bad leaf, "leaf P: reason", and exits 1 when it does not;
// says on standard error what is wrong and exits 2 when the input is not an export or cannot
// be read, or the arguments are wrong.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "halvercott/spine/audit_export.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kUsage = "usage: halvercott-verify [--anchor COUNT:HASH] [FILE | -]\n";

constexpr std::string_view kHelp =
    "Checks an audit export leaf by leaf: every leaf's index, hash text, link to the previous\n"
    "leaf and digest, and with --anchor that the chain reaches the anchored leaf with its hash.\n"
    "Reads FILE, or standard input when FILE is - or missing.\n"
    "\n"
    "  --anchor COUNT:HASH  a saved leaf count and head hash (0:EMPTY for an empty chain)\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "\n"
    "Exit status: 0 when the chain holds (\"verified N leaves, head HASH\" on standard output),\n"
    "1 when a leaf or the anchor does not (\"leaf P: reason\" on standard output), 2 when the\n"
    "input is not an export or cannot be read, or the arguments are wrong (on standard error).\n";

int usage(std::string_view problem) {
  std::cerr << "halvercott-verify: " << problem << "\n" << kUsage;
  return kUsageError;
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
  std::optional<halvercott::SpineAnchor> anchor;
  std::optional<std::string> path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "halvercott-verify " << HALVERCOTT_VERSION << "\n";
      return 0;
    }
    if (arg == "--anchor") {
      if (i + 1 == argc) return usage("--anchor needs COUNT:HASH");
      halvercott::Result<halvercott::SpineAnchor> parsed = halvercott::parse_anchor(argv[++i]);
      if (!parsed) return usage(parsed.error().message());
      anchor = std::move(*parsed);
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + std::string(arg));
    } else if (path) {
      return usage("one export at a time");
    } else {
      path = std::string(arg);
    }
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  if (path && *path != "-") {
    file.open(*path, std::ios::binary);
    if (!file) {
      std::cerr << "halvercott-verify: cannot open " << *path << ": "
                << std::generic_category().message(errno) << "\n";
      return kUsageError;
    }
    in = &file;
  }
  const halvercott::Result<halvercott::ExportSummary> check =
      halvercott::check_audit_export(*in, anchor);
  const int status = halvercott::export_check_status(check);
  if (check) {
    std::cout << "verified " << check->leaf_count << " leaves, head " << check->head_hash
              << ", root " << halvercott::merkle_hash_text(check->tree.root) << "\n";
  } else if (status == kUsageError) {
    std::cerr << "halvercott-verify: " << check.error().message() << "\n";
  } else {
    std::cout << check.error().message() << "\n";
  }
  std::cout.flush();
  return status;
}
