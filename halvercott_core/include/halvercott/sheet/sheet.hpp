// An in-memory sheet: defined columns and appended rows of typed cells. Nothing is saved,
// loaded, rendered or computed; the sheet enforces no row limit and checks rows against nothing.
//
// Thread safety: a `Sheet` is a cheap handle; copies share the same columns and rows. Columns
// and rows sit behind two independent reader-writer locks, and no operation holds both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/shared_list.hpp"
#include "halvercott/string_map.hpp"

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

// One row: cells by column key. A row need not hold every column, nor only the sheet's keys.
using SheetRow = StringMap<CellValue>;

class Sheet {
 public:
  // Appends a column with copies of `key` and `header`. Duplicate keys are kept, in order.
  void add_column(std::string_view key, std::string_view header, std::uint32_t width) noexcept;

  // Appends `row`, taking it over.
  void add_row(SheetRow row) noexcept { rows_.append(std::move(row)); }

  [[nodiscard]] std::uint64_t row_count() const { return rows_.size(); }

  // Copies of the columns and of the rows, in the order they were added.
  [[nodiscard]] std::vector<SheetColumn> columns() const { return columns_.snapshot(); }
  [[nodiscard]] std::vector<SheetRow> rows() const { return rows_.snapshot(); }

 private:
  SharedList<SheetColumn> columns_;
  SharedList<SheetRow> rows_;
};

}  // namespace halvercott
