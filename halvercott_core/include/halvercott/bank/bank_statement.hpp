// A bank's statement as its files give it: the account, the opening and closing balances and
// each line (dates, amount in paisa, the bank's references and narration), read from SWIFT
// MT940, the format most banks' statement downloads for accounting programs use.
//
// MT940 as the banks write it, beyond the standard's letter: headers and envelopes around the
// messages ({1:...}{4: ... -}, a bank's name, 940, control bytes), many statements a file, :28:
// or :28C:, :60F:/:60M: and :62F:/:62M:, an entry date left blank, a funds code after the mark,
// amounts ending in a comma or zero-padded, several :86: lines for one :61: and blank lines
// inside them. A narration that is not UTF-8 keeps its text with each byte that is not read
// as U+FFFD, never guessed.
//
// Example:
//   Result<std::vector<BankStatement>> read = read_mt940(file_text);
//   Status whole = check_balances(read->front());  // opening + lines = closing
//
// Thread safety: the functions are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott {

// A balance: its day, currency and amount in hundredths (paisa for rupees), signed: in credit
// (the bank owes the shop) above zero.
struct BankBalance {
  BookDay day;
  std::string currency;
  BalancePaisa amount_paisa = 0;

  friend bool operator==(const BankBalance&, const BankBalance&) = default;
};

struct BankStatementLine {
  BookDay value_day;
  BookDay entry_day;              // the booking day (the value day when the file gives none)
  BalancePaisa amount_paisa = 0;  // deposits above zero, withdrawals below; a reversal undoes
  bool reversal = false;
  std::string type;            // the transaction type: NTRF, NCHK, NMSC, ...
  std::string reference;       // the shop's reference (NONREF for none), a cheque number
  std::string bank_reference;  // the bank's own, after //
  std::string details;         // the :61:'s second line
  std::string narration;       // the :86: lines, joined

  friend bool operator==(const BankStatementLine&, const BankStatementLine&) = default;
};

struct BankStatement {
  std::string reference;  // :20:
  std::string account;    // :25:
  std::string number;     // :28: or :28C:
  BankBalance opening;
  BankBalance closing;
  std::vector<BankStatementLine> lines;
};

// Every statement of an MT940 file, in order. Fails with kMalformed naming the statement (by its
// place in the file) and what cannot be read: "statement 2: :61: 1105240524X9,N192: the mark is
// not C, D, RC or RD", "statement 1: no :60F: or :60M: opening balance", "statement 1: :62F:
// C110523EUR876,845: an amount of more than two decimals", "no statement (no :20:)".
[[nodiscard]] Result<std::vector<BankStatement>> read_mt940(std::string_view text);

// Whether the statement's lines take its opening balance to its closing one. Fails with
// kInconsistent: "statement 19321/1: the opening balance 3,236.28 and its lines -2,359.44 make
// 876.84, not the closing balance 877.84".
[[nodiscard]] Status check_balances(const BankStatement& statement);

}  // namespace halvercott
