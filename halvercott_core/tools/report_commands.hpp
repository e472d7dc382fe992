// The reports of `halvercott-books FILE ...`: what the books say, never changing them.
#pragma once

#include <ostream>
#include <string>

#include "book_command.hpp"

namespace halvercott::tools {

int run_trial_balance(BookArgs& args);    // trial-balance [--csv]
int run_statement(BookArgs& args);        // statement ACCOUNT [--from] [--to] [--csv]
int run_vouchers(BookArgs& args);         // vouchers VOUCHER_ID [--csv]
int run_day_book(BookArgs& args);         // day-book [--from] [--to] [--csv]
int run_profit_and_loss(BookArgs& args);  // profit-and-loss [--from] [--to] [--csv]
int run_balance_sheet(BookArgs& args);    // balance-sheet [--at] [--csv]
int run_edit_log(BookArgs& args);         // edit-log [--from] [--to] [--csv]
int run_check(BookArgs& args);            // check [--anchor]: the books hold once opened
int run_export(BookArgs& args);           // export: the store's audit export

// An account's statement from `request`'s range, every page of it, as `statement` prints it (a
// CSV's first row the opening balance). Returns 0, or 2 for an unknown account, said on
// standard error.
int print_statement(std::ostream& out, const Ledger& ledger, const std::string& account,
                    StatementRequest request, bool as_csv);

}  // namespace halvercott::tools
