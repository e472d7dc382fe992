// halvercott-verify: checks an audit export (a file, or standard input) leaf by leaf.
//
//   halvercott-verify [--anchor COUNT:HASH] [FILE | -]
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

namespace {

constexpr int kUsageError = 2;

int usage(const std::string& problem) {
  std::cerr << "halvercott-verify: " << problem << "\n"
            << "usage: halvercott-verify [--anchor COUNT:HASH] [FILE | -]\n";
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::optional<halvercott::SpineAnchor> anchor;
  std::optional<std::string> path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--anchor") {
      if (i + 1 == argc) return usage("--anchor needs COUNT:HASH");
      halvercott::Result<halvercott::SpineAnchor> parsed = halvercott::parse_anchor(argv[++i]);
      if (!parsed) return usage(parsed.error());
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
  const halvercott::ExportCheck check = halvercott::check_audit_export(*in, anchor);
  if (check.status == kUsageError) {
    std::cerr << "halvercott-verify: " << check.message << "\n";
  } else {
    std::cout << check.message << "\n";
  }
  std::cout.flush();
  return check.status;
}
