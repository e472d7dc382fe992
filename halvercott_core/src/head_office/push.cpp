// Pushing a branch's books to head office: its leaves after those head office holds, with the
// facts their records carry and a checkpoint signed at the new size, in bounded transactions.
#include <algorithm>
#include <span>
#include <utility>

#include "halvercott/head_office/head_office.hpp"
#include "halvercott/spine/checkpoint.hpp"
#include "head_office/postgres.hpp"
#include "spine/record_reader.hpp"

namespace halvercott {

namespace {

using postgres::Connection;
using postgres::Params;
using records::LedgerRecord;
using records::RecordKind;

// Inserts rows into `table`, many to a statement: each column's values go as one bound array
// parameter, so that a statement of thousands of rows is as quick to parse as one of a single
// row. Arrays are text in the server's array form, every element quoted; they are values, never
// SQL.
class RowInserter {
 public:
  // `columns` are "name type" pairs: {"branch_id text", "leaf_index bigint", ...}.
  RowInserter(std::string table, std::vector<std::string> columns)
      : table_(std::move(table)), columns_(std::move(columns)), arrays_(columns_.size()) {}

  RowInserter& next() {
    ++rows_;
    column_ = 0;
    return *this;
  }

  RowInserter& add(std::string_view value) {
    std::string& array = open_element();
    array += '"';
    for (const char c : value) {
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
    return *this;
  }
  RowInserter& add(const std::string& value) { return add(std::string_view(value)); }
  RowInserter& add(const char* value) { return add(std::string_view(value)); }
  RowInserter& add(std::int64_t value) { return add(std::string_view(std::to_string(value))); }
  RowInserter& add(std::uint64_t value) { return add(std::string_view(std::to_string(value))); }
  RowInserter& add(int value) { return add(std::string_view(std::to_string(value))); }
  RowInserter& add(bool value) { return add(std::string_view(value ? "t" : "f")); }
  RowInserter& add(const std::optional<std::string>& value) {
    return value ? add(std::string_view(*value)) : null();
  }
  RowInserter& null() {
    open_element() += "NULL";
    return *this;
  }

  // Sends what is gathered.
  Status flush(Connection& db) {
    if (rows_ == 0) return {};
    std::string names;
    std::string arrays;
    Params params;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const std::string_view column = columns_[c];
      const std::size_t space = column.find(' ');
      names += (c == 0 ? "" : ", ") + std::string(column.substr(0, space));
      arrays += (c == 0 ? "$" : ", $") + std::to_string(c + 1) +
                "::" + std::string(column.substr(space + 1)) + "[]";
      params.add(arrays_[c] + "}");
      arrays_[c].clear();
    }
    rows_ = 0;
    const std::string sql = "INSERT INTO halvercott." + table_ + " (" + names +
                            ") SELECT * FROM unnest(" + arrays + ")";
    if (Result<postgres::Rows> done = db.run("adding to " + table_, sql, params); !done) {
      return std::unexpected(std::move(done.error()));
    }
    return {};
  }

  // Sends when a statement's worth is gathered.
  Status maybe_flush(Connection& db) { return rows_ >= kRowsPerStatement ? flush(db) : Status{}; }

 private:
  static constexpr std::size_t kRowsPerStatement = 5'000;

  std::string& open_element() {
    std::string& array = arrays_[column_++];
    array += array.empty() ? '{' : ',';
    return array;
  }

  std::string table_;
  std::vector<std::string> columns_;
  std::vector<std::string> arrays_;  // by column: the array's text so far, without its '}'
  std::size_t rows_ = 0;
  std::size_t column_ = 0;
};

std::unexpected<Error> failure(ErrorKind kind, std::string what) {
  return std::unexpected(Error(kind, std::move(what)));
}

// The facts of a run of leaves, gathered to be inserted after the leaves they refer to.
class Facts {
 public:
  explicit Facts(std::string branch) : branch_(std::move(branch)) {}

  Status take(const AuditLeaf& leaf) {
    Result<std::optional<LedgerRecord>> read = records::read_ledger_record(leaf.event_json);
    if (!read) {
      return failure(ErrorKind::kInconsistent, "leaf " + std::to_string(leaf.index) + ": " +
                                                   std::string(read.error().message()));
    }
    if (!*read) return {};
    LedgerRecord& record = **read;
    const auto index = static_cast<std::int64_t>(leaf.index);
    switch (record.kind) {
      case RecordKind::kAccount:
        accounts_.next()
            .add(branch_)
            .add(record.account.id)
            .add(record.account.name)
            .add(record.account.gstin)
            .add(static_cast<int>(record.account.group))
            .add(index);
        return {};
      case RecordKind::kVoucher:
        version(static_cast<std::int64_t>(record.voucher_leaf),
                static_cast<std::int64_t>(record.voucher_leaf), *record.voucher, record.retry_key);
        return {};
      case RecordKind::kAltered:
      case RecordKind::kCancelled:
        if (record.voucher) {
          version(index, static_cast<std::int64_t>(record.voucher_leaf), *record.voucher, "");
        }
        changes_.next()
            .add(branch_)
            .add(index)
            .add(record.kind == RecordKind::kAltered ? 1 : 2)
            .add(static_cast<std::int64_t>(record.voucher_leaf))
            .null()
            .add(record.user)
            .add(record.retry_key.empty() ? std::nullopt : std::optional(record.retry_key));
        return {};
      case RecordKind::kClosed:
        changes_.next()
            .add(branch_)
            .add(index)
            .add(3)
            .null()
            .add(record.through)
            .add(record.user)
            .null();
        return {};
      default: return {};
    }
  }

