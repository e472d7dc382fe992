// What halvercott-books prints for an accountant: the profit and loss account, the balance
// sheet, the day book and the edit log, as aligned text in rupees with the Indian grouping or as
// CSV in paisa. Each returns the tool's status: 0, or 2 with the reason on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

int print_profit_and_loss(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                          std::int64_t to_ms, bool as_csv);
int print_balance_sheet(std::ostream& out, const Ledger& ledger, std::int64_t at_ms, bool as_csv);
int print_day_book(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                   std::int64_t to_ms, bool as_csv);
int print_edit_log(std::ostream& out, const Ledger& ledger, std::optional<std::int64_t> from_ms,
                   std::optional<std::int64_t> to_ms, bool as_csv);

}  // namespace halvercott::tools
