/*
 * Keeps one row for each name that is set, and reads the rows back when the books are opened.
 * Writing replaces or deletes a single row. Reading hands each row to the record binding, and a
 * row joins the result only once it has been accepted there.
 */
#include "store/book_settings.hpp"

#include "store/sqlite.hpp"

namespace halvercott::store {

Status keep_setting_row(sqlite3* db, std::string_view name, const std::optional<std::string>& value,
                        std::string_view user, std::uint64_t leaf) {
  constexpr std::string_view kDoing = "cannot keep the setting";
  // The DELETE has only ?1, which is why parameters 2 to 4 are bound just when there is a value.
  // Deleting a name without a row still ends in SQLITE_DONE, so clearing twice succeeds.
  sqlite::Statement change(db, value
                                   ? "INSERT OR REPLACE INTO book_settings VALUES (?1, ?2, ?3, ?4)"
                                   : "DELETE FROM book_settings WHERE name = ?1");
  if (!change.ok()) return std::unexpected(change.error(kDoing));
  change.bind(1, name);
  if (value) {
    change.bind(2, std::string_view(*value));
    change.bind(3, user);
    change.bind(4, static_cast<std::int64_t>(leaf));
  }
  if (const int code = change.step(); code != SQLITE_DONE) {
    return std::unexpected(sqlite::error_of(db, code, kDoing));
  }
  return {};
}

Result<std::vector<BookSetting>> restore_settings(sqlite3* db, std::int64_t schema_version,
                                                  books::RecordBinding& records) {
  std::vector<BookSetting> settings;
  // This must come before the statement is prepared: the query does not compile where the table is
  // absent.
  if (schema_version < 6) return settings;
  sqlite::Statement rows(
      db, "SELECT name, value, user_name, leaf_index FROM book_settings ORDER BY name");
  if (!rows.ok()) return std::unexpected(rows.error("book_settings"));
  for (int code; (code = rows.step()) != SQLITE_DONE;) {
    if (code != SQLITE_ROW) return std::unexpected(sqlite::error_of(db, code, "book_settings"));
    BookSetting setting{rows.text(0), rows.text(1), rows.text(2),
                        static_cast<std::uint64_t>(rows.integer(3))};
    // The first row refused ends the reading, with its name in the message.
    if (Status bound = records.setting(setting.name, setting.value, setting.user, setting.leaf,
                                       "book_settings: " + setting.name + ": ");
        !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    settings.push_back(std::move(setting));
  }
  return settings;
}

}  // namespace halvercott::store
