// What a ledger whose books are kept somewhere durable (a database file) hands to that place
// before a change counts. A ledger made with a journal calls it inside each operation, with the
// operation's locks held, and changes nothing in memory unless it succeeds: a journal that
// returns success has made the change durable, and one that fails refuses it.
//
// A journal's calls come one at a time for a ledger (the ledger serialises them), from any
// thread. They must not call back into the ledger; `add_account` may chain a record of the new
// account on the ledger's bus (EventBus::chain_record), the other calls must not use the bus.
#pragma once

#include <span>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// One voucher of a posting, with the leaf that announces it, the caller's retry key (empty for
// none), and the leaf of its record when the journal records postings (null when it does not).
struct JournalPosting {
  const Voucher& voucher;
  const AuditLeaf& leaf;
  std::string_view retry_key;
  const AuditLeaf* record = nullptr;
};

// A change of the books (an alteration, a cancellation, a closing), chained on `leaf`, whose
// text is the change's record; with the retry key it was made with (empty for none).
struct JournalChange {
  const BookChange& change;  // its `leaf` not yet set: `leaf` below is it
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

  // Whether each posting's VoucherCreated leaf is followed in the chain by a record of the
  // voucher, written by `write_posting_record`.
  [[nodiscard]] virtual bool records_postings() const { return false; }

  // Writes into `json` the record of `voucher`, announced by the leaf at `leaf_index` and posted
  // with `retry_key`. Fails (refusing the whole posting) when it cannot be written.
  [[nodiscard]] virtual Status write_posting_record(const Voucher& voucher,
                                                    std::uint64_t leaf_index,
                                                    std::string_view retry_key,
                                                    std::string& json) const {
    (void)voucher, (void)leaf_index, (void)retry_key, (void)json;
    return {};
  }

  // Keeps the vouchers of one posting (one voucher, or a batch's accepted ones) as one unit,
  // with their leaves and the balances of every account they touch after all of them.
  [[nodiscard]] virtual Status post_vouchers(std::span<const JournalPosting> postings,
                                             std::span<const JournalBalance> balances) = 0;

  // Keeps a change with its leaf and the balances it leaves (none for a closing), as one unit.
  // A journal that cannot keep changes refuses them, and the books stay as they were.
  [[nodiscard]] virtual Status keep_change(const JournalChange& change,
                                           std::span<const JournalBalance> balances) {
    (void)change, (void)balances;
    return fail(ErrorKind::kUnavailable, "these books' journal cannot keep changes");
  }
};

}  // namespace halvercott
