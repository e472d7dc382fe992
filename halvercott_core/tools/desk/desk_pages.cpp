/*
 * Builds the desk's HTML pages from the ledger and the audit spine, and converts between the
 * voucher form and a voucher. Each page function reads what it needs, adds markup to one string
 * and hands it to `page` with a title; small helpers for cells, links and options keep the tables
 * alike. Balances are signed, debits positive and credits negative, and the reports rely on that
 * sign. `voucher_of` and `form_of_voucher` are the two directions of the form: the first checks
 * typed text and names the row at fault, the second fills a form from a filed voucher.
 */
#include "desk/desk_pages.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "desk/html_text.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/notes/checkpoint.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// Zero gives an empty cell, not "0.00", so that in a debit and credit pair just the side that was
// used shows a figure. Callers pass 0 for the other side on purpose.
std::string amount_cell(Paisa paisa) {
  return "<td class=\"amount\">" + (paisa == 0 ? std::string() : rupees(paisa)) + "</td>";
}

std::string balance_cell(BalancePaisa balance) {
  return "<td class=\"amount\">" + balance_text(balance) + "</td>";
}

// The id is escaped for a URL path and the text for HTML. The two are not interchangeable: an id
// with a slash or a space would break the link if it got the HTML escape alone.
std::string account_link(std::string_view id, std::string_view text) {
  return "<a href=\"/accounts/" + url_part(id) + "\">" + html(text) + "</a>";
}

std::string voucher_link(std::uint64_t leaf, std::string_view text) {
  return "<a href=\"/vouchers/" + std::to_string(leaf) + "\">" + html(text) + "</a>";
}

std::string amount_span(Paisa paisa) {
  return "<span class=\"amount\">" + (paisa == 0 ? std::string() : rupees(paisa)) + "</span>";
}

// A group's code text as a heading: "sundry_debtors" as "Sundry debtors".
std::string group_title(AccountGroup group) {
  std::string text(account_group_text(group));
  std::ranges::replace(text, '_', ' ');
  // Moves the first letter by the ASCII distance between the cases, 's' (115) to 'S' (83). This
  // holds just for a code that starts with a lower-case letter, so a new group's code must too.
  if (!text.empty()) text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The voucher types as the form's options, in the order a shop uses them, `selected` chosen.
std::string type_options(std::string_view selected) {
  std::string out;
  // A `selected` that matches none of these marks no option. The browser then shows the first one:
  // "journal" on the voucher form, "any" in the day book, which puts that option before these.
  for (const char* type : {"journal", "receipt", "payment", "contra", "sales", "purchase",
                           "credit_note", "debit_note"}) {
    out +=
        std::string("<option") + (selected == type ? " selected" : "") + ">" + type + "</option>";
  }
  return out;
}

// The accounts for an account field to offer as it is typed.
std::string account_list(const Ledger& ledger) {
  // The id "accounts" is what the inputs with `list="accounts"` refer to, so a page with such an
  // input must include this list once. The account's id is the value filled in; its name is there
  // to help the user choose.
  std::string out = "<datalist id=\"accounts\">";
  for (const LedgerAccount& account : ledger.accounts()) {
    out += "<option value=\"" + html(account.id) + "\">" + html(account.name) + "</option>";
  }
  return out + "</datalist>";
}

std::string type_name(VoucherType type) {
  // There is no default case, so a compiler with switch warnings on can point out a voucher type
  // added later. The return after the switch covers a value outside the enumerators.
  switch (type) {
    case VoucherType::Receipt: return "Receipt";
    case VoucherType::Payment: return "Payment";
    case VoucherType::Journal: return "Journal";
    case VoucherType::Sales: return "Sales";
    case VoucherType::Contra: return "Contra";
    case VoucherType::Purchase: return "Purchase";
    case VoucherType::CreditNote: return "Credit note";
    case VoucherType::DebitNote: return "Debit note";
  }
  return "";
}

// The sum of the balances of the accounts in `groups`.
BalancePaisa group_total(const std::vector<LedgerAccount>& accounts,
                         std::initializer_list<AccountGroup> groups) {
  // Adds in unsigned arithmetic, where overflow wraps, while signed overflow would be undefined.
  // Negative balances still come out right after the cast back: -500 and 200 give -300.
  std::uint64_t sum = 0;
  for (const LedgerAccount& account : accounts) {
    if (std::ranges::find(groups, account.group) != groups.end()) {
      sum += static_cast<std::uint64_t>(account.balance_paisa);
    }
  }
  return static_cast<BalancePaisa>(sum);
}

// What a group of accounts moved in [from_ms, to_ms], as income (credits less debits) or as
// expense (debits less credits).
std::int64_t moved_in(const std::vector<LedgerAccount>& start,
                      const std::vector<LedgerAccount>& end,
                      std::initializer_list<AccountGroup> groups, bool income) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < end.size() && i < start.size(); ++i) {
    // Both lists are every account by id; one opened between the two readings is left out.
    if (start[i].id != end[i].id) break;
    if (std::ranges::find(groups, end[i].group) == groups.end()) continue;
    // Balances are debit-positive, so a sales account going from -10000 to -25000 has a debit
    // movement of -15000. With `income` set the sign is turned and it adds 15000; an expense going
    // from 4000 to 9000 adds 5000 as it is.
    const std::int64_t debit_moved = end[i].balance_paisa - start[i].balance_paisa;
    sum += income ? -debit_moved : debit_moved;
  }
  return sum;
}

