/*
 * Fills the audit page from the spine's anchor, the ledger's closed date and the store's signed
 * checkpoints. checkpoint_text takes the last checkpoint and compares its root with the one the
 * spine gives for the same number of leaves.
 */
#include "desk/pages_audit.hpp"

#include "desk/page.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/notes/checkpoint.hpp"

namespace halvercott::tools {

namespace {

// The last checkpoint signed, and whether the books extend it.
std::string checkpoint_text(const AuditSpine& spine, const std::vector<std::string>& checkpoints) {
  if (checkpoints.empty()) return "none signed";
  // The note's text is the checkpoint; its signature lines follow a blank line.
  const std::string& note = checkpoints.back();
  // The + 1 keeps the newline that ends the checkpoint's last line. With no blank line, npos + 1
  // wraps to 0 and the parser gets an empty text.
  const Result<Checkpoint> signed_at = parse_checkpoint_text(note.substr(0, note.find("\n\n") + 1));
  if (!signed_at) return "unreadable: " + std::string(signed_at.error().message());
  const Result<TreeHead> now = spine.tree_head(signed_at->tree.tree_size);
  // A tree_head error, not only a different root, counts as the books not extending the
  // checkpoint.
  const bool extends = now && now->root == signed_at->tree.root;
  return std::to_string(signed_at->tree.tree_size) + " leaves, of " + signed_at->origin +
         (extends ? "; the books extend it" : "; the books do not extend it");
}

}  // namespace

std::string audit_page(const Ledger& ledger, const AuditSpine& spine,
                       const std::vector<std::string>& checkpoints, std::string_view notice,
                       std::string_view csrf) {
  const SpineAnchor head = spine.anchor();
  Values values;
  if (!notice.empty()) values.set("notice", std::string(notice));
  values.set("leaves", std::to_string(head.leaf_count));
  values.set("head", head.head_hash);
  values.set("closed_through", ledger.closed_through() ? indian_day_text(*ledger.closed_through())
                                                       : std::string("open"));
  values.set("checkpoint", checkpoint_text(spine, checkpoints));
  values.set("csrf", std::string(csrf));
  return framed("Audit", render("audit", values));
}

}  // namespace halvercott::tools
