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

#include "book_entry.hpp"
#include "book_reports.hpp"
#include "book_text.hpp"
#include "financial_reports.hpp"
#include "gst_entry.hpp"
#include "gst_report.hpp"
#include "halvercott/notes/signed_note.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/store/book_store.hpp"
#if HALVERCOTT_HAS_HEAD_OFFICE
#include "head_office_commands.hpp"
#endif

namespace {

using halvercott::BalancePaisa;
using halvercott::ErrorKind;
using halvercott::Paisa;
using halvercott::tools::balance_text;
using halvercott::tools::csv;
using halvercott::tools::ist_day;
using halvercott::tools::ist_time;
using halvercott::tools::left;
using halvercott::tools::magnitude;
using halvercott::tools::right;
using halvercott::tools::rupees;
using halvercott::tools::voucher_status;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "usage: halvercott-books FILE create\n"
    "       halvercott-books FILE trial-balance [--csv]\n"
    "       halvercott-books FILE statement ACCOUNT [--from DATE] [--to DATE] [--csv]\n"
    "       halvercott-books FILE vouchers VOUCHER_ID [--csv]\n"
    "       halvercott-books FILE day-book [--from DATE] [--to DATE] [--csv]\n"
    "       halvercott-books FILE profit-and-loss [--from DATE] [--to DATE] [--csv]\n"
    "       halvercott-books FILE balance-sheet [--at DATE] [--csv]\n"
    "       halvercott-books FILE edit-log [--from DATE] [--to DATE] [--csv]\n"
    "       halvercott-books FILE accounts add ID NAME GROUP [--gstin GSTIN]\n"
    "       halvercott-books FILE post [--csv] < VOUCHERS\n"
    "       halvercott-books FILE alter VOUCHER --user NAME < VOUCHER_JSON\n"
    "       halvercott-books FILE cancel VOUCHER --user NAME\n"
    "       halvercott-books FILE close DATE --user NAME\n"
    "       halvercott-books FILE reopen [DATE] --user NAME\n"
    "       halvercott-books FILE check [--anchor COUNT:HASH]\n"
    "       halvercott-books FILE gst-summary --from DATE --to DATE [--by rate|hsn|gstin|tax]\n"
    "                        [--csv]\n"
    "       halvercott-books FILE settings\n"
    "       halvercott-books FILE set NAME [VALUE] --user NAME\n"
    "       halvercott-books FILE invoice [--csv] < INVOICES\n"
    "       halvercott-books FILE gstr1 --period MMYYYY\n"
    "       halvercott-books FILE e-invoice VOUCHER\n"
    "       halvercott-books FILE export\n"
    "       halvercott-books FILE checkpoint --key KEYFILE [--origin ORIGIN]\n"
    "       halvercott-books keygen NAME KEYFILE\n"
#if HALVERCOTT_HAS_HEAD_OFFICE
    "       halvercott-books FILE push CONNINFO --key KEYFILE\n"
    "       halvercott-books --postgres CONNINFO setup | register-branch ... | trial-balance |\n"
    "                        statement ACCOUNT | vouchers VOUCHER_ID | check  (see --help)\n"
#endif
    ;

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
    "                       for its IRN; set party.ACCOUNT.address, .place, .pin first\n"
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
  std::cerr << "halvercott-books: " << problem << "\n" << kUsage;
  return kUsageError;
}

// Says why the store could not be opened and returns the status: 1 where its books do not
// hold, 2 where it is not a store or cannot be read.
int report(const halvercott::Error& error) {
  const ErrorKind kind = error.kind();
  if (kind == ErrorKind::kChainBroken || kind == ErrorKind::kAnchorMismatch ||
      kind == ErrorKind::kInconsistent) {
    std::cout << "the books do not hold: " << error.message() << "\n";
    return kFailed;
  }
  std::cerr << "halvercott-books: " << error.message() << "\n";
  return kUsageError;
}

int keygen(const std::string& name, const std::string& key_path) {
  const halvercott::Result<halvercott::NoteSigner> key = halvercott::NoteSigner::generate(name);
  if (!key) return report(key.error());
  if (halvercott::Status written = key->write_key_file(key_path); !written) {
    return report(written.error());
  }
  std::cout << key->verifier().text() << "\n";
  return 0;
}