// Sales, expenses and profit by month over the financial year so far, as bars drawn on the
// server (no script): one group of three bars a month.
std::string month_chart(const Ledger& ledger, BookDay today) {
  const BookDay year = financial_year_start(today);
  struct Month {
    std::string name;
    std::int64_t sales, expenses, profit;
  };
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<Month> months;
  // The balances one millisecond before the financial year begins, so that vouchers of its first
  // day count in the first month.
  std::vector<LedgerAccount> start = ledger.balances_at(first_ms(year) - 1);
  // Runs from the first month of the year to the month `today` falls in, twelve at the most. Each
  // month is read up to its own last millisecond, so the current month's bars are not cut off at
  // today.
  for (BookDay month = year; months.size() < 12 && month <= today;) {
    const std::vector<LedgerAccount> end = ledger.balances_at(last_ms_of_month(month));
    const std::int64_t sales = moved_in(start, end, {AccountGroup::Sales}, true);
    const std::int64_t income =
        sales +
        moved_in(start, end, {AccountGroup::DirectIncome, AccountGroup::IndirectIncome}, true);
    const std::int64_t expenses = moved_in(
        start, end,
        {AccountGroup::Purchase, AccountGroup::DirectExpense, AccountGroup::IndirectExpense},
        false);
    // Profit is taken from all income, not from the sales bar alone: sales of 1000, other income
    // of 200 and expenses of 700 give a profit of 500, though the two bars beside it differ by
    // 300.
    months.push_back({kNames[month.month - 1], sales, expenses, income - expenses});
    // One month's closing balances are the next month's opening ones, so the ledger is read once a
    // month and no voucher falls between two months.
    start = end;
    month = month.month == 12 ? BookDay{month.year + 1, 1, 1}
                              : BookDay{month.year, static_cast<std::uint8_t>(month.month + 1), 1};
  }
  // Starts at 1 and not 0 because the bar height is divided by it; a year with no movement would
  // otherwise divide by zero. A loss counts by its size, so its bar fits the same scale.
  std::int64_t most = 1;
  for (const Month& m : months)
    most = std::max({most, m.sales, m.expenses, m.profit < 0 ? -m.profit : m.profit});
  constexpr int kHeight = 160;
  constexpr int kGroup = 54;
  std::string svg =
      "<h2>Sales, expenses and profit by month</h2><svg class=\"chart\" role=\"img\" "
      "aria-label=\"Sales, expenses and profit by month\" width=\"" +
      std::to_string(static_cast<int>(months.size()) * kGroup + 10) + "\" height=\"" +
      std::to_string(kHeight + 40) + "\">";
  for (std::size_t i = 0; i < months.size(); ++i) {
    const Month& m = months[i];
    const int x = static_cast<int>(i) * kGroup + 10;
    const auto bar = [&](int offset, std::int64_t value, const char* kind) {
      const auto magnitude_of = value < 0 ? -value : value;
      // Scales to whole pixels: with `most` at 200, a value of 50 gets 50 * 160 / 200 = 40. SVG
      // counts y downwards, so the bar starts at 160 - 40 + 10 = 130 and ends on the common base
      // line at 170. A negative value is drawn upwards too and told apart by the "loss" class and
      // the minus in its title.
      const int h = static_cast<int>(magnitude_of * kHeight / most);
      svg += "<rect class=\"" + std::string(kind) + (value < 0 ? " loss" : "") + "\" x=\"" +
             std::to_string(x + offset) + "\" y=\"" + std::to_string(kHeight - h + 10) +
             "\" width=\"14\" height=\"" + std::to_string(h) + "\"><title>" + m.name + " " + kind +
             " " + (value < 0 ? "-" : "") + rupees(static_cast<Paisa>(magnitude_of)) +
             "</title></rect>";
    };
    // Bars are 14 wide and set 15 apart, so the three take 44 of the 54 that a month is given, and
    // the rest parts one month from the next.
    bar(0, m.sales, "sales");
    bar(15, m.expenses, "expenses");
    bar(30, m.profit, "profit");
    svg += "<text x=\"" + std::to_string(x + 4) + "\" y=\"" + std::to_string(kHeight + 30) + "\">" +
           m.name + "</text>";
  }
  svg +=
      "</svg><p class=\"legend\"><span class=\"sales\">Sales</span> <span "
      "class=\"expenses\">Expenses</span> <span class=\"profit\">Profit</span></p>";
  return svg;
}

}  // namespace

