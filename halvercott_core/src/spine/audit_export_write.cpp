/*
 * Writes an audit chain as JSON text, one object to a line: a header with the format and version,
 * a line for each leaf, then a closing line with the size and root of a Merkle tree over those
 * leaves. The header goes out with the first call, whether that is `write` or `finish`. Each leaf
 * written also enters a running tree, from which `finish` takes the closing line, so it is called
 * once, after the last leaf. The `write_audit_export` functions do this for a span of leaves or a
 * whole spine, stopping at the first error.
 */
#include <ostream>
#include <string>
#include <utility>

#include "halvercott/spine/audit_export.hpp"
#include "spine/json_text.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

namespace {

constexpr std::string_view kCannotWriteExport = "cannot write the export";

// The tree's leaf for a chain leaf: the hash of its digest, as its leaf_hash states it (or, for
// a leaf_hash that is not a hash text, as its bytes give it).
MerkleHash tree_leaf_of(const AuditLeaf& leaf) {
  if (is_hash_text(leaf.leaf_hash)) return tree_leaf_of_chain_hash(leaf.leaf_hash);
  return tree_leaf_of_chain_hash(
      leaf_hash_of(leaf.prev_hash, leaf.index, leaf.timestamp_ms, leaf.event_json));
}

}  // namespace

class AuditExportWriter::Impl {
 public:
  explicit Impl(std::ostream& out) : out_(out) {}
  Status write(const AuditLeaf& leaf);
  Status finish();

 private:
  Status write_header();

  // Held by reference, so the stream must outlive the writer.
  std::ostream& out_;
  bool header_written_ = false;
  // Reused for each line, which is built whole here before any of it goes to `out_`.
  std::string line_;
  MerkleFrontier tree_;  // the tree of the leaves written so far
};

Status AuditExportWriter::Impl::write_header() {
  line_ = "{\"format\":";
  (void)append_json_string(line_, kAuditExportFormat);
  line_ += ",\"version\":";
  append_json_integer(line_, kAuditExportVersion);
  line_ += "}\n";
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (!out_) return std::unexpected(Error::fixed(ErrorKind::kIoError, kCannotWriteExport));
  // Set only once the stream has taken the header, so after a failure the next call tries it
  // again.
  header_written_ = true;
  return {};
}

Status AuditExportWriter::Impl::write(const AuditLeaf& leaf) {
  if (!header_written_) {
    if (Status header = write_header(); !header) return header;
  }
  line_ = "{\"index\":";
  append_json_integer(line_, leaf.index);
  line_ += ",\"timestamp_ms\":";
  append_json_integer(line_, leaf.timestamp_ms);
  // The pairs hold pointers, so the texts are not copied. The event goes out as a JSON string, not
  // a nested object, because the leaf's hash covers its exact text.
  for (auto [name, text] :
       {std::pair{"prev_hash", &leaf.prev_hash}, std::pair{"leaf_hash", &leaf.leaf_hash},
        std::pair{"event_json", &leaf.event_json}}) {
    line_ += ",\"";
    line_ += name;
    line_ += "\":";
    // Refused before `out_.write`, so no part of this leaf's line is written and the tree stays as
    // it was.
    if (!append_json_string(line_, *text)) {
      return fail(ErrorKind::kInvalidText,
                  "leaf " + std::to_string(leaf.index) + ": " + name + " is not valid UTF-8");
    }
  }
  line_ += "}\n";
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (!out_) return std::unexpected(Error::fixed(ErrorKind::kIoError, kCannotWriteExport));
  // Only after the write succeeded, so the closing line doesn't count a leaf the stream refused.
  tree_.append(tree_leaf_of(leaf));
  return {};
}

Status AuditExportWriter::Impl::finish() {
  // With no leaves the export still has its header, followed by a closing line with tree_size 0.
  if (!header_written_) {
    if (Status header = write_header(); !header) return header;
  }
  line_ = "{\"tree_size\":";
  append_json_integer(line_, tree_.size());
  line_ += ",\"tree_root\":\"";
  line_ += merkle_hash_text(tree_.root());
  line_ += "\"}\n";
  out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  // Flushed before the check, so that a failure to pass on buffered output is reported too.
  out_.flush();
  if (!out_) return std::unexpected(Error::fixed(ErrorKind::kIoError, kCannotWriteExport));
  return {};
}

AuditExportWriter::AuditExportWriter(std::ostream& out) : impl_(std::make_unique<Impl>(out)) {}

// Closes nothing: without a call to `finish` the export has no closing line.
AuditExportWriter::~AuditExportWriter() = default;

Status AuditExportWriter::write(const AuditLeaf& leaf) { return impl_->write(leaf); }

Status AuditExportWriter::finish() { return impl_->finish(); }

Status write_audit_export(std::ostream& out, std::span<const AuditLeaf> leaves) {
  AuditExportWriter writer(out);
  for (const AuditLeaf& leaf : leaves) {
    if (Status written = writer.write(leaf); !written) return written;
  }
  return writer.finish();
}

Status write_audit_export(std::ostream& out, const AuditSpine& spine) {
  // All leaves are read before the writer exists, so a failed read leaves `out` untouched.
  Result<std::vector<AuditLeaf>> leaves = spine.read_leaves();
  if (!leaves) return std::unexpected(std::move(leaves.error()));
  return write_audit_export(out, *leaves);
}

}  // namespace halvercott
