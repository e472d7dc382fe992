#include "desk/pages_reports.hpp"
#include "desk/page_values.hpp"

#include <sstream>
#include <vector>

#include "desk/page.hpp"
#include "desk/url_part.hpp"
#include "text/book_text.hpp"
#include "text/financial_reports.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

// A report's lines for the _report partial: a heading, a single line (a section's total or a
// group without accounts), or a group's total opening to its accounts.
Values report_of(const std::vector<ReportLine>& lines) {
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
    const bool has_accounts = i + 1 < lines.size() && !lines[i + 1].account.empty();
    if (!has_accounts) {
      row.set("single", true);
      row.set("total", !line.group);
      shown.push_back(row);
      continue;
    }
    Values accounts = value_list();
    for (; i + 1 < lines.size() && !lines[i + 1].account.empty(); ++i) {
      const ReportLine& account = lines[i + 1];
      Values one;
      one.set("depth", std::to_string(account.depth));
      one.set("link", url_part(account.account));
      one.set("label", account.label);
      one.set("id", account.account);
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
  values.set("month",
             (to.month < 10 ? "0" : "") + std::to_string(to.month) + std::to_string(to.year));
  return framed("Reports", render("reports", values));
}

std::string gst_summary_page(const Result<GstSummary>& summary, std::int64_t from_ms,
                             std::int64_t to_ms, std::string_view by) {
  std::ostringstream out, err;
  (void)gst_report(out, err, summary, from_ms, to_ms, by, false);
  Values values;
  values.set("from", desk_day(from_ms));
  values.set("to", desk_day(to_ms));
  values.set("by", std::string(by));
  values.set("views", gst_views());
  // What the tool says beside its figures (vouchers they leave out), without its name.
  std::string said = err.str();
  for (std::size_t at; (at = said.find("halvercott-books: ")) != std::string::npos;) {
    said.erase(at, std::string_view("halvercott-books: ").size());
  }
  if (!said.empty()) values.set("said", said);
  values.set("report", out.str());
  return framed("GST summary by " + std::string(by), render("gst_summary", values));
}

}  // namespace halvercott::tools
