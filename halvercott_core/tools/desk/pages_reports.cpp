/*
 * Builds the page of financial reports and the page of the GST summary from the same reports the
 * tool prints. For the first, report_of folds flat report lines into groups that open to their
 * accounts. For the second, gst_report writes CSV into a string, and gst_table reads it back,
 * heading and formatting each field by the name of its column. The column names and their suffixes
 * are therefore the contract between the report and the page.
 */
#include "desk/pages_reports.hpp"

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "desk/url_part.hpp"
#include "halvercott/entry/entry_lines.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "text/book_text.hpp"
#include "text/financial_reports.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

// A report's lines for the _report partial: a heading, a single line (a section's total or a
// group without accounts), or a group's total opening to its accounts.
Values report_of(const std::vector<ReportLine>& lines) {
  // The lines come flat, with a group's accounts directly after it, and an account is known by its
  // non-empty account field. A heading, a group, two accounts and a total thus become three rows:
  // the heading, the group holding both accounts, and the total.
  Values shown = value_list();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ReportLine& line = lines[i];
    Values row;
    row.set("depth", std::to_string(line.depth));
    row.set("label", line.label);
    if (!line.amount) {
      row.set("heading", true);
      shown.push_back(row);
      continue;
    }
    row.set("figure", signed_rupees(*line.amount));
    // Looks one line ahead to tell a group that opens from a line that stands alone; the bound is
    // tested first because the last line has no next one.
    const bool has_accounts = i + 1 < lines.size() && !lines[i + 1].account.empty();
    if (!has_accounts) {
      row.set("single", true);
      // A line standing alone is either a group without accounts or a section's total, and just
      // the latter is marked as a total.
      row.set("total", !line.group);
      shown.push_back(row);
      continue;
    }
    Values accounts = value_list();
    // This moves the outer index over the accounts, so they are not shown a second time as rows of
    // their own. It stops on the last account, and the outer loop's step then reaches the line
    // after it.
    for (; i + 1 < lines.size() && !lines[i + 1].account.empty(); ++i) {
      const ReportLine& account = lines[i + 1];
      Values one;
      one.set("depth", std::to_string(account.depth));
      one.set("link", url_part(account.account));
      one.set("label", account.label);
      one.set("id", account.account);
      // An account's line must carry an amount, as it is read here without a test.
      one.set("figure", signed_rupees(*account.amount));
      accounts.push_back(one);
    }
    row.set("opens", true);
    row.set("accounts", accounts);
    shown.push_back(row);
  }
  Values report;
  report.set("lines", shown);
  return report;
}

// The views of the GST summary for the _gst_views partial.
Values gst_views() {
  Values views = value_list();
  for (const std::string_view view : kGstSummaryViews) {
    Values one;
    one.set("view", std::string(view));
    // The title alone is changed for these two; the view's code is passed on as it is, since the
    // summary is chosen by it.
    one.set("title", std::string(view == "hsn" ? "HSN/SAC" : view == "gstin" ? "GSTIN" : view));
    views.push_back(one);
  }
  return views;
}

}  // namespace

std::string reports_page(const Ledger& ledger, std::int64_t from_ms, std::int64_t to_ms) {
  Values values;
  values.set("from", desk_day(from_ms));
  values.set("to", desk_day(to_ms));
  const Result<std::vector<ReportLine>> profit = profit_and_loss_lines(ledger, from_ms, to_ms);
  const Result<std::vector<ReportLine>> balance = balance_sheet_lines(ledger, to_ms);
  // Each report keeps its own refusal, so one that fails leaves the other on the page. The balance
  // sheet stands at the end of the period and does not depend on its first day.
  if (profit) {
    values.set("profit", report_of(*profit));
  } else {
    values.set("profit_refusal", std::string(profit.error().message()));
  }
  if (balance) {
    values.set("balance", report_of(*balance));
  } else {
    values.set("balance_refusal", std::string(balance.error().message()));
  }
  values.set("views", gst_views());
  const BookDay to = day_of(to_ms);
  // The month in which the period ends, as two digits and the year: April 2025 gives "042025".
  // Without the added zero the month and the year would run together in varying lengths.
  values.set("month",
             (to.month < 10 ? "0" : "") + std::to_string(to.month) + std::to_string(to.year));
  return framed("Reports", render("reports", values));
}

