/*
 * Checks an audit export in one pass over its stream. A leaf goes from the reader to the chain
 * verifier, then into the Merkle frontier, and last to the caller's callback. After the last leaf
 * the verifier is finished and the computed tree head is compared with the one the export states,
 * if any. The first failure ends the scan. Two helpers turn a result into a status number and text
 * into an anchor.
 */
#include <charconv>
#include <istream>
#include <optional>
#include <string>

#include "halvercott/spine/audit_export.hpp"
#include "spine/export_scan.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

Result<ExportSummary> scan_audit_export(std::istream& in, const std::optional<SpineAnchor>& anchor,
                                        const LeafSeen& seen) {
  AuditExportReader reader(in);
  ChainVerifier verifier(anchor);
  MerkleFrontier tree;
  // Keeps the fault's kind, because export_check_status chooses its number by it.
  const auto finding = [](const ChainFault& fault) {
    return fail(fault.error.kind(), "leaf " + std::to_string(fault.position) + ": " +
                                        std::string(fault.error.message()));
  };
  for (;;) {
    Result<std::optional<AuditLeaf>> leaf = reader.next();
    if (!leaf) return std::unexpected(std::move(leaf.error()));
    if (!*leaf) break;
    if (auto added = verifier.add(**leaf); !added) return finding(added.error());
    const MerkleHash tree_leaf = tree_leaf_of_chain_hash((*leaf)->leaf_hash);
    tree.append(tree_leaf);
    // Runs before the closing checks, so a caller may have been handed leaves of an export that
    // still fails.
    if (seen) seen(**leaf, tree_leaf);
  }
  if (auto finished = verifier.finish(); !finished) return finding(finished.error());
  const TreeHead computed{tree.size(), tree.root()};
  // The reader has a tree head only once next() has returned no leaf, and a version 1 export has
  // none.
  if (const std::optional<TreeHead> stated = reader.tree_head()) {
    if (stated->tree_size != computed.tree_size) {
      return fail(ErrorKind::kChainBroken,
                  "tree head: tree_size " + std::to_string(stated->tree_size) +
                      " is not the number of leaves, " + std::to_string(computed.tree_size));
    }
    if (stated->root != computed.root) {
      return fail(ErrorKind::kChainBroken, "tree head: tree_root does not match the leaves");
    }
  }
  return ExportSummary{verifier.leaf_count(), verifier.head_hash(), computed};
}

Result<ExportSummary> check_audit_export(std::istream& in,
                                         const std::optional<SpineAnchor>& anchor) {
  return scan_audit_export(in, anchor, {});
}

int export_check_status(const Result<ExportSummary>& check) noexcept {
  if (check) return 0;
  // 1 stands for a broken chain, a wrong tree head or an anchor mismatch; 2 for other errors, such
  // as malformed input.
  const ErrorKind kind = check.error().kind();
  return kind == ErrorKind::kChainBroken || kind == ErrorKind::kAnchorMismatch ? 1 : 2;
}

Result<SpineAnchor> parse_anchor(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return fail(ErrorKind::kInvalidArgument, "an anchor is COUNT:HASH");
  }
  const std::string_view count_text = text.substr(0, colon);
  SpineAnchor anchor;
  anchor.head_hash = std::string(text.substr(colon + 1));
  const auto [end, ec] =
      std::from_chars(count_text.data(), count_text.data() + count_text.size(), anchor.leaf_count);
  // from_chars stops at the first character that is not a digit, so "12x" yields 12 and only the
  // end comparison refuses it.
  if (count_text.empty() || ec != std::errc() || end != count_text.data() + count_text.size()) {
    return fail(ErrorKind::kInvalidArgument, "the anchor's count is not a whole number");
  }
  if (anchor.leaf_count == 0 ? anchor.head_hash != kEmptyHead : !is_hash_text(anchor.head_hash)) {
    return fail(ErrorKind::kInvalidArgument,
                anchor.leaf_count == 0
                    ? "the anchor's hash at count 0 is EMPTY"
                    : "the anchor's hash is not 64 lower-case hexadecimal digits");
  }
  return anchor;
}

}  // namespace halvercott