std::string overview_page(const Ledger& ledger, std::int64_t today_ms) {
  const std::vector<LedgerAccount> now = ledger.accounts();
  const BookDay today = day_of(today_ms);
  const BookDay month_start{today.year, today.month, 1};
  // Balances at the end of the previous month, the starting point for the two "this month" rows.
  const std::vector<LedgerAccount> before = ledger.balances_at(first_ms(month_start) - 1);
  // What the month moved: a sales account's credit, a purchase account's debit.
  const auto moved = [&](AccountGroup group) {
    std::uint64_t sum = 0;
    for (const LedgerAccount& account : now) {
      if (account.group != group) continue;
      // Accounts are matched by id and not by position, so one opened during the month is simply
      // not found in `before` and starts from 0.
      const auto was = std::ranges::find(before, account.id, &LedgerAccount::id);
      const BalancePaisa start = was != before.end() ? was->balance_paisa : 0;
      // The result keeps the debit-positive sign, unlike `moved_in`: sales going from -10000 to
      // -25000 give -15000, and `balance_cell` is handed that signed balance. Unsigned arithmetic
      // avoids undefined overflow, as in `group_total`.
      sum += static_cast<std::uint64_t>(account.balance_paisa) - static_cast<std::uint64_t>(start);
    }
    return static_cast<BalancePaisa>(sum);
  };
  std::string body = "<table class=\"figures\">";
  const auto row = [&body](std::string_view what, BalancePaisa balance) {
    body += "<tr><th>" + html(what) + "</th>" + balance_cell(balance) + "</tr>";
  };
  row("Cash", group_total(now, {AccountGroup::Cash}));
  row("Bank", group_total(now, {AccountGroup::Bank}));
  row("Receivables", group_total(now, {AccountGroup::Debtor}));
  row("Payables", group_total(now, {AccountGroup::SundryCreditors}));
  row("Sales this month", moved(AccountGroup::Sales));
  row("Purchases this month", moved(AccountGroup::Purchase));
  // The month's GST to pay in cash, after input credit, as the GST summary works it out.
  if (const Result<GstSummary> gst = gst_summary(ledger, first_ms(month_start), last_ms(today))) {
    // If the GST summary cannot be worked out, this row alone is left out and the rest of the page
    // is still shown.
    body +=
        "<tr><th>GST payable this month</th><td class=\"amount\">" +
        signed_rupees(gst->igst.payable_paisa + gst->cgst.payable_paisa + gst->sgst.payable_paisa) +
        "</td></tr>";
  }
  body += "</table>";
  body += month_chart(ledger, today);
  return page("Overview", body);
}

std::string accounts_page(const Ledger& ledger, std::string_view csrf, const AccountForm& entered,
                          std::string_view refusal) {
  std::vector<LedgerAccount> accounts = ledger.accounts();
  // Sorted once here, so that each group's table below comes out in id order though it is picked
  // from the whole list.
  std::ranges::sort(accounts, {}, &LedgerAccount::id);
  std::string body;
  if (!refusal.empty()) body += "<p class=\"refusal\" role=\"alert\">" + html(refusal) + "</p>";
  body +=
      "<form method=\"post\" action=\"/accounts/new\"><input type=\"hidden\" name=\"csrf\" "
      "value=\"" +
      html(csrf) + "\"><label>Account <input name=\"id\" required value=\"" + html(entered.id) +
      "\"></label> <label>Name <input name=\"name\" required value=\"" + html(entered.name) +
      "\"></label> <label>Group <select name=\"group\">";
  for (const AccountGroup group : kAccountGroups) {
    // The options have no value attribute, so the browser submits this text. It has to remain the
    // group's code and not a title such as `group_title` makes, or `entered.group` would no longer
    // match it when a refused form is shown again.
    const std::string code(account_group_text(group));
    body += "<option" + std::string(entered.group == code ? " selected" : "") + ">" + code +
            "</option>";
  }
  body += "</select></label> <label>GSTIN <input name=\"gstin\" maxlength=\"15\" value=\"" +
          html(entered.gstin) + "\"></label> <button>Open the account</button></form>";
  for (const AccountGroup group : kAccountGroups) {
    std::string rows;
    for (const LedgerAccount& account : accounts) {
      if (account.group != group) continue;
      rows += "<tr><td>" + account_link(account.id, account.id) + "</td><td>" + html(account.name) +
              "</td><td>" + html(account.gstin.value_or("")) + "</td>" +
              balance_cell(account.balance_paisa) + "</tr>";
    }
    // A group with no accounts gets neither heading nor table.
    if (rows.empty()) continue;
    body += "<h2>" + html(account_group_text(group)) +
            "</h2><table><tr><th>Account</th><th>Name</th><th>GSTIN</th><th>Balance</th></tr>" +
            rows + "</table>";
  }
  return page("Accounts", body);
}

