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
//   halvercott-books FILE gstr2b import < GSTR2B | reconcile --period MMYYYY [--csv] |
//                    pair GSTIN NUMBER VOUCHER --period MMYYYY
//   halvercott-books FILE gstr3b --period MMYYYY [--text]
//   halvercott-books FILE e-invoice VOUCHER
//   halvercott-books FILE export
//   halvercott-books FILE checkpoint --key KEYFILE [--origin ORIGIN]
//   halvercott-books keygen NAME KEYFILE
//   halvercott-books FILE serve [--port N] [--user OWNER] [--open]
//   halvercott-books FILE push CONNINFO --key KEYFILE
//   halvercott-books --postgres CONNINFO setup | register-branch ID NAME ORIGIN VERIFIER_KEY
//   halvercott-books --postgres CONNINFO trial-balance [--branch ID] | statement ACCOUNT |
//                    vouchers ID | check [--branch ID]
//   halvercott-books --help | --version
//
// Amounts are printed in rupees with the Indian grouping (12,34,567.89), or with --csv as
// comma-separated values in paisa. DATE is YYYY-MM-DD or DD-MM-YYYY, a day in Indian Standard Time
// (UTC+05:30), the time every posting is shown in; a voucher is dated by its own date and shown
// with the time it was entered. `check` runs the store's opening checks: status 0 when the books
// hold, 1 when a check fails (naming it), 2 for a file that is not a store or cannot be read, or
// wrong arguments. `export` writes the store's audit export. `post` reads vouchers from standard
// input (JSON Lines, or CSV with --csv) and posts every good one: status 0 when all were posted, 1
// when some were refused (each named by its line), 2 when the input cannot be read. VOUCHER is a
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

#include "books/backup_commands.hpp"
#include "books/book_command.hpp"
#include "books/book_entry.hpp"
#include "books/book_options.hpp"
#include "books/command_table.hpp"
#include "books/store_checkpoints.hpp"
#include "books/user_commands.hpp"
#include "halvercott/entry/shop_setup.hpp"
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

// Says what is wrong with the arguments and how the command is used (its usage line, or every
// command's when none is named), and returns the usage's status.
int usage(std::string_view problem, const BookCommand* command = nullptr) {
  std::cerr << "halvercott-books: " << problem << "\n";
  if (command == nullptr) {
    std::cerr << tools::usage_text();
  } else {
    std::cerr << tools::command_usage(*command)
              << "(halvercott-books --help lists every command)\n";
  }
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  halvercott::tools::use_binary_standard_streams();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::span<const BookCommand> commands = tools::book_commands();
  const auto named = [&](std::size_t i) {
    return i < args.size() ? std::ranges::find(commands, args[i], &BookCommand::name)
                           : commands.end();
  };
  for (const std::string_view arg : args) {
    if (arg == "--help") {
      // A command's own help when one is named (`COMMAND --help`, `FILE COMMAND --help`).
      const auto command = named(0) != commands.end() ? named(0) : named(1);
      if (command != commands.end()) {
        std::cout << tools::command_usage(*command) << "\n" << tools::command_help(*command);
      } else {
        std::cout << tools::usage_text() << "\n" << tools::kBookHelp;
      }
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
  const auto command = named(1);
  if (command == commands.end()) return usage("unknown command " + std::string(name));
  std::size_t at = 2;
  std::vector<std::string> words;
  while (at < args.size() && words.size() < command->most && !args[at].starts_with("--")) {
    words.emplace_back(args[at++]);
  }
  if (words.size() < command->least) {
    return usage(std::string(name) + " needs " + std::string(command->needs), &*command);
  }
  if (halvercott::Result<std::string> shaped = tools::check_words(*command, words); !shaped) {
    return usage(shaped.error().message(), &*command);
  }
  halvercott::Result<tools::BookOptions> options =
      tools::read_options(*command, std::span(args).subspan(at));
  if (!options) return usage(options.error().message(), &*command);
  std::optional<halvercott::BookDay> through;
  if (!words.empty() && (name == "close" || name == "reopen")) {
    through = halvercott::read_day(words[0]);
    if (!through) {
      return usage(std::string(name) + ": DATE is YYYY-MM-DD or DD-MM-YYYY", &*command);
    }
  }
  // A shop's details are checked before its books are made.
  if (name == "create" && options->shop) {
    if (halvercott::Status good = halvercott::check_shop(
            halvercott::ShopDetails{*options->gstin, options->name, options->trade_name,
                                    options->address, options->place, options->pin});
        !good) {
      std::cout << "refused: " << good.error().message() << "\n";
      return kFailed;
    }
  }
  // A restoration may put books back where there are none: it opens them itself.
  if (name == "restore") {
    const int status = tools::restore_books(path, words[0], *options);
    std::cout.flush();
    return status;
  }
  // Books are made only by `create`, and never over a file that is there; or by `serve --open`
  // (the desk's shortcut) where there are none yet, its folder too, for the desk's first page.
  std::error_code error;
  const bool there = std::filesystem::exists(path, error);
  const bool made_to_serve = name == "serve" && options->open && !there;
  if (made_to_serve) {
    if (const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        !folder.empty()) {
      std::filesystem::create_directories(folder, error);
    }
  } else if (there != (name != "create")) {
    std::cerr << "halvercott-books: " << path
              << (name == "create" ? ": the file is there already\n" : ": no such file\n");
    return kUsageError;
  }
  halvercott::Result<halvercott::BookStore> store =
      halvercott::BookStore::open(path, options->store);
  if (!store) return report(store.error());
  if (made_to_serve) std::cout << "new books in " << path << "\n";
  if (!tools::user_is_known(*store, options->user)) return kUsageError;
  BookArgs handed{std::move(*options),
                  *store,
                  path,
                  std::move(words),
                  through,
                  {},
                  halvercott::unix_millis(std::chrono::system_clock::now())};
  int status = 0;
  if (command->names_voucher) {
    handed.leaf = tools::voucher_leaf(store->ledger(), handed.words[0]);
    if (!handed.leaf) status = kFailed;
  }
  if (status == 0) status = command->run(handed);
  std::cout.flush();
  return status;
}
