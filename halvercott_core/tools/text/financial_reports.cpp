/*
 * Builds the profit and loss account and the balance sheet as flat lists of report lines, and
 * prints these, account statements, the day book and the edit log as aligned text or CSV. For the
 * first two, a builder takes finished figures from the ledger library and fixes order, labels and
 * depth, then one shared writer lays them out. The other three are written row by row from what
 * the ledger returns. Errors go to standard error with status 2, not to the output stream.
 */
#include "text/financial_reports.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "halvercott/ledger/financial_statements.hpp"
#include "text/book_reports.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// A report as its lines, written as text, indented by depth with the figures aligned, or as CSV
// rows of label, account and paisa.
class Report {
 public:
  // The amount stays unset, which is what marks a heading: text prints its label alone and CSV
  // drops it. A figure of zero must go through total() to be shown.
  void heading(int depth, std::string label) {
    lines_.push_back({depth, std::move(label), "", {}});
  }
  void total(int depth, std::string label, BalancePaisa amount) {
    lines_.push_back({depth, std::move(label), "", amount});
  }
  // A group's total, then each of its accounts.
  void group(int depth, std::string label, const ReportGroup& group) {
    // The last member is true for a group's total and its accounts, while heading() and total()
    // leave it at its default. print_lines does not read it.
    lines_.push_back({depth, std::move(label), "", group.total_paisa, true});
    for (const ReportAccount& a : group.accounts) {
      lines_.push_back({depth + 1, a.name, a.id, a.amount_paisa, true});
    }
  }

  // Can be called only on an expiring report, hence std::move(report).lines() in the builders. The
  // list is moved out, so the report must not be used afterwards.
  [[nodiscard]] std::vector<ReportLine> lines() && { return std::move(lines_); }

 private:
  std::vector<ReportLine> lines_;
};

void print_lines(std::ostream& out, const std::vector<ReportLine>& lines, const std::string& title,
                 bool as_csv) {
  if (as_csv) {
    out << "line,account,amount_paisa\n";
    for (const ReportLine& row : lines) {
      // Headings get no row and depth is not written. Totals do get rows, with an empty account
      // field, so adding up the whole column counts amounts more than once.
      if (!row.amount) continue;
      out << csv(row.label) << ',' << csv(row.account) << ',' << *row.amount << "\n";
    }
    return;
  }
  // Widths are measured over every line before the first is written. "Rent" at depth 2 with
  // account id "rent" needs 4 + 4 + 8 = 16 columns. The indent and account suffix measured here
  // must match those built in the second loop, or the figures fall out of line.
  std::size_t label_width = 0;
  std::size_t amount_width = 6;
  for (const ReportLine& row : lines) {
    const std::string account = row.account.empty() ? "" : "  (" + row.account + ")";
    label_width = std::max(
        label_width, 2 * static_cast<std::size_t>(row.depth) + row.label.size() + account.size());
    if (row.amount) amount_width = std::max(amount_width, signed_rupees(*row.amount).size());
  }
  out << title << "\n";
  for (const ReportLine& row : lines) {
    const std::string account = row.account.empty() ? "" : "  (" + row.account + ")";
    const std::string label =
        std::string(2 * static_cast<std::size_t>(row.depth), ' ') + row.label + account;
    if (!row.amount) {
      out << label << "\n";
      continue;
    }
    out << left(label, label_width) << "  " << right(signed_rupees(*row.amount), amount_width)
        << "\n";
  }
}

int refused(const Error& error) {
  std::cerr << "halvercott-books: " << error.message() << "\n";
  return 2;
}

// Zero takes the profit label. The amount keeps its sign beside the label, so a loss of 500 paisa
// reads "Net loss" with -5.00.
std::string profit_label(BalancePaisa amount, const char* profit, const char* loss) {
  return amount >= 0 ? profit : loss;
}

}  // namespace

