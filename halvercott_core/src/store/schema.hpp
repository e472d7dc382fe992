// A store's file: its schema, made for new books and brought up to this library's version for
// older ones, and the checks that it is a store at all, before any row is read.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::store {

struct CloseDb {
  void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

// Reads one integer a PRAGMA returns.
[[nodiscard]] Result<std::int64_t> pragma_integer(sqlite3* db, const char* sql,
                                                  std::string_view doing);

// Opens the file, refusing what is not a store (or a store of a newer version, or one whose
// version number was set back), and makes a new one where there is none. A store of an older
// version is upgraded unless it is opened read-only. The file is locked for this process.
[[nodiscard]] Result<Db> open_file(const std::string& path, bool read_only);

}  // namespace halvercott::store
