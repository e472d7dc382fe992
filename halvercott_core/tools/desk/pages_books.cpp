/*
 * Builds the desk's overview, accounts, statement, trial balance, day book and setup pages. Each
 * page function reads what it needs from the ledger or its arguments, copies it as text into a
 * Values tree, renders the page's template and passes the result to framed. Nothing here writes to
 * the books. Balances are signed, with debits above zero and credits below, and the sums and
 * column choices rest on that. Values such as next, previous and refusal are set only when they
 * apply, so leaving one unset is how a part of the page is left out.
 */
#include "desk/pages_books.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "desk/url_part.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

// The sum of the balances of the accounts in `groups`.
BalancePaisa group_total(const std::vector<LedgerAccount>& accounts,
                         std::initializer_list<AccountGroup> groups) {
  // Summed as unsigned, where overflow wraps and is defined, and turned back at the end; negative
  // balances still come out right, since -300 and 500 wrap to 200.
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
  // A sales account going from -1000 to -1500 has a debit movement of -500, which income turns
  // into 500. A purchase account going from 200 to 700 counts as 500 of expense without the turn.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < end.size() && i < start.size(); ++i) {
    // Both lists are every account by id; one opened between the two readings is left out.
    if (start[i].id != end[i].id) break;
    if (std::ranges::find(groups, end[i].group) == groups.end()) continue;
    const std::int64_t debit_moved = end[i].balance_paisa - start[i].balance_paisa;
    sum += income ? -debit_moved : debit_moved;
  }
  return sum;
}

// Sales, expenses and profit by month over the financial year so far, as bars drawn on the
// server (no script): one group of three bars a month.
void month_chart(Values& values, const Ledger& ledger, BookDay today) {
  const BookDay year = financial_year_start(today);
  struct Month {
    std::string name;
    std::int64_t sales, expenses, profit;
  };
  static constexpr std::array<const char*, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<Month> months;
  // The first opening is read at the last millisecond before the year, so what is dated on its
  // first instant falls in the first month.
  std::vector<LedgerAccount> start = ledger.balances_at(first_ms(year) - 1);
  // The month is held as its first day, so the current month still passes the test and is drawn
  // part-way. From 1 April with today 10 June, the loop takes April, May and June, and stops at 1
  // July.
  for (BookDay month = year; months.size() < 12 && month <= today;) {
    const std::vector<LedgerAccount> end = ledger.balances_at(last_ms_of_month(month));
    const std::int64_t sales = moved_in(start, end, {AccountGroup::Sales}, true);
    // Income takes in more than sales, so the profit bar need not equal the sales bar less the
    // expenses bar.
    const std::int64_t income =
        sales +
        moved_in(start, end, {AccountGroup::DirectIncome, AccountGroup::IndirectIncome}, true);
    const std::int64_t expenses = moved_in(
        start, end,
        {AccountGroup::Purchase, AccountGroup::DirectExpense, AccountGroup::IndirectExpense},
        false);
    months.push_back({kNames[month.month - 1], sales, expenses, income - expenses});
    // This month's closing balances open the next one, so each boundary is read once and
    // neighbouring months share it.
    start = end;
    month = month.month == 12 ? BookDay{month.year + 1, 1, 1}
                              : BookDay{month.year, static_cast<std::uint8_t>(month.month + 1), 1};
  }
  // Starts at 1, not 0, as it divides every bar's size below and a year may have no movement at
  // all.
  std::int64_t most = 1;
  for (const Month& m : months) {
    most = std::max({most, m.sales, m.expenses, m.profit < 0 ? -m.profit : m.profit});
  }
  constexpr int kHeight = 160;
  constexpr int kGroup = 54;
  // Three months make 3 * 54 + 10 = 172 wide; the height of 200 leaves 40 beyond the tallest bar
  // for the margin and month names.
  values.set("width", std::to_string(static_cast<int>(months.size()) * kGroup + 10));
  values.set("height", std::to_string(kHeight + 40));
  Values shown = value_list();
  for (std::size_t i = 0; i < months.size(); ++i) {
    const Month& m = months[i];
    const int x = static_cast<int>(i) * kGroup + 10;
    Values bars = value_list();
    const auto bar = [&](int offset, std::int64_t value, const char* kind) {
      // An SVG rect can't have a negative height, so a loss is drawn upwards by its size, with the
      // loss flag and the minus sign in its text to tell it apart.
      const auto size = value < 0 ? -value : value;
      // Scaled so the largest figure is 160 high: with most at 200000, a value of 50000 gives 40.
      // Its y is then 160 - 40 + 10 = 130, and as SVG counts down from the top, the bar's foot is
      // at 170 like every other's.
      const int h = static_cast<int>(size * kHeight / most);
      Values one;
      one.set("kind", std::string(kind));
      one.set("loss", value < 0);
      one.set("x", std::to_string(x + offset));
      one.set("y", std::to_string(kHeight - h + 10));
      one.set("bar_height", std::to_string(h));
      one.set("value", (value < 0 ? "-" : "") + rupees(static_cast<Paisa>(size)));
      bars.push_back(one);
    };
    bar(0, m.sales, "sales");
    bar(15, m.expenses, "expenses");
    bar(30, m.profit, "profit");
    Values month;
    month.set("month", m.name);
    month.set("bars", bars);
    month.set("label_x", std::to_string(x + 4));
    month.set("label_y", std::to_string(kHeight + 30));
    shown.push_back(month);
  }
  values.set("months", shown);
}

}  // namespace