Result<std::string> statement_page(const Ledger& ledger, std::string_view account,
                                   const StatementRequest& request) {
  StatementRequest asked = request;
  // The page size is set here on a copy, so a limit in the caller's request has no effect, while
  // its dates and its starting point are kept.
  asked.limit = kDeskPageLines;
  const Result<StatementPage> found = ledger.statement(account, asked);
  if (!found) return std::unexpected(found.error());
  // Looked up for the display name; if no account is returned, the id from the request is shown in
  // its place.
  const std::optional<LedgerAccount> named = ledger.account(account);
  const std::string from = request.from_ms ? ist_day(*request.from_ms) : "";
  const std::string to = request.to_ms ? ist_day(*request.to_ms) : "";
  // Goes straight into href attributes, hence "&amp;" and not a bare "&". A missing date leaves
  // its parameter empty, so the links below carry on the same open range.
  const std::string range = "from=" + from + "&amp;to=" + to;
  std::string body =
      "<p>" + html(named ? named->name : std::string(account)) +
      "</p><form method=\"get\" action=\"/accounts/" + url_part(account) +
      "\"><label>From <input name=\"from\" type=\"date\" value=\"" + from +
      "\"></label> <label>To <input name=\"to\" type=\"date\" value=\"" + to +
      "\"></label> "
      "<button>Show</button></form><table><tr><th>Date</th><th>Voucher</th><th>Type</th>"
      "<th>Narration</th><th>Debit</th><th>Credit</th><th>Balance</th></tr>";
  body += "<tr><td></td><td></td><td></td><td>Opening balance</td><td></td><td></td>" +
          balance_cell(found->opening_balance_paisa) + "</tr>";
  for (const StatementLine& line : found->lines) {
    body += "<tr><td>" + ist_day(line.date_ms) + "</td><td>" +
            voucher_link(line.leaf.index, line.voucher_id) + "</td><td>" +
            type_name(line.voucher_type) + "</td><td>" + html(line.narration) + "</td>" +
            amount_cell(line.debit_paisa) + amount_cell(line.credit_paisa) +
            balance_cell(line.balance_paisa) + "</tr>";
  }
  body += "</table>";
  // Paging follows a leaf and not a page number: the link names the leaf to go on after. With no
  // such leaf this is the last page and no link is drawn.
  if (found->next_after_leaf) {
    body += "<p><a rel=\"next\" href=\"/accounts/" + url_part(account) + "?" + range +
            "&amp;after=" + std::to_string(*found->next_after_leaf) + "\">Next page</a></p>";
  }
  // Carries the dates but not the `after` position, so the download is asked for the range and not
  // for the page on screen.
  body += "<p><a href=\"/accounts/" + url_part(account) + ".csv?" + range +
          "\">Download as CSV</a></p>";
  return page("Statement of " + std::string(account), body);
}

std::string trial_balance_page(const Ledger& ledger) {
  const Result<TrialBalance> trial = ledger.trial_balance();
  if (!trial)
    return page("Trial balance", "<p class=\"refusal\">" + html(trial.error().message()) + "</p>");
  // Each group a line of its totals, opening to its accounts.
  std::string body =
      "<div class=\"report\"><div class=\"line heading\"><span>Group</span><span "
      "class=\"amount\">Debit</span><span class=\"amount\">Credit</span></div>";
  for (const AccountGroup group : kAccountGroups) {
    // The two sides are summed apart and not set off against each other: accounts at 500 and -200
    // in one group show 500 debit and 200 credit, not 300 debit.
    Paisa debits = 0;
    Paisa credits = 0;
    std::string rows;
    for (const LedgerAccount& account : trial->accounts) {
      if (account.group != group) continue;
      // The sign picks the column: -2500 becomes 2500 under credit. A zero balance counts as a
      // debit of 0, and `amount_span` leaves both its columns blank.
      const bool debit = account.balance_paisa >= 0;
      const Paisa amount = magnitude(account.balance_paisa);
      (debit ? debits : credits) += amount;
      rows += "<div class=\"line depth-1\" data-account><span>" +
              account_link(account.id, account.id) + " " + html(account.name) + "</span>" +
              amount_span(debit ? amount : 0) + amount_span(debit ? 0 : amount) + "</div>";
    }
    if (rows.empty()) continue;
    body += "<details data-group=\"" + std::string(account_group_text(group)) +
            "\"><summary><span>" + group_title(group) + "</span>" + amount_span(debits) +
            amount_span(credits) + "</summary>" + rows + "</details>";
  }
  // These totals are the ledger's own from the trial balance, not sums of the group lines above.
  body += "<div class=\"line total\"><span>Total</span>" + amount_span(trial->debit_total_paisa) +
          amount_span(trial->credit_total_paisa) +
          "</div></div><p><a href=\"/trial-balance.csv\">Download as CSV</a></p>";
  return page("Trial balance", body);
}