namespace {

// A column of the tool's CSV as the page heads it.
std::string heading_of(std::string_view column) {
  static constexpr std::pair<std::string_view, std::string_view> kHeadings[] = {
      {"direction", "Supplies"},
      {"supply", "Kind"},
      {"rate_bps", "Rate"},
      {"taxable_paisa", "Taxable value"},
      {"cgst_paisa", "CGST"},
      {"sgst_paisa", "SGST"},
      {"igst_paisa", "IGST"},
      {"hsn_sac", "HSN/SAC"},
      {"quantity_milli", "Quantity"},
      {"gstin", "GSTIN"},
      {"valid", "GSTIN checks"},
      {"documents", "Documents"},
      {"head", "Tax"},
      {"output_paisa", "Output tax"},
      {"credit_paisa", "Input credit"},
      {"paid_by_credit_paisa", "Set off by credit"},
      {"payable_paisa", "Payable"},
      {"carried_forward_paisa", "Carried forward"},
  };
  for (const auto& [code, title] : kHeadings) {
    // A column missing from the table falls through to its CSV name, so a new one still appears,
    // under its raw heading.
    if (code == column) return std::string(title);
  }
  return std::string(column);
}

// A field of the tool's CSV as the page shows it: paisa in rupees, a rate in per cent, a
// quantity with its decimals; each figure marked to align as amounts do.
Values cell_of(std::string_view column, const std::string& field) {
  Values cell;
  // The whole field must be a number. Reading "12a" stops before the end and gives nothing, which
  // keeps a GSTIN as text although it begins with digits; a number too large for 64 bits also
  // stays text.
  const auto number = [&field]() {
    std::int64_t n = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
    return error == std::errc() && end == field.data() + field.size() ? std::optional(n)
                                                                      : std::nullopt;
  };
  std::string shown = field;
  const std::optional<std::int64_t> n = field.empty() ? std::nullopt : number();
  // The suffix of the column tells the unit of the stored integer: 1800 under rate_bps is 18 per
  // cent, and 2500 under quantity_milli stands for 2.5. A field that is not a number is shown as
  // it came.
  if (n && column.ends_with("_paisa")) {
    shown = signed_rupees(*n);
  } else if (n && column.ends_with("_bps")) {
    shown = gst_rate_text(static_cast<std::uint32_t>(*n));
  } else if (n && column.ends_with("_milli")) {
    shown = quantity_text(static_cast<std::uint64_t>(*n));
  } else if (column == "valid") {
    // An empty field stays blank, since "no" would claim that a GSTIN had failed its check.
    shown = field == "1" ? "yes" : field.empty() ? "" : "no";
  }
  cell.set("text", shown);
  if (n && column != "documents") cell.set("amount", true);
  return cell;
}

// The tool's CSV of a GST view as a table: its heading row, then a row a line.
Values gst_table(const std::string& csv_text) {
  Values table;
  Values headings = value_list();
  Values rows = value_list();
  std::vector<std::string> columns;
  std::istringstream lines(csv_text);
  for (std::string line; std::getline(lines, line);) {
    const CsvSplit split = split_csv(line);
    // The names are empty until the first line is read, which makes that line the heading row.
    // They are kept because the fields of later lines are formatted by them.
    if (columns.empty()) {
      columns = split.fields;
      for (const std::string& column : columns) {
        Values heading;
        heading.set("text", heading_of(column));
        headings.push_back(heading);
      }
      continue;
    }
    Values cells = value_list();
    // Both bounds are needed: a line with fewer fields than headings gives fewer cells, and fields
    // beyond the headings are left out, having no column name to be formatted by.
    for (std::size_t i = 0; i < split.fields.size() && i < columns.size(); ++i) {
      cells.push_back(cell_of(columns[i], csv_text_as_typed(split.fields[i])));
    }
    Values row;
    row.set("cells", cells);
    rows.push_back(row);
  }
  table.set("headings", headings);
  table.set("rows", rows);
  return table;
}

}  // namespace

std::string gst_summary_page(const Result<GstSummary>& summary, std::int64_t from_ms,
                             std::int64_t to_ms, std::string_view by) {
  // The report's figures go to the first stream and its messages to the second. Its return value
  // is dropped because the page judges success by the summary itself.
  std::ostringstream out, err;
  (void)gst_report(out, err, summary, from_ms, to_ms, by, true);
  Values values;
  values.set("from", desk_day(from_ms));
  values.set("to", desk_day(to_ms));
  values.set("by", std::string(by));
  values.set("views", gst_views());
  // What the tool says beside its figures (vouchers they leave out), without its name.
  std::string said = err.str();
  // The name may stand before several messages, so it is removed until none is left. Each pass
  // shortens the text, which ends the loop.
  for (std::size_t at; (at = said.find("halvercott-books: ")) != std::string::npos;) {
    said.erase(at, std::string_view("halvercott-books: ").size());
  }
  if (!said.empty()) values.set("said", said);
  // A failed summary gets no table, and the page is left with its dates, its views and whatever
  // the report said.
  if (summary) values.set("table", gst_table(out.str()));
  return framed("GST summary by " + std::string(by), render("gst_summary", values));
}

}  // namespace halvercott::tools
