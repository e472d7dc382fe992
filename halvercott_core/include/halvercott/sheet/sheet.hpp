// An in-memory sheet: defined columns and appended rows of typed cells. Nothing is saved,
// loaded, rendered or computed; the sheet enforces no row limit and checks rows against nothing.
//
// Thread safety: a `Sheet` is a cheap handle; copies share the same columns and rows. Columns
// and rows sit behind two independent reader-writer locks, and no operation holds both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "halvercott/common.hpp"

namespace halvercott {

struct SheetColumn {
  std::string key;     // the key under which rows store this column's cell
  std::string header;  // the heading shown to a reader
  std::uint32_t width = 0;

  friend bool operator==(const SheetColumn&, const SheetColumn&) = default;
};

// The kinds of cell. The node writes text and amounts; formulas and empty cells complete the
// type for other users of the sheet.
struct TextCell {
  std::string text;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};
struct AmountCell {
  BalancePaisa paisa = 0;  // signed: a net balance may be negative
  friend bool operator==(const AmountCell&, const AmountCell&) = default;
};
struct FormulaCell {
  std::string expression;  // kept as text; the sheet never evaluates it
  friend bool operator==(const FormulaCell&, const FormulaCell&) = default;
};
struct EmptyCell {
  friend bool operator==(const EmptyCell&, const EmptyCell&) = default;
};

using CellValue = std::variant<TextCell, AmountCell, FormulaCell, EmptyCell>;

// Hashes a row's column keys with SipHash-2-4 under a random key drawn once per process, so
// keys that come from outside cannot be chosen to collide.
struct SheetKeyHash {
  using is_transparent = void;
  [[nodiscard]] std::size_t operator()(std::string_view key) const noexcept;
};

// One row: cells by column key, compared byte for byte. A row need not hold every column, nor
// only the sheet's keys.
using SheetRow = std::unordered_map<std::string, CellValue, SheetKeyHash, std::equal_to<>>;

class SheetJournal;  // see journal.hpp

class Sheet {
 public:
  // Creates a sheet with no columns and no rows.
  Sheet();

  // The same, its columns and rows kept by `journal` (a store on disk) before they count: when
  // the journal fails, the addition fails with its error and nothing changes.
  explicit Sheet(std::shared_ptr<SheetJournal> journal);

  // Appends a column with copies of `key` and `header`. Duplicate keys are kept, in order.
  // Fails only with a journal, with its error, changing nothing.
  Status add_column(std::string_view key, std::string_view header, std::uint32_t width) noexcept;

  // Appends `row`, taking it over. Fails only with a journal, with its error, changing nothing.
  Status add_row(SheetRow row) noexcept;

  // Restoring a sheet read back from storage, before it is used: appends without the journal.
  void restore_column(SheetColumn column);
  void restore_row(SheetRow row);

  [[nodiscard]] std::uint64_t row_count() const;

  // Copies of the columns and of the rows, in the order they were added.
  [[nodiscard]] std::vector<SheetColumn> columns() const;
  [[nodiscard]] std::vector<SheetRow> rows() const;

 private:
  struct Lists;  // the columns and the rows, each behind its own lock

  std::shared_ptr<Lists> lists_;
};

}  // namespace halvercott
