#include "halvercott/store/book_store.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "books/balance_check.hpp"
#include "books/record_binding.hpp"
#include "books/restored_changes.hpp"
#include "common/sync.hpp"
#include "halvercott/agents/journal.hpp"
#include "halvercott/crm/journal.hpp"
#include "halvercott/ledger/journal.hpp"
#include "halvercott/mesh/journal.hpp"
#include "halvercott/sheet/journal.hpp"
#include "halvercott/spine/business_event.hpp"
#include "halvercott/spine/checkpoint.hpp"
#include "platform/files.hpp"
#include "spine/book_records.hpp"
#include "spine/json_text.hpp"
#include "store/acknowledged.hpp"
#include "store/book_settings.hpp"
#include "store/checkpoints.hpp"
#include "store/open_stores.hpp"
#include "store/sqlite.hpp"

namespace halvercott {

namespace {

// "HALV": marks an SQLite file as a store of these books.
constexpr std::int32_t kApplicationId = 0x48414C56;

constexpr const char* kSchema = R"sql(
CREATE TABLE accounts (
  id            TEXT PRIMARY KEY,
  name          TEXT NOT NULL,
  gstin         TEXT,
  account_group INTEGER NOT NULL,
  balance_paisa INTEGER NOT NULL
);
CREATE TABLE leaves (
  leaf_index   INTEGER PRIMARY KEY,
  timestamp_ms INTEGER NOT NULL,
  prev_hash    TEXT NOT NULL,
  leaf_hash    TEXT NOT NULL,
  event_json   TEXT NOT NULL
);
CREATE TABLE vouchers (
  leaf_index     INTEGER PRIMARY KEY,
  voucher_id     TEXT NOT NULL,
  voucher_type   INTEGER NOT NULL,
  narration      TEXT NOT NULL,
  hsn_sac        TEXT,
  voucher_number INTEGER NOT NULL,
  timestamp_ms   INTEGER NOT NULL,
  gst_rate_bps   INTEGER NOT NULL
);
CREATE TABLE retry_keys (
  retry_key  TEXT PRIMARY KEY,
  leaf_index INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE deals (
  id             TEXT PRIMARY KEY,
  title          TEXT NOT NULL,
  customer_name  TEXT NOT NULL,
  contact_email  TEXT NOT NULL,
  contact_phone  TEXT NOT NULL,
  customer_gstin TEXT,
  amount_paisa   INTEGER NOT NULL,
  created_at_ms  INTEGER NOT NULL,
  stage          INTEGER NOT NULL
);
CREATE TABLE deal_wins (
  leaf_index INTEGER PRIMARY KEY,
  deal_id    TEXT NOT NULL
);
CREATE TABLE sheet_columns (
  position INTEGER PRIMARY KEY,
  key      TEXT NOT NULL,
  header   TEXT NOT NULL,
  width    INTEGER NOT NULL
);
CREATE TABLE sheet_rows (
  position INTEGER PRIMARY KEY
);
CREATE TABLE sheet_cells (
  row   INTEGER NOT NULL,
  key   TEXT NOT NULL,
  kind  INTEGER NOT NULL,
  text  TEXT,
  paisa INTEGER,
  PRIMARY KEY (row, key)
) WITHOUT ROWID;
CREATE TABLE agents (
  position     INTEGER PRIMARY KEY,
  id           TEXT NOT NULL,
  name         TEXT NOT NULL,
  status       TEXT NOT NULL,
  memory_bytes INTEGER NOT NULL,
  kind         INTEGER NOT NULL
);
CREATE TABLE branches (
  position    INTEGER PRIMARY KEY,
  id          TEXT NOT NULL,
  name        TEXT NOT NULL,
  address     TEXT NOT NULL,
  sync_marker INTEGER NOT NULL,
  active      INTEGER NOT NULL
);
CREATE TABLE voucher_lines (
  leaf_index     INTEGER NOT NULL,
  line           INTEGER NOT NULL,
  ledger_id      TEXT NOT NULL,
  line_narration TEXT,
  amount_paisa   INTEGER NOT NULL,
  is_debit       INTEGER NOT NULL,
  PRIMARY KEY (leaf_index, line)
) WITHOUT ROWID;
)sql";

// What version 6 changed: a retry key may be used again once the posting made with it is
// cancelled, so the keys are kept by the leaf of the posting made with each; and a GST line
// keeps the item as entered (unit, unit price, discount) and a note's line the invoice it
// amends (all NULL where there is none).
constexpr const char* kSchemaVersion6 = R"sql(
CREATE TABLE retry_keys_by_leaf (
  retry_key  TEXT NOT NULL,
  leaf_index INTEGER PRIMARY KEY
);
INSERT INTO retry_keys_by_leaf SELECT retry_key, leaf_index FROM retry_keys;
DROP TABLE retry_keys;
ALTER TABLE retry_keys_by_leaf RENAME TO retry_keys;
)sql";
// What else version 6 added: the books' settings (book_settings.hpp), and the lines' items.
constexpr const char* kSchemaVersion6Lines = R"sql(
ALTER TABLE voucher_lines ADD COLUMN tax_unit TEXT;
ALTER TABLE voucher_lines ADD COLUMN tax_unit_price_paisa INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_discount_paisa INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_amends TEXT;
ALTER TABLE voucher_lines ADD COLUMN tax_amends_date_ms INTEGER;
)sql";

// What version 5 added: the changes of the books (alterations and cancellations of vouchers,
// closings), each on its own leaf. An alteration's new version is kept in `vouchers` and
// `voucher_lines` under the change's leaf.
constexpr const char* kSchemaVersion5 = R"sql(
CREATE TABLE IF NOT EXISTS book_changes (
  leaf_index     INTEGER PRIMARY KEY,
  kind           INTEGER NOT NULL,
  voucher_leaf   INTEGER,
  closed_through TEXT,
  user_name      TEXT NOT NULL
);
)sql";

// What version 3 added: the GST detail of a voucher line (all NULL on a line without).
constexpr const char* kSchemaVersion3 = R"sql(
ALTER TABLE voucher_lines ADD COLUMN tax_hsn_sac TEXT;
ALTER TABLE voucher_lines ADD COLUMN tax_supply INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_rate_bps INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_quantity_milli INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_cgst_paisa INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_sgst_paisa INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_igst_paisa INTEGER;
ALTER TABLE voucher_lines ADD COLUMN tax_place_of_supply TEXT;
ALTER TABLE voucher_lines ADD COLUMN tax_party_gstin TEXT;
)sql";

// What version 2 added: the store's settings (its origin) and the checkpoints it signed.
constexpr const char* kSchemaVersion2 = R"sql(
CREATE TABLE store_settings (
  name  TEXT PRIMARY KEY,
  value TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE checkpoints (
  position  INTEGER PRIMARY KEY,
  tree_size INTEGER NOT NULL,
  root      TEXT NOT NULL,
  note      TEXT NOT NULL
);
)sql";

// What a leaf's event announces, of what the store keeps beside the chain.
enum class Announces : std::uint8_t { kNothing, kPosting, kWin };

Announces announcement_of(std::string_view event_json) {
  if (event_json.starts_with(R"({"VoucherCreated":)")) return Announces::kPosting;
  if (event_json.starts_with(R"({"DealWon":)")) return Announces::kWin;
  return Announces::kNothing;
}

