// What halvercott-books writes to the books: accounts added, vouchers posted from JSON Lines or
// CSV, vouchers altered and cancelled, the books closed and reopened. Each prints what it did
// and returns the tool's status; the rules are document entry's (halvercott/entry/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "books/book_command.hpp"
#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// The voucher `which` names: its posting leaf, or a voucher id that one standing voucher has.
// Nothing, with the reason on standard error, otherwise.
std::optional<std::uint64_t> voucher_leaf(const Ledger& ledger, const std::string& which);

// The store's settings as the library reads them, and written to it as changes by `user`.
SettingReader settings_of(const BookStore& store);
SettingWriter setting_writer(BookStore& store, std::string user);

// The table's handlers: create (new books: the store made on opening; with --shop, the standard
// chart and the shop's settings), accounts add and groups, parties and parties add, post,
// alter, cancel, and close and reopen.
int run_create(BookArgs& args);
int run_accounts(BookArgs& args);
int run_parties(BookArgs& args);
int run_post(BookArgs& args);
int run_alter(BookArgs& args);
int run_cancel(BookArgs& args);
int run_close(BookArgs& args);

}  // namespace halvercott::tools
