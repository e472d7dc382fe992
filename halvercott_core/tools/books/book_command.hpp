// A command of `halvercott-books FILE ...`: its name, its usage line, the words and options it
// takes, and its handler. The handlers stand beside the code of their kind: the books' entries
// (book_entry.hpp), the reports (report_commands.hpp), GST (gst_entry.hpp, gst_report.hpp),
// checkpoints (store_checkpoints.hpp) and head office (head_office_commands.hpp); the table of
// them all is halvercott_books.cpp's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/e_way_bill.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/store/book_store.hpp"
#include "halvercott/store/book_users.hpp"

namespace halvercott::tools {

// The exit statuses: 0 done, 1 refused or a check failed, 2 bad arguments or input.
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

// The options a command was given, read and checked by the table's rules.
struct BookOptions {
  bool as_csv = false;           // --csv
  bool shop = false;             // create --shop
  bool open = false;             // serve --open
  bool as_text = false;          // --text (of gstr3b)
  bool force = false;            // --force (of e-way-bill)
  EWayTransport transport = {};  // e-way-bill's --transporter, --vehicle, --mode, --distance, ...
  std::string e_way_number;      // e-way-bill --number
  std::optional<BookDay> valid_until;         // e-way-bill --valid-until
  StatementRequest range;                     // --from, --to
  std::optional<std::int64_t> at_ms;          // --at
  std::optional<BookDay> year_start;          // --year-start (of create --shop)
  std::optional<std::string> user;            // --user
  std::optional<std::string> gstin;           // --gstin
  std::optional<Role> role;                   // --role (of users add)
  std::string key_path;                       // --key
  std::string_view by = "rate";               // --by
  std::optional<std::pair<int, int>> period;  // --period: year and month
  std::optional<int> port = std::nullopt;     // --port (of serve)
  EInvoiceExport export_details = {};  // e-invoice of an export: --port, --shipping-bill, ...
  std::string name, trade_name, address, place, pin, group;  // a shop's or a party's details
  StoreOptions store = {};  // --origin, --anchor, and whether it writes
};

// What a command is handed: its options, the store it opened (to change it only when the
// command writes), and the words after its name.
struct BookArgs : BookOptions {
  BookStore& store;
  std::string path;
  std::vector<std::string> words;
  std::optional<BookDay> through;     // close, reopen: the DATE given
  std::optional<std::uint64_t> leaf;  // the VOUCHER named, for those that name one
  std::int64_t today_ms = 0;          // now, for the reports' days not given
};

using BookHandler = int (*)(BookArgs&);

struct BookCommand {
  std::string_view name;
  std::string_view usage;  // after "halvercott-books FILE "; a second line starts with "\n"
  std::size_t least = 0;   // words after the name, at least and at most
  std::size_t most = 0;
  std::string_view needs;                    // what is missing, when too few
  bool writes = false;                       // changes the books
  bool names_voucher = false;                // its first word is a VOUCHER
  std::array<std::string_view, 10> options;  // the options it takes
  BookHandler run = nullptr;
};

// Says why `error` stops the command and returns the status: 1 where the books do not hold
// (on standard output), 2 where the store is not one or cannot be read (on standard error).
int report(const Error& error);

// Says "refused: " and why the books refused a change or a request, on standard output, and
// returns 1.
int refuse(const Error& error);

}  // namespace halvercott::tools
