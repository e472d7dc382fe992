// Reading and checking an audit export while handing each checked leaf to the caller: what
// check_audit_export does, with a look at every leaf, for those that build on an export (the
// proofs of audit_proof.hpp).
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string_view>

#include "halvercott/spine/audit_export.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

// A leaf line read the quick way: the leaf, when the line is written exactly as the writer
// writes leaves, otherwise nothing. REQUIRES: `line` is valid UTF-8.
[[nodiscard]] std::optional<AuditLeaf> read_leaf_line_as_written(std::string_view line);

// A leaf line read by the general parser, which takes any JSON: the leaf, or why the line is not
// one ("text is not UTF-8", "missing field \"index\"", ...).
[[nodiscard]] Result<AuditLeaf> read_leaf_line(std::string_view line);

// Called with each leaf once the chain holds up to it, and the leaf's hash in the tree.
using LeafSeen = std::function<void(const AuditLeaf& leaf, const MerkleHash& tree_leaf)>;

// check_audit_export, calling `seen` (when set) for each leaf as it passes.
[[nodiscard]] Result<ExportSummary> scan_audit_export(std::istream& in,
                                                      const std::optional<SpineAnchor>& anchor,
                                                      const LeafSeen& seen);

}  // namespace halvercott
