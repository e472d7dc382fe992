// The profit and loss account of a period and the balance sheet at a day's end, drawn from the
// accounts' groups and the vouchers' dates.
//
// Profit and loss: sales and direct incomes against purchases and direct expenses give the
// gross profit; indirect incomes and expenses below it give the net profit. Balance sheet:
// capital with the net profit to date, loans, and current liabilities (with duties and taxes
// and sundry creditors) against fixed assets and current assets (with bank, cash and sundry
// debtors). The two sides are equal, and the net profit is the incomes less the expenses,
// because every voucher balances.
//
// Example:
//   Result<BalanceSheet> sheet = balance_sheet(ledger, last_ms(*parse_day("2027-03-31")));
//
// Each costs a search in every account's postings (Ledger::balances_at), never a pass over the
// vouchers. Thread safety: as the ledger's queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// One account's figure in a report.
struct ReportAccount {
  std::string id;
  std::string name;
  BalancePaisa amount_paisa = 0;
};

// The accounts of one group with a figure other than 0, ordered by id, and their total.
struct ReportGroup {
  AccountGroup group = AccountGroup::Capital;
  std::vector<ReportAccount> accounts{};
  BalancePaisa total_paisa = 0;
};

// Incomes as what was credited to them in the period, expenses as what was debited, each net of
// the other side.
struct ProfitAndLoss {
  std::int64_t from_ms = 0;
  std::int64_t to_ms = 0;
  ReportGroup sales{AccountGroup::Sales};
  ReportGroup direct_incomes{AccountGroup::DirectIncome};
  ReportGroup purchases{AccountGroup::Purchase};
  ReportGroup direct_expenses{AccountGroup::DirectExpense};
  BalancePaisa gross_profit_paisa = 0;  // a loss is negative
  ReportGroup indirect_incomes{AccountGroup::IndirectIncome};
  ReportGroup indirect_expenses{AccountGroup::IndirectExpense};
  BalancePaisa net_profit_paisa = 0;  // a loss is negative
};

// Liabilities as their credit balances, assets as their debit balances (an account on the
// other side of its usual one shows negative).
struct BalanceSheet {
  std::int64_t at_ms = 0;
  ReportGroup capital{AccountGroup::Capital};
  BalancePaisa net_profit_paisa = 0;  // every voucher dated up to `at_ms`; a loss is negative
  ReportGroup loans{AccountGroup::Loans};
  ReportGroup current_liabilities{AccountGroup::CurrentLiabilities};
  ReportGroup duties_and_taxes{AccountGroup::DutiesAndTaxes};
  ReportGroup sundry_creditors{AccountGroup::SundryCreditors};
  BalancePaisa capital_account_paisa = 0;      // capital with the net profit
  BalancePaisa current_liabilities_paisa = 0;  // with duties and taxes and sundry creditors
  BalancePaisa liabilities_total_paisa = 0;
  ReportGroup fixed_assets{AccountGroup::FixedAssets};
  ReportGroup current_assets{AccountGroup::CurrentAssets};
  ReportGroup stock_in_hand{AccountGroup::StockInHand};
  ReportGroup bank{AccountGroup::Bank};
  ReportGroup cash{AccountGroup::Cash};
  ReportGroup sundry_debtors{AccountGroup::Debtor};
  BalancePaisa current_assets_paisa = 0;  // with stock-in-hand, bank, cash and sundry debtors
  BalancePaisa assets_total_paisa = 0;
};

// The profit and loss account of the vouchers dated within [from_ms, to_ms]. Fails with
// kInvalidArgument when `from_ms` is after `to_ms`, and kAmountOverflow when a figure leaves the
// signed 64-bit range.
[[nodiscard]] Result<ProfitAndLoss> profit_and_loss(const Ledger& ledger, std::int64_t from_ms,
                                                    std::int64_t to_ms);

// The balance sheet of the vouchers dated up to `at_ms`. Fails with kAmountOverflow when a
// figure leaves the signed 64-bit range.
[[nodiscard]] Result<BalanceSheet> balance_sheet(const Ledger& ledger, std::int64_t at_ms);

}  // namespace halvercott