std::string overview_page(const Ledger& ledger, std::int64_t today_ms,
                          const Result<GstSummary>& month_gst) {
  const std::vector<LedgerAccount> now = ledger.accounts();
  const BookDay today = day_of(today_ms);
  const BookDay month_start{today.year, today.month, 1};
  const std::vector<LedgerAccount> before = ledger.balances_at(first_ms(month_start) - 1);
  // What the month moved: a sales account's credit, a purchase account's debit.
  const auto moved = [&](AccountGroup group) {
    std::uint64_t sum = 0;
    for (const LedgerAccount& account : now) {
      if (account.group != group) continue;
      // Matched by id, not by position, so an account missing from the earlier list counts from 0.
      // A sales account at -5000 then and -8000 now adds -3000, a credit that balance_text gets
      // with its sign.
      const auto was = std::ranges::find(before, account.id, &LedgerAccount::id);
      const BalancePaisa start = was != before.end() ? was->balance_paisa : 0;
      sum += static_cast<std::uint64_t>(account.balance_paisa) - static_cast<std::uint64_t>(start);
    }
    return static_cast<BalancePaisa>(sum);
  };
  Values figures = value_list();
  const auto figure = [&figures](std::string_view what, std::string amount) {
    Values row;
    row.set("what", std::string(what));
    row.set("amount", std::move(amount));
    figures.push_back(row);
  };
  figure("Cash", balance_text(group_total(now, {AccountGroup::Cash})));
  figure("Bank", balance_text(group_total(now, {AccountGroup::Bank})));
  figure("Receivables", balance_text(group_total(now, {AccountGroup::Debtor})));
  figure("Payables", balance_text(group_total(now, {AccountGroup::SundryCreditors})));
  figure("Sales this month", balance_text(moved(AccountGroup::Sales)));
  figure("Purchases this month", balance_text(moved(AccountGroup::Purchase)));
  // The month's GST to pay in cash, after input credit, as the GST summary works it out.
  if (const Result<GstSummary>& gst = month_gst) {
    figure(
        "GST payable this month",
        signed_rupees(gst->igst.payable_paisa + gst->cgst.payable_paisa + gst->sgst.payable_paisa));
  }
  Values values;
  values.set("figures", figures);
  month_chart(values, ledger, today);
  return framed("Overview", render("overview", values));
}

