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
#include "books/gst_entry.hpp"
#include "books/report_commands.hpp"
#include "books/store_checkpoints.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/store/book_store.hpp"
#include "text/gst_report.hpp"
#include "text/tool_support.hpp"
#if HALVERCOTT_HAS_HEAD_OFFICE
#include "books/head_office_commands.hpp"
#endif
#if HALVERCOTT_HAS_DESK
#include "desk/desk.hpp"
#endif

namespace {

using halvercott::tools::BookArgs;
using halvercott::tools::BookCommand;
using halvercott::tools::kFailed;
using halvercott::tools::kUsageError;
using halvercott::tools::report;
namespace tools = halvercott::tools;

#if !HALVERCOTT_HAS_HEAD_OFFICE
int no_head_office(BookArgs&) {
  std::cerr << "halvercott-books: this build has no head office (libpq was not found)\n";
  return kUsageError;
}
#endif

#if HALVERCOTT_HAS_DESK
int run_serve(BookArgs& args) { return tools::serve_desk(args.store, args.path, args.port); }
#endif

// Every command of `halvercott-books FILE ...`, in the order the usage lists them.
constexpr BookCommand kCommands[] = {
    {"create", "create", 0, 0, "", true, false, {"--csv"}, tools::run_create},
    {"trial-balance",
     "trial-balance [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv"},
     tools::run_trial_balance},
    {"statement",
     "statement ACCOUNT [--from DATE] [--to DATE] [--csv]",
     1,
     1,
     "ACCOUNT",
     false,
     false,
     {"--csv", "--from", "--to"},
     tools::run_statement},
    {"vouchers",
     "vouchers VOUCHER_ID [--csv]",
     1,
     1,
     "VOUCHER_ID",
     false,
     false,
     {"--csv"},
     tools::run_vouchers},
    {"day-book",
     "day-book [--from DATE] [--to DATE] [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv", "--from", "--to"},
     tools::run_day_book},
    {"profit-and-loss",
     "profit-and-loss [--from DATE] [--to DATE] [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv", "--from", "--to"},
     tools::run_profit_and_loss},
    {"balance-sheet",
     "balance-sheet [--at DATE] [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv", "--at"},
     tools::run_balance_sheet},
    {"edit-log",
     "edit-log [--from DATE] [--to DATE] [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv", "--from", "--to"},
     tools::run_edit_log},
    {"accounts",
     "accounts add ID NAME GROUP [--gstin GSTIN]",
     4,
     4,
     "add ID NAME GROUP",
     true,
     false,
     {"--gstin"},
     tools::run_accounts},
    {"post", "post [--csv] < VOUCHERS", 0, 0, "", true, false, {"--csv"}, tools::run_post},
    {"alter",
     "alter VOUCHER --user NAME < VOUCHER_JSON",
     1,
     1,
     "VOUCHER",
     true,
     true,
     {"--user"},
     tools::run_alter},
    {"cancel",
     "cancel VOUCHER --user NAME",
     1,
     1,
     "VOUCHER",
     true,
     true,
     {"--user"},
     tools::run_cancel},
    {"close", "close DATE --user NAME", 1, 1, "DATE", true, false, {"--user"}, tools::run_close},
    {"reopen", "reopen [DATE] --user NAME", 0, 1, "", true, false, {"--user"}, tools::run_close},
    {"check",
     "check [--anchor COUNT:HASH]",
     0,
     0,
     "",
     false,
     false,
     {"--anchor"},
     tools::run_check},
    {"gst-summary",
     "gst-summary --from DATE --to DATE [--by rate|hsn|gstin|tax]\n                        [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--csv", "--from", "--to", "--by"},
     tools::run_gst_summary},
    {"settings", "settings", 0, 0, "", false, false, {}, tools::run_settings},
    {"set",
     "set NAME [VALUE] --user NAME",
     1,
     2,
     "NAME [VALUE]",
     true,
     false,
     {"--user"},
     tools::run_set},
    {"invoice", "invoice [--csv] < INVOICES", 0, 0, "", true, false, {"--csv"}, tools::run_invoice},
    {"gstr1", "gstr1 --period MMYYYY", 0, 0, "", false, false, {"--period"}, tools::run_gstr1},
    {"e-invoice",
     "e-invoice VOUCHER [--port CODE] [--shipping-bill NUMBER]\n"
     "                        [--shipping-bill-date DATE] [--currency CODE] [--country CODE]",
     1,
     1,
     "VOUCHER",
     false,
     true,
     {"--port", "--shipping-bill", "--shipping-bill-date", "--currency", "--country"},
     tools::run_e_invoice},
    {"export", "export", 0, 0, "", false, false, {}, tools::run_export},
    {"checkpoint",
     "checkpoint --key KEYFILE [--origin ORIGIN]",
     0,
     0,
     "",
     true,
     false,
     {"--key", "--origin"},
     tools::run_checkpoint},
#if HALVERCOTT_HAS_DESK
    {"serve", "serve [--port N]", 0, 0, "", true, false, {"--port"}, run_serve},
#endif
#if HALVERCOTT_HAS_HEAD_OFFICE
    {"push",
     "push CONNINFO --key KEYFILE",
     1,
     1,
     "CONNINFO",
     true,
     false,
     {"--key"},
     tools::run_push},
#else
    {"push", "", 1, 1, "CONNINFO", true, false, {"--key"}, no_head_office},