Result<std::vector<ReportLine>> profit_and_loss_lines(const Ledger& ledger, std::int64_t from_ms,
                                                      std::int64_t to_ms) {
  const Result<ProfitAndLoss> pl = profit_and_loss(ledger, from_ms, to_ms);
  if (!pl) return std::unexpected(pl.error());
  Report report;
  // Lines print in the order they are added. The gross and net results are taken as the library
  // worked them out; nothing is summed here.
  report.group(0, "Sales", pl->sales);
  report.group(0, "Direct incomes", pl->direct_incomes);
  report.group(0, "Purchases", pl->purchases);
  report.group(0, "Direct expenses", pl->direct_expenses);
  report.total(0, profit_label(pl->gross_profit_paisa, "Gross profit", "Gross loss"),
               pl->gross_profit_paisa);
  report.group(0, "Indirect incomes", pl->indirect_incomes);
  report.group(0, "Indirect expenses", pl->indirect_expenses);
  report.total(0, profit_label(pl->net_profit_paisa, "Net profit", "Net loss"),
               pl->net_profit_paisa);
  return std::move(report).lines();
}

Result<std::vector<ReportLine>> balance_sheet_lines(const Ledger& ledger, std::int64_t at_ms) {
  const Result<BalanceSheet> sheet = balance_sheet(ledger, at_ms);
  if (!sheet) return std::unexpected(sheet.error());
  Report report;
  report.heading(0, "Liabilities");
  // A total at depth 1 is followed by its parts at depth 2, and group() puts their accounts one
  // level deeper still, at 3.
  report.total(1, "Capital account", sheet->capital_account_paisa);
  report.group(2, "Capital", sheet->capital);
  // The label is the same for a loss, which shows as a negative amount.
  report.total(2, "Profit and loss A/c", sheet->net_profit_paisa);
  report.group(1, "Loans", sheet->loans);
  report.total(1, "Current liabilities", sheet->current_liabilities_paisa);
  report.group(2, "Other current liabilities", sheet->current_liabilities);
  report.group(2, "Duties and taxes", sheet->duties_and_taxes);
  report.group(2, "Sundry creditors", sheet->sundry_creditors);
  report.total(0, "Total liabilities", sheet->liabilities_total_paisa);
  report.heading(0, "Assets");
  report.group(1, "Fixed assets", sheet->fixed_assets);
  report.total(1, "Current assets", sheet->current_assets_paisa);
  report.group(2, "Other current assets", sheet->current_assets);
  // Shown where stock-in-hand holds a balance, so books without stock read as they always have.
  if (!sheet->stock_in_hand.accounts.empty()) {
    report.group(2, "Stock-in-hand", sheet->stock_in_hand);
  }
  report.group(2, "Bank accounts", sheet->bank);
  report.group(2, "Cash in hand", sheet->cash);
  report.group(2, "Sundry debtors", sheet->sundry_debtors);
  report.total(0, "Total assets", sheet->assets_total_paisa);
  return std::move(report).lines();
}

int print_profit_and_loss(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                          std::int64_t to_ms, bool as_csv) {
  const Result<std::vector<ReportLine>> lines = profit_and_loss_lines(ledger, from_ms, to_ms);
  // The lines are built in full before anything is written, so on failure the output stream is
  // left untouched.
  if (!lines) return refused(lines.error());
  print_lines(out, *lines, "Profit and loss account, " + ist_day(from_ms) + " to " + ist_day(to_ms),
              as_csv);
  return 0;
}

int print_balance_sheet(std::ostream& out, const Ledger& ledger, std::int64_t at_ms, bool as_csv) {
  const Result<std::vector<ReportLine>> lines = balance_sheet_lines(ledger, at_ms);
  if (!lines) return refused(lines.error());
  print_lines(out, *lines, "Balance sheet at " + ist_day(at_ms), as_csv);
  return 0;
}