// Whether SQLite's integers, signed 64-bit, hold `value`.
constexpr bool storable(std::uint64_t value) {
  return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

std::unexpected<Error> inconsistent(std::string what) {
  return fail(ErrorKind::kInconsistent, std::move(what));
}

// The columns of a voucher line, in the order the journal binds them: those of a store of
// schema version 1, then the GST detail of version 3, then the items and notes of version 6.
constexpr std::array<std::string_view, 20> kLineColumns = {"leaf_index",
                                                           "line",
                                                           "ledger_id",
                                                           "line_narration",
                                                           "amount_paisa",
                                                           "is_debit",
                                                           "tax_hsn_sac",
                                                           "tax_supply",
                                                           "tax_rate_bps",
                                                           "tax_quantity_milli",
                                                           "tax_cgst_paisa",
                                                           "tax_sgst_paisa",
                                                           "tax_igst_paisa",
                                                           "tax_place_of_supply",
                                                           "tax_party_gstin",
                                                           "tax_unit",
                                                           "tax_unit_price_paisa",
                                                           "tax_discount_paisa",
                                                           "tax_amends",
                                                           "tax_amends_date_ms"};

// The statement inserting a line into a schema whose lines have the first `columns` of them.
std::string insert_line_sql(std::size_t columns) {
  std::string names;
  std::string values;
  for (std::size_t i = 0; i < columns; ++i) {
    names += (i ? ", " : "") + std::string(kLineColumns[i]);
    values += (i ? ", ?" : "?") + std::to_string(i + 1);
  }
  return "INSERT INTO voucher_lines (" + names + ") VALUES (" + values + ")";
}

// Keeps the ledger's changes and the bus's other leaves in the file, each change in one
// transaction. Its calls come one at a time (under the ledger's accounts lock, or the spine's).
class SqliteJournal final : public LedgerJournal,
                            public CrmJournal,
                            public SheetJournal,
                            public AgentJournal,
                            public BranchJournal {
 public:
  SqliteJournal(sqlite3* db, std::string anchor_path, bool read_only, std::int64_t schema_version)
      : db_(db),
        anchor_path_(std::move(anchor_path)),
        line_columns_(schema_version >= 6   ? 20
                      : schema_version >= 3 ? 15
                                            : 6),
        broken_(read_only ? std::optional<std::string>("the store was opened read-only")
                          : std::nullopt),
        insert_account_(db, "INSERT INTO accounts VALUES (?1, ?2, ?3, ?4, 0)"),
        insert_leaf_(db, "INSERT INTO leaves VALUES (?1, ?2, ?3, ?4, ?5)"),
        insert_voucher_(db, "INSERT INTO vouchers VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
        insert_key_(db, "INSERT INTO retry_keys VALUES (?1, ?2)"),
        // A store of an older schema, opened read-only, keeps its schema and writes nothing.
        insert_line_(db, insert_line_sql(line_columns_)),
        update_balance_(db, "UPDATE accounts SET balance_paisa = ?2 WHERE id = ?1"),
        put_deal_(db, "INSERT OR REPLACE INTO deals VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
        insert_win_(db, "INSERT INTO deal_wins VALUES (?1, ?2)"),
        mark_won_(db, "UPDATE deals SET stage = ?2 WHERE id = ?1"),
        insert_column_(db, "INSERT INTO sheet_columns VALUES (?1, ?2, ?3, ?4)"),
        insert_row_(db, "INSERT INTO sheet_rows VALUES (?1)"),
        insert_cell_(db, "INSERT INTO sheet_cells VALUES (?1, ?2, ?3, ?4, ?5)"),
        insert_agent_(db, "INSERT INTO agents VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
        insert_branch_(db, "INSERT INTO branches VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
        // A store older than the changes, opened read-only, has no table for them: it writes
        // nothing.
        insert_change_(db, schema_version >= 5
                               ? "INSERT INTO book_changes VALUES (?1, ?2, ?3, ?4, ?5)"
                               : "SELECT 1") {}

  // Whether every statement could be prepared, or SQLite's words for the first that could not
  // (a table missing from the file), prefixed with `doing`.
  [[nodiscard]] Status ready(std::string_view doing) const {
    for (const sqlite::Statement* statement :
         {&insert_account_, &insert_leaf_, &insert_voucher_, &insert_key_, &insert_line_,
          &update_balance_, &put_deal_, &insert_win_, &mark_won_, &insert_column_, &insert_row_,
          &insert_cell_, &insert_agent_, &insert_branch_, &insert_change_}) {
      if (!statement->ok()) return std::unexpected(statement->error(doing));
    }
    return {};
  }

  // The bus the records of changes are chained on: the books' own.
  void attach(EventBus bus) { bus_.emplace(std::move(bus)); }

  Status add_account(const LedgerAccount& account) override {
    std::string record;
    if (Status written = records::write_account_record(account, record); !written) return written;
    return keep_recorded("cannot keep the account", record, [&] {
      insert_account_.bind(1, std::string_view(account.id));
      insert_account_.bind(2, std::string_view(account.name));
      insert_account_.bind(3, account.gstin);
      insert_account_.bind(4, static_cast<std::int64_t>(account.group));
      return run(insert_account_, "cannot keep the account");
    });
  }

  bool records_postings() const override { return true; }

  Status write_posting_record(const Voucher& voucher, std::uint64_t leaf_index,
                              std::string_view retry_key, std::string& json) const override {
    return records::write_voucher_record(voucher, leaf_index, retry_key, json);
  }

  Status post_vouchers(std::span<const JournalPosting> postings,
                       std::span<const JournalBalance> balances) override {
    for (const JournalPosting& posting : postings) {
      if (Status fits = fits_columns(posting.voucher); !fits) return fits;
    }
    return in_transaction("cannot keep the posting", [&]() -> Status {
      for (const JournalPosting& posting : postings) {
        if (Status kept = keep_leaf(posting.leaf); !kept) return kept;
        if (posting.record != nullptr) {
          if (Status kept = keep_leaf(*posting.record); !kept) return kept;
        }
        if (Status kept = keep_voucher(posting); !kept) return kept;
      }
      return keep_balances(balances, "cannot keep the posting");
    });
  }

  Status keep_change(const JournalChange& made, std::span<const JournalBalance> balances) override {
    const BookChange& change = made.change;
    if (change.after) {
      if (Status fits = fits_columns(*change.after); !fits) return fits;
    }
    return in_transaction("cannot keep the change", [&]() -> Status {
      if (Status kept = keep_leaf(made.leaf); !kept) return kept;
      insert_change_.bind(1, static_cast<std::int64_t>(made.leaf.index));
      insert_change_.bind(2, static_cast<std::int64_t>(change.kind));
      if (change.kind != BookChange::Kind::kClosed) {
        insert_change_.bind(3, static_cast<std::int64_t>(change.voucher_leaf));
      }
      // Bound without a copy: it must outlive the step.
      const std::optional<std::string> through =
          change.closed_through ? std::optional(day_text(*change.closed_through)) : std::nullopt;
      insert_change_.bind(4, through);
      insert_change_.bind(5, std::string_view(change.user));
      if (Status kept = run(insert_change_, "cannot keep the change"); !kept) return kept;
      if (change.after) {
        // The new version, under the change's leaf.
        if (Status kept = keep_voucher(JournalPosting{*change.after, made.leaf, made.retry_key});
            !kept) {
          return kept;
        }
      } else if (!made.retry_key.empty()) {
        if (Status kept = keep_key(made.retry_key, made.leaf.index); !kept) return kept;
      }
      return keep_balances(balances, "cannot keep the change");
    });
  }

  Status add_deal(const Deal& deal) override {
    if (!storable(deal.amount_paisa)) {
      return fail(ErrorKind::kAmountOverflow,
                  "a deal of more than 2^63 - 1 paisa cannot be stored");
    }
    std::string record;
    if (Status written = records::write_deal_record(deal, record); !written) return written;
    return keep_recorded("cannot keep the deal", record, [&] {
      put_deal_.bind(1, std::string_view(deal.id));
      put_deal_.bind(2, std::string_view(deal.title));
      put_deal_.bind(3, std::string_view(deal.customer_name));
      put_deal_.bind(4, std::string_view(deal.contact_email));
      put_deal_.bind(5, std::string_view(deal.contact_phone));
      put_deal_.bind(6, deal.customer_gstin);
      put_deal_.bind(7, static_cast<std::int64_t>(deal.amount_paisa));
      put_deal_.bind(8, deal.created_at_ms);
      put_deal_.bind(9, static_cast<std::int64_t>(deal.stage));
      return run(put_deal_, "cannot keep the deal");
    });
  }

  Status win_deal(std::string_view deal_id, const AuditLeaf& leaf) override {
    return in_transaction("cannot keep the win", [&]() -> Status {
      if (Status kept = keep_leaf(leaf); !kept) return kept;
      insert_win_.bind(1, static_cast<std::int64_t>(leaf.index));
      insert_win_.bind(2, deal_id);
      if (Status kept = run(insert_win_, "cannot keep the win"); !kept) return kept;
      mark_won_.bind(1, deal_id);
      mark_won_.bind(2, static_cast<std::int64_t>(DealStage::ClosedWon));
      return run(mark_won_, "cannot keep the win");
    });
  }

  Status add_column(const SheetColumn& column, std::uint64_t position) override {
    std::string record;
    if (Status written = records::write_column_record(column, position, record); !written) {
      return written;
    }
    return keep_recorded("cannot keep the column", record, [&] {
      insert_column_.bind(1, static_cast<std::int64_t>(position));
      insert_column_.bind(2, std::string_view(column.key));
      insert_column_.bind(3, std::string_view(column.header));
      insert_column_.bind(4, std::int64_t{column.width});
      return run(insert_column_, "cannot keep the column");
    });
  }

  Status add_row(const SheetRow& row, std::uint64_t position) override {
    std::string record;
    if (Status written = records::write_row_record(row, position, record); !written) return written;
    return keep_recorded("cannot keep the row", record, [&]() -> Status {
      insert_row_.bind(1, static_cast<std::int64_t>(position));
      if (Status kept = run(insert_row_, "cannot keep the row"); !kept) return kept;
      for (const auto& [key, value] : row) {
        insert_cell_.bind(1, static_cast<std::int64_t>(position));
        insert_cell_.bind(2, std::string_view(key));
        insert_cell_.bind(3, static_cast<std::int64_t>(value.index()));
        if (const auto* text = std::get_if<TextCell>(&value)) {
          insert_cell_.bind(4, std::string_view(text->text));
        } else if (const auto* formula = std::get_if<FormulaCell>(&value)) {
          insert_cell_.bind(4, std::string_view(formula->expression));
        } else if (const auto* amount = std::get_if<AmountCell>(&value)) {
          insert_cell_.bind(5, amount->paisa);
        }
        if (Status kept = run(insert_cell_, "cannot keep the row"); !kept) return kept;
      }
      return {};
    });
  }

  Status register_agent(const Agent& agent, std::uint64_t position) override {
    if (!storable(agent.memory_bytes)) {
      return fail(ErrorKind::kAmountOverflow,
                  "an agent's memory_bytes past 2^63 - 1 cannot be stored");
    }
    std::string record;
    if (Status written = records::write_agent_record(agent, position, record); !written) {
      return written;
    }
    return keep_recorded("cannot keep the agent", record, [&] {
      insert_agent_.bind(1, static_cast<std::int64_t>(position));
      insert_agent_.bind(2, std::string_view(agent.id));
      insert_agent_.bind(3, std::string_view(agent.name));
      insert_agent_.bind(4, std::string_view(agent.status));
      insert_agent_.bind(5, static_cast<std::int64_t>(agent.memory_bytes));
      insert_agent_.bind(6, static_cast<std::int64_t>(agent.kind));
      return run(insert_agent_, "cannot keep the agent");
    });
  }

  Status register_branch(const BranchPeer& peer, std::uint64_t position) override {
    if (!storable(peer.sync_marker)) {
      return fail(ErrorKind::kAmountOverflow, "a sync marker past 2^63 - 1 cannot be stored");
    }
    std::string record;
    if (Status written = records::write_branch_record(peer, position, record); !written) {
      return written;
    }
    return keep_recorded("cannot keep the branch", record, [&] {
      insert_branch_.bind(1, static_cast<std::int64_t>(position));
      insert_branch_.bind(2, std::string_view(peer.id));
      insert_branch_.bind(3, std::string_view(peer.name));
      insert_branch_.bind(4, std::string_view(peer.address));
      insert_branch_.bind(5, static_cast<std::int64_t>(peer.sync_marker));
      insert_branch_.bind(6, std::int64_t{peer.active ? 1 : 0});
      return run(insert_branch_, "cannot keep the branch");
    });
  }

  // Chains the records of the rows of a store made before changes were recorded, and marks it
  // of this schema version, in one transaction.
  Status carry_over(const std::string& path, const std::vector<std::string>& records) {
    const std::string doing =
        "cannot upgrade " + path + " to schema version " + std::to_string(kBookStoreSchemaVersion);
    const std::string set_version =
        "PRAGMA user_version = " + std::to_string(kBookStoreSchemaVersion);
    const auto keep = [&](std::span<const AuditLeaf> leaves) {
      return in_transaction(doing, [&]() -> Status {
        for (const AuditLeaf& leaf : leaves) {
          if (Status kept = keep_leaf(leaf); !kept) return kept;
        }
        return sqlite::execute(db_, set_version.c_str(), doing);
      });
    };
    if (records.empty()) return keep({});
    return bus_->chain_records(records, keep);
  }

  // Chains the record of a setting's change and keeps it, in one transaction: the setting's
  // row replaced, or removed when it is cleared.
  Result<BookSetting> keep_setting(std::string_view name, const std::optional<std::string>& value,
                                   std::string_view user) {
    std::string record;
    if (Status written = records::write_setting_record(name, value, user, record); !written) {
      return std::unexpected(std::move(written.error()));
    }
    BookSetting kept{std::string(name), value.value_or(""), std::string(user), 0};
    Status chained = bus_->chain_record(record, [&](const AuditLeaf& leaf) {
      return in_transaction("cannot keep the setting", [&]() -> Status {
        if (Status leaf_kept = keep_leaf(leaf); !leaf_kept) return leaf_kept;
        kept.leaf = leaf.index;
        return store::keep_setting_row(db_, name, value, user, leaf.index);
      });
    });
    if (!chained) return std::unexpected(std::move(chained.error()));
    return kept;
  }

  // Keeps the store's origin.
  Status keep_origin(std::string_view origin) {
    return in_transaction("cannot keep the origin", [&]() -> Status {
      sqlite::Statement put(db_, "INSERT OR REPLACE INTO store_settings VALUES ('origin', ?1)");
      if (!put.ok()) return std::unexpected(put.error("origin"));
      put.bind(1, origin);
      return run(put, "cannot keep the origin");
    });
  }

  // Keeps a checkpoint the store signed.
  Status keep_checkpoint(const TreeHead& tree, std::string_view note) {
    return in_transaction("cannot keep the checkpoint", [&]() -> Status {
      sqlite::Statement insert(
          db_, "INSERT INTO checkpoints (tree_size, root, note) VALUES (?1, ?2, ?3)");
      if (!insert.ok()) return std::unexpected(insert.error("checkpoints"));
      const std::string root = merkle_hash_text(tree.root);
      insert.bind(1, static_cast<std::int64_t>(tree.tree_size));
      insert.bind(2, std::string_view(root));
      insert.bind(3, note);
      return run(insert, "cannot keep the checkpoint");
    });
  }

  // The bus's own leaves (events published by other code than the ledger and the CRM). A
  // VoucherCreated or DealWon event announces a posting or a win, which only the ledger and the
  // CRM make on stored books: opening would find it without its voucher or win.
  Status keep_leaves(std::span<const AuditLeaf> leaves) {
    for (const AuditLeaf& leaf : leaves) {
      if (announcement_of(leaf.event_json) != Announces::kNothing) {
        return fail(ErrorKind::kInvalidArgument,
                    "on stored books only the ledger and the CRM announce postings and wins");
      }
    }
    return in_transaction("cannot keep the event", [&]() -> Status {
      for (const AuditLeaf& leaf : leaves) {
        if (Status kept = keep_leaf(leaf); !kept) return kept;
      }
      return {};
    });
  }

 private:
  Status run(sqlite::Statement& statement, std::string_view doing) {
    const int code = statement.step();
    statement.reset();
    if (code != SQLITE_DONE) return std::unexpected(sqlite::error_of(db_, code, doing));
    return {};
  }

  // Runs `body` in one transaction. After a transaction fails, whether it reached the disk is
  // not known (a failed sync may still leave it in the log), so the books in memory may no
  // longer be the books in the file: the store then refuses every change until it is opened
  // again, which reads the file's truth.
  template <typename Body>
  Status in_transaction(std::string_view doing, Body&& body) {
    // The ledger's and the bus's changes come from different locks: one transaction at a time.
    MutexLock one_at_a_time(mutex_);
    if (broken_) {
      return fail(ErrorKind::kIoError, std::string(doing) + ": " + *broken_);
    }
    Status done = sqlite::execute(db_, "BEGIN IMMEDIATE", doing);
    if (done) done = body();
    if (done) done = sqlite::execute(db_, "COMMIT", doing);
    // The head is acknowledged beside the store before the change counts.
    if (done && head_kept_) done = store::write_acknowledged(anchor_path_, *head_kept_);
    head_kept_.reset();
    if (!done) {
      (void)sqlite::execute(db_, "ROLLBACK", doing);  // a failed COMMIT may have rolled back
      broken_ = "an earlier write failed (" + std::string(done.error().message()) +
                "); open the store again";
    }
    return done;
  }

  // Chains `record` on the books' bus and keeps its leaf with what `keep` writes, in one
  // transaction: the leaf counts only once both are on disk.
  template <typename Keep>
  Status keep_recorded(std::string_view doing, std::string_view record, Keep&& keep) {
    return bus_->chain_record(record, [&](const AuditLeaf& leaf) {
      return in_transaction(doing, [&]() -> Status {
        if (Status kept = keep_leaf(leaf); !kept) return kept;
        return keep();
      });
    });
  }

  Status keep_leaf(const AuditLeaf& leaf) {
    head_kept_ = SpineAnchor{leaf.index, leaf.leaf_hash};
    insert_leaf_.bind(1, static_cast<std::int64_t>(leaf.index));
    insert_leaf_.bind(2, leaf.timestamp_ms);
    insert_leaf_.bind(3, std::string_view(leaf.prev_hash));
    insert_leaf_.bind(4, std::string_view(leaf.leaf_hash));
    insert_leaf_.bind(5, std::string_view(leaf.event_json));
    return run(insert_leaf_, "cannot keep the leaf");
  }

  // Whether the voucher's figures fit the columns, SQLite's integers being signed.
  static Status fits_columns(const Voucher& voucher) {
    for (const VoucherEntry& entry : voucher.entries) {
      if (!storable(entry.amount_paisa)) {
        return fail(ErrorKind::kAmountOverflow,
                    "a line of more than 2^63 - 1 paisa cannot be stored");
      }
      if (entry.tax && !(storable(entry.tax->quantity_milli) && storable(entry.tax->cgst_paisa) &&
                         storable(entry.tax->sgst_paisa) && storable(entry.tax->igst_paisa))) {
        return fail(ErrorKind::kAmountOverflow,
                    "a line's GST figures past 2^63 - 1 cannot be stored");
      }
    }
    return {};
  }

  Status keep_balances(std::span<const JournalBalance> balances, std::string_view doing) {
    for (const JournalBalance& balance : balances) {
      update_balance_.bind(1, balance.account_id);
      update_balance_.bind(2, balance.balance_paisa);
      if (Status kept = run(update_balance_, doing); !kept) return kept;
    }
    return {};
  }

  Status keep_key(std::string_view retry_key, std::uint64_t leaf) {
    insert_key_.bind(1, retry_key);
    insert_key_.bind(2, static_cast<std::int64_t>(leaf));
    return run(insert_key_, "cannot keep the retry key");
  }

  Status keep_voucher(const JournalPosting& posting) {
    const Voucher& v = posting.voucher;
    const auto leaf = static_cast<std::int64_t>(posting.leaf.index);
    insert_voucher_.bind(1, leaf);
    insert_voucher_.bind(2, std::string_view(v.voucher_id));
    insert_voucher_.bind(3, static_cast<std::int64_t>(v.voucher_type));
    insert_voucher_.bind(4, std::string_view(v.narration));
    insert_voucher_.bind(5, v.hsn_sac);
    insert_voucher_.bind(6, v.voucher_number);
    insert_voucher_.bind(7, v.timestamp_ms);
    insert_voucher_.bind(8, static_cast<std::int64_t>(v.gst_rate_bps));
    if (Status kept = run(insert_voucher_, "cannot keep the voucher"); !kept) return kept;
    if (!posting.retry_key.empty()) {
      if (Status kept = keep_key(posting.retry_key, posting.leaf.index); !kept) return kept;
    }
    for (std::size_t i = 0; i < v.entries.size(); ++i) {
      const VoucherEntry& entry = v.entries[i];
      insert_line_.bind(1, leaf);
      insert_line_.bind(2, static_cast<std::int64_t>(i));
      insert_line_.bind(3, std::string_view(entry.ledger_id));
      insert_line_.bind(4, entry.line_narration);
      insert_line_.bind(5, static_cast<std::int64_t>(entry.amount_paisa));
      insert_line_.bind(6, std::int64_t{entry.is_debit ? 1 : 0});
      if (entry.tax) {
        const LineTax& tax = *entry.tax;
        insert_line_.bind(7, std::string_view(tax.hsn_sac));
        insert_line_.bind(8, static_cast<std::int64_t>(tax.supply));
        insert_line_.bind(9, std::int64_t{tax.rate_bps});
        insert_line_.bind(10, static_cast<std::int64_t>(tax.quantity_milli));
        insert_line_.bind(11, static_cast<std::int64_t>(tax.cgst_paisa));
        insert_line_.bind(12, static_cast<std::int64_t>(tax.sgst_paisa));
        insert_line_.bind(13, static_cast<std::int64_t>(tax.igst_paisa));
        insert_line_.bind(14, std::string_view(tax.place_of_supply));
        insert_line_.bind(15, tax.party_gstin);
        if (tax.item) {
          insert_line_.bind(16, std::string_view(tax.item->unit));
          insert_line_.bind(17, static_cast<std::int64_t>(tax.item->unit_price_paisa));
          insert_line_.bind(18, static_cast<std::int64_t>(tax.item->discount_paisa));
        }
        if (tax.amends) {
          insert_line_.bind(19, std::string_view(tax.amends->number));
          insert_line_.bind(20, tax.amends->date_ms);
        }
      }
      if (Status kept = run(insert_line_, "cannot keep the voucher"); !kept) return kept;
    }
    return {};
  }

  sqlite3* db_;
  std::string anchor_path_;               // where the acknowledged head is kept
  std::optional<SpineAnchor> head_kept_;  // the last leaf kept by the transaction under way
  std::optional<EventBus> bus_;           // attached once the books' bus is made
  std::size_t line_columns_;              // how many columns the schema's lines have
  Mutex mutex_;
  std::optional<std::string> broken_;  // why a transaction failed, once one has
  sqlite::Statement insert_account_;
  sqlite::Statement insert_leaf_;
  sqlite::Statement insert_voucher_;
  sqlite::Statement insert_key_;
  sqlite::Statement insert_line_;
  sqlite::Statement update_balance_;
  sqlite::Statement put_deal_;
  sqlite::Statement insert_win_;
  sqlite::Statement mark_won_;
  sqlite::Statement insert_column_;
  sqlite::Statement insert_row_;
  sqlite::Statement insert_cell_;
  sqlite::Statement insert_agent_;
  sqlite::Statement insert_branch_;
  sqlite::Statement insert_change_;
};

struct CloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Reads one integer a PRAGMA returns.
Result<std::int64_t> pragma_integer(sqlite3* db, const char* sql, std::string_view doing) {
  sqlite::Statement statement(db, sql);
  if (!statement.ok()) return std::unexpected(statement.error(doing));
  const int code = statement.step();
  if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, doing));
  return statement.integer(0);
}

// Brings the tables of a store of an older schema `version` up to this library's, in one
// transaction. A store older than version 4 is marked version 3 until its rows' records are
// chained (see carry_over), which marks it of this version.
Status upgrade_schema(sqlite3* db, const std::string& path, std::int64_t version) {
  const std::int64_t upgraded = version < 4 ? 3 : kBookStoreSchemaVersion;
  const std::string doing =
      "cannot upgrade " + path + " to schema version " + std::to_string(upgraded);
  Status done = sqlite::execute(db, "BEGIN EXCLUSIVE", doing);
  if (done && version < 2) done = sqlite::execute(db, kSchemaVersion2, doing);
  if (done && version < 3) done = sqlite::execute(db, kSchemaVersion3, doing);
  if (done && version < 5) done = sqlite::execute(db, kSchemaVersion5, doing);
  if (done && version < 6) done = sqlite::execute(db, kSchemaVersion6, doing);
  if (done && version < 6) done = sqlite::execute(db, store::kBookSettingsTable, doing);
  // A store of version 3 or older stays marked 3 until its records are chained, and may come
  // here again with its lines' new columns made.
  if (done && version < 6) {
    sqlite::Statement made(db,
                           "SELECT 1 FROM pragma_table_info('voucher_lines') "
                           "WHERE name = 'tax_unit'");
    if (!made.ok()) return std::unexpected(made.error(doing));
    if (made.step() != SQLITE_ROW) done = sqlite::execute(db, kSchemaVersion6Lines, doing);
  }
  const std::string set_version = "PRAGMA user_version = " + std::to_string(upgraded) + "; COMMIT";
  if (done) done = sqlite::execute(db, set_version.c_str(), doing);
  if (!done) (void)sqlite::execute(db, "ROLLBACK", doing);
  return done;
}

// A store of a version before records were chained (4) holds none: a record in its chain says
// its version number was set back, for its rows to go unchecked. Refused before anything of the
// older version is read or upgraded.
Status refuse_set_back_version(sqlite3* db, std::int64_t version) {
  if (version >= 4) return {};
  sqlite::Statement leaves(db, "SELECT leaf_index, event_json FROM leaves ORDER BY leaf_index");
  if (!leaves.ok()) return std::unexpected(leaves.error("leaves"));
  books::RecordBinding none(books::RecordBinding::Mode::kIgnore);
  for (int code; (code = leaves.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "leaves"));
    if (Status noted = none.note(static_cast<std::uint64_t>(leaves.integer(0)), leaves.text(1));
        !noted) {
      return noted;
    }
  }
  return {};
}

// Opens the file, refusing what is not a store, and makes a new one where there is none.
Result<Db> open_file(const std::string& path, bool read_only) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  const bool exists = std::filesystem::exists(status);
  if (std::filesystem::is_directory(status)) {
    return fail(ErrorKind::kIoError, path + " is a directory, not a store");
  }
  if (exists && std::filesystem::is_regular_file(status) &&
      std::filesystem::file_size(path, error) == 0 && !error) {
    return fail(ErrorKind::kMalformed, path + " is an empty file, not a store");
  }
  if (!exists && read_only) return fail(ErrorKind::kIoError, path + ": no such file");
  // Read-only books still open the file for writing: SQLite may need to replay its log.
  int flags = SQLITE_OPEN_READWRITE;
  if (!exists) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  Db db(raw);
  if (code != SQLITE_OK)
    return std::unexpected(sqlite::error_of(db.get(), code, "cannot open " + path));
  sqlite3_extended_result_codes(db.get(), 1);
  // One process at a time: the books in memory must be the books in the file.
  if (Status locked = sqlite::execute(db.get(), "PRAGMA locking_mode = EXCLUSIVE", path); !locked) {
    return std::unexpected(locked.error());
  }
  if (!exists) {
    Status made = sqlite::execute(db.get(), "PRAGMA journal_mode = WAL", "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), "BEGIN EXCLUSIVE", "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchema, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion2, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion3, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion5, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion6, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion6Lines, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), store::kBookSettingsTable, "cannot create " + path);
    if (made) {
      const std::string versions =
          "PRAGMA application_id = " + std::to_string(kApplicationId) +
          "; PRAGMA user_version = " + std::to_string(kBookStoreSchemaVersion) + "; COMMIT";
      made = sqlite::execute(db.get(), versions.c_str(), "cannot create " + path);
    }
    if (!made) {
      db.reset();
      std::filesystem::remove(path, error);
      return std::unexpected(made.error());
    }
  }
  const Result<std::int64_t> application =
      pragma_integer(db.get(), "PRAGMA application_id", path + " is not a store");
  if (!application) {
    if (application.error().kind() == ErrorKind::kUnavailable) {
      return fail(ErrorKind::kUnavailable, path + " is open in another process");
    }
    return fail(ErrorKind::kMalformed, std::string(application.error().message()));
  }
  if (*application != kApplicationId) {
    return fail(ErrorKind::kMalformed, path + " is not a store: an SQLite file of another kind");
  }
  const Result<std::int64_t> version =
      pragma_integer(db.get(), "PRAGMA user_version", "cannot read " + path);
  if (!version) return std::unexpected(version.error());
  if (*version > kBookStoreSchemaVersion) {
    return fail(ErrorKind::kUnsupportedVersion,
                path + " has schema version " + std::to_string(*version) +
                    ", newer than this library's " + std::to_string(kBookStoreSchemaVersion));
  }
  if (*version < 1) return fail(ErrorKind::kMalformed, path + " is not a store: no schema version");
  if (Status set_back = refuse_set_back_version(db.get(), *version); !set_back) {
    return std::unexpected(std::move(set_back.error()));
  }
  {
    // Every commit synced to disk; room in the cache (64 MiB) for the index pages that postings
    // touch all over; and the file's lock taken now, and kept while the store is open.
    Status ready = sqlite::execute(
        db.get(),
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA cache_size = -65536",
        "cannot open " + path);
    if (ready) ready = sqlite::execute(db.get(), "BEGIN EXCLUSIVE; COMMIT", path);
    if (!ready) {
      if (ready.error().kind() == ErrorKind::kUnavailable) {
        return fail(ErrorKind::kUnavailable, path + " is open in another process");
      }
      return std::unexpected(ready.error());
    }
  }
  if (*version < kBookStoreSchemaVersion && !read_only) {
    if (Status migrated = upgrade_schema(db.get(), path, *version); !migrated) {
      return std::unexpected(migrated.error());
    }
  }
  return db;
}

}  // namespace