#endif
};

// The usage: each command's line, then keygen's and head office's.
std::string usage_text() {
  std::string text;
  const auto line = [&text](std::string_view rest) {
    text += text.empty() ? "usage: " : "       ";
    text += "halvercott-books ";
    text += rest;
    text += "\n";
  };
  for (const BookCommand& command : kCommands) {
    if (command.name == "push") line("keygen NAME KEYFILE");
    if (!command.usage.empty()) line("FILE " + std::string(command.usage));
  }
#if HALVERCOTT_HAS_HEAD_OFFICE
  text +=
      "       halvercott-books --postgres CONNINFO setup | register-branch ... | trial-balance |\n"
      "                        statement ACCOUNT | vouchers VOUCHER_ID | check  (see --help)\n";
#endif
  return text;
}

constexpr std::string_view kHelp =
    "Reads the books kept in a store file, and signs checkpoints of them.\n"
    "\n"
    "  create               new, empty books in FILE (which must not be there)\n"
    "  trial-balance        every account with its group and balance, and the two totals\n"
    "  statement ACCOUNT    the postings on one account by date, with a running balance\n"
    "  vouchers VOUCHER_ID  the vouchers filed under that id, with their lines\n"
    "  day-book             every voucher dated in the range (today unless given)\n"
    "  profit-and-loss      the period's profit and loss account (from the start of the\n"
    "                       financial year of --to, today unless given)\n"
    "  balance-sheet        the balance sheet at the end of --at (today unless given)\n"
    "  edit-log             every alteration, cancellation, closing and reopening, with its\n"
    "                       time and user\n"
    "  accounts add         a new account; GROUP is a group's code (sundry_debtors, sales, ...)\n"
    "  post                 vouchers from standard input, JSON Lines or --csv (see the store's\n"
    "                       page for the formats)\n"
    "  alter VOUCHER        replaces the voucher with the one JSON object on standard input\n"
    "  cancel VOUCHER       cancels the voucher\n"
    "  close DATE           refuses any change dated on or before DATE; reopen, to an earlier\n"
    "                       DATE or to none, lifts it\n"
    "  --user NAME          who makes the change, kept in the edit log\n"
    "  check                the store's opening checks: the chain, each voucher's leaf, and\n"
    "                       each balance against its lines\n"
    "  --from, --to DATE    the first and last day (YYYY-MM-DD, Indian Standard Time)\n"
    "  --csv                comma-separated values, amounts in paisa\n"
    "  gst-summary          the period's GST figures from the vouchers dated in it: outward\n"
    "                       and inward supplies by rate and the tax payable (--by rate),\n"
    "                       outward supplies by HSN or SAC code (--by hsn), to each registered\n"
    "                       customer (--by gstin, a bad GSTIN marked), the tax set off (--by tax)\n"
    "  settings             the shop's GST settings: its GSTIN, names, address and the accounts\n"
    "                       its GST documents post to\n"
    "  set NAME [VALUE]     sets a setting (gst.gstin, gst.output_cgst, ...), or clears it\n"
    "  invoice              sales and purchase invoices, credit and debit notes from standard\n"
    "                       input, item by item, JSON Lines or --csv (see the GST page), taxed\n"
    "                       and posted to the accounts the settings name\n"
    "  gstr1                the month's GSTR-1 return as the GST portal's offline tool writes\n"
    "                       its JSON, for upload (--period MMYYYY)\n"
    "  e-invoice VOUCHER    the e-invoice JSON (INV-01 v1.1) of a B2B invoice or credit note,\n"
    "                       or of an export, for its IRN; set party.ACCOUNT.address, .place,\n"
    "                       .pin first; an export's port of loading, shipping bill, currency\n"
    "                       and country (ExpDtls) are given with --port, --shipping-bill,\n"
    "                       --shipping-bill-date, --currency and --country\n"
    "  export               the store's audit export, for halvercott-verify\n"
    "  checkpoint           signs a checkpoint of the books' tree with --key and prints it;\n"
    "                       --origin names the store's log when it has no origin yet\n"
    "  keygen NAME KEYFILE  writes a new signing key (only its owner may read it) and prints\n"
    "                       its verifier key, NAME+ID+KEY\n"
    "  --anchor COUNT:HASH  a saved leaf count and head hash the chain must reach\n"
#if HALVERCOTT_HAS_HEAD_OFFICE
    "  push CONNINFO        sends the books to head office, with a checkpoint signed with --key\n"
    "  --postgres CONNINFO  head office's database: setup makes its schema; register-branch a\n"
    "                       branch with its verifier key (and its role, --role, the id unless\n"
    "                       given); trial-balance, statement, vouchers across branches (or one,\n"
    "                       --branch); check re-verifies every branch and shows refused pushes\n"
#endif
    "\n"
    "Exit status: 0 when the books hold, 1 when a check fails, 2 when the file is not a store\n"
    "or cannot be read, or the arguments are wrong.\n";

int usage(std::string_view problem) {
  std::cerr << "halvercott-books: " << problem << "\n" << usage_text();
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  halvercott::tools::use_binary_standard_streams();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (const std::string_view arg : args) {
    if (arg == "--help") {
      std::cout << usage_text() << "\n" << kHelp;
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
  const auto command = std::ranges::find(kCommands, name, &BookCommand::name);
  if (command == std::end(kCommands)) return usage("unknown command " + std::string(name));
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
