// The desk's routes of the books themselves: the overview, the accounts and their statements,
// the trial balance and the day book.
#include <sstream>

#include "desk/desk_context.hpp"
#include "desk/page.hpp"
#include "desk/pages_books.hpp"
#include "desk/pages_parties.hpp"
#include "desk/pages_users.hpp"
#include "desk/signed_in.hpp"
#include "desk/url_part.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "text/book_reports.hpp"
#include "text/financial_reports.hpp"

namespace halvercott::tools {

// The handlers hold references to the desk and its ledger, so both must outlive the server. Posts
// that change the books first check that they came from the desk's own form, and a refusal shows
// the form again with what was entered and status 422.
void add_book_routes(httplib::Server& server, Desk& desk) {
  Ledger& ledger = desk.ledger;
  // New books open on the shop's details, for the owner to make them ready.
  server.Post("/setup", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    // Checked here as well as where the form is shown, since a post can arrive without the form
    // having been opened.
    if (!now_allowed(Role::kOwner)) {
      html_page(response, not_for_role_page(Role::kOwner), 403);
      return;
    }
    // The typed text is kept beside the parsed day: the refusal quotes it and the form shows it
    // again, even when it is no date.
    const std::string year_start = request.get_param_value("year_start");
    const ShopDetails shop{request.get_param_value("gstin"),
                           request.get_param_value("name"),
                           request.get_param_value("trade_name"),
                           request.get_param_value("address"),
                           request.get_param_value("place"),
                           request.get_param_value("pin"),
                           year_start.empty() ? std::nullopt : read_day(year_start)};
    const std::string user = signed_in_now()->user.name;
    // An empty year_start and an unreadable one both leave shop.year_start without a value. Only
    // the second is an error, so the text is tested too; an empty one goes on to set_up_shop as no
    // day given.
    const Status made =
        !year_start.empty() && !shop.year_start
            ? fail(ErrorKind::kInvalidArgument,
                   "the books' first day " + year_start + " is not a date (DD-MM-YYYY)")
            : set_up_shop(
                  ledger,
                  [&](const std::string& name, const std::string& value) {
                    return desk.store.change_setting(name, value, user);
                  },
                  shop, user);
    if (!made) {
      html_page(response,
                setup_page(shop, year_start, made.error().message(), desk.checks.form_token()),
                422);
      return;
    }
    // Redirected with 303, so the browser fetches the overview with a GET and reloading it does
    // not post the details again. The ready parameter brings up the notice there.
    response.set_redirect("/?ready=1", 303);
  });
  server.Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    // Books without a single account count as new. Anyone but the owner gets the ordinary overview
    // even then, since only the owner may post the setup.
    if (ledger.accounts().empty() && now_allowed(Role::kOwner)) {
      html_page(response, setup_page({}, "", "", desk.checks.form_token()));
      return;
    }
    if (request.has_param("ready")) {
      set_notice_now(Notice{"The books are ready: the standard chart and every GST setting.",
                            "/invoices/new", "Enter the first GST invoice"});
    }
    // ?at=YYYY-MM-DD shows the books as they stood that day, its month and its year.
    const BookDay today = day_param(request, "at", day_of(now_ms()));
    // The month runs from its first day only to the day shown: for 18 June 2025, the GST figures
    // cover 1 June to the end of 18 June.
    const BookDay month{today.year, today.month, 1};
    html_page(response,
              overview_page(ledger, last_ms(today), desk.gst.of(first_ms(month), last_ms(today))));
  });
  server.Get("/accounts", [&](const httplib::Request&, httplib::Response& response) {
    html_page(response, accounts_page(ledger, desk.checks.form_token()));
  });
  server.Post("/accounts/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const AccountForm form{request.get_param_value("id"), request.get_param_value("name"),
                           request.get_param_value("group"), request.get_param_value("gstin")};
    // The group arrives as text and may be anything, so an unknown name is refused before the
    // ledger is asked to open the account.
    const std::optional<AccountGroup> group = account_group_named(form.group);
    // An empty GSTIN field means the account has none, and is passed as no value instead of as an
    // empty number.
    Status opened =
        group ? open_account(ledger, form.id, form.name, *group,
                             form.gstin.empty() ? std::nullopt : std::optional(form.gstin))
              : fail(ErrorKind::kInvalidArgument, form.group + " is not an account group");
    if (!opened) {
      html_page(response,
                accounts_page(ledger, desk.checks.form_token(), form, opened.error().message()),
                422);
      return;
    }
    // The id was typed by a person and may hold characters with a meaning in a path, so it is
    // encoded before it becomes part of the address.
    response.set_redirect("/accounts/" + url_part(form.id), 303);
  });
  // The customers and suppliers; a new one added by those who keep the accounts.
  const SettingReader settings = [&desk](std::string_view name) {
    return desk.store.setting(name);
  };
  // `settings` is captured by value, unlike the rest: it is a local of this function, and a
  // reference to it would dangle once the routes are added and the function returns.
  server.Get("/parties", [&, settings](const httplib::Request&, httplib::Response& response) {
    html_page(response, parties_page(ledger, settings, desk.checks.form_token(),
                                     now_allowed(Role::kAccountant)));
  });
  server.Post(
      "/parties/new", [&, settings](const httplib::Request& request, httplib::Response& response) {
        if (!desk.checks.from_own_form(request, response)) return;
        const PartyForm form{request.get_param_value("id"),      request.get_param_value("name"),
                             request.get_param_value("group"),   request.get_param_value("gstin"),
                             request.get_param_value("address"), request.get_param_value("place"),
                             request.get_param_value("pin")};
        const std::optional<AccountGroup> group = account_group_named(form.group);
        const std::string user = signed_in_now()->user.name;
        // The ledger and the desk's settings are both handed to add_party, which writes settings
        // through the function given here, so each such change carries the name of the person
        // signed in.
        const Status added =
            group ? add_party(
                        ledger,
                        [&](const std::string& name, const std::string& value) {
                          return desk.store.change_setting(name, value, user);
                        },
                        PartyDetails{form.id, form.name, *group,
                                     form.gstin.empty() ? std::nullopt : std::optional(form.gstin),
                                     form.address, form.place, form.pin})
                  : fail(ErrorKind::kInvalidArgument, "a party is a customer or a supplier");
        if (!added) {
          html_page(response,
                    parties_page(ledger, settings, desk.checks.form_token(), true, form,
                                 added.error().message()),
                    422);
          return;
        }
        // Set before the page is built, as the other routes here do with their notices. Unlike a
        // new account, a new party is answered with the list itself, without a redirect, ready for
        // the next one.
        set_notice_now(
            Notice{"Added " + form.name + ".", "/accounts/" + url_part(form.id), "Its statement"});
        html_page(response, parties_page(ledger, settings, desk.checks.form_token(), true));
      });
  // Must be added before the plain statement route below. The server tries patterns in the order
  // they were added, and the one below would also match /accounts/cash.csv, taking "cash.csv" for
  // the account.
  server.Get(R"(/accounts/(.+)\.csv)",
             [&](const httplib::Request& request, httplib::Response& response) {
               const std::string account = request.matches[1];
               // The statement is written to a string first, so that a failure part way sends the
               // refusal and none of the lines already written.
               std::ostringstream out;
               if (!ledger.account(account) ||
                   print_statement(out, ledger, account, statement_asked(request), true) != 0) {
                 refuse(response, 404, "No such account.");
                 return;
               }
               csv_file(response, out.str(), "statement.csv");
             });
  server.Get(
      R"(/accounts/(.+))", [&](const httplib::Request& request, httplib::Response& response) {
        // The dates are read as for the CSV file, and the page adds the leaf it continues after.
        // Without an `after`, that leaf is 0.
        StatementRequest asked = statement_asked(request);
        asked.after_leaf = number_param(request, "after");
        Result<std::string> shown = statement_page(ledger, request.matches[1].str(), asked);
        if (!shown) {
          html_page(response, message_page("No such account", shown.error().message(), true), 404);
          return;
        }
        html_page(response, std::move(*shown));
      });
  server.Get("/trial-balance", [&](const httplib::Request&, httplib::Response& response) {
    html_page(response, trial_balance_page(ledger));
  });
  server.Get("/trial-balance.csv", [&](const httplib::Request&, httplib::Response& response) {
    // The balance is taken before anything is written, so a failure is answered with 500 and the
    // ledger's own message, not with an empty file.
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
    // Without dates the day book covers this month up to today: on 18 June, from 1 June to the end
    // of the 18th. The start follows today's month even when another end is asked for.
    const BookDay from = day_param(request, "from", BookDay{today.year, today.month, 1});
    const BookDay to = day_param(request, "to", today);
    DayBookFilter filter{.voucher_type = voucher_type_named(request.get_param_value("type")),
                         .account = request.get_param_value("account")};
    // Comes before the page is built, so that a voucher just saved, named by `saved` in the
    // address, is announced with it. Without that parameter it does nothing.
    note_saved(desk, request);
    // Pages count from 0, so a missing or unreadable page number shows the first page.
    html_page(response, day_book_page(ledger, first_ms(from), last_ms(to), filter,
                                      static_cast<std::size_t>(number_param(request, "page"))));
  });
}

}  // namespace halvercott::tools