std::string report_page_part(const std::vector<ReportLine>& lines, std::int64_t from_ms,
                             std::int64_t to_ms) {
  const std::string range = "?from=" + ist_day(from_ms) + "&amp;to=" + ist_day(to_ms);
  std::string out = "<div class=\"report\">";
  // `lines` is a flat list read by position. A line without an amount is a heading; one followed
  // by lines that name an account opens to those; what is left is a plain line, styled as a total
  // unless it has `group` set. Account lines must therefore come directly after the line they
  // belong to.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ReportLine& line = lines[i];
    // The leading space lets this be added after another class name; the summary, which has no
    // other class, drops it with `substr(1)`.
    const std::string depth = " depth-" + std::to_string(line.depth);
    if (!line.amount) {
      out += "<div class=\"line heading" + depth + "\"><span>" + html(line.label) + "</span></div>";
      continue;
    }
    const std::string figure = "<span class=\"amount\">" + signed_rupees(*line.amount) + "</span>";
    const bool has_accounts = i + 1 < lines.size() && !lines[i + 1].account.empty();
    if (!has_accounts) {
      out += "<div class=\"line" + std::string(line.group ? "" : " total") + depth + "\"><span>" +
             html(line.label) + "</span>" + figure + "</div>";
      continue;
    }
    // A group's total opens to its accounts, each opening its statement over the period.
    out += "<details><summary class=\"" + depth.substr(1) + "\"><span>" + html(line.label) +
           "</span>" + figure + "</summary>";
    // Moves the outer loop's `i` along, so the accounts are not drawn a second time as lines of
    // their own. With a total at 4 and accounts at 5 and 6, it leaves `i` at 6 and the outer step
    // goes on to 7. An account line must have an amount, as it is read without a test.
    for (; i + 1 < lines.size() && !lines[i + 1].account.empty(); ++i) {
      const ReportLine& account = lines[i + 1];
      out += "<div class=\"line depth-" + std::to_string(account.depth) +
             "\"><a href=\"/accounts/" + url_part(account.account) + range + "\">" +
             html(account.label) + " (" + html(account.account) + ")</a><span class=\"amount\">" +
             signed_rupees(*account.amount) + "</span></div>";
    }
    out += "</details>";
  }
  return out + "</div>";
}

std::string day_book_page(const Ledger& ledger, std::int64_t from_ms, std::int64_t to_ms,
                          const DayBookFilter& filter, std::size_t page_number) {
  // The page's vouchers, and one more to tell whether a next page follows.
  const std::size_t first = page_number * kDeskPageLines;
  const std::vector<FiledVoucher> vouchers =
      ledger.day_book(from_ms, to_ms, first, kDeskPageLines + 1, filter);
  const std::string from = ist_day(from_ms);
  const std::string to = ist_day(to_ms);
  const std::string type =
      filter.voucher_type ? std::string(voucher_type_name(*filter.voucher_type)) : "";
  std::string body =
      "<form method=\"get\" action=\"/day-book\"><label>From <input name=\"from\" "
      "type=\"date\" value=\"" +
      from + "\"></label> <label>To <input name=\"to\" type=\"date\" value=\"" + to +
      "\"></label> <label>Type <select name=\"type\"><option value=\"\">any</option>" +
      type_options(type) +
      "</select></label> <label>Account <input name=\"account\" list=\"accounts\" "
      "value=\"" +
      html(filter.account) + "\"></label>" + account_list(ledger) + " <button>Show</button></form>";
  body +=
      "<table><tr><th>Date</th><th>Voucher</th><th>Type</th><th>Narration</th>"
      "<th>Amount</th><th></th></tr>";
  // Stops at the page size, so the extra voucher that was fetched is not drawn; it is just counted
  // for the next-page link.
  for (std::size_t i = 0; i < vouchers.size() && i < kDeskPageLines; ++i) {
    const FiledVoucher& filed = vouchers[i];
    // The debit side alone stands for the voucher's amount, since adding both sides would count it
    // twice: a debit of 118 against credits of 100 and 18 shows 118.
    Paisa debits = 0;
    for (const VoucherEntry& entry : filed.voucher.entries) {
      if (entry.is_debit) debits += entry.amount_paisa;
    }
    body += "<tr><td>" + ist_day(filed.voucher.timestamp_ms) + "</td><td>" +
            voucher_link(filed.leaf.index, filed.voucher.voucher_id) + "</td><td>" +
            type_name(filed.voucher.voucher_type) + "</td><td>" + html(filed.voucher.narration) +
            "</td>" + amount_cell(debits) + "<td>" + (filed.cancelled ? "cancelled" : "") +
            "</td></tr>";
  }
  body += "</table>";
  if (vouchers.empty()) body += "<p>No voucher here.</p>";
  // Both page links repeat the whole filter, as the server would otherwise show the next page of a
  // different list. An empty type stands for "any", as in the select above.
  const std::string range = "from=" + from + "&amp;to=" + to + "&amp;type=" + type +
                            "&amp;account=" + url_part(filter.account);
  if (page_number > 0) {
    body += "<a rel=\"prev\" href=\"/day-book?" + range +
            "&amp;page=" + std::to_string(page_number - 1) + "\">Previous page</a> ";
  }
  // More than a full page came back, so at least one voucher lies beyond this one. An exactly full
  // last page gets no link.
  if (vouchers.size() > kDeskPageLines) {
    body += "<a rel=\"next\" href=\"/day-book?" + range +
            "&amp;page=" + std::to_string(page_number + 1) + "\">Next page</a>";
  }
  return page("Day book", body);
}