struct BookStore::State {
  store::OpenStore place;  // given up last, once the file is closed
  Db db;
  std::shared_ptr<SqliteJournal> journal;
  EventBus bus;
  Ledger ledger;
  CrmPipeline crm;
  Sheet sheet;
  AgentFleet fleet;
  BranchMesh mesh;
  std::string path;
  std::string origin;
  bool has_checkpoints = false;  // schema version 2 or later
  Mutex signing;                 // one checkpoint signed at a time
  Guarded<std::map<std::string, BookSetting, std::less<>>> settings;  // by name
};

namespace {

// Restores the chain leaf by leaf, checking it as the verifier does, and against the anchor.
// Notes in `announced[i]` what leaf i + 1 announces, for the vouchers and wins to be matched with.
// Checks it against the head the store acknowledged too, kept at `anchor_path`, if any.
Status restore_leaves(sqlite3* db, EventBus& bus, const std::optional<SpineAnchor>& anchor,
                      const std::optional<SpineAnchor>& acknowledged,
                      const std::string& anchor_path, std::vector<Announces>& announced,
                      books::RecordBinding& records) {
  sqlite::Statement leaves(
      db,
      "SELECT leaf_index, timestamp_ms, prev_hash, leaf_hash, event_json FROM leaves "
      "ORDER BY leaf_index");
  if (!leaves.ok()) return std::unexpected(leaves.error("leaves"));
  std::uint64_t count = 0;
  for (int code; (code = leaves.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "leaves"));
    const AuditLeaf leaf{leaves.text(2), leaves.text(4), leaves.text(3),
                         static_cast<std::uint64_t>(leaves.integer(0)), leaves.integer(1)};
    const std::string where = "leaves: leaf " + std::to_string(leaf.index) + ": ";
    if (Status restored = bus.restore_leaf(leaf); !restored) {
      return fail(ErrorKind::kChainBroken, where + std::string(restored.error().message()));
    }
    count = leaf.index;
    announced.push_back(announcement_of(leaf.event_json));
    if (Status noted = records.note(leaf.index, leaf.event_json); !noted) return noted;
    if (anchor && anchor->leaf_count == count && anchor->head_hash != leaf.leaf_hash) {
      return fail(ErrorKind::kAnchorMismatch, where + "anchored leaf has a different hash");
    }
    if (acknowledged && acknowledged->leaf_count == count &&
        acknowledged->head_hash != leaf.leaf_hash) {
      return fail(ErrorKind::kAnchorMismatch, where + "not the leaf the books acknowledged (" +
                                                  anchor_path + "): their history was rewritten");
    }
  }
  if (acknowledged && acknowledged->leaf_count > count) {
    return fail(ErrorKind::kAnchorMismatch,
                "leaves: the books hold " + std::to_string(count) + " leaves, " +
                    std::to_string(acknowledged->leaf_count - count) + " fewer than the " +
                    std::to_string(acknowledged->leaf_count) + " they acknowledged (" +
                    anchor_path +
                    "): acknowledged commits were lost (the write-ahead log removed or damaged, "
                    "or the file restored from an old copy)");
  }
  if (anchor && anchor->leaf_count > count) {
    return fail(ErrorKind::kAnchorMismatch, "leaves: leaf " + std::to_string(count + 1) +
                                                ": chain ends before the anchored leaf");
  }
  if (anchor && anchor->leaf_count == 0 && anchor->head_hash != kEmptyHead) {
    return fail(ErrorKind::kAnchorMismatch, "leaves: leaf 0: anchored leaf has a different hash");
  }
  return {};
}

