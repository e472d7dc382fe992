#include "store/schema.hpp"

#include <filesystem>
#include <system_error>

#include "books/record_binding.hpp"
#include "halvercott/store/book_store.hpp"
#include "store/book_settings.hpp"
#include "store/sqlite.hpp"

namespace halvercott::store {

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

// What version 7 added: the desk's users, each name's role and password hash (never the
// password). Not chained: who may sign in to the desk is not part of the books.
constexpr const char* kSchemaVersion7 = R"sql(
CREATE TABLE IF NOT EXISTS users (
  name          TEXT PRIMARY KEY,
  role          INTEGER NOT NULL,
  password_hash TEXT NOT NULL
) WITHOUT ROWID;
)sql";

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
  if (done && version < 6) done = sqlite::execute(db, kBookSettingsTable, doing);
  if (done && version < 7) done = sqlite::execute(db, kSchemaVersion7, doing);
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

}  // namespace

// Reads one integer a PRAGMA returns.
Result<std::int64_t> pragma_integer(sqlite3* db, const char* sql, std::string_view doing) {
  sqlite::Statement statement(db, sql);
  if (!statement.ok()) return std::unexpected(statement.error(doing));
  const int code = statement.step();
  if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, doing));
  return statement.integer(0);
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
    if (made) made = sqlite::execute(db.get(), kBookSettingsTable, "cannot create " + path);
    if (made) made = sqlite::execute(db.get(), kSchemaVersion7, "cannot create " + path);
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

}  // namespace halvercott::store
