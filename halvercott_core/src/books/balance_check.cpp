/*
 * Stops at the first kept balance that differs from the ledger's, the lowest id since std::map
 * iterates in key order. Accounts in the ledger but not in `kept` are not looked at.
 */
#include "books/balance_check.hpp"

namespace halvercott::books {

Status check_balances(const Ledger& ledger, const std::map<std::string, BalancePaisa>& kept) {
  for (const auto& [id, balance] : kept) {
    const std::optional<LedgerAccount> account = ledger.account(id);
    const BalancePaisa summed = account ? account->balance_paisa : 0;
    if (summed != balance) {
      return std::unexpected(Error(ErrorKind::kInconsistent,
                                   "accounts: " + id + ": balance_paisa is " +
                                       std::to_string(balance) + ", its voucher lines sum to " +
                                       std::to_string(summed)));
    }
  }
  return {};
}

}  // namespace halvercott::books