int sign_checkpoint(halvercott::BookStore& store, const std::string& key_path) {
  const halvercott::Result<halvercott::NoteSigner> key =
      halvercott::NoteSigner::read_key_file(key_path);
  if (!key) return report(key.error());
  const halvercott::Result<std::string> note = store.sign_checkpoint(*key);
  if (!note && note.error().kind() == ErrorKind::kAnchorMismatch) {
    std::cout << "refusing to sign: " << note.error().message() << "\n";
    return kFailed;
  }
  if (!note) return report(note.error());
  std::cout << *note;
  return 0;
}

int trial_balance(halvercott::Ledger& ledger, bool as_csv) {
  const halvercott::Result<halvercott::TrialBalance> trial = ledger.trial_balance();
  if (!trial) return report(trial.error());
  halvercott::tools::print_trial_balance(std::cout, *trial, as_csv);
  return 0;
}

int statement(halvercott::Ledger& ledger, const std::string& account,
              halvercott::StatementRequest request, bool as_csv) {
  request.limit = 1000;
  bool first_page = true;
  for (;;) {
    const halvercott::Result<halvercott::StatementPage> page = ledger.statement(account, request);
    if (!page) {
      std::cerr << "halvercott-books: " << page.error().message() << "\n";
      return kUsageError;
    }
    if (first_page) {
      if (as_csv) {  // the opening balance is a row of its own, dated the period's first day
        std::cout << "date,leaf,entered_ms,voucher_id,type,narration,debit_paisa,credit_paisa,"
                     "balance_paisa\n"
                  << (request.from_ms ? halvercott::tools::ist_day(*request.from_ms) : "")
                  << ",,,,,Opening balance,0,0," << page->opening_balance_paisa << "\n";
      } else {
        std::cout << "Statement of " << account << "\n"
                  << "Opening balance " << balance_text(page->opening_balance_paisa) << "\n";
        halvercott::tools::print_statement_heading(std::cout);
      }
      first_page = false;
    }
    for (const halvercott::StatementLine& line : page->lines) {
      halvercott::tools::print_statement_line(std::cout, line, as_csv);
    }
    if (!page->next_after_leaf) return 0;
    request.after_leaf = *page->next_after_leaf;
  }
}

int vouchers(halvercott::Ledger& ledger, const std::string& voucher_id, bool as_csv) {
  const std::vector<halvercott::FiledVoucher> filed = ledger.vouchers_with_id(voucher_id);
  if (as_csv) {
    std::cout << "leaf,entered_ms,date,voucher_id,type,narration,status,account,debit_paisa,"
                 "credit_paisa\n";
  }
  for (const halvercott::FiledVoucher& f : filed) {
    halvercott::tools::print_filed_voucher(std::cout, f, as_csv);
  }
  if (filed.empty()) {
    std::cerr << "halvercott-books: no voucher is filed under " << voucher_id << "\n";
    return kFailed;
  }
  return 0;
}

}  // namespace

// How many words follow each command before its options, at least and at most.
struct Shape {
  std::string_view command;
  std::size_t least = 0;
  std::size_t most = 0;
  std::string_view needs;  // what is missing, when too few
  bool writes = false;     // changes the books
};

constexpr Shape kShapes[] = {
    {"create", 0, 0, "", true},
    {"trial-balance", 0, 0, "", false},
    {"statement", 1, 1, "ACCOUNT", false},
    {"vouchers", 1, 1, "VOUCHER_ID", false},
    {"day-book", 0, 0, "", false},
    {"profit-and-loss", 0, 0, "", false},
    {"balance-sheet", 0, 0, "", false},
    {"edit-log", 0, 0, "", false},
    {"check", 0, 0, "", false},
    {"gst-summary", 0, 0, "", false},
    {"export", 0, 0, "", false},
    {"checkpoint", 0, 0, "", true},
    {"push", 1, 1, "CONNINFO", true},
    {"accounts", 4, 4, "add ID NAME GROUP", true},
    {"post", 0, 0, "", true},
    {"alter", 1, 1, "VOUCHER", true},
    {"cancel", 1, 1, "VOUCHER", true},
    {"close", 1, 1, "DATE", true},
    {"reopen", 0, 1, "", true},
    {"settings", 0, 0, "", false},
    {"set", 1, 2, "NAME [VALUE]", true},
    {"invoice", 0, 0, "", true},
    {"gstr1", 0, 0, "", false},
    {"e-invoice", 1, 1, "VOUCHER", false},
};

