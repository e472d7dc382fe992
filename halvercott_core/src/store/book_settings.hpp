// The books' settings in the file: each name's value as its last SettingChanged record set it,
// written in the transaction that chains the record, and read back checked against the chain.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/record_binding.hpp"
#include "halvercott/common.hpp"
#include "halvercott/store/book_store.hpp"

namespace halvercott::store {

// The table, made by schema version 6.
inline constexpr const char* kBookSettingsTable = R"sql(
CREATE TABLE IF NOT EXISTS book_settings (
  name       TEXT PRIMARY KEY,
  value      TEXT NOT NULL,
  user_name  TEXT NOT NULL,
  leaf_index INTEGER NOT NULL
) WITHOUT ROWID;
)sql";

// Keeps `name`'s new value, set by `user` on the record at `leaf`, or removes its row when the
// setting is cleared. Called inside the transaction that keeps the record's leaf.
[[nodiscard]] Status keep_setting_row(sqlite3* db, std::string_view name,
                                      const std::optional<std::string>& value,
                                      std::string_view user, std::uint64_t leaf);

// Every setting kept, by name, each checked against its record. A store of a schema version
// before 6 has none.
[[nodiscard]] Result<std::vector<BookSetting>> restore_settings(sqlite3* db,
                                                                std::int64_t schema_version,
                                                                books::RecordBinding& records);

}  // namespace halvercott::store
