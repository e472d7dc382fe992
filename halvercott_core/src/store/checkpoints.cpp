#include "store/checkpoints.hpp"

#include "halvercott/notes/checkpoint.hpp"
#include "platform/files.hpp"
#include "store/sqlite.hpp"

namespace halvercott::store {

namespace {

// A checkpoint the store signed, and where it was found.
struct Signed {
  TreeHead tree;
  std::string where;
};

Result<std::optional<Signed>> last_in_file(sqlite3* db) {
  sqlite::Statement last(
      db, "SELECT position, tree_size, root FROM checkpoints ORDER BY position DESC LIMIT 1");
  if (!last.ok()) return std::unexpected(last.error("checkpoints"));
  const int code = last.step();
  if (code == SQLITE_DONE) return std::nullopt;
  if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "checkpoints"));
  const std::string where = "checkpoints: position " + std::to_string(last.integer(0));
  const Result<MerkleHash> root = parse_merkle_hash(last.text(2));
  if (last.integer(1) < 0 || !root) {
    return fail(ErrorKind::kInconsistent, where + ": not a tree size and root");
  }
  return Signed{TreeHead{static_cast<std::uint64_t>(last.integer(1)), *root}, where};
}

Result<std::optional<Signed>> last_beside(const std::string& side_path, const std::string& origin) {
  Result<std::string> note = platform::read_small_file(side_path, kMaxSignedNoteBytes);
  if (!note && note.error().kind() == ErrorKind::kNotFound) return std::nullopt;
  if (!note) return std::unexpected(std::move(note.error()));
  const Result<SignedNote> parsed = parse_signed_note(*note);
  Result<Checkpoint> checkpoint =
      parsed ? parse_checkpoint_text(parsed->text) : std::unexpected(parsed.error());
  if (!checkpoint) {
    return fail(ErrorKind::kMalformed,
                side_path + ": not a checkpoint: " + std::string(checkpoint.error().message()));
  }
  if (checkpoint->origin != origin) {
    return fail(ErrorKind::kMalformed,
                side_path + ": a checkpoint of " + checkpoint->origin + ", not of " + origin);
  }
  return Signed{checkpoint->tree, side_path};
}

Status check_extends(const AuditSpine& spine, std::uint64_t tree_size, const Signed& last) {
  if (last.tree.tree_size > tree_size) {
    return fail(ErrorKind::kAnchorMismatch,
                "the books hold " + std::to_string(tree_size) + " leaves, fewer than the " +
                    std::to_string(last.tree.tree_size) + " of the last checkpoint they signed (" +
                    last.where + "): restored from an old copy, or commits were lost");
  }
  const Result<TreeHead> then = spine.tree_head(last.tree.tree_size);
  if (!then) return std::unexpected(then.error());
  if (then->root != last.tree.root) {
    return fail(ErrorKind::kAnchorMismatch,
                "at " + std::to_string(last.tree.tree_size) + " leaves the books' tree has root " +
                    merkle_hash_text(then->root) + ", not the root " +
                    merkle_hash_text(last.tree.root) + " of the last checkpoint they signed (" +
                    last.where + "): their history was rewritten");
  }
  return {};
}

}  // namespace

Result<std::string> read_origin(sqlite3* db) {
  sqlite::Statement origin(db, "SELECT value FROM store_settings WHERE name = 'origin'");
  if (!origin.ok()) return std::unexpected(origin.error("origin"));
  const int code = origin.step();
  if (code == SQLITE_DONE) return std::string();
  if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "origin"));
  return origin.text(0);
}

Result<std::vector<std::string>> read_checkpoints(sqlite3* db) {
  sqlite::Statement notes(db, "SELECT note FROM checkpoints ORDER BY position");
  if (!notes.ok()) return std::unexpected(notes.error("checkpoints"));
  std::vector<std::string> all;
  for (int code; (code = notes.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "checkpoints"));
    all.push_back(notes.text(0));
  }
  return all;
}

Status check_extends_last(sqlite3* db, const std::string& side_path, const std::string& origin,
                          const AuditSpine& spine, std::uint64_t tree_size) {
  const Result<std::optional<Signed>> in_file = last_in_file(db);
  if (!in_file) return std::unexpected(in_file.error());
  if (*in_file) {
    if (Status extends = check_extends(spine, tree_size, **in_file); !extends) return extends;
  }
  const Result<std::optional<Signed>> beside = last_beside(side_path, origin);
  if (!beside) return std::unexpected(beside.error());
  if (*beside) return check_extends(spine, tree_size, **beside);
  return {};
}

}  // namespace halvercott::store
