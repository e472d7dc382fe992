// Reading and checking an audit export while handing each checked leaf to the caller: what
// check_audit_export does, with a look at every leaf, for those that build on an export (the
// proofs of audit_proof.hpp).
#pragma once

#include <functional>
#include <istream>
#include <optional>

#include "halvercott/spine/audit_export.hpp"
#include "halvercott/spine/merkle.hpp"

namespace halvercott {

// Called with each leaf once the chain holds up to it, and the leaf's hash in the tree.
using LeafSeen = std::function<void(const AuditLeaf& leaf, const MerkleHash& tree_leaf)>;

// check_audit_export, calling `seen` (when set) for each leaf as it passes.
[[nodiscard]] Result<ExportSummary> scan_audit_export(std::istream& in,
                                                      const std::optional<SpineAnchor>& anchor,
                                                      const LeafSeen& seen);

}  // namespace halvercott