// Which options each command takes.
bool takes(std::string_view command, std::string_view option) {
  const auto among = [command](std::initializer_list<std::string_view> commands) {
    return std::ranges::find(commands, command) != commands.end();
  };
  if (option == "--csv") {
    return !among({"check", "export", "checkpoint", "accounts", "alter", "cancel", "close",
                   "reopen", "push", "settings", "set", "gstr1", "e-invoice"});
  }
  if (option == "--from" || option == "--to") {
    return among({"statement", "gst-summary", "day-book", "profit-and-loss", "edit-log"});
  }
  if (option == "--at") return command == "balance-sheet";
  if (option == "--user") return among({"alter", "cancel", "close", "reopen", "set"});
  if (option == "--gstin") return command == "accounts";
  if (option == "--key") return command == "checkpoint" || command == "push";
  if (option == "--origin") return command == "checkpoint";
  if (option == "--anchor") return command == "check";
  if (option == "--by") return command == "gst-summary";
  if (option == "--period") return command == "gstr1";
  return false;
}

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (const std::string_view arg : args) {
    if (arg == "--help") {
      std::cout << kUsage << "\n" << kHelp;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "halvercott-books " << HALVERCOTT_VERSION << "\n";
      return 0;
    }
  }
  if (!args.empty() && args[0] == "keygen") {
    if (args.size() != 3) return usage("keygen needs NAME and KEYFILE");
    return keygen(std::string(args[1]), std::string(args[2]));
  }
#if HALVERCOTT_HAS_HEAD_OFFICE
  if (!args.empty() && args[0] == "--postgres") {
    return halvercott::tools::head_office_command({args.begin() + 1, args.end()});
  }
