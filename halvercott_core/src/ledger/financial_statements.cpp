#include "halvercott/ledger/financial_statements.hpp"

#include <initializer_list>
#include <limits>

namespace halvercott {

namespace {

// Sums figures, noting whether any sum left the signed 64-bit range.
class Totals {
 public:
  BalancePaisa add(BalancePaisa a, BalancePaisa b) {
    BalancePaisa sum = 0;
    overflowed_ = __builtin_add_overflow(a, b, &sum) || overflowed_;
    return sum;
  }
  BalancePaisa subtract(BalancePaisa a, BalancePaisa b) {
    BalancePaisa difference = 0;
    overflowed_ = __builtin_sub_overflow(a, b, &difference) || overflowed_;
    return difference;
  }
  BalancePaisa negate(BalancePaisa a) { return subtract(0, a); }

  // Puts the account into the group it belongs to, as `figure`, unless that is 0.
  void place(std::initializer_list<ReportGroup*> groups, const LedgerAccount& account,
             BalancePaisa figure) {
    for (ReportGroup* group : groups) {
      if (group->group != account.group) continue;
      if (figure != 0) group->accounts.push_back({account.id, account.name, figure});
      group->total_paisa = add(group->total_paisa, figure);
    }
  }

  [[nodiscard]] Status checked() const {
    if (overflowed_) {
      return fail(ErrorKind::kAmountOverflow, "a report's figure overflows 64 bits of paisa");
    }
    return {};
  }

 private:
  bool overflowed_ = false;
};

bool is_income(AccountGroup group) {
  return group == AccountGroup::Sales || group == AccountGroup::DirectIncome ||
         group == AccountGroup::IndirectIncome;
}

bool is_expense(AccountGroup group) {
  return group == AccountGroup::Purchase || group == AccountGroup::DirectExpense ||
         group == AccountGroup::IndirectExpense;
}

}  // namespace

Result<ProfitAndLoss> profit_and_loss(const Ledger& ledger, std::int64_t from_ms,
                                      std::int64_t to_ms) {
  if (from_ms > to_ms) {
    return fail(ErrorKind::kInvalidArgument, "a period's first day comes after its last");
  }
  ProfitAndLoss report;
  report.from_ms = from_ms;
  report.to_ms = to_ms;
  const std::vector<LedgerAccount> closing = ledger.balances_at(to_ms);
  const std::vector<LedgerAccount> opening = from_ms == std::numeric_limits<std::int64_t>::min()
                                                 ? std::vector<LedgerAccount>()
                                                 : ledger.balances_at(from_ms - 1);
  Totals totals;
  // Both lists are ordered by id; an account opened in between is missing from the first.
  auto before = opening.begin();
  for (const LedgerAccount& account : closing) {
    while (before != opening.end() && before->id < account.id) ++before;
    const BalancePaisa start =
        before != opening.end() && before->id == account.id ? before->balance_paisa : 0;
    const BalancePaisa moved = totals.subtract(account.balance_paisa, start);
    if (is_income(account.group)) {
      totals.place({&report.sales, &report.direct_incomes, &report.indirect_incomes}, account,
                   totals.negate(moved));
    } else if (is_expense(account.group)) {
      totals.place({&report.purchases, &report.direct_expenses, &report.indirect_expenses}, account,
                   moved);
    }
  }
  report.gross_profit_paisa =
      totals.subtract(totals.add(report.sales.total_paisa, report.direct_incomes.total_paisa),
                      totals.add(report.purchases.total_paisa, report.direct_expenses.total_paisa));
  report.net_profit_paisa =
      totals.subtract(totals.add(report.gross_profit_paisa, report.indirect_incomes.total_paisa),
                      report.indirect_expenses.total_paisa);
  if (Status checked = totals.checked(); !checked) return std::unexpected(checked.error());
  return report;
}

Result<BalanceSheet> balance_sheet(const Ledger& ledger, std::int64_t at_ms) {
  BalanceSheet sheet;
  sheet.at_ms = at_ms;
  Totals totals;
  for (const LedgerAccount& account : ledger.balances_at(at_ms)) {
    if (is_income(account.group) || is_expense(account.group)) {
      sheet.net_profit_paisa = totals.subtract(sheet.net_profit_paisa, account.balance_paisa);
      continue;
    }
    totals.place({&sheet.capital, &sheet.loans, &sheet.current_liabilities, &sheet.duties_and_taxes,
                  &sheet.sundry_creditors},
                 account, totals.negate(account.balance_paisa));
    totals.place({&sheet.fixed_assets, &sheet.current_assets, &sheet.stock_in_hand, &sheet.bank,
                  &sheet.cash, &sheet.sundry_debtors},
                 account, account.balance_paisa);
  }
  const auto sum = [&totals](std::initializer_list<BalancePaisa> figures) {
    BalancePaisa total = 0;
    for (const BalancePaisa figure : figures) total = totals.add(total, figure);
    return total;
  };
  sheet.capital_account_paisa = sum({sheet.capital.total_paisa, sheet.net_profit_paisa});
  sheet.current_liabilities_paisa =
      sum({sheet.current_liabilities.total_paisa, sheet.duties_and_taxes.total_paisa,
           sheet.sundry_creditors.total_paisa});
  sheet.current_assets_paisa =
      sum({sheet.current_assets.total_paisa, sheet.stock_in_hand.total_paisa,
           sheet.bank.total_paisa, sheet.cash.total_paisa, sheet.sundry_debtors.total_paisa});
  const BalancePaisa liabilities =
      sum({sheet.capital_account_paisa, sheet.loans.total_paisa, sheet.current_liabilities_paisa});
  const BalancePaisa assets = sum({sheet.fixed_assets.total_paisa, sheet.current_assets_paisa});
  sheet.liabilities_total_paisa = liabilities;
  sheet.assets_total_paisa = assets;
  if (Status checked = totals.checked(); !checked) return std::unexpected(checked.error());
  return sheet;
}

}  // namespace halvercott
