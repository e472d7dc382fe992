// The ledger's posting rules restated in 128-bit arithmetic, where nothing can overflow: a
// reference that tests and fuzzers compare the real ledger with.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "halvercott/ledger/ledger.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott::test_support {

// Exact arithmetic for money that must never wrap (a GCC and Clang extension).
__extension__ typedef __int128 Int128;

using Balances = std::map<std::string, BalancePaisa>;

class PostingModel {
 public:
  explicit PostingModel(const Balances& start) {
    for (const auto& [id, balance] : start) balances_[id] = balance;
  }

  Result<std::string> post(const Voucher& v) {
    constexpr Int128 kMaxAmount = std::numeric_limits<Paisa>::max();
    Int128 debits = 0;
    Int128 credits = 0;
    for (const VoucherEntry& e : v.entries) (e.is_debit ? debits : credits) += e.amount_paisa;
    if (debits > kMaxAmount || credits > kMaxAmount) {
      return fail(ErrorKind::kAmountOverflow, std::string(kVoucherAmountsOverflow));
    }
    if (debits == 0 || debits != credits)
      return fail(ErrorKind::kUnbalanced, std::string(kUnbalancedVoucher));
    if (!is_valid_utf8(v.voucher_id)) {
      return fail(ErrorKind::kInvalidText, "VoucherCreated.voucher_id is not valid UTF-8");
    }
    std::vector<std::string> order;
    std::map<std::string, Int128> next;
    for (const VoucherEntry& e : v.entries) {
      if (!balances_.contains(e.ledger_id)) {
        return fail(ErrorKind::kNotFound, "Ledger ID " + e.ledger_id + " not found");
      }
      if (!next.contains(e.ledger_id)) {
        order.push_back(e.ledger_id);
        next[e.ledger_id] = balances_[e.ledger_id];
      }
      next[e.ledger_id] += e.is_debit ? Int128{e.amount_paisa} : -Int128{e.amount_paisa};
    }
    for (const std::string& id : order) {
      if (next[id] > std::numeric_limits<BalancePaisa>::max() ||
          next[id] < std::numeric_limits<BalancePaisa>::min()) {
        return fail(ErrorKind::kBalanceOverflow, "Ledger ID " + id + " balance would overflow");
      }
    }
    for (const auto& [id, balance] : next) balances_[id] = balance;
    return v.voucher_id;
  }

  Balances balances() const {
    Balances out;
    for (const auto& [id, balance] : balances_) out[id] = static_cast<BalancePaisa>(balance);
    return out;
  }

 private:
  std::map<std::string, Int128> balances_;
};

// Every account's balance in `ledger`, by id.
inline Balances balances_of(const Ledger& ledger) {
  Balances out;
  for (const LedgerAccount& a : ledger.accounts()) out[a.id] = a.balance_paisa;
  return out;
}

// The exact sum of every balance in `ledger`, which must always be zero.
inline Int128 exact_balance_sum(const Ledger& ledger) {
  Int128 sum = 0;
  for (const LedgerAccount& a : ledger.accounts()) sum += a.balance_paisa;
  return sum;
}

}  // namespace halvercott::test_support
