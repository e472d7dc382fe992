// `halvercott-books FILE serve [--port N]`: the desk, served on 127.0.0.1 alone while the store is
// held open. The HTTP server is the kept library's; what this file adds is the desk's own rules:
//
// - the Host header must name the desk's own address, so that a page elsewhere cannot reach it
//   through a name made to point at 127.0.0.1;
// - the address printed carries a random session token, exchanged at /open for a cookie
//   (HttpOnly, SameSite=Strict) that every other request must bring;
// - a change comes only by POST, with the form's CSRF token, and from the desk's own origin;
// - every answer forbids framing, sniffing, caching and referrers to other sites, and its
//   Content-Security-Policy allows the desk's own script and stylesheet alone (no inline script,
//   nothing from elsewhere); no CORS header is ever sent;
// - nothing of the books is written to a log.
#include <httplib.h>  // on Windows, before anything of the system's: it brings winsock2.h first

#if defined(_WIN32)
#include <bcrypt.h>
#else
#include <signal.h>
#include <sys/random.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "desk/desk.hpp"
#include "desk/desk_invoice.hpp"
#include "desk/desk_invoice_form.hpp"
#include "desk/desk_pages.hpp"
#include "desk/html_text.hpp"
#include "halvercott/entry/gst_documents.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "text/book_reports.hpp"
#include "text/book_text.hpp"
#include "text/entry_text.hpp"
#include "text/financial_reports.hpp"
#include "text/gst_files.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

constexpr const char* kCookie = "halvercott_desk";

#if defined(_WIN32)
// The desk being served, for the console's handler to stop.
std::atomic<httplib::Server*> serving_desk{nullptr};

BOOL WINAPI stop_serving(DWORD) {
  if (httplib::Server* server = serving_desk.load()) server->stop();
  return TRUE;
}
#endif

// `bytes` random bytes from the system, as hexadecimal; empty when the system gives none.
std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
#if defined(_WIN32)
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(raw.data()), static_cast<ULONG>(bytes),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return {};
  }
#else
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
#endif
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Whether `given` is `secret`, in time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return differ == 0;
}

// The value of cookie `name` in the request's Cookie headers, or "".
std::string cookie_of(const httplib::Request& request, std::string_view name) {
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    std::string_view cookies = header;
    while (!cookies.empty()) {
      const std::size_t end = cookies.find(';');
      std::string_view pair = cookies.substr(0, end);
      while (pair.starts_with(' ')) pair.remove_prefix(1);
      if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
        return std::string(pair.substr(name.size() + 1));
      }
      if (end == std::string_view::npos) break;
      cookies.remove_prefix(end + 1);
    }
  }
  return {};
}

void secure(httplib::Response& response) {
  response.set_header(
      "Content-Security-Policy",
      "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self'; "
      "img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Referrer-Policy", "same-origin");
  response.set_header("Cache-Control", "no-store");
}

void refuse(httplib::Response& response, int status, std::string_view why) {
  response.status = status;
  response.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
}

void html_page(httplib::Response& response, std::string text, int status = 200) {
  response.status = status;
  response.set_content(std::move(text), "text/html; charset=utf-8");
}

void csv_file(httplib::Response& response, std::string text, std::string_view name) {
  response.set_header("Content-Disposition", "attachment; filename=\"" + std::string(name) + "\"");
  response.set_content(std::move(text), "text/csv; charset=utf-8");
}

// A day given as a query parameter, or `otherwise`.
BookDay day_param(const httplib::Request& request, const char* name, BookDay otherwise) {
  if (!request.has_param(name)) return otherwise;
  return parse_day(request.get_param_value(name)).value_or(otherwise);
}

