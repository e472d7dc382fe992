/*
 * Makes, checks and restores backups of a store's file. copy_books() copies the database under a
 * partial name, adds a one-row manifest of its leaf count and last hash, and gives it its final
 * name at the end. read_backup() tests the file and holds the manifest against the leaves table.
 * restore_backup() starts from that, compares the backup with the books it would replace, prepares
 * a staged copy that records the restoration in its own chain, then moves the old files aside and
 * the staged ones in.
 */
#include "halvercott/store/book_backup.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/store/book_store.hpp"
#include "platform/files.hpp"
#include "store/acknowledged.hpp"
#include "store/backup_copy.hpp"
#include "store/schema.hpp"
#include "store/sqlite.hpp"

namespace halvercott {

namespace {

// Holds exactly one row: read_backup() refuses an empty table and a second row.
constexpr const char* kManifestTable = R"sql(
CREATE TABLE backup_manifest (
  leaves   INTEGER NOT NULL,
  head     TEXT NOT NULL,
  taken_ms INTEGER NOT NULL,
  origin   TEXT NOT NULL
);
)sql";

// The files a store keeps beside itself, by the ending each adds to its path.
constexpr std::string_view kBeside[] = {"-wal", "-shm", "-journal", ".anchor", ".checkpoint"};

std::unexpected<Error> damaged(const std::string& path, std::string_view why) {
  return fail(ErrorKind::kMalformed, path + " is damaged: " + std::string(why));
}

// SQLite could take a log or journal left by an earlier run for that of a new file with the same
// name, so they go together. Errors are ignored, as a missing file needs no removing.
void remove_with_beside(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  for (const std::string_view ending : kBeside) {
    std::filesystem::remove(path + std::string(ending), ignored);
  }
}

// "20270104-100500": the moment in Indian Standard Time, for a name of a file.
std::string moment_in_name(std::int64_t ms) {
  const std::string minute = ist_minute_text(ms);  // "2027-01-04 10:05"
  // Indian time is a whole number of minutes from UTC, so the seconds come straight from `ms`. The
  // added minute keeps them positive before 1970: -1000 gives 59000, second 59.
  const std::int64_t second = ((ms % 60'000) + 60'000) % 60'000 / 1000;
  char text[40];
  std::snprintf(text, sizeof text, "%.4s%.2s%.2s-%.2s%.2s%02d", minute.c_str(), minute.c_str() + 5,
                minute.c_str() + 8, minute.c_str() + 11, minute.c_str() + 14,
                static_cast<int>(second));
  return text;
}

// The leaf count and last hash the file's own leaves table holds.
Result<SpineAnchor> head_in(sqlite3* db, const std::string& path) {
  // COUNT(*) gives a row even for an empty table, so no row means a failed read. With no leaves
  // the hash is NULL, and head_hash keeps its default.
  sqlite::Statement last(db,
                         "SELECT COUNT(*), (SELECT leaf_hash FROM leaves ORDER BY leaf_index "
                         "DESC LIMIT 1) FROM leaves");
  if (!last.ok()) return std::unexpected(last.error(path));
  if (last.step() != SQLITE_ROW) return damaged(path, "its leaves cannot be read");
  SpineAnchor head;
  head.leaf_count = static_cast<std::uint64_t>(last.integer(0));
  if (!last.is_null(1)) head.head_hash = last.text(1);
  return head;
}

}  // namespace

namespace store {

Result<BackupManifest> copy_books(sqlite3* source, const std::string& dest, std::int64_t taken_ms,
                                  const std::string& origin) {
  std::error_code error;
  // symlink_status does not follow links, so a link that leads nowhere also counts as a file at
  // `dest`.
  if (std::filesystem::symlink_status(dest, error).type() !=
      std::filesystem::file_type::not_found) {
    return fail(ErrorKind::kAlreadyExists, dest + " is there already: a backup is a new file");
  }
  const std::string partial = dest + ".partial";
  remove_with_beside(partial);
  BackupManifest manifest;
  // The work on the copy sits in one lambda, so that its connection is out of scope before the
  // file is moved, and a failure at any step ends in the same removal below.
  Status done = [&]() -> Status {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(partial.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite can hand out a connection even when opening fails, so it is wrapped before the code
    // is looked at; the error text is then read from it.
    Db copy(raw);
    if (opened != SQLITE_OK) {
      return std::unexpected(sqlite::error_of(copy.get(), opened, "cannot create " + dest));
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, "main");
    if (backup == nullptr) {
      return std::unexpected(
          sqlite::error_of(copy.get(), sqlite3_errcode(copy.get()), "cannot back up to " + dest));
    }
    // In one step: the copy is the books as one moment left them.
    const int stepped = sqlite3_backup_step(backup, -1);
    // Called whatever the step returned, as it frees the backup. When both fail, the step's code
    // is the one reported.
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
      return std::unexpected(sqlite::error_of(
          copy.get(), stepped != SQLITE_DONE ? stepped : finished, "cannot back up to " + dest));
    }
    // One file, readable alone: no write-ahead log beside it.
    Status kept =
        sqlite::execute(copy.get(), "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL",
                        "cannot write " + dest);
    if (!kept) return kept;
    // Read from the copy, not from `source`, so the manifest describes what this file holds even
    // if the books have moved on.
    const Result<SpineAnchor> head = head_in(copy.get(), dest);
    if (!head) return std::unexpected(head.error());
    manifest = {head->leaf_count, head->head_hash, taken_ms, origin};
    kept = sqlite::execute(copy.get(), "BEGIN", "cannot write " + dest);
    if (kept) kept = sqlite::execute(copy.get(), kManifestTable, "cannot write " + dest);
    if (kept) {
      sqlite::Statement put(copy.get(), "INSERT INTO backup_manifest VALUES (?1, ?2, ?3, ?4)");
      if (!put.ok()) return std::unexpected(put.error(dest));
      put.bind(1, static_cast<std::int64_t>(manifest.leaves));
      put.bind(2, std::string_view(manifest.head));
      put.bind(3, manifest.taken_ms);
      put.bind(4, std::string_view(manifest.origin));
      if (const int code = put.step(); code != SQLITE_DONE) {
        return std::unexpected(sqlite::error_of(copy.get(), code, "cannot write " + dest));
      }
    }
    if (kept) kept = sqlite::execute(copy.get(), "COMMIT", "cannot write " + dest);
    return kept;
  }();
  if (done) done = platform::move_file(partial, dest);
  if (!done) {
    remove_with_beside(partial);
    return std::unexpected(std::move(done.error()));
  }
  return manifest;
}

}  // namespace store

Result<BackupManifest> read_backup(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail(ErrorKind::kNotFound, path + ": no such backup");
  }
  sqlite3* raw = nullptr;
  // A backup is written without a log beside it: read-only, SQLite writes nothing next to it.
  const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  store::Db db(raw);
  if (opened != SQLITE_OK) return damaged(path, sqlite3_errstr(opened));
  {
    sqlite::Statement check(db.get(), "PRAGMA integrity_check");
    // Opening does not yet read the file, so one that is no database is found out here, at the
    // first statement.
    if (!check.ok()) return damaged(path, "not an SQLite file");
    if (check.step() != SQLITE_ROW) return damaged(path, "its pages cannot be read");
    // The check answers with the single row "ok" or with its findings, of which the first is
    // reported.
    if (const std::string verdict = check.text(0); verdict != "ok") return damaged(path, verdict);
  }
  sqlite::Statement rows(db.get(), "SELECT leaves, head, taken_ms, origin FROM backup_manifest");
  if (!rows.ok()) {
    return fail(ErrorKind::kMalformed, path + " is not a backup of books: it has no manifest");
  }
  if (rows.step() != SQLITE_ROW) return damaged(path, "its manifest is empty");
  BackupManifest manifest{static_cast<std::uint64_t>(rows.integer(0)), rows.text(1),
                          rows.integer(2), rows.text(3)};
  if (rows.step() != SQLITE_DONE) return damaged(path, "its manifest has more than one row");
  const Result<SpineAnchor> head = head_in(db.get(), path);
  if (!head) return std::unexpected(head.error());
  if (head->leaf_count != manifest.leaves || head->head_hash != manifest.head) {
    return damaged(path, "its manifest says " + std::to_string(manifest.leaves) +
                             " leaves, but it holds " + std::to_string(head->leaf_count) +
                             " or ends with another");
  }
  return manifest;
}