int print_statement(std::ostream& out, const Ledger& ledger, const std::string& account,
                    StatementRequest request, bool as_csv) {
  // Replaces any limit the caller set. It is the size of a page and not a cap on the statement,
  // since the loop runs until no page follows.
  request.limit = 1000;
  bool first_page = true;
  for (;;) {
    const Result<StatementPage> page = ledger.statement(account, request);
    if (!page) {
      std::cerr << "halvercott-books: " << page.error().message() << "\n";
      return 2;
    }
    // The heading and opening balance are written once, from the first page, and only after the
    // error check, so an unknown account prints no heading.
    if (first_page) {
      if (as_csv) {  // the opening balance is a row of its own, dated the period's first day
        // With no start date the first field is empty. The six commas put the label in the
        // narration column of kStatementCsvHeading.
        out << kStatementCsvHeading << (request.from_ms ? ist_day(*request.from_ms) : "")
            << ",,,,,,Opening balance,0,0," << page->opening_balance_paisa << "\n";
      } else {
        const std::string name = names_of(ledger)(account);
        out << "Statement of " << (name.empty() ? account : name + " (" + account + ")") << "\n"
            << "Opening balance " << balance_text(page->opening_balance_paisa) << "\n";
        print_statement_heading(out);
      }
      first_page = false;
    }
    for (const StatementLine& line : page->lines) print_statement_line(out, line, as_csv);
    if (!page->next_after_leaf) return 0;
    // Moves the cursor past the lines already printed; without it the loop would ask for the same
    // page for ever. If pages come back full, 2,500 lines take three requests: 1,000, 1,000 and
    // 500.
    request.after_leaf = *page->next_after_leaf;
  }
}

int print_day_book(std::ostream& out, const Ledger& ledger, std::int64_t from_ms,
                   std::int64_t to_ms, bool as_csv) {
  const std::vector<FiledVoucher> book = ledger.day_book(from_ms, to_ms);
  // The returned function holds a reference to the ledger, so it must not outlive it.
  const AccountNames names = names_of(ledger);
  if (as_csv) {
    // These are the columns of kFiledVoucherCsvHeading with the date moved to the front, so rows
    // from print_filed_voucher would not fit. This heading and the row written below must change
    // together.
    out << "date,leaf,entered_ms,voucher_id,type,type_name,narration,status,account,"
           "account_name,debit_paisa,credit_paisa\n";
  } else {
    out << "Day book, " << ist_day(from_ms) << " to " << ist_day(to_ms) << "\n";
  }
  for (const FiledVoucher& f : book) {
    const Voucher& v = f.voucher;
    const std::string type(voucher_type_title(v.voucher_type));
    const std::string status(voucher_status(f));
    if (!as_csv) {
      out << ist_day(v.timestamp_ms) << "  " << v.voucher_id << "  " << type << "  " << v.narration
          << (status.empty() ? "" : "  (" + status + ")") << "\n";
    }
    // CSV repeats the voucher's fields on each entry's row, with the amount on one side and 0 on
    // the other: a credit of 50,000 paisa ends in 0,50000.
    for (const VoucherEntry& e : v.entries) {
      if (as_csv) {
        out << ist_day(v.timestamp_ms) << ',' << f.leaf.index << ',' << f.leaf.timestamp_ms << ','
            << csv(v.voucher_id) << ',' << voucher_type_text(v.voucher_type) << ',' << type << ','
            << csv(v.narration) << ',' << status << ',' << csv(e.ledger_id) << ','
            << csv(names(e.ledger_id)) << ',' << (e.is_debit ? e.amount_paisa : 0) << ','
            << (e.is_debit ? 0 : e.amount_paisa) << "\n";
      } else {
        print_voucher_entry(out, e, names, 4);
      }
    }
  }
  return 0;
}