std::uint64_t number_param(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return 0;
  const std::string text = request.get_param_value(name);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// Links to the period's GST summary in each view; `range` is the period's query, written for
// HTML.
std::string gst_links(const std::string& range) {
  std::string out;
  for (const std::string_view view : kGstSummaryViews) {
    out += "<a href=\"/reports/gst?" + range + "&amp;by=" + std::string(view) + "\">By " +
           std::string(view == "hsn"     ? "HSN/SAC"
                       : view == "gstin" ? "GSTIN"
                                         : view) +
           "</a> ";
  }
  return out;
}

// A statement's dates, each end open when not given as a day.
StatementRequest statement_asked(const httplib::Request& request) {
  StatementRequest asked;
  if (const std::optional<BookDay> from = parse_day(request.get_param_value("from"))) {
    asked.from_ms = first_ms(*from);
  }
  if (const std::optional<BookDay> to = parse_day(request.get_param_value("to"))) {
    asked.to_ms = last_ms(*to);
  }
  return asked;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The leaf a route's first group names, or 0.
std::uint64_t leaf_of(const httplib::Request& request) {
  std::uint64_t leaf = 0;
  const std::string text = request.matches[1];
  (void)std::from_chars(text.data(), text.data() + text.size(), leaf);
  return leaf;
}

VoucherForm form_of(const httplib::Request& request) {
  VoucherForm form;
  form.type = request.get_param_value("type");
  form.date = request.get_param_value("date");
  form.voucher_id = request.get_param_value("voucher_id");
  form.narration = request.get_param_value("narration");
  form.user = request.get_param_value("user");
  for (std::size_t i = 1; i <= kFormLines; ++i) {
    const std::string n = std::to_string(i);
    form.lines.push_back({request.get_param_value("account_" + n),
                          request.get_param_value("debit_" + n),
                          request.get_param_value("credit_" + n)});
  }
  return form;
}

InvoiceForm invoice_form_of(const httplib::Request& request) {
  InvoiceForm form;
  form.document = request.get_param_value("document");
  form.number = request.get_param_value("number");
  form.date = request.get_param_value("date");
  form.party = request.get_param_value("party");
  form.narration = request.get_param_value("narration");
  for (std::size_t i = 1; i <= kInvoiceItems; ++i) {
    const auto item = [&](const char* name) {
      return request.get_param_value(std::string(name) + "_" + std::to_string(i));
    };
    form.items.push_back({item("description"), item("hsn"), item("quantity"), item("unit"),
                          item("price"), item("discount"), item("rate")});
  }
  return form;
}

// The tax of the GST form as the books would post it, as `invoice` prints its figures; or why
// they would refuse it.
Result<std::string> preview_of(const Ledger& ledger, const SettingReader& settings,
                               const InvoiceForm& form) {
  Result<EnteredInvoice> entered = document_of(form);
  if (!entered) return fail(ErrorKind::kInvalidArgument, std::string(entered.error().message()));
  const Result<TaxedInvoice> taxed = preview_document(ledger, settings, std::move(*entered));
  if (!taxed) return std::unexpected(taxed.error());
  return document_figures(*taxed);
}

}  // namespace

int serve_desk(BookStore& store, const std::string& path, std::optional<int> port_asked) {
  const std::string token = random_hex(16);
  const std::string csrf = random_hex(16);
  if (token.empty() || csrf.empty()) {
    std::cerr << "halvercott-books: the system gave no random bytes for the desk's session\n";
    return 1;
  }
  Ledger& ledger = store.ledger();
  const SettingReader settings = [&store](std::string_view name) { return store.setting(name); };
  const auto closed_day = [&ledger] {
    const std::optional<BookDay> closed = ledger.closed_through();
    return closed ? day_text(*closed) : std::string();
  };
  httplib::Server server;
  int port = port_asked.value_or(0);
  const bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0
                               : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    std::cerr << "halvercott-books: cannot serve the desk on 127.0.0.1"
              << (port_asked ? ":" + std::to_string(*port_asked) : std::string()) << "\n";
    return 1;
  }
  const std::string own = "127.0.0.1:" + std::to_string(port);
  const std::string own_name = "localhost:" + std::to_string(port);
  server.set_payload_max_length(std::size_t{1} << 20);

  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    using Handled = httplib::Server::HandlerResponse;
    secure(response);
    const std::string host = request.get_header_value("Host");
    if (host != own && host != own_name) {
      refuse(response, 403, "This desk answers at its own address alone.");
      return Handled::Handled;
    }
    if (request.method != "GET" && request.method != "POST") {
      refuse(response, 405, "The desk takes GET and POST alone.");
      return Handled::Handled;
    }
    if (request.path == "/open" && request.method == "GET") {
      if (!same_secret(request.get_param_value("token"), token)) {
        refuse(response, 403, "Open the desk with the address it printed when it started.");
        return Handled::Handled;
      }
      response.set_header(
          "Set-Cookie", std::string(kCookie) + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
      response.set_redirect("/", 303);
      return Handled::Handled;
    }
    if (!same_secret(cookie_of(request, kCookie), token)) {
      refuse(response, 403, "Open the desk with the address it printed when it started.");
      return Handled::Handled;
    }
    // A change's form token is read with its body, by the form's handler (from_own_form).
    const std::string origin = request.get_header_value("Origin");
    if (request.method == "POST" && !origin.empty() && origin != "http://" + host) {
      refuse(response, 403, "A change must come from the desk's own form.");
      return Handled::Handled;
    }
    return Handled::Unhandled;
  });

  server.Get("/desk.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kDeskStyle), "text/css; charset=utf-8");
  });
  server.Get("/desk.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kDeskScript), "text/javascript; charset=utf-8");
  });
  server.Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    // ?at=YYYY-MM-DD shows the books as they stood that day, its month and its year.
    html_page(response, overview_page(ledger, last_ms(day_param(request, "at", day_of(now_ms())))));
  });
  server.Get("/accounts", [&](const httplib::Request&, httplib::Response& response) {
    html_page(response, accounts_page(ledger, csrf));
  });
  server.Get(R"(/accounts/(.+)\.csv)",
             [&](const httplib::Request& request, httplib::Response& response) {
               const std::string account = request.matches[1];
               std::ostringstream out;
               if (!ledger.account(account) ||
                   print_statement(out, ledger, account, statement_asked(request), true) != 0) {
                 refuse(response, 404, "No such account.");
                 return;
               }
               csv_file(response, out.str(), "statement.csv");
             });
  server.Get(R"(/accounts/(.+))",
             [&](const httplib::Request& request, httplib::Response& response) {
               StatementRequest asked = statement_asked(request);
               asked.after_leaf = number_param(request, "after");
               Result<std::string> shown = statement_page(ledger, request.matches[1].str(), asked);
               if (!shown) {
                 html_page(response,
                           page("No such account",
                                "<p class=\"refusal\">" + html(shown.error().message()) + "</p>"),
                           404);
                 return;
               }
               html_page(response, std::move(*shown));
             });
  server.Get("/trial-balance", [&](const httplib::Request&, httplib::Response& response) {
    html_page(response, trial_balance_page(ledger));
  });
  server.Get("/trial-balance.csv", [&](const httplib::Request&, httplib::Response& response) {
    const Result<TrialBalance> trial = ledger.trial_balance();
    if (!trial) {
      refuse(response, 500, trial.error().message());
      return;
    }
    std::ostringstream out;
    print_trial_balance(out, *trial, true);
    csv_file(response, out.str(), "trial-balance.csv");
  });
  server.Get("/day-book", [&](const httplib::Request& request, httplib::Response& response) {
    const BookDay today = day_of(now_ms());
    const BookDay from = day_param(request, "from", BookDay{today.year, today.month, 1});
    const BookDay to = day_param(request, "to", today);
    DayBookFilter filter{.voucher_type = voucher_type_named(request.get_param_value("type")),
                         .account = request.get_param_value("account")};
    html_page(response, day_book_page(ledger, first_ms(from), last_ms(to), filter,
                                      static_cast<std::size_t>(number_param(request, "page"))));
  });
  server.Get(
      R"(/vouchers/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        std::uint64_t leaf = 0;
        const std::string text = request.matches[1];
        (void)std::from_chars(text.data(), text.data() + text.size(), leaf);
        std::optional<std::string> shown = voucher_page(ledger, store.bus().spine(), leaf, csrf);
        if (!shown) {
          html_page(response, page("No such voucher", "<p>No voucher was posted at that leaf.</p>"),
                    404);
          return;
        }
        html_page(response, std::move(*shown));
      });
  server.Get(R"(/vouchers/(\d+)/invoice)",
             [&](const httplib::Request& request, httplib::Response& response) {
               std::uint64_t leaf = 0;
               const std::string text = request.matches[1];
               (void)std::from_chars(text.data(), text.data() + text.size(), leaf);
               Result<std::string> shown = tax_invoice_page(ledger, settings, leaf);
               if (!shown) {
                 html_page(response,
                           page("No tax invoice",
                                "<p class=\"refusal\">" + html(shown.error().message()) + "</p>"),
                           shown.error().kind() == ErrorKind::kNotFound ? 404 : 422);
                 return;
               }
               html_page(response, std::move(*shown));
             });
  server.Get("/vouchers/new", [&](const httplib::Request&, httplib::Response& response) {
    VoucherForm blank;
    blank.date = ist_day(now_ms());
    html_page(response, voucher_form_page(ledger, blank, "", csrf));
  });
  // Whether a POST carries the form token its page was given; refused otherwise.
  const auto from_own_form = [&csrf](const httplib::Request& request, httplib::Response& response) {
    if (same_secret(request.get_param_value("csrf"), csrf)) return true;
    refuse(response, 403, "A change must come from the desk's own form.");
    return false;
  };
  server.Post("/vouchers/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    const VoucherForm form = form_of(request);
    Result<Voucher> voucher = voucher_of(form);
    Result<std::string> posted = voucher ? ledger.post_voucher(std::move(*voucher))
                                         : Result<std::string>(std::unexpected(voucher.error()));
    if (!posted) {
      html_page(response, voucher_form_page(ledger, form, posted.error().message(), csrf), 422);
      return;
    }
    response.set_redirect("/day-book?from=" + form.date + "&to=" + form.date, 303);
  });

  server.Get(R"(/vouchers/(\d+)/alter)", [&](const httplib::Request& request,
                                             httplib::Response& response) {
    const std::uint64_t leaf = leaf_of(request);
    const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
    if (!filed) {
      html_page(response, page("No such voucher", "<p>No voucher was posted at that leaf.</p>"),
                404);
      return;
    }
    html_page(response, voucher_form_page(ledger, form_of_voucher(*filed), "", csrf, leaf));
  });
  server.Get("/invoices/new", [&](const httplib::Request&, httplib::Response& response) {
    InvoiceForm blank;
    blank.date = ist_day(now_ms());
    html_page(response, invoice_form_page(blank, "", "", csrf, closed_day()));
  });
  // The tax of the GST form as it is typed: the figures, or why the tool would refuse it.
  server.Post(
      "/invoices/preview", [&](const httplib::Request& request, httplib::Response& response) {
        if (!from_own_form(request, response)) return;
        const Result<std::string> figures = preview_of(ledger, settings, invoice_form_of(request));
        response.status = figures ? 200 : 422;
        response.set_content(figures ? *figures : std::string(figures.error().message()),
                             "text/plain; charset=utf-8");
      });
  server.Post("/invoices/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    const InvoiceForm form = invoice_form_of(request);
    if (request.get_param_value("action") != "save") {
      const Result<std::string> figures = preview_of(ledger, settings, form);
      html_page(response,
                invoice_form_page(form, figures ? *figures : "",
                                  figures ? "" : std::string(figures.error().message()), csrf,
                                  closed_day()),
                figures ? 200 : 422);
      return;
    }
    // The document goes in as the tool's input does, through document entry's rules.
    Result<EnteredInvoice> entered = document_of(form);
    std::vector<std::pair<std::size_t, EnteredInvoice>> units;
    std::vector<InputFault> faults;
    if (entered) {
      units.emplace_back(1, std::move(*entered));
    } else {
      faults.push_back({1, std::string(entered.error().message())});
    }
    std::ostringstream said;
    if (print_posting(said, "invoices",
                      post_documents(ledger, settings, std::move(units), std::move(faults))) != 0) {
      html_page(response, invoice_form_page(form, "", said.str(), csrf, closed_day()), 422);
      return;
    }
    response.set_redirect("/day-book?from=" + form.date + "&to=" + form.date, 303);
  });
  server.Post("/accounts/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    const AccountForm form{request.get_param_value("id"), request.get_param_value("name"),
                           request.get_param_value("group"), request.get_param_value("gstin")};
    const std::optional<AccountGroup> group = account_group_named(form.group);
    Status opened =
        group ? open_account(ledger, form.id, form.name, *group,
                             form.gstin.empty() ? std::nullopt : std::optional(form.gstin))
              : fail(ErrorKind::kInvalidArgument, form.group + " is not an account group");
    if (!opened) {
      html_page(response, accounts_page(ledger, csrf, form, opened.error().message()), 422);
      return;
    }
    response.set_redirect("/accounts/" + url_part(form.id), 303);
  });
  server.Post(R"(/vouchers/(\d+)/alter)", [&](const httplib::Request& request,
                                              httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    const std::uint64_t leaf = leaf_of(request);
    const VoucherForm form = form_of(request);
    Result<Voucher> voucher = voucher_of(form);
    Result<std::string> altered = voucher
                                      ? ledger.alter_voucher(leaf, std::move(*voucher), form.user)
                                      : Result<std::string>(std::unexpected(voucher.error()));
    if (!altered) {
      html_page(response, voucher_form_page(ledger, form, altered.error().message(), csrf, leaf),
                422);
      return;
    }
    response.set_redirect("/vouchers/" + std::to_string(leaf), 303);
  });
  server.Post(R"(/vouchers/(\d+)/cancel)",
              [&](const httplib::Request& request, httplib::Response& response) {
                if (!from_own_form(request, response)) return;
                const std::uint64_t leaf = leaf_of(request);
                const Result<std::string> cancelled =
                    ledger.cancel_voucher(leaf, request.get_param_value("user"));
                if (!cancelled) {
                  html_page(response,
                            page("Not cancelled", "<p class=\"refusal\" role=\"alert\">" +
                                                      html(cancelled.error().message()) + "</p>"),
                            422);
                  return;
                }
                response.set_redirect("/vouchers/" + std::to_string(leaf), 303);
              });
  const auto show_audit = [&](httplib::Response& response, std::string_view notice, int status) {
    const Result<std::vector<std::string>> signed_notes = store.checkpoints();
    html_page(response,
              audit_page(ledger, store.bus().spine(),
                         signed_notes ? *signed_notes : std::vector<std::string>{}, notice, csrf),
              status);
  };
  server.Get("/audit", [&](const httplib::Request&, httplib::Response& response) {
    show_audit(response, "", 200);
  });
  server.Post("/audit/check", [&](const httplib::Request& request, httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    // Every leaf's text read back from the file and checked against the digest the books hold.
    const Result<std::vector<AuditLeaf>> leaves = store.bus().spine().read_leaves();
    if (!leaves) {
      show_audit(response,
                 "The file's chain does not hold: " + std::string(leaves.error().message()), 500);
      return;
    }
    show_audit(response,
               "The file's chain holds: " + std::to_string(leaves->size()) +
                   " leaves read back, each the leaf the books hold.",
               200);
  });
  server.Post("/audit/close", [&](const httplib::Request& request, httplib::Response& response) {
    if (!from_own_form(request, response)) return;
    const std::string through = request.get_param_value("through");
    const std::optional<BookDay> day = parse_day(through);
    if (!through.empty() && !day) {
      show_audit(response, "Not closed: the date is a day, YYYY-MM-DD.", 422);
      return;
    }
    if (Status closed = ledger.close_books(day, request.get_param_value("user")); !closed) {
      show_audit(response, "Not closed: " + std::string(closed.error().message()), 422);
      return;
    }
    show_audit(
        response,
        day ? "The books are closed through " + through + "." : std::string("The books are open."),
        200);
  });

  // The accountant's statements, as the tool prints them, and their files to download.
  const auto period_of = [](const httplib::Request& request) {
    const BookDay today = day_of(now_ms());
    const BookDay from = day_param(request, "from", financial_year_start(today));
    const BookDay to = day_param(request, "to", today);
    return std::pair{first_ms(from), last_ms(to)};
  };
  server.Get("/reports", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    const std::string range = "from=" + ist_day(from_ms) + "&amp;to=" + ist_day(to_ms);
    const Result<std::vector<ReportLine>> profit = profit_and_loss_lines(ledger, from_ms, to_ms);
    const Result<std::vector<ReportLine>> balance = balance_sheet_lines(ledger, to_ms);
    const auto shown = [&](const Result<std::vector<ReportLine>>& lines) {
      return lines ? report_page_part(*lines, from_ms, to_ms)
                   : "<p class=\"refusal\">" + html(lines.error().message()) + "</p>";
    };
    const BookDay to = day_of(to_ms);
    const std::string month =
        (to.month < 10 ? "0" : "") + std::to_string(to.month) + std::to_string(to.year);
    std::string body =
        "<form method=\"get\" action=\"/reports\"><label>From <input name=\"from\" type=\"date\" "
        "value=\"" +
        ist_day(from_ms) +
        "\"></label> <label>To <input name=\"to\" type=\"date\" "
        "value=\"" +
        ist_day(to_ms) +
        "\"></label> <button>Show</button></form>"
        "<h2>Profit and loss</h2>" +
        shown(profit) + "<p><a href=\"/reports/profit-and-loss.csv?" + range +
        "\">Download as CSV</a></p><h2>Balance sheet at " + ist_day(to_ms) + "</h2>" +
        shown(balance) + "<p><a href=\"/reports/balance-sheet.csv?" + range +
        "\">Download as CSV</a></p><h2>GST summary</h2><p>" + gst_links(range) +
        "</p><h2>GST returns</h2><p><a href=\"/reports/gstr1.json?period=" + month +
        "\">GSTR-1 of " + month + " (JSON for the portal's offline tool)</a></p>";
    html_page(response, page("Reports", body));
  });
  // The period's GST figures in one of the tool's views, as its text and its CSV.
  const auto gst_view = [](const httplib::Request& request) {
    const std::string by = request.get_param_value("by");
    return std::ranges::find(kGstSummaryViews, by) != kGstSummaryViews.end()
               ? by
               : std::string(kGstSummaryViews.front());
  };
  server.Get("/reports/gst", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    const std::string by = gst_view(request);
    std::ostringstream out, err;
    (void)gst_report(out, err, ledger, from_ms, to_ms, by, false);
    std::string body =
        "<p>" + gst_links("from=" + ist_day(from_ms) + "&amp;to=" + ist_day(to_ms)) + "</p>";
    // What the tool says beside its figures (vouchers they leave out), without its name.
    std::string said = err.str();
    for (std::size_t at; (at = said.find("halvercott-books: ")) != std::string::npos;) {
      said.erase(at, std::string_view("halvercott-books: ").size());
    }
    if (!said.empty()) body += "<p class=\"refusal\" role=\"alert\">" + html(said) + "</p>";
    body += "<pre class=\"report\">" + html(out.str()) +
            "</pre><p><a href=\"/reports/gst.csv?from=" + ist_day(from_ms) +
            "&amp;to=" + ist_day(to_ms) + "&amp;by=" + by + "\">Download as CSV</a></p>";
    html_page(response, page("GST summary by " + by, body));
  });
  server.Get("/reports/gst.csv", [&](const httplib::Request& request, httplib::Response& response) {
    const auto [from_ms, to_ms] = period_of(request);
    const std::string by = gst_view(request);
    std::ostringstream out, err;
    (void)gst_report(out, err, ledger, from_ms, to_ms, by, true);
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
               std::ostringstream out;
               (void)print_balance_sheet(out, ledger, period_of(request).second, true);
               csv_file(response, out.str(), "balance-sheet.csv");
             });
  server.Get("/reports/gstr1.json", [&](const httplib::Request& request,
                                        httplib::Response& response) {
    const std::string period = request.get_param_value("period");
    int month = 0;
    int year = 0;
    const bool digits = period.size() == 6 &&
                        std::ranges::all_of(period, [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      month = std::stoi(period.substr(0, 2));
      year = std::stoi(period.substr(2));
    }
    std::ostringstream out;
    if (month < 1 || month > 12 ||
        write_gstr1(out, std::cerr, ledger, settings, year, month) != 0) {
      refuse(response, 422,
             "No GSTR-1 for that month: the period is MMYYYY, and the shop's GST "
             "settings must be made.");
      return;
    }
    response.set_header("Content-Disposition",
                        "attachment; filename=\"gstr1-" + period + ".json\"");
    response.set_content(out.str(), "application/json");
  });

  const auto say_open = [&] {
    std::cout << "The desk for " << path << " is open at http://" << own << "/open?token=" << token
              << "\n"
              << "While the desk holds the books, other commands on " << path
              << " are refused as open in another process; stop the desk (Ctrl-C) to run them.\n"
              << std::flush;
  };
#if defined(_WIN32)
  // Stopped by Ctrl-C or Ctrl-Break, or the console closed: the handler stops the server, and the
  // store is closed as the command returns.
  serving_desk.store(&server);
  ::SetConsoleCtrlHandler(stop_serving, TRUE);
  say_open();
  const bool served = server.listen_after_bind();
  ::SetConsoleCtrlHandler(stop_serving, FALSE);
  serving_desk.store(nullptr);
#else
  // Stopped by an interrupt or a termination: the signals wait for a thread of their own, which
  // stops the server; the store is closed as the command returns.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread stopper([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.stop();
  });
  say_open();
  const bool served = server.listen_after_bind();
  pthread_kill(stopper.native_handle(), SIGTERM);  // when the server stopped of its own accord
  stopper.join();
#endif
  if (served) std::cout << "The desk for " << path << " has stopped.\n" << std::flush;
  return served ? 0 : 1;
}

}  // namespace halvercott::tools
