// A voucher entered twice by mistake, flagged before it is saved (never refused: two sales of
// the same amount to the same customer on one day happen): a standing voucher of the same
// party, the same total and a date within a day of it.
//
// Example:
//   if (std::optional<FiledVoucher> twice = likely_duplicate(ledger, voucher)) { ...ask... }
//
// Thread safety: as the ledger's reads.
#pragma once

#include <optional>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// The first standing voucher (by date, then leaf) with a line on a party of `voucher` (a sundry
// debtor or creditor of its lines), the same debit total, and dated no more than a day before
// or after it; nothing when `voucher` names no party or there is none.
[[nodiscard]] std::optional<FiledVoucher> likely_duplicate(const Ledger& ledger,
                                                           const Voucher& voucher);

}  // namespace halvercott
