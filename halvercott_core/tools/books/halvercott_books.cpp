// halvercott-books: keeps and reads books in a store file, and signs checkpoints of them.
//
//   halvercott-books FILE create
//   halvercott-books FILE trial-balance [--csv]
//   halvercott-books FILE statement ACCOUNT [--from DATE] [--to DATE] [--csv]
//   halvercott-books FILE vouchers VOUCHER_ID [--csv]
//   halvercott-books FILE day-book [--from DATE] [--to DATE] [--csv]
//   halvercott-books FILE profit-and-loss [--from DATE] [--to DATE] [--csv]
//   halvercott-books FILE balance-sheet [--at DATE] [--csv]
//   halvercott-books FILE edit-log [--from DATE] [--to DATE] [--csv]
//   halvercott-books FILE accounts add ID NAME GROUP [--gstin GSTIN]
//   halvercott-books FILE post [--csv] < VOUCHERS
//   halvercott-books FILE alter VOUCHER --user NAME < VOUCHER_JSON
//   halvercott-books FILE cancel VOUCHER --user NAME
//   halvercott-books FILE close DATE --user NAME
//   halvercott-books FILE reopen [DATE] --user NAME
//   halvercott-books FILE check [--anchor COUNT:HASH]
//   halvercott-books FILE gst-summary --from DATE --to DATE [--by rate|hsn|gstin|tax] [--csv]
//   halvercott-books FILE settings
//   halvercott-books FILE set NAME [VALUE] --user NAME
//   halvercott-books FILE invoice [--csv] < INVOICES
//   halvercott-books FILE gstr1 --period MMYYYY
//   halvercott-books FILE e-invoice VOUCHER
//   halvercott-books FILE export
//   halvercott-books FILE checkpoint --key KEYFILE [--origin ORIGIN]
//   halvercott-books keygen NAME KEYFILE
//   halvercott-books FILE serve [--port N]
//   halvercott-books FILE push CONNINFO --key KEYFILE
//   halvercott-books --postgres CONNINFO setup | register-branch ID NAME ORIGIN VERIFIER_KEY
//   halvercott-books --postgres CONNINFO trial-balance [--branch ID] | statement ACCOUNT |
//                    vouchers ID | check [--branch ID]
//   halvercott-books --help | --version
//
// Amounts are printed in rupees with the Indian grouping (12,34,567.89), or with --csv as
// comma-separated values in paisa. DATE is YYYY-MM-DD, a day in Indian Standard Time (UTC+05:30),
// the time every posting is shown in; a voucher is dated by its own date and shown with the time
// it was entered. `check` runs the store's opening checks: status 0 when the books hold, 1 when a
// check fails (naming it), 2 for a file that is not a store or cannot be read, or wrong
// arguments. `export` writes the store's audit export. `post` reads vouchers from standard input
// (JSON Lines, or CSV with --csv) and posts every good one: status 0 when all were posted, 1 when
// some were refused (each named by its line), 2 when the input cannot be read. VOUCHER is a
// voucher's leaf (as `vouchers` shows it) or an id only one standing voucher has. The commands
// that change the books (accounts, post, alter, cancel, close, reopen, checkpoint) write to the
// store, which `create` makes; the others only read it. `keygen` writes a new private key to
// KEYFILE, readable by its owner alone, and prints its verifier key. `push` sends the store's
// books to head office (a PostgreSQL database, CONNINFO a libpq connection string) with a
// checkpoint signed with KEYFILE; `--postgres` sets head office up and reads it, across branches.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "books/book_command.hpp"
#include "books/book_entry.hpp"
#include "books/command_table.hpp"
#include "books/store_checkpoints.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/store/book_store.hpp"
#include "text/gst_report.hpp"
#include "text/tool_support.hpp"
#if HALVERCOTT_HAS_HEAD_OFFICE
#include "books/head_office_commands.hpp"
#endif

