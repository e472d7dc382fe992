// The reports both books tools print, from a store or from books rebuilt from an export.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>

#include "halvercott/ledger/ledger.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

// Every account with its group and its balance on the side it falls, and the two totals:
// aligned, in rupees in the Indian grouping, or as CSV in paisa.
inline void print_trial_balance(std::ostream& out, const TrialBalance& trial, bool as_csv) {
  if (as_csv) {
    out << "account,name,group,group_name,debit_paisa,credit_paisa\n";
    for (const LedgerAccount& a : trial.accounts) {
      const bool debit = a.balance_paisa >= 0;
      out << csv(a.id) << ',' << csv(a.name) << ',' << account_group_text(a.group) << ','
          << account_group_title(a.group) << ',' << (debit ? magnitude(a.balance_paisa) : 0) << ','
          << (debit ? 0 : magnitude(a.balance_paisa)) << "\n";
    }
    out << "total,,,," << trial.debit_total_paisa << ',' << trial.credit_total_paisa << "\n";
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
        << left(std::string(account_group_title(a.group)), 19) << "  "
        << right(debit ? rupees(magnitude(a.balance_paisa)) : "", amount_width) << "  "
        << right(debit ? "" : rupees(magnitude(a.balance_paisa)), amount_width) << "\n";
  }
  out << left("Total", id_width + name_width + 19 + 4) << "  "
      << right(rupees(trial.debit_total_paisa), amount_width) << "  "
      << right(rupees(trial.credit_total_paisa), amount_width) << "\n";
}

// The CSV heading of a statement's columns, after any the caller wrote first.
inline constexpr std::string_view kStatementCsvHeading =
    "date,leaf,entered_ms,voucher_id,type,type_name,narration,debit_paisa,credit_paisa,"
    "balance_paisa\n";

// One line of a statement: aligned, or as CSV (the columns after any the caller wrote first).
inline void print_statement_line(std::ostream& out, const StatementLine& line, bool as_csv) {
  const std::string type(voucher_type_title(line.voucher_type));
  if (as_csv) {
    out << ist_day(line.date_ms) << ',' << line.leaf.index << ',' << line.leaf.timestamp_ms << ','
        << csv(line.voucher_id) << ',' << voucher_type_text(line.voucher_type) << ',' << type << ','
        << csv(line.narration) << ',' << line.debit_paisa << ',' << line.credit_paisa << ','
        << line.balance_paisa << "\n";
    return;
  }
  out << ist_day(line.date_ms) << "  " << ist_time(line.leaf.timestamp_ms) << "  "
      << left(line.voucher_id, 14) << "  " << left(type, 11) << "  " << left(line.narration, 24)
      << "  " << right(line.debit_paisa ? rupees(line.debit_paisa) : "", 16) << "  "
      << right(line.credit_paisa ? rupees(line.credit_paisa) : "", 16) << "  "
      << right(balance_text(line.balance_paisa), 19) << "\n";
}

// The aligned heading of a statement's columns, after any the caller wrote first.
inline void print_statement_heading(std::ostream& out) {
  out << left("Date", 10) << "  " << left("Entered", 16) << "  " << left("Voucher", 14) << "  "
      << left("Type", 11) << "  " << left("Narration", 24) << "  " << right("Debit", 16) << "  "
      << right("Credit", 16) << "  " << right("Balance", 19) << "\n";
}

// The CSV heading of a filed voucher's rows, after any the caller wrote first.
inline constexpr std::string_view kFiledVoucherCsvHeading =
    "leaf,entered_ms,date,voucher_id,type,type_name,narration,status,account,account_name,"
    "debit_paisa,credit_paisa\n";

// A voucher's line: its account's id and name, and the amount on its side.
inline void print_voucher_entry(std::ostream& out, const VoucherEntry& e, const AccountNames& names,
                                std::size_t indent) {
  out << std::string(indent, ' ') << left(e.ledger_id, 16) << "  " << left(names(e.ledger_id), 24)
      << "  " << right(e.is_debit ? rupees(e.amount_paisa) : "", 16) << "  "
      << right(e.is_debit ? "" : rupees(e.amount_paisa), 16) << "\n";
}

// A filed voucher with its lines, each account named by `names`: aligned, its heading line after
// `prefix` ("" or a branch and two spaces); or as CSV, a row a line, each after `prefix` ("" or
// a branch and a comma).
inline void print_filed_voucher(std::ostream& out, const FiledVoucher& filed, bool as_csv,
                                const AccountNames& names, const std::string& prefix = "") {
  const Voucher& v = filed.voucher;
  const std::string type(voucher_type_title(v.voucher_type));
  const std::string status(voucher_status(filed));
  if (!as_csv) {
    out << prefix << "leaf " << filed.leaf.index << "  " << ist_day(v.timestamp_ms) << "  "
        << v.voucher_id << "  " << type << "  " << v.narration << "  (entered "
        << ist_time(filed.leaf.timestamp_ms)
        << (status.empty() ? "" : "; " + status + " at leaf " + std::to_string(filed.changed.index))
        << ")\n";
  }
  for (const VoucherEntry& e : v.entries) {
    if (as_csv) {
      out << prefix << filed.leaf.index << ',' << filed.leaf.timestamp_ms << ','
          << ist_day(v.timestamp_ms) << ',' << csv(v.voucher_id) << ','
          << voucher_type_text(v.voucher_type) << ',' << type << ',' << csv(v.narration) << ','
          << status << ',' << csv(e.ledger_id) << ',' << csv(names(e.ledger_id)) << ','
          << (e.is_debit ? e.amount_paisa : 0) << ',' << (e.is_debit ? 0 : e.amount_paisa) << "\n";
    } else {
      print_voucher_entry(out, e, names, 2);
    }
  }
}

}  // namespace halvercott::tools