// Restores the accounts with balance 0, returning their stored balances by id.
Result<std::map<std::string, BalancePaisa>> restore_accounts(sqlite3* db, Ledger& ledger,
                                                             books::RecordBinding& records) {
  sqlite::Statement accounts(
      db, "SELECT id, name, gstin, account_group, balance_paisa FROM accounts ORDER BY id");
  if (!accounts.ok()) return std::unexpected(accounts.error("accounts"));
  std::map<std::string, BalancePaisa> stored;
  for (int code; (code = accounts.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "accounts"));
    const std::int64_t group = accounts.integer(3);
    LedgerAccount account{accounts.text(0), accounts.text(1), accounts.optional_text(2), 0,
                          static_cast<AccountGroup>(group)};
    if (account_group_text(account.group).empty() || group < 0 || group > 255) {
      return inconsistent("accounts: " + account.id + ": account_group " + std::to_string(group) +
                          " is not a group");
    }
    if (Status bound = records.account(account, "accounts: " + account.id + ": "); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    stored.emplace(account.id, accounts.integer(4));
    if (Status restored = ledger.restore_account(account); !restored) {
      return inconsistent("accounts: " + std::string(restored.error().message()));
    }
  }
  return stored;
}

// Reads the table of changes (none in a store older than them) into `changes`.
Status load_changes(sqlite3* db, std::int64_t schema_version, books::RestoredChanges& changes) {
  if (schema_version < 5) return {};
  sqlite::Statement rows(
      db,
      "SELECT c.leaf_index, c.kind, c.voucher_leaf, c.closed_through, c.user_name, "
      "l.timestamp_ms, l.leaf_index IS NULL "
      "FROM book_changes c LEFT JOIN leaves l USING (leaf_index) ORDER BY c.leaf_index");
  if (!rows.ok()) return std::unexpected(rows.error("book_changes"));
  for (int code; (code = rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "book_changes"));
    const std::int64_t leaf = rows.integer(0);
    if (rows.integer(6) != 0) {
      return inconsistent("book_changes: leaf " + std::to_string(leaf) + ": no such leaf");
    }
    books::RestoredChanges::Row row{rows.integer(1), std::nullopt, rows.optional_text(3),
                                    rows.text(4), rows.integer(5)};
    if (!rows.is_null(2)) row.voucher_leaf = rows.integer(2);
    changes.add(leaf, std::move(row));
  }
  return {};
}

