// Document entry's posting: vouchers entered as values (read from a file or a form) posted to the
// books as units, each with its retry key, and what became of each; alterations of entered
// vouchers; accounts opened with their GSTIN checked where it enters.
//
// A unit is one voucher: posted whole or refused whole, alone, with the ledger's reason. Units
// are posted in batches of 1,000 (each batch one commit of the books), so a long input costs a
// commit a batch, not a commit a voucher.
//
// Example:
//   Result<EnteredVouchers> read = read_vouchers(in, false);
//   PostingReport done = post_entered(ledger, read->vouchers, std::move(read->faults));
//   // done.posted, done.already, done.refused (each with its line and reason)
//
// Thread safety: as the ledger's operations it calls; nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/entry/entry_lines.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// What posting entered units did: how many were posted, how many had been posted before (by a
// retry key that stands), and each refused, with its line and reason, sorted by line. `batch`
// failed when the books refused a batch whole (a journal that could not commit it); the batches
// before it stand, and nothing after it was posted.
struct PostingReport {
  std::size_t posted = 0;
  std::size_t already = 0;
  std::vector<InputFault> refused;
  Status batch = {};
};

// Posts `entered` in order, in batches, each with its retry key; `faults` (the units that could
// not be read) are carried into the report's refusals. Calls `posted_one(i, already)` for each
// entered[i] posted or posted before.
[[nodiscard]] PostingReport post_entered(
    Ledger& ledger, const std::vector<EnteredVoucher>& entered, std::vector<InputFault> faults = {},
    const std::function<void(std::size_t, bool)>& posted_one = {});

// Alters the voucher posted at `leaf` to `entered`, for `user`. The entered voucher carries no
// GST detail: a line kept as it was (same account, side and amount, in the same place) keeps
// the detail it had (and its description, when the entered line gives none), and a line with GST
// detail that changed is refused, "line 2 (sales) carries GST detail, which an altered line cannot
// keep; cancel the voucher and post it again" (kInvalidArgument), since its detail cannot be worked
// out from an amount alone. Otherwise fails as Ledger::alter_voucher does. Returns the voucher id.
[[nodiscard]] Result<std::string> alter_entered(Ledger& ledger, std::uint64_t leaf,
                                                EnteredVoucher entered, const std::string& user);

// Adds an account, its GSTIN (when it has one) checked where it enters: fails with
// kInvalidArgument, "GSTIN {gstin} is not valid: {why}", or as Ledger::add_account does. Books
// that hold a bad GSTIN already keep it, and the GST reports go on marking it.
[[nodiscard]] Status open_account(Ledger& ledger, const std::string& id, const std::string& name,
                                  AccountGroup group, std::optional<std::string> gstin);

}  // namespace halvercott
