// The reports both books tools print, from a store or from books rebuilt from an export.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>

#include "book_text.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// Every account with its group and its balance on the side it falls, and the two totals:
// aligned, in rupees in the Indian grouping, or as CSV in paisa.
inline void print_trial_balance(std::ostream& out, const TrialBalance& trial, bool as_csv) {
  if (as_csv) {
    out << "account,name,group,debit_paisa,credit_paisa\n";
    for (const LedgerAccount& a : trial.accounts) {
      const bool debit = a.balance_paisa >= 0;
      out << csv(a.id) << ',' << csv(a.name) << ',' << account_group_text(a.group) << ','
          << (debit ? magnitude(a.balance_paisa) : 0) << ','
          << (debit ? 0 : magnitude(a.balance_paisa)) << "\n";
    }
    out << "total,,," << trial.debit_total_paisa << ',' << trial.credit_total_paisa << "\n";
    return;
  }
  std::size_t id_width = 7;
  std::size_t name_width = 4;
  for (const LedgerAccount& a : trial.accounts) {
    id_width = std::max(id_width, a.id.size());
    name_width = std::max(name_width, a.name.size());
  }
  std::size_t amount_width = std::max<std::size_t>(
      {5, rupees(trial.debit_total_paisa).size(), rupees(trial.credit_total_paisa).size()});
  out << left("Account", id_width) << "  " << left("Name", name_width) << "  " << left("Group", 19)
      << "  " << right("Debit", amount_width) << "  " << right("Credit", amount_width) << "\n";
  for (const LedgerAccount& a : trial.accounts) {
    const bool debit = a.balance_paisa >= 0;
    out << left(a.id, id_width) << "  " << left(a.name, name_width) << "  "
        << left(std::string(account_group_text(a.group)), 19) << "  "
        << right(debit ? rupees(magnitude(a.balance_paisa)) : "", amount_width) << "  "
        << right(debit ? "" : rupees(magnitude(a.balance_paisa)), amount_width) << "\n";
  }
  out << left("Total", id_width + name_width + 19 + 4) << "  "
      << right(rupees(trial.debit_total_paisa), amount_width) << "  "
      << right(rupees(trial.credit_total_paisa), amount_width) << "\n";
}

}  // namespace halvercott::tools