// What was typed is put back into the form, so a refused account can be corrected without typing
// it again.
std::string accounts_page(const Ledger& ledger, std::string_view csrf, const AccountForm& entered,
                          std::string_view refusal) {
  std::vector<LedgerAccount> accounts = ledger.accounts();
  std::ranges::sort(accounts, {}, &LedgerAccount::id);
  Values values;
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  values.set("csrf", std::string(csrf));
  values.set("form_id", entered.id);
  values.set("form_name", entered.name);
  values.set("form_gstin", entered.gstin);
  Values groups = value_list();
  Values sections = value_list();
  for (const AccountGroup group : kAccountGroups) {
    const std::string code(account_group_text(group));
    Values option;
    option.set("code", code);
    option.set("title", std::string(account_group_title(group)));
    option.set("selected", entered.group == code);
    groups.push_back(option);
    Values rows = value_list();
    bool any = false;
    for (const LedgerAccount& account : accounts) {
      if (account.group != group) continue;
      Values row;
      row.set("link", url_part(account.id));
      row.set("id", account.id);
      row.set("name", account.name);
      row.set("gstin", account.gstin.value_or(""));
      row.set("balance", balance_text(account.balance_paisa));
      rows.push_back(row);
      any = true;
    }
    // The option was already added above, so a group with no accounts can still be chosen in the
    // form though it gets no section.
    if (!any) continue;
    Values section;
    section.set("title", std::string(account_group_title(group)));
    section.set("accounts", rows);
    sections.push_back(section);
  }
  values.set("groups", groups);
  values.set("sections", sections);
  return framed("Accounts", render("accounts", values));
}

Result<std::string> statement_page(const Ledger& ledger, std::string_view account,
                                   const StatementRequest& request) {
  // Worked on as a copy because the page size is the desk's own, whatever limit the request
  // carried.
  StatementRequest asked = request;
  asked.limit = kDeskPageLines;
  const Result<StatementPage> found = ledger.statement(account, asked);
  if (!found) return std::unexpected(found.error());
  // The account is looked up again for its name alone; should that find nothing, the id stands in.
  const std::optional<LedgerAccount> named = ledger.account(account);
  Values values;
  values.set("account_name", named ? named->name : std::string(account));
  values.set("link", url_part(account));
  values.set("from", request.from_ms ? desk_day(*request.from_ms) : "");
  values.set("to", request.to_ms ? desk_day(*request.to_ms) : "");
  values.set("opening", balance_text(found->opening_balance_paisa));
  Values lines = value_list();
  for (const StatementLine& line : found->lines) {
    Values row;
    row.set("date", desk_day(line.date_ms));
    row.set("leaf", std::to_string(line.leaf.index));
    row.set("voucher", line.voucher_id);
    row.set("type", type_name(line.voucher_type));
    row.set("narration", line.narration);
    row.set("debit", amount_text(line.debit_paisa));
    row.set("credit", amount_text(line.credit_paisa));
    row.set("balance", balance_text(line.balance_paisa));
    lines.push_back(row);
  }
  values.set("lines", lines);
  // Set only when more lines follow; the next page goes on after this leaf, not from a line
  // number.
  if (found->next_after_leaf) values.set("next", std::to_string(*found->next_after_leaf));
  return framed("Statement of " + std::string(account), render("statement", values));
}

std::string trial_balance_page(const Ledger& ledger) {
  const Result<TrialBalance> trial = ledger.trial_balance();
  Values values;
  // The page still comes out when the balance can't be drawn up, with the reason in place of the
  // figures.
  if (!trial) {
    values.set("refusal", std::string(trial.error().message()));
    return framed("Trial balance", render("trial_balance", values));
  }
  // Each group a line of its totals, opening to its accounts.
  Values groups = value_list();
  for (const AccountGroup group : kAccountGroups) {
    Paisa debits = 0;
    Paisa credits = 0;
    Values rows = value_list();
    bool any = false;
    for (const LedgerAccount& account : trial->accounts) {
      if (account.group != group) continue;
      const bool debit = account.balance_paisa >= 0;
      // A balance of -2500 adds 2500 to the credits and leaves the debit cell blank. Zero counts
      // as a debit, but amount_text shows it blank too.
      const Paisa amount = magnitude(account.balance_paisa);
      (debit ? debits : credits) += amount;
      Values row;
      row.set("link", url_part(account.id));
      row.set("id", account.id);
      row.set("name", account.name);
      row.set("debit", amount_text(debit ? amount : 0));
      row.set("credit", amount_text(debit ? 0 : amount));
      rows.push_back(row);
      any = true;
    }
    if (!any) continue;
    Values shown;
    shown.set("code", std::string(account_group_text(group)));
    shown.set("title", group_title(group));
    shown.set("debit", amount_text(debits));
    shown.set("credit", amount_text(credits));
    shown.set("accounts", rows);
    groups.push_back(shown);
  }
  values.set("groups", groups);
  // These come from the trial balance itself and are not added up from the groups above.
  values.set("debit_total", amount_text(trial->debit_total_paisa));
  values.set("credit_total", amount_text(trial->credit_total_paisa));
  return framed("Trial balance", render("trial_balance", values));
}