#endif
  if (args.size() < 2) return usage("a store FILE and a command are needed");
  const std::string path(args[0]);
  const std::string_view command = args[1];
  const auto shape = std::ranges::find(kShapes, command, &Shape::command);
  if (shape == std::end(kShapes)) return usage("unknown command " + std::string(command));
  std::size_t at = 2;
  std::vector<std::string> words;
  while (at < args.size() && words.size() < shape->most && !args[at].starts_with("--")) {
    words.emplace_back(args[at++]);
  }
  if (words.size() < shape->least) {
    return usage(std::string(command) + " needs " + std::string(shape->needs));
  }
  if (command == "accounts" && words[0] != "add") return usage("accounts needs add ID NAME GROUP");
  bool as_csv = false;
  halvercott::StatementRequest range;
  std::optional<std::int64_t> at_ms;
  std::optional<std::string> user;
  std::optional<std::string> gstin;
  halvercott::StoreOptions options;
  options.read_only = !shape->writes;
  std::string key_path;
  std::string_view by = "rate";
  std::optional<std::pair<int, int>> period;  // year, month
  for (; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!takes(command, arg)) return usage("unknown option " + std::string(arg));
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
      if (by != "rate" && by != "hsn" && by != "gstin" && by != "tax") {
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

  if ((command == "checkpoint" || command == "push") && key_path.empty()) {
    return usage(std::string(command) + " needs --key KEYFILE");
  }
  if (command == "gstr1" && !period) return usage("gstr1 needs --period MMYYYY");
  if (command == "gst-summary" && (!range.from_ms || !range.to_ms)) {
    return usage("gst-summary needs --from DATE and --to DATE");
  }
  if (takes(command, "--user") && (!user || user->empty())) {
    return usage(std::string(command) + " needs --user NAME: every change names who made it");
  }
  std::optional<halvercott::BookDay> through;
  if (!words.empty() && (command == "close" || command == "reopen")) {
    through = halvercott::parse_day(words[0]);
    if (!through) return usage(std::string(command) + ": DATE is YYYY-MM-DD");
  }
  // Books are made only by `create`, and never over a file that is there.
  if (std::error_code error; std::filesystem::exists(path, error) != (command != "create")) {
    std::cerr << "halvercott-books: " << path
              << (command == "create" ? ": the file is there already\n" : ": no such file\n");
    return kUsageError;
  }
  halvercott::Result<halvercott::BookStore> store =
      halvercott::BookStore::open(path, std::move(options));
  if (!store) return report(store.error());
  halvercott::Ledger& ledger = store->ledger();
  // Today, in India, for the reports' days not given.
  const std::int64_t today_ms = halvercott::unix_millis(std::chrono::system_clock::now());
  const halvercott::BookDay today = halvercott::day_of(today_ms);
  const std::int64_t to_ms = range.to_ms.value_or(halvercott::last_ms(today));
  int status = 0;
  if (command == "create") {
    std::cout << "new books in " << path << "\n";
  } else if (command == "check") {
    const halvercott::SpineAnchor head = store->bus().spine().anchor();
    std::cout << "the books hold: " << ledger.accounts().size() << " accounts, "
              << ledger.voucher_count() << " vouchers, " << head.leaf_count << " leaves, head "
              << head.head_hash << "\n";
  } else if (command == "export") {
    if (halvercott::Status written =
            halvercott::write_audit_export(std::cout, store->bus().spine());
        !written) {
      status = report(written.error());
    }
  } else if (command == "checkpoint") {
    status = sign_checkpoint(*store, key_path);
  } else if (command == "push") {
#if HALVERCOTT_HAS_HEAD_OFFICE
    status = halvercott::tools::push_to_head_office(*store, words[0], key_path);
#else
    std::cerr << "halvercott-books: this build has no head office (libpq was not found)\n";
    status = kUsageError;
#endif
  } else if (command == "gst-summary") {
    status = halvercott::tools::gst_report(ledger, *range.from_ms, *range.to_ms, by, as_csv);
  } else if (command == "trial-balance") {
    status = trial_balance(ledger, as_csv);
  } else if (command == "statement") {
    status = statement(ledger, words[0], range, as_csv);
  } else if (command == "vouchers") {
    status = vouchers(ledger, words[0], as_csv);
  } else if (command == "day-book") {
    status = halvercott::tools::print_day_book(
        std::cout, ledger, range.from_ms.value_or(halvercott::first_ms(today)), to_ms, as_csv);
  } else if (command == "profit-and-loss") {
    const std::int64_t from_ms = range.from_ms.value_or(
        halvercott::first_ms(halvercott::financial_year_start(halvercott::day_of(to_ms))));
    status = halvercott::tools::print_profit_and_loss(std::cout, ledger, from_ms, to_ms, as_csv);
  } else if (command == "balance-sheet") {
    status = halvercott::tools::print_balance_sheet(
        std::cout, ledger, at_ms.value_or(halvercott::last_ms(today)), as_csv);
  } else if (command == "edit-log") {
    status =
        halvercott::tools::print_edit_log(std::cout, ledger, range.from_ms, range.to_ms, as_csv);
  } else if (command == "accounts") {
    status = halvercott::tools::add_account(std::cout, ledger, words[1], words[2], words[3],
                                            std::move(gstin));
  } else if (command == "post") {
    status = halvercott::tools::post_entered(std::cout, ledger, std::cin, as_csv);
  } else if (command == "invoice") {
    status = halvercott::tools::post_invoices(std::cout, *store, std::cin, as_csv);
  } else if (command == "gstr1") {
    status = halvercott::tools::write_gstr1(std::cout, *store, period->first, period->second);
  } else if (command == "settings") {
    status = halvercott::tools::print_settings(std::cout, *store);
  } else if (command == "set") {
    status = halvercott::tools::set_setting(
        std::cout, *store, words[0],
        words.size() > 1 ? std::optional<std::string>(words[1]) : std::nullopt, *user);
  } else if (command == "close" || command == "reopen") {
    status = halvercott::tools::close(std::cout, ledger, through, *user);
  } else if (const std::optional<std::uint64_t> leaf =
                 halvercott::tools::voucher_leaf(ledger, words[0]);
             !leaf) {
    status = kFailed;
  } else if (command == "e-invoice") {
    status = halvercott::tools::write_e_invoice(std::cout, *store, *leaf);
  } else if (command == "alter") {
    status = halvercott::tools::alter_entered(std::cout, ledger, *leaf, std::cin, *user);
  } else {
    status = halvercott::tools::cancel(std::cout, ledger, *leaf, *user);
  }
  std::cout.flush();
  return status;
}
