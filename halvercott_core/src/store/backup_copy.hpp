// The copy a backup makes of a store's file: SQLite's online backup from the store's own
// connection, in one step, then the manifest written into the copy.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "halvercott/store/book_backup.hpp"

namespace halvercott::store {

// Copies the database `source` to a new file at `dest` (written as `{dest}.partial` and renamed
// once whole) with its manifest, stamped `taken_ms` and `origin`. Called with no transaction
// under way on `source`. Fails with kAlreadyExists when there is a file at `dest`, and with
// kIoError and SQLite's words when the copy cannot be made (leaving nothing at `dest`).
[[nodiscard]] Result<BackupManifest> copy_books(sqlite3* source, const std::string& dest,
                                                std::int64_t taken_ms, const std::string& origin);

}  // namespace halvercott::store
