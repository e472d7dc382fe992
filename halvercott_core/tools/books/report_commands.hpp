// The reports of `halvercott-books FILE ...`: what the books say, never changing them.
#pragma once

#include <ostream>
#include <string>

#include "books/book_command.hpp"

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
int run_gst_summary(BookArgs& args);      // gst-summary --from --to [--by] [--csv]

}  // namespace halvercott::tools
