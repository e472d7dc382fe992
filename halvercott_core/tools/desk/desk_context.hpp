// What the desk's routes share: the books being served and the desk's checks, how an answer is
// written, and how a request's parameters and forms are read into the library's values.
#pragma once

#include <httplib.h>  // on Windows, before anything of the system's: it brings winsock2.h first

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desk/desk_checks.hpp"
#include "desk/gst_summaries.hpp"
#include "desk/pages_gst_form.hpp"
#include "desk/pages_vouchers.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/store/book_store.hpp"
#include "halvercott/store/sign_ins.hpp"

namespace halvercott::tools {

// The books served, and the desk's checks; shared by every route for as long as the desk runs.
struct Desk {
  BookStore& store;
  std::string path;  // of the books' file
  SignIns& sign_ins;
  Ledger& ledger;
  SettingReader settings;
  const DeskChecks& checks;
  GstSummaries& gst;  // the GST figures worked out, kept until the books change

  // The day the books are closed through, as the forms' date check takes it ("" when open).
  [[nodiscard]] std::string closed_day() const;
};

// Every route of the desk, by family (desk_routes_*.cpp).
void add_book_routes(httplib::Server& server, Desk& desk);
void add_voucher_routes(httplib::Server& server, Desk& desk);
void add_report_routes(httplib::Server& server, Desk& desk);
void add_audit_routes(httplib::Server& server, Desk& desk);
void add_people_routes(httplib::Server& server, Desk& desk);
void add_e_way_routes(httplib::Server& server, Desk& desk);
void add_gstr2b_routes(httplib::Server& server, Desk& desk);

// Answers: a page of HTML, a CSV file to download under `name`.
void html_page(httplib::Response& response, std::string text, int status = 200);
void csv_file(httplib::Response& response, std::string text, std::string_view name);

// Now, and the day a query parameter gives (`otherwise` when it gives none).
[[nodiscard]] std::int64_t now_ms();
[[nodiscard]] BookDay day_param(const httplib::Request& request, const char* name,
                                BookDay otherwise);
// A whole number a query parameter gives, or 0.
[[nodiscard]] std::uint64_t number_param(const httplib::Request& request, const char* name);
// The leaf a route's first group names, or 0.
[[nodiscard]] std::uint64_t leaf_of(const httplib::Request& request);
// A statement's dates, each end open when not given as a day.
[[nodiscard]] StatementRequest statement_asked(const httplib::Request& request);
// The month `?period=MMYYYY` names, as its year and month; nothing when it names none.
[[nodiscard]] std::optional<std::pair<int, int>> month_param(const httplib::Request& request);
// The same, this month when it names none.
[[nodiscard]] std::pair<int, int> month_asked(const httplib::Request& request);
// A report's period: from and to, by default the financial year to today.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> period_of(const httplib::Request& request);

// What the page says was just saved, from its query: on the day book `saved=LEAF` (posted), on
// a voucher's page `saved=altered` or `saved=cancelled` of `page_leaf`; nothing said otherwise.
void note_saved(const Desk& desk, const httplib::Request& request, std::uint64_t page_leaf = 0);

// The voucher form's and the GST document form's fields as typed.
[[nodiscard]] VoucherForm voucher_form_of(const httplib::Request& request);
[[nodiscard]] InvoiceForm invoice_form_of(const httplib::Request& request);

}  // namespace halvercott::tools
