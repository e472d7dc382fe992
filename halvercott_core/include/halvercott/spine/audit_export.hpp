// The audit export: a chain of leaves as text that can leave the process and be checked
// elsewhere, with nothing but a SHA-256 tool if need be (docs/audit-export.md gives the format
// and the exact bytes each leaf hash covers).
//
// An export is JSON Lines in UTF-8, each line ending in a line feed: a header line
//   {"format":"halvercott-audit-export","version":2}
// then one line per leaf, oldest first, with the fields in this order:
//   {"index":1,"timestamp_ms":1700000000000,"prev_hash":"GENESIS_LEAF_0…0","leaf_hash":"b172…",
//    "event_json":"{\"FinancialsUpdated\":{…}}"}
// (one line each; folded here), and last the tree head of the Merkle tree over those leaves:
//   {"tree_size":2,"tree_root":"…"}
// Version 1 exports, which end with their last leaf, are still read.
//
// Writing and reading go leaf by leaf, so neither holds a whole export in memory; the reader
// keeps one line at a time and refuses input that is not an export with the line and the fault.
//
// Thread safety: a writer or a reader is used by one thread at a time; the functions that take
// a spine copy its leaves under one hold of its lock first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

inline constexpr std::string_view kAuditExportFormat = "halvercott-audit-export";
inline constexpr std::uint64_t kAuditExportVersion = 2;  // the version written; 1 is still read

// The longest line a reader accepts, in bytes (the line feed not counted).
inline constexpr std::size_t kAuditExportMaxLine = std::size_t{16} << 20;

// Writes an export to a stream, header first, then each leaf as it is given.
class AuditExportWriter {
 public:
  // REQUIRES: `out` outlives the writer.
  explicit AuditExportWriter(std::ostream& out);
  ~AuditExportWriter();
  AuditExportWriter(const AuditExportWriter&) = delete;
  AuditExportWriter& operator=(const AuditExportWriter&) = delete;

  // Writes `leaf` (and, before the first, the header). Fails with kInvalidText,
  // "leaf {index}: {field} is not valid UTF-8", when a text cannot be written as JSON, or with
  // kIoError, "cannot write the export", when the stream fails.
  [[nodiscard]] Status write(const AuditLeaf& leaf);

  // Writes the header if no leaf was written, then the tree head of the leaves written, and
  // flushes. Fails with kIoError, "cannot write the export", when the stream fails.
  [[nodiscard]] Status finish();

 private:
  class Impl;  // the stream, whether the header is out, and the line being written

  const std::unique_ptr<Impl> impl_;
};

// Writes `leaves` as a whole export.
[[nodiscard]] Status write_audit_export(std::ostream& out, std::span<const AuditLeaf> leaves);

// Writes the leaves `spine` holds now as a whole export.
[[nodiscard]] Status write_audit_export(std::ostream& out, const AuditSpine& spine);

// Reads an export back, one leaf at a time.
class AuditExportReader {
 public:
  // REQUIRES: `in` outlives the reader.
  explicit AuditExportReader(std::istream& in);
  ~AuditExportReader();
  AuditExportReader(const AuditExportReader&) = delete;
  AuditExportReader& operator=(const AuditExportReader&) = delete;

  // The next leaf, or nothing at the end of the export. The header is read and checked first.
  // A version 2 export ends with its tree head, which `tree_head` then gives.
  // Fails with "line {n}: {what}": kIoError for "cannot read the input", kUnsupportedVersion
  // for a version other than 1 or 2, and kMalformed when the input is not an export, e.g.
  //   line 1: not a halvercott-audit-export (format "other")
  //   line 1: version 3 is not supported (this reader reads versions 1 to 2)
  //   line 4: the export ends without its tree head    line 4: a line after the tree head
  //   line 3: not JSON (syntax error at byte 17)
  //   line 3: text is not UTF-8
  //   line 3: missing field "leaf_hash"    line 3: unknown field "extra"
  //   line 3: field "index" appears twice  line 3: field "index" is not an integer
  //   line 3: field "timestamp_ms" is out of range
  //   line 3: field "prev_hash" is not a string
  // Once it has failed, it returns the same error every time.
  [[nodiscard]] Result<std::optional<AuditLeaf>> next();

  // The number of the line read last (the header is line 1).
  [[nodiscard]] std::uint64_t line_number() const;

  // The version the header names (0 before the first call of `next`).
  [[nodiscard]] std::uint64_t version() const;

  // The tree head a version 2 export ends with, once `next` has reached the end.
  [[nodiscard]] std::optional<TreeHead> tree_head() const;

 private:
  class Impl;  // the stream, a block of it read ahead, the line and the first error

  const std::unique_ptr<Impl> impl_;
};

// What an export that checks out holds: its leaf count, head hash ("EMPTY" for none) and the
// tree head of its leaves.
struct ExportSummary {
  std::uint64_t leaf_count = 0;
  std::string head_hash;
  TreeHead tree;

  friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

// Reads an export from `in` and checks its chain as `verify` does, and against `anchor` as
// `verify_anchor` does when one is given, and a version 2 export's tree head against its leaves.
// Holds one line at a time. Fails with the first of, in the order of the input: the reader's
// error ("line {n}: {what}") when the input is not an export; "leaf {position}: {reason}" and
// kChainBroken for the first leaf that does not hold; then, after the last leaf, kAnchorMismatch
// and "leaf {position}: {reason}" for the anchor; then kChainBroken for the tree head:
// "tree head: tree_size {n} is not the number of leaves, {m}" or
// "tree head: tree_root does not match the leaves".
[[nodiscard]] Result<ExportSummary> check_audit_export(std::istream& in,
                                                       const std::optional<SpineAnchor>& anchor);

// The exit status halvercott-verify gives for a check: 0 when it succeeded, 1 when a leaf's
// chain or the anchor does not hold (kChainBroken, kAnchorMismatch), 2 for any other failure.
[[nodiscard]] int export_check_status(const Result<ExportSummary>& check) noexcept;

// An anchor written as "COUNT:HASH", for example "2:525e0eff…": a leaf count in decimal and
// its head hash (64 lower-case hexadecimal digits, or "EMPTY" with count 0). Fails with
// kInvalidArgument and what is out of form.
[[nodiscard]] Result<SpineAnchor> parse_anchor(std::string_view text);

}  // namespace halvercott