std::string day_book_page(const Ledger& ledger, std::int64_t from_ms, std::int64_t to_ms,
                          const DayBookFilter& filter, std::size_t page_number) {
  // The page's vouchers, and one more to tell whether a next page follows.
  const std::size_t first = page_number * kDeskPageLines;
  // Pages count from 0. Were a page 50 lines, page 2 would skip 100 vouchers and ask for 51; a
  // 51st coming back means there is a page 3, without counting the whole book.
  const std::vector<FiledVoucher> vouchers =
      ledger.day_book(from_ms, to_ms, first, kDeskPageLines + 1, filter);
  const std::string type =
      filter.voucher_type ? std::string(voucher_type_name(*filter.voucher_type)) : "";
  Values values;
  values.set("from", desk_day(from_ms));
  values.set("to", desk_day(to_ms));
  values.set("type", type);
  values.set("types", type_options(type));
  values.set("account", filter.account);
  values.set("account_link", url_part(filter.account));
  values.set("account_list", account_list(ledger));
  Values rows = value_list();
  for (std::size_t i = 0; i < vouchers.size() && i < kDeskPageLines; ++i) {
    const FiledVoucher& filed = vouchers[i];
    // A GST document's amount is its value, as its invoice shows it; any other voucher's its
    // debits.
    Paisa debits = 0;
    for (const VoucherEntry& entry : filed.voucher.entries) {
      if (entry.is_debit) debits += entry.amount_paisa;
    }
    debits = gst_document_value(filed.voucher).value_or(debits);
    Values row;
    row.set("date", desk_day(filed.voucher.timestamp_ms));
    row.set("leaf", std::to_string(filed.leaf.index));
    row.set("id", filed.voucher.voucher_id);
    row.set("type", type_name(filed.voucher.voucher_type));
    row.set("narration", filed.voucher.narration);
    row.set("amount", amount_text(debits));
    // A cancelled voucher keeps its row and amount and is only marked.
    row.set("status", std::string(filed.cancelled ? "cancelled" : ""));
    rows.push_back(row);
  }
  values.set("vouchers", rows);
  if (page_number > 0) {
    values.set("previous", true);
    values.set("previous_page", std::to_string(page_number - 1));
  }
  // The extra voucher was read but not shown; it is the first of the next page.
  if (vouchers.size() > kDeskPageLines) {
    values.set("next", true);
    values.set("next_page", std::to_string(page_number + 1));
  }
  return framed("Day book", render("day_book", values));
}

std::string setup_page(const ShopDetails& shop, std::string_view year_start,
                       std::string_view refusal, std::string_view csrf) {
  Values values;
  // The shop's details and year start go into the form as they were passed in, so a refusal
  // doesn't empty the other fields.
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  values.set("csrf", std::string(csrf));
  values.set("gstin", shop.gstin);
  values.set("name", shop.legal_name);
  values.set("trade_name", shop.trade_name);
  values.set("address", shop.address);
  values.set("place", shop.place);
  values.set("pin", shop.pin);
  values.set("year_start", std::string(year_start));
  return framed("A new shop's books", render("setup", values));
}

}  // namespace halvercott::tools