// Restores the vouchers, oldest leaf first, each with its lines, checking that its leaf is the
// VoucherCreated event its posting chained.
// The GST detail of the line `lines` is on (its columns from 5 on), if it has any.
Result<std::optional<LineTax>> line_tax(const sqlite::Statement& lines, const std::string& where) {
  if (lines.is_null(5)) return std::nullopt;
  const std::int64_t supply = lines.integer(6);
  const std::int64_t rate = lines.integer(7);
  if (supply < 0 || supply > static_cast<std::int64_t>(GstSupply::kExempt)) {
    return inconsistent(where + "tax_supply " + std::to_string(supply) + " is not a supply");
  }
  if (rate < 0 || rate > std::numeric_limits<std::uint32_t>::max()) {
    return inconsistent(where + "tax_rate_bps " + std::to_string(rate) + " is not a rate");
  }
  LineTax tax{lines.text(5),
              static_cast<GstSupply>(supply),
              static_cast<std::uint32_t>(rate),
              static_cast<std::uint64_t>(lines.integer(8)),
              static_cast<Paisa>(lines.integer(9)),
              static_cast<Paisa>(lines.integer(10)),
              static_cast<Paisa>(lines.integer(11)),
              lines.text(12),
              lines.optional_text(13)};
  if (!lines.is_null(14)) {
    tax.item = GstItem{lines.text(14), static_cast<Paisa>(lines.integer(15)),
                       static_cast<Paisa>(lines.integer(16))};
  }
  if (!lines.is_null(17)) tax.amends = GstReference{lines.text(17), lines.integer(18)};
  return tax;
}