  // Inserts what was gathered: the versions and their lines before the changes, whose trigger
  // takes back the lines of the versions they replace.
  Status flush(Connection& db) {
    for (RowInserter* table : {&accounts_, &vouchers_, &lines_, &changes_}) {
      if (Status sent = table->flush(db); !sent) return sent;
    }
    return {};
  }

 private:
  void version(std::int64_t leaf, std::int64_t posting_leaf, const Voucher& voucher,
               const std::string& retry_key) {
    vouchers_.next()
        .add(branch_)
        .add(leaf)
        .add(posting_leaf)
        .add(voucher.voucher_id)
        .add(static_cast<int>(voucher.voucher_type))
        .add(voucher.narration)
        .add(voucher.hsn_sac)
        .add(voucher.voucher_number)
        .add(voucher.timestamp_ms)
        .add(static_cast<std::int64_t>(voucher.gst_rate_bps))
        .add(retry_key.empty() ? std::nullopt : std::optional(retry_key));
    int line = 0;
    for (const VoucherEntry& entry : voucher.entries) {
      lines_.next()
          .add(branch_)
          .add(leaf)
          .add(line++)
          .add(entry.ledger_id)
          .add(entry.amount_paisa)
          .add(entry.is_debit)
          .add(entry.line_narration)
          .add(entry.tax ? std::optional(records::tax_text(*entry.tax)) : std::nullopt)
          .add(voucher.timestamp_ms);
    }
  }

  std::string branch_;
  RowInserter accounts_{"accounts",
                        {"branch_id text", "account_id text", "name text", "gstin text",
                         "account_group integer", "leaf_index bigint"}};
  RowInserter vouchers_{
      "vouchers",
      {"branch_id text", "leaf_index bigint", "posting_leaf bigint", "voucher_id text",
       "voucher_type integer", "narration text", "hsn_sac text", "voucher_number bigint",
       "date_ms bigint", "gst_rate_bps bigint", "retry_key text"}};
  RowInserter lines_{"voucher_lines",
                     {"branch_id text", "leaf_index bigint", "line integer", "account_id text",
                      "amount_paisa bigint", "is_debit boolean", "line_narration text",
                      "tax_json text", "date_ms bigint"}};
  RowInserter changes_{
      "book_changes",
      {"branch_id text", "leaf_index bigint", "kind integer", "voucher_leaf bigint",
       "closed_through text", "user_name text", "retry_key text"}};
};

// Keeps what a refused push showed, in a transaction of its own.
Status keep_evidence(Connection& db, const std::string& branch, const std::string& reason,
                     const std::optional<std::string>& held_note, const std::string& offered) {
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

// The leaves head office holds of `branch`.
Result<std::uint64_t> leaves_held(Connection& db, const std::string& branch) {
  Result<postgres::Rows> head =
      db.run("reading what head office holds",
             "SELECT coalesce(max(leaf_index), 0) FROM halvercott.leaves WHERE branch_id = $1",
             Params().add(branch));
  if (!head) return std::unexpected(std::move(head.error()));
  return static_cast<std::uint64_t>(head->integer(0, 0));
}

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
  Result<postgres::Rows> head =
      db.run("reading what head office holds",
             "SELECT leaf_index, leaf_hash FROM halvercott.leaves WHERE branch_id = $1 "
             "ORDER BY leaf_index DESC LIMIT 1",
             Params().add(branch));
  if (!head) return std::unexpected(std::move(head.error()));
  const std::uint64_t held =
      head->count() == 0 ? 0 : static_cast<std::uint64_t>(head->integer(0, 0));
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
  const std::vector<AuditLeaf> leaves = spine.leaves();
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
  if (held > 0 && leaves[held - 1].leaf_hash != head->text(0, 1)) {
    return refuse("leaf " + std::to_string(held) + " held has hash " + head->text(0, 1) +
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

  // The leaves, in bounded transactions, each with its leaves' facts; the checkpoint with the
  // last.
  const std::uint64_t step = std::max<std::uint64_t>(1, options.leaves_per_transaction);
  const bool checkpoint_held = held_note && held == size;
  std::uint64_t done = held;
  do {
    std::uint64_t end = std::min(size, done + step);
    while (end < size && announces_posting(leaves[end - 1])) ++end;
    Status committed = in_transaction(db, [&]() -> Status {
      RowInserter rows("leaves", {"branch_id text", "leaf_index bigint", "timestamp_ms bigint",
                                  "prev_hash text", "leaf_hash text", "event_json text"});
      Facts facts(branch);
      for (std::uint64_t i = done; i < end; ++i) {
        const AuditLeaf& leaf = leaves[i];
        rows.next()
            .add(branch)
            .add(static_cast<std::int64_t>(leaf.index))
            .add(leaf.timestamp_ms)
            .add(leaf.prev_hash)
            .add(leaf.leaf_hash)
            .add(leaf.event_json);
        if (!announces_posting(leaf)) {
          if (Status sent = rows.maybe_flush(db); !sent) return sent;
        }
        if (Status taken = facts.take(leaf); !taken) return taken;
      }
      if (Status sent = rows.flush(db); !sent) return sent;
      if (Status sent = facts.flush(db); !sent) return sent;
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
        if (const Result<std::uint64_t> now = leaves_held(db, branch); now && *now > done) {
          return failure(ErrorKind::kInconsistent, "another push of " + branch +
                                                       " landed leaves at the same time (head "
                                                       "office now holds " +
                                                       std::to_string(*now) +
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
