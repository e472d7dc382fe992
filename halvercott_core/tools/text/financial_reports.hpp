// What halvercott-books prints for an accountant: the profit and loss account, the balance
// sheet, the day book and the edit log, as aligned text in rupees with the Indian grouping or as
// CSV in paisa. Each returns the tool's status: 0, or 2 with the reason on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// A line of the profit and loss account or the balance sheet: a heading (no amount), a group's
// or a section's total, or an account's figure, one deeper than the group's total before it.
struct ReportLine {
  int depth = 0;
  std::string label;
  std::string account;  // an account's id, or "" for a heading or total
  std::optional<BalancePaisa> amount;
  bool group = false;  // a group's total or one of its accounts, not a section's total
};

// The reports' lines, in the order they are printed. Fail as the statements' own figures do.
[[nodiscard]] Result<std::vector<ReportLine>> profit_and_loss_lines(const Ledger& ledger,
                                                                    std::int64_t from_ms,
                                                                    std::int64_t to_ms);
[[nodiscard]] Result<std::vector<ReportLine>> balance_sheet_lines(const Ledger& ledger,
                                                                  std::int64_t at_ms);

int print_profit_and_loss(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                          std::int64_t to_ms, bool as_csv);
int print_balance_sheet(std::ostream& out, const Ledger& ledger, std::int64_t at_ms, bool as_csv);
// An account's statement from `request`'s range, every page of it, as `statement` prints it (a
// CSV's first row the opening balance). Returns 0, or 2 for an unknown account, said on
// standard error.
int print_statement(std::ostream& out, const Ledger& ledger, const std::string& account,
                    StatementRequest request, bool as_csv);
int print_day_book(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                   std::int64_t to_ms, bool as_csv);
int print_edit_log(std::ostream& out, const Ledger& ledger, std::optional<std::int64_t> from_ms,
                   std::optional<std::int64_t> to_ms, bool as_csv);

}  // namespace halvercott::tools