Status restore_vouchers(sqlite3* db, Ledger& ledger, std::vector<Announces>& announced,
                        std::int64_t schema_version, books::RecordBinding& records) {
  // With the text of the leaf after each voucher's, where its record is chained.
  sqlite::Statement vouchers(
      db,
      "SELECT v.leaf_index, v.voucher_id, v.voucher_type, v.narration, v.hsn_sac, "
      "v.voucher_number, v.timestamp_ms, v.gst_rate_bps, l.timestamp_ms, "
      "l.prev_hash, l.event_json, l.leaf_index IS NULL, r.event_json "
      "FROM vouchers v LEFT JOIN leaves l USING (leaf_index) "
      "LEFT JOIN leaves r ON r.leaf_index = v.leaf_index + 1 ORDER BY v.leaf_index");
  // A record chained elsewhere: when an older store was upgraded.
  sqlite::Statement record_at(db, "SELECT event_json FROM leaves WHERE leaf_index = ?1");
  if (!record_at.ok()) return std::unexpected(record_at.error("leaves"));
  // A store of an older schema, opened read-only, has no GST columns, or not the items'.
  const std::string item_columns =
      schema_version >= 6 ? "tax_unit, tax_unit_price_paisa, tax_discount_paisa, tax_amends, "
                            "tax_amends_date_ms "
                          : "NULL, NULL, NULL, NULL, NULL ";
  sqlite::Statement lines(
      db, schema_version >= 3
              ? "SELECT leaf_index, ledger_id, line_narration, amount_paisa, is_debit, "
                "tax_hsn_sac, tax_supply, tax_rate_bps, tax_quantity_milli, tax_cgst_paisa, "
                "tax_sgst_paisa, tax_igst_paisa, tax_place_of_supply, tax_party_gstin, " +
                    item_columns + "FROM voucher_lines ORDER BY leaf_index, line"
              : std::string("SELECT leaf_index, ledger_id, line_narration, amount_paisa, "
                            "is_debit, NULL FROM voucher_lines ORDER BY leaf_index, line"));
  if (!vouchers.ok()) return std::unexpected(vouchers.error("vouchers"));
  if (!lines.ok()) return std::unexpected(lines.error("voucher_lines"));
  // The retry keys, by the leaf of the posting made with each (few postings carry one).
  std::unordered_map<std::int64_t, std::string> keys;
  sqlite::Statement key_rows(db, "SELECT leaf_index, retry_key FROM retry_keys");
  if (!key_rows.ok()) return std::unexpected(key_rows.error("retry_keys"));
  for (int code; (code = key_rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "retry_keys"));
    if (!keys.emplace(key_rows.integer(0), key_rows.text(1)).second) {
      return inconsistent("retry_keys: " + key_rows.text(1) + ": a second key for leaf " +
                          std::to_string(key_rows.integer(0)));
    }
  }
  // The changes are made as their leaves come, between the postings.
  books::RestoredChanges changes(ledger, records);
  if (Status loaded = load_changes(db, schema_version, changes); !loaded) return loaded;
  int line_code = lines.step();
  for (int code; (code = vouchers.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "vouchers"));
    const std::int64_t leaf = vouchers.integer(0);
    if (Status made = changes.make_before(leaf, keys); !made) return made;
    const std::string where =
        "vouchers: leaf " + std::to_string(leaf) + " (" + vouchers.text(1) + "): ";
    if (vouchers.integer(11) != 0) return inconsistent(where + "no such leaf");
    const std::int64_t type = vouchers.integer(2);
    FiledVoucher filed{Voucher{vouchers.text(1),
                               {},
                               vouchers.text(3),
                               vouchers.optional_text(4),
                               vouchers.integer(5),
                               vouchers.integer(6),
                               static_cast<std::uint32_t>(vouchers.integer(7)),
                               static_cast<VoucherType>(type)},
                       LeafStamp{static_cast<std::uint64_t>(leaf), vouchers.integer(8)}};
    if (type < 0 || type > 255 || voucher_type_text(filed.voucher.voucher_type).empty()) {
      return inconsistent(where + "voucher_type " + std::to_string(type) + " is not a type");
    }
    for (; line_code == SQLITE_ROW && lines.integer(0) <= leaf; line_code = lines.step()) {
      if (lines.integer(0) < leaf) {
        return inconsistent("voucher_lines: lines at leaf " + std::to_string(lines.integer(0)) +
                            " belong to no voucher");
      }
      Result<std::optional<LineTax>> tax =
          line_tax(lines, "voucher_lines: leaf " + std::to_string(leaf) + " line " +
                              std::to_string(filed.voucher.entries.size()) + ": ");
      if (!tax) return std::unexpected(std::move(tax.error()));
      filed.voucher.entries.push_back(
          VoucherEntry{lines.text(1), lines.optional_text(2), static_cast<Paisa>(lines.integer(3)),
                       lines.integer(4) != 0,
                       *tax ? std::make_shared<const LineTax>(std::move(**tax)) : nullptr});
    }
    if (line_code != SQLITE_ROW && line_code != SQLITE_DONE) {
      return std::unexpected(sqlite::error_of(db, line_code, "voucher_lines"));
    }
    Paisa debits = 0;
    for (const VoucherEntry& entry : filed.voucher.entries) {
      if (entry.is_debit) debits += entry.amount_paisa;  // checked below, when restored
    }
    const std::string prev = vouchers.text(9);
    const Result<std::string> event = to_json(VoucherCreated{
        filed.voucher.voucher_id, std::string(voucher_type_text(filed.voucher.voucher_type)),
        debits, leaf == 1 ? std::string(kEmptyHead) : prev});
    std::string retry_key;
    if (const auto key = keys.find(leaf); key != keys.end()) {
      retry_key = std::move(key->second);
      keys.erase(key);
    }
    if (changes.is_change(leaf)) {  // an alteration's new version
      if (Status made = changes.alter(leaf, std::move(filed.voucher), std::move(retry_key));
          !made) {
        return made;
      }
      continue;
    }
    std::optional<std::string> record;
    if (const std::optional<std::uint64_t> at =
            records.voucher_record(static_cast<std::uint64_t>(leaf))) {
      if (*at == static_cast<std::uint64_t>(leaf) + 1) {
        record = vouchers.text(12);
      } else {
        record_at.bind(1, static_cast<std::int64_t>(*at));
        const int found = record_at.step();
        if (found != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, found, "leaves"));
        record = record_at.text(0);
        record_at.reset();
      }
    }
    if (Status bound = records.voucher(filed.voucher, static_cast<std::uint64_t>(leaf), retry_key,
                                       record, where);
        !bound) {
      return bound;
    }
    if (Status restored = ledger.restore_voucher(std::move(filed), retry_key); !restored) {
      return inconsistent(where + std::string(restored.error().message()));
    }
    if (!event || *event != vouchers.text(10)) {
      return inconsistent(where + "its leaf is not the VoucherCreated event of this voucher");
    }
    announced[static_cast<std::size_t>(leaf - 1)] = Announces::kNothing;  // matched
  }
  if (line_code == SQLITE_ROW) {
    return inconsistent("voucher_lines: lines at leaf " + std::to_string(lines.integer(0)) +
                        " belong to no voucher");
  }
  if (Status made = changes.make_before(std::nullopt, keys); !made) return made;
  if (!keys.empty()) {
    const auto& [leaf, key] = *keys.begin();
    return inconsistent("retry_keys: " + key + ": names leaf " + std::to_string(leaf) +
                        ", which announced no voucher");
  }
  return {};
}

