// What a ledger whose books are kept somewhere durable (a database file) hands to that place
// before a change counts. A ledger made with a journal calls it inside each operation, with the
// operation's locks held, and changes nothing in memory unless it succeeds: a journal that
// returns success has made the change durable, and one that fails refuses it.
//
// A journal's calls come one at a time for a ledger (the ledger serialises them), from any
// thread. They must not call back into the ledger or its bus.
#pragma once

#include <span>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// One voucher of a posting, with the leaf that announces it and the caller's retry key (empty
// for none).
struct JournalPosting {
  const Voucher& voucher;
  const AuditLeaf& leaf;
  std::string_view retry_key;
};

// An account's balance once a posting's vouchers are applied.
struct JournalBalance {
  std::string_view account_id;
  BalancePaisa balance_paisa = 0;
};

class LedgerJournal {
 public:
  virtual ~LedgerJournal() = default;

  // Keeps a new account, with balance 0.
  [[nodiscard]] virtual Status add_account(const LedgerAccount& account) = 0;

  // Keeps the vouchers of one posting (one voucher, or a batch's accepted ones) as one unit,
  // with their leaves and the balances of every account they touch after all of them.
  [[nodiscard]] virtual Status post_vouchers(std::span<const JournalPosting> postings,
                                             std::span<const JournalBalance> balances) = 0;
};

}  // namespace halvercott
