// The desk's routes of the accountant's statements and GST: the profit and loss account and the
// balance sheet of a period, the GST summary in each of the tool's views, and the files to
// download, each the tool's own.
#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

#include "desk/desk_context.hpp"
#include "desk/pages_gstr3b.hpp"
#include "desk/pages_reports.hpp"
#include "text/financial_reports.hpp"
#include "text/gst_files.hpp"
#include "text/gst_report.hpp"
#include "text/gstr3b_text.hpp"

namespace halvercott::tools {

namespace {

// The GST summary's view a request asks for, or the first.
std::string gst_view(const httplib::Request& request) {
  // A missing parameter reads as empty text and is treated like any name not in the list: the
  // first view is given. The result is thus always one of the listed views, which the CSV route
  // counts on when it puts it in a file name.
  const std::string by = request.get_param_value("by");
  return std::ranges::find(kGstSummaryViews, by) != kGstSummaryViews.end()
             ? by
             : std::string(kGstSummaryViews.front());
}

}  // namespace

// These handlers capture by reference only the desk and its ledger, which outlive this call. A
// local added here for them to use would have to be copied in, since they run after it returns.
void add_report_routes(httplib::Server& server, Desk& desk) {
  Ledger& ledger = desk.ledger;
  server.Get("/reports", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    html_page(response, reports_page(ledger, from_ms, to_ms));
  });
  server.Get("/reports/gst", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    // The page and the CSV below take their figures from the same summaries and choose the view
    // the same way, so the same query gives both the same period and view.
    html_page(response,
              gst_summary_page(desk.gst.of(from_ms, to_ms), from_ms, to_ms, gst_view(request)));
  });
  server.Get("/reports/gst.csv", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    const std::string by = gst_view(request);
    // `gst_report` wants a stream for errors as well; only what it writes to `out` is sent.
    std::ostringstream out, err;
    (void)gst_report(out, err, desk.gst.of(from_ms, to_ms), from_ms, to_ms, by, true);
    csv_file(response, out.str(), "gst-by-" + by + ".csv");
  });
  server.Get("/reports/profit-and-loss.csv",
             [&](const httplib::Request& request, httplib::Response& response) {
               const auto [from_ms, to_ms] = period_of(request);
               std::ostringstream out;
               (void)print_profit_and_loss(out, ledger, from_ms, to_ms, true);
               csv_file(response, out.str(), "profit-and-loss.csv");
             });
  server.Get("/reports/balance-sheet.csv",
             [&](const httplib::Request& request, httplib::Response& response) {
               // A balance sheet stands at a moment, so only the period's end is used; the profit
               // and loss account above needs both ends.
               std::ostringstream out;
               (void)print_balance_sheet(out, ledger, period_of(request).second, true);
               csv_file(response, out.str(), "balance-sheet.csv");
             });
  server.Get("/reports/gstr1.json", [&](const httplib::Request& request,
                                        httplib::Response& response) {
    // The text as it was sent, kept for the file name; the month itself comes from the parsed
    // value.
    const std::string period = request.get_param_value("period");
    const std::optional<std::pair<int, int>> month = month_param(request);
    std::ostringstream out, err;
    // The order matters: `month` is read only after it is known to hold one. Any result but 0 from
    // the writer is a refusal, and whatever had gone to `out` is then dropped, so no partial file
    // is sent.
    if (!month || write_gstr1(out, err, ledger, desk.settings, month->first, month->second) != 0) {
      // One sentence answers both causes, a period that can't be read and a return that can't be
      // written; the writer's own words in `err` are not shown.
      refuse(response, 422,
             "No GSTR-1 for that month: the period is MMYYYY, and the shop's GST "
             "settings must be made.");
      return;
    }
    response.set_header("Content-Disposition",
                        "attachment; filename=\"gstr1-" + period + ".json\"");
    response.set_content(out.str(), "application/json");
  });
  // GSTR-3B: the month's tables, this month's when none is asked, and its file.
  server.Get("/reports/gstr3b", [&](const httplib::Request& request, httplib::Response& response) {
    // The page falls back to a month when none is given, but the file below does not: a download
    // must name its month or be refused.
    const std::pair<int, int> month = month_asked(request);
    html_page(response, gstr3b_page(gstr3b_of(ledger, desk.settings, month.first, month.second),
                                    month.first, month.second));
  });
  server.Get("/reports/gstr3b.json", [&](const httplib::Request& request,
                                         httplib::Response& response) {
    const std::optional<std::pair<int, int>> month = month_param(request);
    std::ostringstream out, err;
    // As with GSTR-1, the file is built in full before any header is set, so a refusal never goes
    // out as an attachment.
    if (!month ||
        write_gstr3b(out, err, ledger, desk.settings, month->first, month->second, false) != 0) {
      refuse(response, 422,
             "No GSTR-3B for that month: the period is MMYYYY, and the shop's GST "
             "settings must be made.");
      return;
    }
    // Reached only with a period that was read as a month, so the file name carries that period.
    response.set_header("Content-Disposition", "attachment; filename=\"gstr3b-" +
                                                   request.get_param_value("period") + ".json\"");
    response.set_content(out.str(), "application/json");
  });
}

}  // namespace halvercott::tools