// Judges the backup against the books, then prepares the staged copy, and only then moves files.
// The order matters: a failure in the first two stages leaves the old books in their place.
Result<Restoration> restore_backup(const std::string& books, const std::string& backup,
                                   std::string_view user, const StoreOptions& options) {
  if (user.empty()) return fail(ErrorKind::kInvalidArgument, "a restoration names its user");
  Result<BackupManifest> manifest = read_backup(backup);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  Restoration done;
  done.backup = *manifest;

  // The books it would replace: the backup's leaves must be the start of theirs.
  std::error_code error;
  const bool books_there =
      std::filesystem::symlink_status(books, error).type() != std::filesystem::file_type::not_found;
  if (books_there) {
    StoreOptions reading;
    reading.read_only = true;
    Result<BookStore> current = BookStore::open(books, std::move(reading));
    // Books that cannot be opened are not replaced: which of their leaves would be given up could
    // not be told.
    if (!current) {
      return fail(current.error().kind(),
                  std::string(current.error().message()) +
                      "; to restore the backup in their place, move the books away first");
    }
    const std::uint64_t held = current->bus().leaf_count();
    // A backup of 40 leaves fits books of 55 only if their leaf 40 has the manifest's head. An
    // empty backup is the start of any books and needs no comparison.
    if (manifest->leaves > 0) {
      const Result<AuditLeaf> theirs =
          manifest->leaves <= held
              ? current->bus().spine().read_leaf(manifest->leaves)
              : Result<AuditLeaf>(std::unexpected(Error(ErrorKind::kNotFound, "no such leaf")));
      if (!theirs || theirs->leaf_hash != manifest->head) {
        return fail(ErrorKind::kAnchorMismatch, "the backup is not of these books: its leaf " +
                                                    std::to_string(manifest->leaves) +
                                                    " is not theirs (" + books + " holds " +
                                                    std::to_string(held) + " leaves)");
      }
    }
    // Books with fewer leaves than the backup were refused above, so the two numbers are equal
    // here.
    if (held <= manifest->leaves) {
      return fail(ErrorKind::kAlreadyExists,
                  "the books hold the backup's " + std::to_string(held) +
                      " leaves and nothing after them: there is nothing to restore");
    }
    // Leaves count from 1: with 40 in the backup and 55 held, 41 to 55 are given up.
    done.given_up = std::pair(manifest->leaves + 1, held);
    done.given_up_head = current->bus().head_hash();
  } else {
    // Gone: what the file beside them says they held, when it says more than the backup.
    Result<store::AcknowledgedHead> beside =
        store::AcknowledgedHead::read(BookStore::anchor_path(books));
    // An anchor that is missing or cannot be read does not stop the restoration; no leaves are
    // then named as given up.
    if (beside && beside->head() && beside->head()->leaf_count > manifest->leaves) {
      done.given_up = std::pair(manifest->leaves + 1, beside->head()->leaf_count);
      done.given_up_head = beside->head()->head_hash;
    }
  }

  // The backup staged beside the books, opened as books and checked end to end against its
  // manifest, and the restoration chained there.
  const std::string staged = books + ".restoring";
  remove_with_beside(staged);
  std::filesystem::copy_file(backup, staged, error);
  if (error) {
    return fail(ErrorKind::kIoError,
                "cannot copy " + backup + " to " + staged + ": " + error.message());
  }
  const auto give_up = [&staged](Error why) -> Result<Restoration> {
    remove_with_beside(staged);
    return std::unexpected(std::move(why));
  };
  {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(staged.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    store::Db db(raw);
    // The table belongs to a backup, not to books in use. The block ends this connection before
    // BookStore opens the same file.
    Status dropped = opened == SQLITE_OK
                         ? sqlite::execute(db.get(), "DROP TABLE backup_manifest", staged)
                         : Status(std::unexpected(sqlite::error_of(db.get(), opened, staged)));
    if (!dropped) return give_up(std::move(dropped.error()));
  }
  {
    StoreOptions opening = options;
    opening.read_only = false;
    // The caller's options hold except for two: the store has to be writable to take the record,
    // and its anchor is the manifest's, whatever was passed in.
    opening.anchor = manifest->anchor();
    Result<BookStore> restored = BookStore::open(staged, std::move(opening));
    if (!restored) return give_up(std::move(restored.error()));
    // Tested before the record is written, while the copy has to hold just the backup's leaves.
    if (restored->bus().leaf_count() != manifest->leaves) {
      return give_up(
          Error(ErrorKind::kAnchorMismatch, backup + " holds more leaves than its manifest says"));
    }
    std::string record = "restored from a backup of " + std::to_string(manifest->leaves) +
                         " leaves taken " + ist_minute_text(manifest->taken_ms) + " (head " +
                         manifest->head + ")";
    // The record names the lost range and its last hash, so the restored chain itself tells what
    // it no longer holds.
    if (done.given_up) {
      record += "; leaves " + std::to_string(done.given_up->first) + " to " +
                std::to_string(done.given_up->second) + " given up (head " + done.given_up_head +
                ")";
    }
    if (Status kept = restored->change_setting(kRestoredSetting, record, user); !kept) {
      return give_up(std::move(kept.error()));
    }
    done.restored_leaf = restored->bus().leaf_count();
  }
  // Closed, the store's log is folded into its file: nothing of it may be left behind.
  if (std::filesystem::file_size(staged + "-wal", error) > 0 && !error) {
    // A missing log does not lead here: file_size then returns the largest number, but it also
    // sets `error`, which is read after it.
    return give_up(Error(ErrorKind::kIoError, staged + "-wal was left after closing"));
  }

  // The books replaced, kept aside; the restored ones put in their place.
  if (books_there || std::filesystem::exists(BookStore::anchor_path(books), error)) {
    done.kept_aside = books + ".before-restore-" +
                      moment_in_name(unix_millis(options.clock ? options.clock()
                                                               : std::chrono::system_clock::now()));
    for (const std::string_view ending :
         {std::string_view(), std::string_view(".anchor"), std::string_view(".checkpoint")}) {
      const std::string from = books + std::string(ending);
      if (!std::filesystem::exists(from, error)) continue;
      if (Status moved = platform::move_file(from, done.kept_aside + std::string(ending)); !moved) {
        return give_up(std::move(moved.error()));
      }
    }
    // With the books gone, the name has to lead to something that was kept: their anchor. It is
    // added after the loop, which builds its names on the bare one.
    if (!books_there) done.kept_aside += ".anchor";
  }
  // The anchor goes first: a stop between the two moves leaves an anchor without books, a state
  // the branch above can read, and not books without the head to check them against.
  if (Status moved =
          platform::move_file(BookStore::anchor_path(staged), BookStore::anchor_path(books));
      !moved) {
    return give_up(std::move(moved.error()));
  }
  if (Status moved = platform::move_file(staged, books); !moved) {
    return give_up(std::move(moved.error()));
  }
  // The staged file itself has moved by now; this clears what may still lie beside its old name,
  // such as a checkpoint.
  remove_with_beside(staged);
  return done;
}

}  // namespace halvercott
