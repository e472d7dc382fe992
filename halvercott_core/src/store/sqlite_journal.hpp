// The SQLite journal: every write of a store's books. The ledger, the CRM, the sheet and the two
// registries hand it each change, which it keeps in one transaction with the leaves that chain
// it, acknowledging the new head beside the file before the change counts.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "books/book_records.hpp"
#include "common/sync.hpp"
#include "halvercott/agents/journal.hpp"
#include "halvercott/crm/journal.hpp"
#include "halvercott/ledger/journal.hpp"
#include "halvercott/mesh/journal.hpp"
#include "halvercott/notes/checkpoint.hpp"
#include "halvercott/sheet/journal.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "halvercott/store/book_store.hpp"
#include "store/acknowledged.hpp"
#include "store/backup_copy.hpp"
#include "store/book_settings.hpp"
#include "store/sqlite.hpp"
#include "store/store_rows.hpp"

namespace halvercott::store {

// The columns of a voucher line, in the order the journal binds them: those of a store of
// schema version 1, then the GST detail of version 3, then the items and notes of version 6.
inline constexpr std::array<std::string_view, 20> kLineColumns = {"leaf_index",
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
inline std::string insert_line_sql(std::size_t columns) {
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
  SqliteJournal(sqlite3* db, AcknowledgedHead acknowledged, bool read_only,
                std::int64_t schema_version)
      : db_(db),
        acknowledged_(std::move(acknowledged)),
        line_columns_(schema_version >= 6   ? 20
                      : schema_version >= 3 ? 15
                                            : 6),
        broken_(read_only ? std::optional<std::string>("the store was opened read-only")
                          : std::nullopt),
        insert_account_(db, "INSERT INTO accounts VALUES (?1, ?2, ?3, ?4, 0)"),
        insert_leaf_(db, "INSERT INTO leaves VALUES (?1, ?2, ?3, ?4, ?5)"),
        leaf_texts_(db,
                    "SELECT leaf_index, event_json FROM leaves WHERE leaf_index BETWEEN ?1 AND ?2 "
                    "ORDER BY leaf_index"),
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
         {&insert_account_, &insert_leaf_, &leaf_texts_, &insert_voucher_, &insert_key_,
          &insert_line_, &update_balance_, &put_deal_, &insert_win_, &mark_won_, &insert_column_,
          &insert_row_, &insert_cell_, &insert_agent_, &insert_branch_, &insert_change_}) {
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
                       std::span<const JournalBalance> balances) override;

  Status keep_change(const JournalChange& made, std::span<const JournalBalance> balances) override;

  Status add_deal(const Deal& deal) override;

  Status win_deal(std::string_view deal_id, const AuditLeaf& leaf) override;

  Status add_column(const SheetColumn& column, std::uint64_t position) override;

  Status add_row(const SheetRow& row, std::uint64_t position) override;

  Status register_agent(const Agent& agent, std::uint64_t position) override;

  Status register_branch(const BranchPeer& peer, std::uint64_t position) override;

  // Chains the records of the rows of a store made before changes were recorded, and marks it
  // of this schema version, in one transaction.
  Status carry_over(const std::string& path, const std::vector<std::string>& records);

  // Chains the record of a setting's change and keeps it, in one transaction: the setting's
  // row replaced, or removed when it is cleared.
  Result<BookSetting> keep_setting(std::string_view name, const std::optional<std::string>& value,
                                   std::string_view user);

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
  Status keep_checkpoint(const TreeHead& tree, std::string_view note);

  // Reads the texts of leaves `first` to `last` back from the file, in order (the spine's
  // LeafTexts). Called under the spine's lock, which every transaction takes before this one's.
  Status read_leaf_texts(std::uint64_t first, std::uint64_t last,
                         const std::function<void(std::uint64_t, std::string_view)>& visit) {
    MutexLock one_at_a_time(mutex_);
    sqlite::Statement& texts = leaf_texts_;
    texts.bind(1, static_cast<std::int64_t>(first));
    texts.bind(2, static_cast<std::int64_t>(last));
    int code = 0;
    while ((code = texts.step()) == SQLITE_ROW) {
      visit(static_cast<std::uint64_t>(texts.integer(0)), texts.text_view(1));
    }
    texts.reset();
    if (code != SQLITE_DONE) {
      return std::unexpected(sqlite::error_of(db_, code, "cannot read the leaves' texts"));
    }
    return {};
  }

  // Runs `change(db)` in a transaction of its own, for rows beside the books' chain (the desk's
  // users), once `check(db)`, run first under the same lock and outside the transaction, finds
  // it may: a refusal changes nothing, while a failure within a transaction leaves the store
  // refusing changes until it is opened again. Refused as every change is when the store is
  // read-only or an earlier write failed.
  template <typename Check, typename Change>
  Status change_unchained(std::string_view doing, Check&& check, Change&& change) {
    MutexLock one_at_a_time(mutex_);
    if (broken_) return fail(ErrorKind::kIoError, std::string(doing) + ": " + *broken_);
    if (Status may = check(db_); !may) return may;
    return in_transaction_held(doing, [&]() -> Status { return change(db_); });
  }

  // Runs `read(db)` between transactions, for rows beside the books' chain.
  template <typename Read>
  auto read_unchained(Read&& read) {
    MutexLock one_at_a_time(mutex_);
    return read(db_);
  }

  // Copies the file as it stands, between transactions, to a new backup at `dest` (copy_books).
  Result<BackupManifest> back_up(const std::string& dest, std::int64_t taken_ms,
                                 const std::string& origin) {
    MutexLock one_at_a_time(mutex_);
    return copy_books(db_, dest, taken_ms, origin);
  }

  // Acknowledges `head`, the books' head as they open when the file beside them is missing or
  // behind them (a commit done but not yet acknowledged when its writer stopped).
  Status acknowledge(const SpineAnchor& head) {
    MutexLock one_at_a_time(mutex_);
    return acknowledged_.keep(head);
  }

  // The bus's own leaves (events published by other code than the ledger and the CRM). A
  // VoucherCreated or DealWon event announces a posting or a win, which only the ledger and the
  // CRM make on stored books: opening would find it without its voucher or win.
  Status keep_leaves(std::span<const AuditLeaf> leaves);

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
    return in_transaction_held(doing, std::forward<Body>(body));
  }

  // The same, the transactions' lock held by the caller.
  template <typename Body>
  Status in_transaction_held(std::string_view doing, Body&& body) {
    if (broken_) {
      return fail(ErrorKind::kIoError, std::string(doing) + ": " + *broken_);
    }
    Status done = sqlite::execute(db_, "BEGIN IMMEDIATE", doing);
    if (done) done = body();
    if (done) done = sqlite::execute(db_, "COMMIT", doing);
    // The head is acknowledged beside the store before the change counts.
    if (done && head_kept_) done = acknowledged_.keep(*head_kept_);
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
  static Status fits_columns(const Voucher& voucher);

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

  Status keep_voucher(const JournalPosting& posting);

  sqlite3* db_;
  AcknowledgedHead acknowledged_;         // the head last kept beside the store
  std::optional<SpineAnchor> head_kept_;  // the last leaf kept by the transaction under way
  std::optional<EventBus> bus_;           // attached once the books' bus is made
  std::size_t line_columns_;              // how many columns the schema's lines have
  Mutex mutex_;
  std::optional<std::string> broken_;  // why a transaction failed, once one has
  sqlite::Statement insert_account_;
  sqlite::Statement insert_leaf_;
  sqlite::Statement leaf_texts_;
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

}  // namespace halvercott::store
