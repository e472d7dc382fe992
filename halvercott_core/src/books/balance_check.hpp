// The check that kept balances are what the kept lines sum to, shared by every place books are
// kept: the books are restored from the lines, then each kept balance is compared.
#pragma once

#include <map>
#include <string>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::books {

// Fails with kInconsistent naming the first account, by id, whose kept balance (`kept`) is not
// its balance in `ledger`, restored from the lines: "accounts: cash_01: balance_paisa is 500,
// its voucher lines sum to 400". An account kept but not in the ledger counts as 0.
[[nodiscard]] Status check_balances(const Ledger& ledger,
                                    const std::map<std::string, BalancePaisa>& kept);

}  // namespace halvercott::books
