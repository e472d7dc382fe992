// What halvercott-books writes to the books: accounts added, vouchers posted from JSON Lines or
// CSV, vouchers altered and cancelled, the books closed and reopened. Each prints what it did
// and returns the tool's status.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// Adds an account of the group named by its code text. 0, or 1 when the ledger refuses it.
int add_account(std::ostream& out, Ledger& ledger, const std::string& id, const std::string& name,
                const std::string& group, std::optional<std::string> gstin);

// Posts every voucher read from `in`, in batches, each with its retry key. Prints each refusal
// ("line N: reason") and a summary. 0 when all were posted, 1 when some were refused, 2 when
// the input cannot be read (or the books refuse the batch as a whole).
int post_entered(std::ostream& out, Ledger& ledger, std::istream& in, bool as_csv);

// The voucher `which` names: its posting leaf, or a voucher id that one standing voucher has.
// Nothing, with the reason on standard error, otherwise.
std::optional<std::uint64_t> voucher_leaf(const Ledger& ledger, const std::string& which);

// Alters the voucher at `leaf` to the one object read from `in` (JSON); cancels it; closes the
// books through `through` or reopens them. 0, or 1 when the ledger refuses, 2 for bad input.
int alter_entered(std::ostream& out, Ledger& ledger, std::uint64_t leaf, std::istream& in,
                  const std::string& user);
int cancel(std::ostream& out, Ledger& ledger, std::uint64_t leaf, const std::string& user);
int close(std::ostream& out, Ledger& ledger, std::optional<BookDay> through,
          const std::string& user);

}  // namespace halvercott::tools
