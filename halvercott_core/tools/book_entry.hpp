// What halvercott-books writes to the books: accounts added, vouchers posted from JSON Lines or
// CSV, vouchers altered and cancelled, the books closed and reopened. Each prints what it did
// and returns the tool's status.
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "book_command.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "voucher_input.hpp"

namespace halvercott::tools {

// Adds an account of the group named by its code text. 0, or 1 when the ledger refuses it.
int add_account(std::ostream& out, Ledger& ledger, const std::string& id, const std::string& name,
                const std::string& group, std::optional<std::string> gstin);

// Adds an account as `accounts add` does, its GSTIN checked where it enters: fails with
// kInvalidArgument "GSTIN {gstin} is not valid: {why}", or as Ledger::add_account does.
[[nodiscard]] Status open_account(Ledger& ledger, const std::string& id, const std::string& name,
                                  AccountGroup group, std::optional<std::string> gstin);

// What posting entered units did: posted, and posted before (by a retry key that stands).
struct PostCounts {
  std::size_t posted = 0;
  std::size_t already = 0;
};

// Posts `entered` in batches of 1,000, each with its retry key, counting in `counts`, adding a
// fault for each the books refuse and sorting `faults` by line; calls `posted_one(i, already)`
// for each entered[i] posted or posted before. Fails with the books' error when they refuse a
// batch whole, the batches before it posted.
[[nodiscard]] Status post_units(Ledger& ledger, const std::vector<EnteredVoucher>& entered,
                                std::vector<InputFault>& faults, PostCounts& counts,
                                const std::function<void(std::size_t, bool)>& posted_one);

// Prints each fault as "line N: refused: reason" and the summary, "posted 3 vouchers, already
// posted 1, refused 2" (`units` the word: "vouchers"), or when the books refused a batch whole
// (`done` failed), what was posted before and why. Returns the tool's status: 0 when all were
// posted, 1 when some were refused, 2 when the books refused a batch.
int report_posting(std::ostream& out, std::string_view units, const Status& done,
                   const PostCounts& counts, const std::vector<InputFault>& faults);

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

// The table's handlers: create (new books: the store made on opening), accounts add, post,
// alter, cancel, and close and reopen.
int run_create(BookArgs& args);
int run_accounts(BookArgs& args);
int run_post(BookArgs& args);
int run_alter(BookArgs& args);
int run_cancel(BookArgs& args);
int run_close(BookArgs& args);

}  // namespace halvercott::tools