namespace {

using halvercott::tools::BookArgs;
using halvercott::tools::BookCommand;
using halvercott::tools::kFailed;
using halvercott::tools::kUsageError;
using halvercott::tools::report;
namespace tools = halvercott::tools;

int usage(std::string_view problem) {
  std::cerr << "halvercott-books: " << problem << "\n" << tools::usage_text();
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  halvercott::tools::use_binary_standard_streams();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (const std::string_view arg : args) {
    if (arg == "--help") {
      std::cout << tools::usage_text() << "\n" << tools::kBookHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "halvercott-books " << HALVERCOTT_VERSION << "\n";
      return 0;
    }
  }
  if (!args.empty() && args[0] == "keygen") {
    if (args.size() != 3) return usage("keygen needs NAME and KEYFILE");
    return tools::keygen(std::string(args[1]), std::string(args[2]));
  }
#if HALVERCOTT_HAS_HEAD_OFFICE
  if (!args.empty() && args[0] == "--postgres") {
    return tools::head_office_command({args.begin() + 1, args.end()});
  }
#endif
  if (args.size() < 2) return usage("a store FILE and a command are needed");
  const std::string path(args[0]);
  const std::string_view name = args[1];
  const std::span<const BookCommand> commands = tools::book_commands();
  const auto command = std::ranges::find(commands, name, &BookCommand::name);
  if (command == commands.end()) return usage("unknown command " + std::string(name));
  const auto takes = [&command](std::string_view option) {
    return std::ranges::find(command->options, option) != command->options.end();
  };
  std::size_t at = 2;
  std::vector<std::string> words;
  while (at < args.size() && words.size() < command->most && !args[at].starts_with("--")) {
    words.emplace_back(args[at++]);
  }
  if (words.size() < command->least) {
    return usage(std::string(name) + " needs " + std::string(command->needs));
  }
  if (name == "accounts" && words[0] != "add") return usage("accounts needs add ID NAME GROUP");
  halvercott::StoreOptions options;
  options.read_only = !command->writes;
  // The options, read into what the command is handed once the store is open.
  bool as_csv = false;
  halvercott::StatementRequest range;
  std::optional<std::int64_t> at_ms;
  std::optional<std::string> user;
  std::optional<std::string> gstin;
  std::string key_path;
  std::string_view by = "rate";
  std::optional<std::pair<int, int>> period;  // year, month
  std::optional<int> port;
  halvercott::EInvoiceExport export_details;
  for (; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!takes(arg)) return usage("unknown option " + std::string(arg));
    if (arg == "--csv") {
      as_csv = true;
      continue;
    }
    if (at + 1 == args.size()) return usage(std::string(arg) + " needs a value");
    const std::string_view value = args[++at];
    if (arg == "--period") {
      const bool digits = value.size() == 6 &&
                          std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
      const int month = digits ? (value[0] - '0') * 10 + (value[1] - '0') : 0;
      if (month < 1 || month > 12) return usage("--period is a month, MMYYYY");
      int year = 0;
      for (const char c : value.substr(2)) year = year * 10 + (c - '0');
      period.emplace(year, month);
    } else if (arg == "--by") {
      by = value;
      if (std::ranges::find(halvercott::tools::kGstSummaryViews, by) ==
          halvercott::tools::kGstSummaryViews.end()) {
        return usage("--by is rate, hsn, gstin or tax");
      }
    } else if (arg == "--from" || arg == "--to" || arg == "--at") {
      const std::optional<halvercott::BookDay> day = halvercott::parse_day(value);
      if (!day) return usage(std::string(arg) + " is a date, YYYY-MM-DD");
      if (arg == "--from") {
        range.from_ms = halvercott::first_ms(*day);
      } else if (arg == "--to") {
        range.to_ms = halvercott::last_ms(*day);
      } else {
        at_ms = halvercott::last_ms(*day);
      }
    } else if (arg == "--port" && name == "e-invoice") {
      export_details.port = std::string(value);
    } else if (arg == "--shipping-bill") {
      export_details.shipping_bill = std::string(value);
    } else if (arg == "--shipping-bill-date") {
      const std::optional<halvercott::BookDay> day = halvercott::parse_day(value);
      if (!day) return usage("--shipping-bill-date is a date, YYYY-MM-DD");
      export_details.shipping_bill_date_ms = halvercott::first_ms(*day);
    } else if (arg == "--currency") {
      export_details.currency = std::string(value);
    } else if (arg == "--country") {
      export_details.country = std::string(value);
    } else if (arg == "--port") {
      int number = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size() || number < 1 ||
          number > 65535) {
        return usage("--port is a port number, 1 to 65535");
      }
      port = number;
    } else if (arg == "--user") {
      user = std::string(value);
    } else if (arg == "--gstin") {
      gstin = std::string(value);
    } else if (arg == "--key") {
      key_path = std::string(value);
    } else if (arg == "--origin") {
      options.origin = std::string(value);
    } else {
      halvercott::Result<halvercott::SpineAnchor> anchor = halvercott::parse_anchor(value);
      if (!anchor) return usage(anchor.error().message());
      options.anchor = std::move(*anchor);
    }
  }
  if (takes("--key") && key_path.empty()) {
    return usage(std::string(name) + " needs --key KEYFILE");
  }
  if (takes("--period") && !period) return usage("gstr1 needs --period MMYYYY");
  if (name == "gst-summary" && (!range.from_ms || !range.to_ms)) {
    return usage("gst-summary needs --from DATE and --to DATE");
  }
  if (takes("--user") && (!user || user->empty())) {
    return usage(std::string(name) + " needs --user NAME: every change names who made it");
  }
  std::optional<halvercott::BookDay> through;
  if (!words.empty() && (name == "close" || name == "reopen")) {
    through = halvercott::parse_day(words[0]);
    if (!through) return usage(std::string(name) + ": DATE is YYYY-MM-DD");
  }
  // Books are made only by `create`, and never over a file that is there.
  if (std::error_code error; std::filesystem::exists(path, error) != (name != "create")) {
    std::cerr << "halvercott-books: " << path
              << (name == "create" ? ": the file is there already\n" : ": no such file\n");
    return kUsageError;
  }
  halvercott::Result<halvercott::BookStore> store =
      halvercott::BookStore::open(path, std::move(options));
  if (!store) return report(store.error());
  BookArgs handed{*store,
                  path,
                  std::move(words),
                  as_csv,
                  range,
                  at_ms,
                  std::move(user),
                  std::move(gstin),
                  key_path,
                  by,
                  period,
                  through,
                  {},
                  halvercott::unix_millis(std::chrono::system_clock::now()),
                  port,
                  std::move(export_details)};
  int status = 0;
  if (command->names_voucher) {
    handed.leaf = tools::voucher_leaf(store->ledger(), handed.words[0]);
    if (!handed.leaf) status = kFailed;
  }
  if (status == 0) status = command->run(handed);
  std::cout.flush();
  return status;
}