// Restores the deals, and checks that each win's leaf is the DealWon event of its deal.
Status restore_deals(sqlite3* db, CrmPipeline& crm, std::vector<Announces>& announced,
                     books::RecordBinding& records) {
  sqlite::Statement deals(
      db,
      "SELECT id, title, customer_name, contact_email, contact_phone, "
      "customer_gstin, amount_paisa, created_at_ms, stage FROM deals ORDER BY id");
  sqlite::Statement wins(db,
                         "SELECT w.leaf_index, w.deal_id, l.event_json, l.leaf_index IS NULL "
                         "FROM deal_wins w LEFT JOIN leaves l USING (leaf_index) "
                         "ORDER BY w.leaf_index");
  if (!deals.ok()) return std::unexpected(deals.error("deals"));
  if (!wins.ok()) return std::unexpected(wins.error("deal_wins"));
  for (int code; (code = deals.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "deals"));
    const std::int64_t stage = deals.integer(8);
    if (stage < 0 || stage > static_cast<std::int64_t>(DealStage::ClosedLost)) {
      return inconsistent("deals: " + deals.text(0) + ": stage " + std::to_string(stage) +
                          " is not a stage");
    }
    Deal deal{deals.text(0),
              deals.text(1),
              deals.text(2),
              deals.text(3),
              deals.text(4),
              deals.optional_text(5),
              static_cast<Paisa>(deals.integer(6)),
              deals.integer(7),
              static_cast<DealStage>(stage)};
    if (Status bound = records.deal(deal, "deals: " + deal.id + ": "); !bound) return bound;
    crm.restore_deal(std::move(deal));
  }
  for (int code; (code = wins.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "deal_wins"));
    const std::string deal_id = wins.text(1);
    const std::string where =
        "deal_wins: leaf " + std::to_string(wins.integer(0)) + " (" + deal_id + "): ";
    if (wins.integer(3) != 0) return inconsistent(where + "no such leaf");
    std::string start = R"({"DealWon":{"deal_id":)";
    if (!append_json_string(start, deal_id) || !wins.text(2).starts_with(start + ",")) {
      return inconsistent(where + "its leaf is not a DealWon event of this deal");
    }
    announced[static_cast<std::size_t>(wins.integer(0) - 1)] = Announces::kNothing;  // matched
  }
  return {};
}

// Every posting and win a leaf announces must have been kept beside the chain.
Status check_announcements(const std::vector<Announces>& announced) {
  for (std::size_t i = 0; i < announced.size(); ++i) {
    if (announced[i] == Announces::kNothing) continue;
    return inconsistent("leaves: leaf " + std::to_string(i + 1) +
                        (announced[i] == Announces::kPosting
                             ? ": a VoucherCreated event without its voucher"
                             : ": a DealWon event without its win"));
  }
  return {};
}

// Runs `each(row)` for every row of `sql`, whose first column is a position that must count 0,
// 1, 2, ... so that the items come back in the order they were added.
template <typename Each>
Status for_each_in_order(sqlite3* db, const char* table, const char* sql, Each&& each) {
  sqlite::Statement rows(db, sql);
  if (!rows.ok()) return std::unexpected(rows.error(table));
  std::int64_t expected = 0;
  for (int code; (code = rows.step()) != SQLITE_DONE; ++expected) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, table));
    if (rows.integer(0) != expected) {
      return inconsistent(std::string(table) + ": position " + std::to_string(expected) +
                          " is missing");
    }
    if (Status done = each(rows); !done) return done;
  }
  return {};
}

// Restores the sheet's columns and rows, and the agents and branches, each in its order.
Status restore_registries(sqlite3* db, Sheet& sheet, AgentFleet& fleet, BranchMesh& mesh,
                          books::RecordBinding& records) {
  const auto at = [](std::string_view table, std::int64_t position) {
    return std::string(table) + ": position " + std::to_string(position) + ": ";
  };
  Status done = for_each_in_order(
      db, "sheet_columns",
      "SELECT position, key, header, width FROM sheet_columns ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        SheetColumn column{row.text(1), row.text(2), static_cast<std::uint32_t>(row.integer(3))};
        const auto position = static_cast<std::uint64_t>(row.integer(0));
        if (Status bound = records.column(column, position, at("sheet_columns", row.integer(0)));
            !bound) {
          return bound;
        }
        sheet.restore_column(std::move(column));
        return {};
      });
  if (!done) return done;
  sqlite::Statement cells(db, "SELECT row, key, kind, text, paisa FROM sheet_cells ORDER BY row");
  if (!cells.ok()) return std::unexpected(cells.error("sheet_cells"));
  int cell_code = cells.step();
  done = for_each_in_order(
      db, "sheet_rows", "SELECT position FROM sheet_rows ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        const std::int64_t position = row.integer(0);
        SheetRow cells_of_row;
        for (; cell_code == SQLITE_ROW && cells.integer(0) <= position; cell_code = cells.step()) {
          const std::string where = "sheet_cells: row " + std::to_string(cells.integer(0)) + ": ";
          if (cells.integer(0) < position) return inconsistent(where + "no such row");
          CellValue value;
          switch (cells.integer(2)) {
            case 0: value = TextCell{cells.text(3)}; break;
            case 1: value = AmountCell{cells.integer(4)}; break;
            case 2: value = FormulaCell{cells.text(3)}; break;
            case 3: value = EmptyCell{}; break;
            default:
              return inconsistent(where + "kind " + std::to_string(cells.integer(2)) +
                                  " is not a kind of cell");
          }
          cells_of_row.emplace(cells.text(1), std::move(value));
        }
        if (Status bound = records.row(cells_of_row, static_cast<std::uint64_t>(position),
                                       at("sheet_rows", position));
            !bound) {
          return bound;
        }
        sheet.restore_row(std::move(cells_of_row));
        return {};
      });
  if (!done) return done;
  if (cell_code == SQLITE_ROW) {
    return inconsistent("sheet_cells: row " + std::to_string(cells.integer(0)) + ": no such row");
  }
  done = for_each_in_order(
      db, "agents",
      "SELECT position, id, name, status, memory_bytes, kind FROM agents ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        const std::int64_t kind = row.integer(5);
        if (kind < 0 || kind > static_cast<std::int64_t>(AgentKind::ContentCrafter)) {
          return inconsistent("agents: " + row.text(1) + ": kind " + std::to_string(kind) +
                              " is not a kind of agent");
        }
        Agent agent{row.text(1), row.text(2), row.text(3),
                    static_cast<std::uint64_t>(row.integer(4)), static_cast<AgentKind>(kind)};
        if (Status bound = records.agent(agent, static_cast<std::uint64_t>(row.integer(0)),
                                         at("agents", row.integer(0)));
            !bound) {
          return bound;
        }
        fleet.restore_agent(std::move(agent));
        return {};
      });
  if (!done) return done;
  return for_each_in_order(
      db, "branches",
      "SELECT position, id, name, address, sync_marker, active FROM branches ORDER BY position",
      [&](const sqlite::Statement& row) -> Status {
        BranchPeer peer{row.text(1), row.text(2), row.text(3),
                        static_cast<std::uint64_t>(row.integer(4)), row.integer(5) != 0};
        if (Status bound = records.branch(peer, static_cast<std::uint64_t>(row.integer(0)),
                                          at("branches", row.integer(0)));
            !bound) {
          return bound;
        }
        mesh.restore_branch(std::move(peer));
        return {};
      });
}

