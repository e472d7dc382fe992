// Arbitrary bytes read as an audit export: the reader and the checker never crash, hang or read
// out of bounds; the checker's status agrees with the reader; and whatever the reader accepts,
// written back and read again, gives the same leaves and the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/utf8.hpp"
#include "spine/export_scan.hpp"

namespace {

using halvercott::AuditLeaf;

using halvercott::fuzz::require;

// Every leaf the reader gives before its end or its first error; whether it ended cleanly.
struct Read {
  std::vector<AuditLeaf> leaves;
  bool complete = false;
};

Read read_all(const std::string& text) {
  std::istringstream in(text);
  halvercott::AuditExportReader reader(in);
  Read read;
  for (;;) {
    auto next = reader.next();
    if (!next) {
      require(next.error().message().starts_with("line "));
      require(!reader.next().has_value());  // an error stays
      return read;
    }
    if (!*next) {
      read.complete = true;
      return read;
    }
    read.leaves.push_back(std::move(**next));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A line the quick reader takes must read the same through the general parser.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    if (halvercott::is_valid_utf8(line)) {
      if (const auto quick = halvercott::read_leaf_line_as_written(line)) {
        require(halvercott::read_leaf_line(line) ==
                halvercott::Result<halvercott::AuditLeaf>(*quick));
      }
    }
    start = end + 1;
  }
  const Read read = read_all(text);

  std::istringstream in(text);
  const halvercott::Result<halvercott::ExportSummary> check =
      halvercott::check_audit_export(in, std::nullopt);
  const int status = halvercott::export_check_status(check);
  require(status >= 0 && status <= 2);
  if (status == 0) require(read.complete);
  if (!read.complete) require(status != 0);

  if (read.complete) {
    std::ostringstream written;
    require(halvercott::write_audit_export(written, read.leaves).has_value());
    const Read again = read_all(written.str());
    require(again.complete && again.leaves == read.leaves);
    std::ostringstream rewritten;
    require(halvercott::write_audit_export(rewritten, again.leaves).has_value());
    require(rewritten.str() == written.str());
  }
  return 0;
}
