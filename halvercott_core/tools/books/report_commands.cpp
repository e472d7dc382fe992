/*
 * Carries out the report commands on an opened store. Each handler takes its words, dates and
 * flags from BookArgs, reads the store's ledger or spine, writes to standard output and returns
 * the exit status. The handlers differ mainly in how they fill in dates that were not given. They
 * index words without testing the count, so that must be settled before they are called.
 */
#include "books/report_commands.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "halvercott/spine/audit_export.hpp"
#include "text/book_reports.hpp"
#include "text/book_text.hpp"
#include "text/financial_reports.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

int run_trial_balance(BookArgs& args) {
  const Result<TrialBalance> trial = args.store.ledger().trial_balance();
  if (!trial) return report(trial.error());
  print_trial_balance(std::cout, *trial, args.as_csv);
  return 0;
}

int run_statement(BookArgs& args) {
  return print_statement(std::cout, args.store.ledger(), args.words[0], args.range, args.as_csv);
}

int run_vouchers(BookArgs& args) {
  const std::string& voucher_id = args.words[0];
  const std::vector<FiledVoucher> filed = args.store.ledger().vouchers_with_id(voucher_id);
  if (args.as_csv) {
    std::cout << kFiledVoucherCsvHeading;
  }
  const AccountNames names = names_of(args.store.ledger());
  for (const FiledVoucher& f : filed) print_filed_voucher(std::cout, f, args.as_csv, names);
  // No voucher under the ID is a failure status, so a script can tell it from a voucher that was
  // found.
  if (filed.empty()) {
    std::cerr << "halvercott-books: no voucher is filed under " << voucher_id << "\n";
    return kFailed;
  }
  return 0;
}

namespace {

// The last day a report covers: --to, or today.
std::int64_t to_ms(const BookArgs& args) {
  return args.range.to_ms.value_or(last_ms(day_of(args.today_ms)));
}

}  // namespace

int run_day_book(BookArgs& args) {
  return print_day_book(std::cout, args.store.ledger(),
                        args.range.from_ms.value_or(first_ms(day_of(args.today_ms))), to_ms(args),
                        args.as_csv);
}

int run_profit_and_loss(BookArgs& args) {
  const std::int64_t to = to_ms(args);
  // The default start follows the report's last day, not today: with --to in an earlier financial
  // year and no --from, the report begins at the start of that earlier year.
  const std::int64_t from = args.range.from_ms.value_or(first_ms(financial_year_start(day_of(to))));
  return print_profit_and_loss(std::cout, args.store.ledger(), from, to, args.as_csv);
}

int run_balance_sheet(BookArgs& args) {
  return print_balance_sheet(std::cout, args.store.ledger(),
                             args.at_ms.value_or(last_ms(day_of(args.today_ms))), args.as_csv);
}

int run_edit_log(BookArgs& args) {
  // Both ends are passed on as optionals, with no default day filled in for a missing one.
  return print_edit_log(std::cout, args.store.ledger(), args.range.from_ms, args.range.to_ms,
                        args.as_csv);
}

int run_gst_summary(BookArgs& args) {
  // Both ends are dereferenced untested, so --from and --to must be set before this runs; reading
  // an empty optional is undefined.
  return gst_report(std::cout, std::cerr, args.store.ledger(), *args.range.from_ms,
                    *args.range.to_ms, args.by, args.as_csv);
}

// Makes no test of its own and returns 0; it relies on the store having been opened and only
// reports its counts and head.
int run_check(BookArgs& args) {
  Ledger& ledger = args.store.ledger();
  const SpineAnchor head = args.store.bus().spine().anchor();
  std::cout << "the books hold: " << ledger.accounts().size() << " accounts, "
            << ledger.voucher_count() << " vouchers, " << head.leaf_count << " leaves, head "
            << head.head_hash << "\n";
  return 0;
}

int run_export(BookArgs& args) {
  if (Status written = write_audit_export(std::cout, args.store.bus().spine()); !written) {
    return report(written.error());
  }
  return 0;
}

}  // namespace halvercott::tools