// The store's origin: the one it keeps, or the one given to a store without one (kept unless
// read-only). A store of schema version 1 opened read-only has none.
Result<std::string> restore_origin(sqlite3* db, SqliteJournal& journal, const StoreOptions& options,
                                   std::int64_t schema_version) {
  if (schema_version < 2) return options.origin;
  Result<std::string> kept = store::read_origin(db);
  if (!kept || options.origin.empty() || *kept == options.origin) return kept;
  if (!kept->empty()) {
    return fail(ErrorKind::kInvalidArgument,
                "the store's origin is " + *kept + ", not " + options.origin);
  }
  if (!options.read_only) {
    if (Status saved = journal.keep_origin(options.origin); !saved) {
      return std::unexpected(saved.error());
    }
  }
  return options.origin;
}

}  // namespace

Result<BookStore> BookStore::open(const std::string& path, StoreOptions options) {
  Result<store::OpenStore> place = store::OpenStore::take(path);
  if (!place) return std::unexpected(std::move(place.error()));
  const std::string acknowledged_at = anchor_path(path);
  Result<std::optional<SpineAnchor>> acknowledged = store::read_acknowledged(acknowledged_at);
  if (!acknowledged) return std::unexpected(std::move(acknowledged.error()));
  // No new books where books were acknowledged: the store was removed or moved.
  std::error_code unknown;
  if (*acknowledged && (*acknowledged)->leaf_count > 0 &&
      std::filesystem::symlink_status(path, unknown).type() ==
          std::filesystem::file_type::not_found) {
    return fail(ErrorKind::kAnchorMismatch, path + ": no such file, but " + acknowledged_at +
                                                " says the books there held " +
                                                std::to_string((*acknowledged)->leaf_count) +
                                                " leaves: the store was removed or moved (remove " +
                                                acknowledged_at + " to begin new books there)");
  }
  Result<Db> db = open_file(path, options.read_only);
  if (!db) return std::unexpected(std::move(db.error()));
  const Result<std::int64_t> version =
      pragma_integer(db->get(), "PRAGMA user_version", "cannot read " + path);
  if (!version) return std::unexpected(version.error());
  auto journal =
      std::make_shared<SqliteJournal>(db->get(), acknowledged_at, options.read_only, *version);
  if (Status ready = journal->ready(path); !ready) return std::unexpected(ready.error());
  EventBus bus = EventBus::create(std::move(options.clock),
                                  [keeper = journal.get()](std::span<const AuditLeaf> leaves) {
                                    return keeper->keep_leaves(leaves);
                                  });
  journal->attach(bus);
  Ledger ledger(bus, journal);
  CrmPipeline crm(bus, journal);
  Sheet sheet(journal);
  AgentFleet fleet(bus, journal);
  BranchMesh mesh(bus, journal);
  // A store made before its changes were recorded gains their records when it is upgraded.
  using Binding = books::RecordBinding::Mode;
  books::RecordBinding records(*version >= 4       ? Binding::kCheck
                               : options.read_only ? Binding::kIgnore
                                                   : Binding::kCollect);
  std::vector<Announces> announced;
  if (Status leaves = restore_leaves(db->get(), bus, options.anchor, *acknowledged, acknowledged_at,
                                     announced, records);
      !leaves) {
    return std::unexpected(std::move(leaves.error()));
  }
  Result<std::map<std::string, BalancePaisa>> stored = restore_accounts(db->get(), ledger, records);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (Status vouchers = restore_vouchers(db->get(), ledger, announced, *version, records);
      !vouchers) {
    return std::unexpected(std::move(vouchers.error()));
  }
  if (Status balances = books::check_balances(ledger, *stored); !balances) {
    return std::unexpected(std::move(balances.error()));
  }
  if (Status deals = restore_deals(db->get(), crm, announced, records); !deals) {
    return std::unexpected(std::move(deals.error()));
  }
  if (Status matched = check_announcements(announced); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  if (Status registries = restore_registries(db->get(), sheet, fleet, mesh, records); !registries) {
    return std::unexpected(std::move(registries.error()));
  }
  Result<std::vector<BookSetting>> settings = store::restore_settings(db->get(), *version, records);
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (Status matched = records.all_matched(); !matched) {
    return std::unexpected(std::move(matched.error()));
  }
  if (*version < kBookStoreSchemaVersion && !options.read_only) {
    if (Status upgraded = journal->carry_over(path, records.take_collected()); !upgraded) {
      return std::unexpected(std::move(upgraded.error()));
    }
  }
  // A store without the file, or ahead of it (a commit done but not yet acknowledged when its
  // writer stopped), is acknowledged as it opens.
  if (!options.read_only && (!*acknowledged || (*acknowledged)->leaf_count < bus.leaf_count())) {
    if (Status kept = store::write_acknowledged(acknowledged_at, bus.spine().anchor()); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
  }
  Result<std::string> origin = restore_origin(db->get(), *journal, options, *version);
  if (!origin) return std::unexpected(std::move(origin.error()));
  // Built in place: the signing lock cannot move.
  std::unique_ptr<State> state(new State{std::move(*place),
                                         std::move(*db),
                                         std::move(journal),
                                         std::move(bus),
                                         std::move(ledger),
                                         std::move(crm),
                                         std::move(sheet),
                                         std::move(fleet),
                                         std::move(mesh),
                                         path,
                                         std::move(*origin),
                                         *version >= 2,
                                         {},
                                         {}});
  {
    WriteLock lock(state->settings.mutex());
    for (BookSetting& setting : *settings) {
      std::string name = setting.name;
      state->settings.write().emplace(std::move(name), std::move(setting));
    }
  }
  return BookStore(std::move(state));
}

BookStore::BookStore(std::unique_ptr<State> state) : state_(std::move(state)) {}
BookStore::BookStore(BookStore&& other) noexcept = default;
BookStore& BookStore::operator=(BookStore&& other) noexcept = default;

// The books' handles go before the journal, and the journal before the connection it writes to.
BookStore::~BookStore() = default;

Ledger& BookStore::ledger() { return state_->ledger; }
EventBus& BookStore::bus() { return state_->bus; }
CrmPipeline& BookStore::crm() { return state_->crm; }
Sheet& BookStore::sheet() { return state_->sheet; }
AgentFleet& BookStore::fleet() { return state_->fleet; }
BranchMesh& BookStore::mesh() { return state_->mesh; }
const std::string& BookStore::origin() const { return state_->origin; }

std::vector<BookSetting> BookStore::settings() const {
  ReadLock lock(state_->settings.mutex());
  std::vector<BookSetting> all;
  for (const auto& [name, setting] : state_->settings.read()) all.push_back(setting);
  return all;
}

std::optional<std::string> BookStore::setting(std::string_view name) const {
  ReadLock lock(state_->settings.mutex());
  const auto& settings = state_->settings.read();
  const auto found = settings.find(name);
  if (found == settings.end()) return std::nullopt;
  return found->second.value;
}

Status BookStore::change_setting(std::string_view name, std::optional<std::string> value,
                                 std::string_view user) {
  if (name.empty()) return fail(ErrorKind::kInvalidArgument, "a setting needs a name");
  if (user.empty()) return fail(ErrorKind::kInvalidArgument, "a change needs the user making it");
  WriteLock lock(state_->settings.mutex());
  Result<BookSetting> kept = state_->journal->keep_setting(name, value, user);
  if (!kept) return std::unexpected(std::move(kept.error()));
  auto& settings = state_->settings.write();
  if (value) {
    settings.insert_or_assign(std::string(name), std::move(*kept));
  } else if (const auto found = settings.find(name); found != settings.end()) {
    settings.erase(found);
  }
  return {};
}

Result<std::string> BookStore::sign_checkpoint(const NoteSigner& signer) {
  MutexLock one_at_a_time(state_->signing);
  if (state_->origin.empty()) {
    return fail(ErrorKind::kInvalidArgument,
                "the store has no origin to sign checkpoints for: open it with one");
  }
  if (!state_->has_checkpoints) {
    return fail(ErrorKind::kIoError, "cannot keep the checkpoint: the store was opened read-only");
  }
  const AuditSpine& spine = state_->bus.spine();
  const TreeHead tree = spine.tree_head();
  const std::string side_path = checkpoint_path(state_->path);
  if (Status extends = store::check_extends_last(state_->db.get(), side_path, state_->origin, spine,
                                                 tree.tree_size);
      !extends) {
    return std::unexpected(extends.error());
  }
  Result<std::string> note =
      halvercott::sign_checkpoint(Checkpoint{state_->origin, tree, {}}, signer);
  if (!note) return note;
  if (Status kept = state_->journal->keep_checkpoint(tree, *note); !kept) {
    return std::unexpected(kept.error());
  }
  if (Status beside = platform::replace_file(side_path, *note); !beside) {
    return std::unexpected(beside.error());
  }
  return note;
}

Result<std::vector<std::string>> BookStore::checkpoints() const {
  if (!state_->has_checkpoints) return std::vector<std::string>();
  return store::read_checkpoints(state_->db.get());
}

}  // namespace halvercott