namespace {

// What a change did, in a few words: the fields of the voucher that differ, or the closing.
std::string what_changed(const BookChange& change) {
  const auto day = [](const std::optional<BookDay>& d) {
    return d ? day_text(*d) : std::string("none");
  };
  // Closings and cancellations must return before the two versions are dereferenced below, since
  // only an alteration is taken to hold both.
  if (change.kind == BookChange::Kind::kClosed) {
    return change.closed_through
               ? "closed through " + day(change.closed_through) + " (was " +
                     day(change.was_closed_through) + ")"
               : "reopened (was closed through " + day(change.was_closed_through) + ")";
  }
  if (change.kind == BookChange::Kind::kCancelled) return "cancelled";
  const Voucher& a = *change.before;
  const Voucher& b = *change.after;
  std::vector<std::string> fields;
  if (a.timestamp_ms != b.timestamp_ms) {
    fields.push_back("date " + ist_day(a.timestamp_ms) + " > " + ist_day(b.timestamp_ms));
  }
  if (a.voucher_id != b.voucher_id) fields.push_back("id " + a.voucher_id + " > " + b.voucher_id);
  if (a.voucher_type != b.voucher_type) {
    fields.push_back("type " + std::string(voucher_type_text(a.voucher_type)) + " > " +
                     std::string(voucher_type_text(b.voucher_type)));
  }
  // Only the fact of a new narration is noted; the old and new texts are not quoted.
  if (a.narration != b.narration) fields.push_back("narration");
  // Writes the entries in their stored order, as in "cash Dr 500.00, sales Cr 500.00". Comparing
  // these texts catches a changed account, side or amount, and also entries merely put in another
  // order.
  const auto lines = [](const Voucher& v) {
    std::string text;
    for (const VoucherEntry& e : v.entries) {
      text += (text.empty() ? "" : ", ") + e.ledger_id + (e.is_debit ? " Dr " : " Cr ") +
              rupees(e.amount_paisa);
    }
    return text;
  };
  if (lines(a) != lines(b)) fields.push_back("lines " + lines(a) + " > " + lines(b));
  std::string text = "altered";
  // Gives, for example, "altered: date 2026-04-01 > 2026-04-02; narration", or "altered" alone
  // when none of the compared fields differ.
  for (std::size_t i = 0; i < fields.size(); ++i) text += (i == 0 ? ": " : "; ") + fields[i];
  return text;
}

}  // namespace

int print_edit_log(std::ostream& out, const Ledger& ledger, std::optional<std::int64_t> from_ms,
                   std::optional<std::int64_t> to_ms, bool as_csv) {
  if (as_csv) out << "leaf,time_ms,user,kind,voucher_leaf,voucher_id,change\n";
  for (const BookChange& change : ledger.edit_log(from_ms, to_ms)) {
    // Reopening the books is also of kind "closed"; the text from what_changed tells the two
    // apart.
    const char* kind = change.kind == BookChange::Kind::kAltered     ? "altered"
                       : change.kind == BookChange::Kind::kCancelled ? "cancelled"
                                                                     : "closed";
    // The id is the one from before the change, so a voucher given a new id is listed under its
    // old one. It is empty when the change has no earlier version.
    const std::string voucher = change.before ? change.before->voucher_id : "";
    if (as_csv) {
      out << change.leaf.index << ',' << change.leaf.timestamp_ms << ',' << csv(change.user) << ','
          << kind << ',' << (change.voucher_leaf ? std::to_string(change.voucher_leaf) : "") << ','
          << csv(voucher) << ',' << csv(what_changed(change)) << "\n";
      continue;
    }
    out << ist_time(change.leaf.timestamp_ms) << "  leaf " << change.leaf.index << "  "
        << change.user << "  ";
    // A zero voucher_leaf is read as no voucher: text leaves out the id and leaf, and CSV leaves
    // the voucher_leaf field empty.
    if (change.voucher_leaf) out << voucher << " (leaf " << change.voucher_leaf << ") ";
    out << what_changed(change) << "\n";
  }
  return 0;
}

}  // namespace halvercott::tools
