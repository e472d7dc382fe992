// The desk's pages of the books themselves: the overview, the chart of accounts with its form,
// an account's statement, the trial balance and the day book. Each is written from the books as
// the tool's reports read them, through its template under pages/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// How many lines a page of the day book or of a statement shows.
inline constexpr std::size_t kDeskPageLines = 50;

// Cash and bank, receivables and payables, this month's sales, purchases and GST payable, and
// the financial year's sales, expenses and profit by month, as of `today_ms`.
// `month_gst` is the GST summary of today's month to today.
[[nodiscard]] std::string overview_page(const Ledger& ledger, std::int64_t today_ms,
                                        const Result<GstSummary>& month_gst);

// What the new account form was given, kept to show it again beside a refusal.
struct AccountForm {
  std::string id;
  std::string name;
  std::string group = "sundry_debtors";
  std::string gstin;
};

// The chart of accounts by group, each account with its balance and a link to its statement,
// and the form to open an account (`entered` in it, `refusal` above it when not empty).
[[nodiscard]] std::string accounts_page(const Ledger& ledger, std::string_view csrf,
                                        const AccountForm& entered = {},
                                        std::string_view refusal = {});

// An account's statement from `request` (its dates and the leaf after which the page starts),
// with a running balance and a link from each line to its voucher. Fails as the ledger's
// statement does (kNotFound for an unknown account).
[[nodiscard]] Result<std::string> statement_page(const Ledger& ledger, std::string_view account,
                                                 const StatementRequest& request);

// The first page of new books: the shop's details to make them ready (set_up_shop), filled with
// `shop` and its first day `year_start` as typed, and `refusal` above when they were refused.
[[nodiscard]] std::string setup_page(const ShopDetails& shop, std::string_view year_start,
                                     std::string_view refusal, std::string_view csrf);

// The trial balance by group, each group's totals opening to its accounts.
[[nodiscard]] std::string trial_balance_page(const Ledger& ledger);

// The vouchers dated from `from_ms` to `to_ms` that `filter` lets through, page `page_number`
// (from 0) of them.
[[nodiscard]] std::string day_book_page(const Ledger& ledger, std::int64_t from_ms,
                                        std::int64_t to_ms, const DayBookFilter& filter,
                                        std::size_t page_number);

}  // namespace halvercott::tools
