// Pushing a branch's books to head office: its leaves after those head office holds, and a
// checkpoint signed at the new size, in bounded transactions. Head office derives the facts
// the leaves' records carry itself.
#include <algorithm>
#include <span>
#include <utility>

#include "halvercott/head_office/head_office.hpp"
#include "halvercott/notes/checkpoint.hpp"
#include "head_office/postgres.hpp"

namespace halvercott {

namespace {

using postgres::Connection;
using postgres::Params;

std::unexpected<Error> failure(ErrorKind kind, std::string what) {
  return std::unexpected(Error(kind, std::move(what)));
}

// Keeps what a refused push showed, in a transaction of its own.
Status keep_evidence(Connection& db, const std::string& branch, const std::string& reason,
                     const std::optional<std::string>& held_note, const std::string& offered) {
  // Outside a BEGIN a single statement commits by itself, so the evidence stays although the push
  // is refused. The held note is NULL when head office has no checkpoint yet.
  Result<postgres::Rows> kept =
      db.run("keeping the evidence of a fork",
             "INSERT INTO halvercott.forks (branch_id, reason, held_note, offered_note) "
             "VALUES ($1, $2, $3, $4)",
             Params().add(branch).add(reason).add(held_note).add(offered));
  if (!kept) return std::unexpected(std::move(kept.error()));
  return {};
}

// A posting is one unit: its VoucherCreated event's leaf and the voucher's record, the leaf
// after it. No statement or transaction of a push ends between the two.
bool announces_posting(const AuditLeaf& leaf) {
  return leaf.event_json.starts_with(R"({"VoucherCreated":)");
}

// The last leaf head office holds of `branch`: how many it holds, and that leaf's hash ("" for
// none).
struct HeldHead {
  std::uint64_t count = 0;
  std::string hash;
};

Result<HeldHead> held_head(Connection& db, const std::string& branch) {
  Result<postgres::Rows> head =
      db.run("reading what head office holds",
             "SELECT leaf_index, leaf_hash FROM halvercott.leaves WHERE branch_id = $1 "
             "ORDER BY leaf_index DESC LIMIT 1",
             Params().add(branch));
  if (!head) return std::unexpected(std::move(head.error()));
  if (head->count() == 0) return HeldHead{};
  return HeldHead{static_cast<std::uint64_t>(head->integer(0, 0)), head->text(0, 1)};
}

// Runs work between BEGIN and COMMIT. When work fails, its own error is returned and the outcome
// of the ROLLBACK is ignored. A failed COMMIT is returned as the error, so success means that the
// work is committed.
Status in_transaction(Connection& db, const std::function<Status()>& work) {
  if (Status begun = db.script("beginning a transaction", "BEGIN"); !begun) return begun;
  if (Status done = work(); !done) {
    (void)db.script("giving up", "ROLLBACK");
    return done;
  }
  return db.script("committing", "COMMIT");
}

}  // namespace

Result<PushResult> push_books(BookStore& store, const NoteSigner& signer,
                              const std::string& conninfo, const PushOptions& options) {
  if (store.origin().empty()) {
    return failure(ErrorKind::kInvalidArgument, "the store has no origin to push under");
  }
  Result<Connection> connected = Connection::open(conninfo);
  if (!connected) return std::unexpected(std::move(connected.error()));
  Connection& db = *connected;

  // The branch as head office registered it; a branch's role sees its own row alone.
  Result<postgres::Rows> branch_row =
      db.run("finding the branch",
             "SELECT branch_id, verifier_key FROM halvercott.branches WHERE origin = $1",
             Params().add(store.origin()));
  if (!branch_row) return std::unexpected(std::move(branch_row.error()));
  if (branch_row->count() == 0) {
    return failure(ErrorKind::kNotFound,
                   "head office has no branch of origin " + store.origin() + " for this role");
  }
  const std::string branch = branch_row->text(0, 0);
  Result<NoteVerifier> verifier = NoteVerifier::parse(branch_row->text(0, 1));
  if (!verifier) return std::unexpected(std::move(verifier.error()));
  const std::vector<NoteVerifier> trusted{*verifier};
  const CheckpointTrust trust{store.origin(), 1};

  // What head office holds: its last leaf, and its last checkpoint.
  Result<HeldHead> head = held_head(db, branch);
  if (!head) return std::unexpected(std::move(head.error()));
  const std::uint64_t held = head->count;
  Result<postgres::Rows> last =
      db.run("reading head office's last checkpoint",
             "SELECT note FROM halvercott.checkpoints WHERE branch_id = $1 "
             "ORDER BY tree_size DESC LIMIT 1",
             Params().add(branch));
  if (!last) return std::unexpected(std::move(last.error()));
  std::optional<std::string> held_note;
  if (last->count() > 0) held_note = last->text(0, 0);

  // The branch's checkpoint at its size, which must verify with the key head office holds.
  Result<std::string> note = store.sign_checkpoint(signer);
  if (!note) return std::unexpected(std::move(note.error()));
  Result<Checkpoint> offered = open_checkpoint(*note, trusted, trust);
  if (!offered) {
    return failure(ErrorKind::kUntrusted,
                   "the branch's checkpoint does not verify with the key head office holds for " +
                       branch + ": " + std::string(offered.error().message()));
  }
  const std::uint64_t size = offered->tree.tree_size;
  const AuditSpine& spine = store.bus().spine();
  Result<std::vector<AuditLeaf>> read = spine.read_leaves();
  if (!read) return std::unexpected(std::move(read.error()));
  const std::vector<AuditLeaf> leaves = std::move(*read);
  if (leaves.size() < size) return failure(ErrorKind::kInconsistent, "the store lost leaves");

  // A rollback, a fork at the last leaf held, or a tree that does not extend the last
  // checkpoint is refused, and what showed it kept.
  const auto refuse = [&](std::string reason) -> Result<PushResult> {
    (void)keep_evidence(db, branch, reason, held_note, *note);
    return failure(ErrorKind::kAnchorMismatch,
                   "head office refuses the push of " + branch + ": " + reason);
  };
  if (held > size) {
    return refuse("head office holds " + std::to_string(held) + " leaves, more than the " +
                  std::to_string(size) + " the branch has");
  }
  if (held > 0 && leaves[held - 1].leaf_hash != head->hash) {
    return refuse("leaf " + std::to_string(held) + " held has hash " + head->hash +
                  ", the branch's has " + leaves[held - 1].leaf_hash);
  }
  if (held_note) {
    Result<Checkpoint> earlier = open_checkpoint(*held_note, trusted, trust);
    if (!earlier) {
      return failure(ErrorKind::kInconsistent,
                     "head office's last checkpoint of " + branch +
                         " does not verify: " + std::string(earlier.error().message()));
    }
    Result<std::vector<MerkleHash>> proof =
        spine.consistency_proof(earlier->tree.tree_size, offered->tree.tree_size);
    if (!proof) return std::unexpected(std::move(proof.error()));
    if (Status extends = verify_checkpoint_extends(*earlier, *offered, *proof); !extends) {
      return refuse("the branch's checkpoint does not extend head office's last: " +
                    std::string(extends.error().message()));
    }
  }

  // The leaves, in bounded transactions, each copied to a table of this session's own and
  // taken from there in one statement, whose triggers check the chain and derive the facts; the
  // checkpoint with the last.
  if (Status made =
          db.script("making the push's table of leaves",
                    "SET temp_buffers = '128MB'; CREATE TEMP TABLE IF NOT EXISTS incoming "
                    "(LIKE halvercott.leaves) ON COMMIT DELETE ROWS");
      !made) {
    return std::unexpected(std::move(made.error()));
  }
  const std::uint64_t step = std::max<std::uint64_t>(1, options.leaves_per_transaction);
  const bool checkpoint_held = held_note && held == size;
  std::uint64_t done = held;
  do {
    std::uint64_t end = std::min(size, done + step);
    while (end < size && announces_posting(leaves[end - 1])) ++end;
    Status committed = in_transaction(db, [&]() -> Status {
      std::string rows;
      for (std::uint64_t i = done; i < end; ++i) {
        const AuditLeaf& leaf = leaves[i];
        postgres::append_copy_text(rows, branch);
        rows += '\t' + std::to_string(leaf.index) + '\t' + std::to_string(leaf.timestamp_ms) + '\t';
        postgres::append_copy_text(rows, leaf.prev_hash);
        rows += '\t';
        postgres::append_copy_text(rows, leaf.leaf_hash);
        rows += '\t';
        postgres::append_copy_text(rows, leaf.event_json);
        rows += '\n';
      }
      if (Status sent = db.copy_in("sending the leaves", "COPY pg_temp.incoming FROM STDIN", rows);
          !sent) {
        return sent;
      }
      // One statement: the server checks the chain and derives the facts over all of it.
      if (Result<postgres::Rows> added = db.run(
              "adding the leaves", "INSERT INTO halvercott.leaves SELECT * FROM pg_temp.incoming");
          !added) {
        return std::unexpected(std::move(added.error()));
      }
      if (end == size && !checkpoint_held) {
        Result<postgres::Rows> kept = db.run(
            "keeping the checkpoint",
            "INSERT INTO halvercott.checkpoints (branch_id, tree_size, note) VALUES ($1, $2, $3) "
            "ON CONFLICT DO NOTHING",
            Params().add(branch).add(static_cast<std::int64_t>(size)).add(*note));
        if (!kept) return std::unexpected(std::move(kept.error()));
      }
      return {};
    });
    if (!committed) {
      // Another push of the same branch landing leaves at the same time wins the race; this
      // one stops, and run again sends what is left.
      if (committed.error().kind() != ErrorKind::kIoError) {
        if (const Result<HeldHead> now = held_head(db, branch); now && now->count > done) {
          return failure(ErrorKind::kInconsistent, "another push of " + branch +
                                                       " landed leaves at the same time (head "
                                                       "office now holds " +
                                                       std::to_string(now->count) +
                                                       "); push again to send the rest");
        }
      }
      return std::unexpected(std::move(committed.error()));
    }
    done = end;
    if (options.after_commit) options.after_commit(done);
  } while (done < size);
  return PushResult{size, size - held};
}

}  // namespace halvercott