namespace {

std::string lines_table(const Voucher& v) {
  std::string out =
      "<table class=\"lines\"><tr><th>Account</th><th>Narration</th><th>Debit</th>"
      "<th>Credit</th></tr>";
  for (const VoucherEntry& entry : v.entries) {
    out += "<tr><td>" + account_link(entry.ledger_id, entry.ledger_id) + "</td><td>" +
           html(entry.line_narration.value_or("")) + "</td>" +
           amount_cell(entry.is_debit ? entry.amount_paisa : 0) +
           amount_cell(entry.is_debit ? 0 : entry.amount_paisa) + "</tr>";
  }
  return out + "</table>";
}

// The chained record of leaf `index`, as the audit spine holds it, to open under its heading.
std::string record_part(const AuditSpine& spine, std::uint64_t index) {
  const Result<AuditLeaf> leaf = spine.read_leaf(index);
  // A leaf that cannot be read puts its error where the record would be, so the voucher's other
  // versions are still shown.
  if (!leaf) return "<p class=\"refusal\">" + html(leaf.error().message()) + "</p>";
  return "<details class=\"record\"><summary>Record of leaf " + std::to_string(index) +
         "</summary><table class=\"figures\"><tr><th>Hash</th><td><code>" + leaf->leaf_hash +
         "</code></td></tr><tr><th>Follows</th><td><code>" + html(leaf->prev_hash) +
         "</code></td></tr><tr><th>Chained</th><td>" + ist_time(leaf->timestamp_ms) +
         "</td></tr></table><pre class=\"record\">" + html(leaf->event_json) + "</pre></details>";
}

}  // namespace

std::optional<std::string> voucher_page(const Ledger& ledger, const AuditSpine& spine,
                                        std::uint64_t leaf, std::string_view csrf) {
  const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
  // No voucher is filed at this leaf; the caller gets nothing and decides on the answer.
  if (!filed) return std::nullopt;
  const Voucher& v = filed->voucher;
  std::string body = "<table class=\"figures\"><tr><th>Date</th><td>" + ist_day(v.timestamp_ms) +
                     "</td></tr><tr><th>Type</th><td>" + type_name(v.voucher_type) +
                     "</td></tr><tr><th>Narration</th><td>" + html(v.narration) +
                     "</td></tr><tr><th>Entered</th><td>" + ist_time(filed->leaf.timestamp_ms) +
                     "</td></tr><tr><th>Leaf</th><td>" + std::to_string(filed->leaf.index) +
                     "</td></tr>";
  if (filed->cancelled) body += "<tr><th>Status</th><td>cancelled</td></tr>";
  body += "</table>";
  // Just these two types get the invoice link.
  if (v.voucher_type == VoucherType::Sales || v.voucher_type == VoucherType::CreditNote) {
    body += "<p><a href=\"/vouchers/" + std::to_string(leaf) + "/invoice\">Tax invoice</a></p>";
  }
  body += lines_table(v);
  // A cancelled voucher is offered neither alteration nor cancellation; its versions below remain
  // readable.
  if (!filed->cancelled) {
    const std::string at = "/vouchers/" + std::to_string(leaf);
    body += "<p><a href=\"" + at + "/alter\">Alter</a></p><form method=\"post\" action=\"" + at +
            "/cancel\"><input type=\"hidden\" name=\"csrf\" value=\"" + html(csrf) +
            "\"><label>Cancelled by <input name=\"user\" required></label> <button>Cancel the "
            "voucher</button></form>";
  }
  // Every version, oldest first: as posted, then as each change left it, each with its record.
  std::vector<BookChange> changes;
  // The edit log is read without date limits and sifted by the voucher's leaf. The order it comes
  // in is kept, and the numbering below depends on that being oldest first.
  for (BookChange& change : ledger.edit_log(std::nullopt, std::nullopt)) {
    if (change.voucher_leaf == leaf) changes.push_back(std::move(change));
  }
  // `v` is the voucher as it now stands, so once there are changes the posted form has to come
  // from the first change's `before`. After two alterations, version 1 is that `before`, version 2
  // the first `after` and version 3 the second.
  body += "<h2>Versions</h2><section class=\"version\" data-version=\"1\"><h3>1: posted " +
          ist_time(filed->leaf.timestamp_ms) + "</h3>" +
          lines_table(changes.empty() ? v : *changes.front().before) + record_part(spine, leaf) +
          "</section>";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const BookChange& change = changes[i];
    const bool cancelled = change.kind == BookChange::Kind::kCancelled;
    body += "<section class=\"version\" data-version=\"" + std::to_string(i + 2) + "\"><h3>" +
            std::to_string(i + 2) + ": " + (cancelled ? "cancelled" : "altered") + " by " +
            html(change.user) + ", " + ist_time(change.leaf.timestamp_ms) + " (leaf " +
            std::to_string(change.leaf.index) + ")</h3>";
    // A change without an `after` has no new lines to show, so a sentence takes the place of the
    // table. `before` is read without a test here and must be present.
    if (change.after) {
      if (change.after->timestamp_ms != change.before->timestamp_ms) {
        body += "<p>Dated " + ist_day(change.after->timestamp_ms) + ", was " +
                ist_day(change.before->timestamp_ms) + "</p>";
      }
      body += lines_table(*change.after);
    } else {
      body += "<p>Moves no balance from then on.</p>";
    }
    body += record_part(spine, change.leaf.index) + "</section>";
  }
  return page("Voucher " + v.voucher_id, body);
}

