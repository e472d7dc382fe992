// What a sheet whose columns and rows are kept somewhere durable (a store file) hands to that
// place before a change counts (see halvercott/ledger/journal.hpp): called inside the operation
// with its lock held, with the item's position from 0; nothing changes unless it succeeds.
#pragma once

#include <cstdint>

#include "halvercott/common.hpp"
#include "halvercott/sheet/sheet.hpp"

namespace halvercott {

class SheetJournal {
 public:
  virtual ~SheetJournal() = default;
  [[nodiscard]] virtual Status add_column(const SheetColumn& column, std::uint64_t position) = 0;
  [[nodiscard]] virtual Status add_row(const SheetRow& row, std::uint64_t position) = 0;
};

}  // namespace halvercott