std::string voucher_form_page(const Ledger& ledger, const VoucherForm& entered,
                              std::string_view refusal, std::string_view csrf,
                              std::optional<std::uint64_t> altering) {
  std::string body;
  if (!refusal.empty()) body += "<p class=\"refusal\" role=\"alert\">" + html(refusal) + "</p>";
  // The same form serves for posting and altering; the leaf in `altering` decides where it is
  // sent, whether a name is asked for and what the title says.
  const std::string action =
      altering ? "/vouchers/" + std::to_string(*altering) + "/alter" : "/vouchers/new";
  const std::optional<BookDay> closed = ledger.closed_through();
  body += "<form data-voucher method=\"post\" action=\"" + action + "\"" +
          closed_through_attribute(closed ? day_text(*closed) : "") +
          "><input type=\"hidden\" name=\"csrf\" value=\"" + html(csrf) +
          "\"><label>Type <select name=\"type\" autofocus>" + type_options(entered.type);
  body +=
      "</select></label> <label>Date <input name=\"date\" required inputmode=\"numeric\" "
      "pattern=\"\\d{4}-\\d{2}-\\d{2}\" placeholder=\"YYYY-MM-DD\" value=\"" +
      html(entered.date) +
      "\"></label> <label>Voucher <input name=\"voucher_id\" required "
      "value=\"" +
      html(entered.voucher_id) +
      "\"></label> <label>Narration <input name=\"narration\" "
      "value=\"" +
      html(entered.narration) + "\"></label>" + account_list(ledger) + kDateCheck;
  body += "<table><tr><th>Account</th><th>Debit</th><th>Credit</th></tr>";
  // Draws a fixed number of rows, filled from the entry as far as it goes and empty after that.
  // The number in the field names starts at 1, as do the line numbers in the messages of
  // `voucher_of`.
  for (std::size_t i = 0; i < kFormLines; ++i) {
    const VoucherForm::Line line =
        i < entered.lines.size() ? entered.lines[i] : VoucherForm::Line{};
    const std::string n = std::to_string(i + 1);
    body += "<tr data-line><td><input name=\"account_" + n + "\" list=\"accounts\" value=\"" +
            html(line.account) + "\"></td><td><input name=\"debit_" + n +
            "\" inputmode=\"decimal\" value=\"" + html(line.debit) +
            "\"></td><td><input name=\"credit_" + n + "\" inputmode=\"decimal\" value=\"" +
            html(line.credit) + "\"></td></tr>";
  }
  body += "</table><p id=\"totals\" class=\"totals\" aria-live=\"polite\"></p>";
  // The name of whoever makes the change is asked for on an alteration alone, and kept when a
  // refused form comes back.
  if (altering) {
    body += "<label>Altered by <input name=\"user\" required value=\"" + html(entered.user) +
            "\"></label> ";
  }
  body += "<button type=\"submit\">Save</button></form>";
  return page(altering ? "Alter voucher " + entered.voucher_id : std::string("New voucher"), body);
}

VoucherForm form_of_voucher(const FiledVoucher& filed) {
  VoucherForm form;
  const Voucher& v = filed.voucher;
  form.type = voucher_type_name(v.voucher_type);
  form.date = ist_day(v.timestamp_ms);
  form.voucher_id = v.voucher_id;
  form.narration = v.narration;
  for (const VoucherEntry& entry : v.entries) {
    const std::string amount = rupees(entry.amount_paisa);
    // Takes out the grouping commas, since `voucher_of` describes an amount as digits, a point and
    // at most two more: "1,500.00" goes into the field as "1500.00".
    std::string plain;
    for (const char c : amount) {
      if (c != ',') plain += c;
    }
    // Fills exactly one of debit and credit, which is what `voucher_of` demands of a row when the
    // form is sent back.
    form.lines.push_back(
        {entry.ledger_id, entry.is_debit ? plain : "", entry.is_debit ? "" : plain});
  }
  return form;
}

std::string audit_page(const Ledger& ledger, const AuditSpine& spine,
                       const std::vector<std::string>& checkpoints, std::string_view notice,
                       std::string_view csrf) {
  std::string body;
  if (!notice.empty()) body += "<p class=\"notice\" role=\"status\">" + html(notice) + "</p>";
  const SpineAnchor head = spine.anchor();
  body += "<table class=\"figures\"><tr><th>Leaves</th><td>" + std::to_string(head.leaf_count) +
          "</td></tr><tr><th>Head hash</th><td><code>" + html(head.head_hash) +
          "</code></td></tr><tr><th>Books closed through</th><td>" +
          (ledger.closed_through() ? day_text(*ledger.closed_through()) : std::string("open")) +
          "</td></tr><tr><th>Last checkpoint</th><td>";
  if (checkpoints.empty()) {
    body += "none signed";
  } else {
    // The note's text is the checkpoint; its signature lines follow a blank line.
    const std::string& note = checkpoints.back();
    // Keeps the text up to and including the newline that ends its last line: in "a\nb\n\nsig" the
    // blank line is found at 3, and the first 4 characters, "a\nb\n", are parsed. With no blank
    // line, `npos + 1` wraps to 0 and the parser is given an empty text.
    const Result<Checkpoint> signed_at =
        parse_checkpoint_text(note.substr(0, note.find("\n\n") + 1));
    if (!signed_at) {
      body += "unreadable: " + html(signed_at.error().message());
    } else {
      // Asks for the tree head at the checkpoint's own size, not today's, because leaves added
      // since would change the root. An equal root means the books still begin with the leaves
      // that were signed; a tree head that cannot be had counts as not extending.
      const Result<TreeHead> now = spine.tree_head(signed_at->tree.tree_size);
      const bool extends = now && now->root == signed_at->tree.root;
      body += std::to_string(signed_at->tree.tree_size) + " leaves, of " + html(signed_at->origin) +
              (extends ? "; the books extend it" : "; the books do not extend it");
    }
  }
  body += "</td></tr></table>";
  // Both forms on this page post a change or a check, so each carries the same token.
  const std::string token = "<input type=\"hidden\" name=\"csrf\" value=\"" + html(csrf) + "\">";
  body += "<form method=\"post\" action=\"/audit/check\">" + token +
          "<button>Check the file's chain against the books</button></form>";
  // The pattern is optional as a whole, so an empty day gets past the browser's check; that is how
  // the books are reopened.
  body += "<h2>Close the books</h2><form method=\"post\" action=\"/audit/close\">" + token +
          "<p>Close through a day: no voucher dated on or before it may be posted, altered or "
          "cancelled. Leave the day empty to reopen every day.</p>"
          "<label>Through <input name=\"through\" placeholder=\"YYYY-MM-DD\" "
          "pattern=\"(\\d{4}-\\d{2}-\\d{2})?\"></label> <label>By <input name=\"user\" "
          "required></label> <button>Close or reopen</button></form>";
  return page("Audit", body);
}

Result<Voucher> voucher_of(const VoucherForm& form) {
  Voucher voucher;
  const std::optional<VoucherType> type = voucher_type_named(form.type);
  if (!type) return fail(ErrorKind::kInvalidArgument, "no voucher type " + form.type);
  voucher.voucher_type = *type;
  const std::optional<BookDay> day = parse_day(form.date);
  if (!day) return fail(ErrorKind::kInvalidArgument, "the date is a day, YYYY-MM-DD");
  // A voucher is dated at the first millisecond of its day, the same start of day that the reports
  // take their ranges from.
  voucher.timestamp_ms = first_ms(*day);
  voucher.voucher_id = form.voucher_id;
  voucher.narration = form.narration;
  for (std::size_t i = 0; i < form.lines.size(); ++i) {
    const VoucherForm::Line& line = form.lines[i];
    if (line.account.empty() && line.debit.empty() && line.credit.empty()) continue;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (line.account.empty()) return fail(ErrorKind::kInvalidArgument, where + "no account");
    // The two are equal when both are empty or both are filled, and either is refused. After this
    // exactly one holds text, which the choice of `amount` and of the side below relies on.
    if (line.debit.empty() == line.credit.empty()) {
      return fail(ErrorKind::kInvalidArgument, where + "a debit or a credit, not both");
    }
    const std::string& amount = line.debit.empty() ? line.credit : line.debit;
    const std::optional<Paisa> paisa = parse_rupees(amount);
    if (!paisa) {
      return fail(
          ErrorKind::kInvalidArgument,
          where + "\"" + amount + "\" is not rupees (digits, a point and at most two more)");
    }
    voucher.entries.push_back(
        VoucherEntry{line.account, std::nullopt, *paisa, !line.debit.empty()});
  }
  // Debits and credits are not compared here, and a form whose rows are all blank gives a voucher
  // with no entries.
  return voucher;
}

}  // namespace halvercott::tools
