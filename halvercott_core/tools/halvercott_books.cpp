// halvercott-books: reads books kept in a store file, and signs checkpoints of them.
//
//   halvercott-books FILE trial-balance [--csv]
//   halvercott-books FILE statement ACCOUNT [--from DATE] [--to DATE] [--csv]
//   halvercott-books FILE vouchers VOUCHER_ID [--csv]
//   halvercott-books FILE check [--anchor COUNT:HASH]
//   halvercott-books FILE gst-summary --from DATE --to DATE [--by rate|hsn|gstin|tax] [--csv]
//   halvercott-books FILE export
//   halvercott-books FILE checkpoint --key KEYFILE [--origin ORIGIN]
//   halvercott-books keygen NAME KEYFILE
//   halvercott-books --help | --version
//
// Amounts are printed in rupees with the Indian grouping (12,34,567.89), or with --csv as
// comma-separated values in paisa. DATE is YYYY-MM-DD, a day in Indian Standard Time (UTC+05:30),
// the time every posting is shown in. `check` runs the store's opening checks: status 0 when the
// books hold, 1 when a check fails (naming it), 2 for a file that is not a store or cannot be
// read, or wrong arguments. `export` writes the store's audit export. `checkpoint` signs a
// checkpoint of the books with the key in KEYFILE and prints it (status 1 when the books do not
// extend the last checkpoint they signed); it is the one command that writes to the store, to
// keep the checkpoint. `keygen` writes a new private key to KEYFILE, readable by its owner
// alone, and prints its verifier key.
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

#include "book_reports.hpp"
#include "book_text.hpp"
#include "gst_report.hpp"
#include "halvercott/spine/audit_export.hpp"
#include "halvercott/spine/signed_note.hpp"
#include "halvercott/store/book_store.hpp"

namespace {

using halvercott::BalancePaisa;
using halvercott::ErrorKind;
using halvercott::Paisa;
using halvercott::tools::balance_text;
using halvercott::tools::csv;
using halvercott::tools::day_start;
using halvercott::tools::ist_time;
using halvercott::tools::kDayMs;
using halvercott::tools::left;
using halvercott::tools::magnitude;
using halvercott::tools::right;
using halvercott::tools::rupees;

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kUsage =
    "usage: halvercott-books FILE trial-balance [--csv]\n"
    "       halvercott-books FILE statement ACCOUNT [--from DATE] [--to DATE] [--csv]\n"
    "       halvercott-books FILE vouchers VOUCHER_ID [--csv]\n"
    "       halvercott-books FILE check [--anchor COUNT:HASH]\n"
    "       halvercott-books FILE gst-summary --from DATE --to DATE [--by rate|hsn|gstin|tax]\n"
    "                        [--csv]\n"
    "       halvercott-books FILE export\n"
    "       halvercott-books FILE checkpoint --key KEYFILE [--origin ORIGIN]\n"
    "       halvercott-books keygen NAME KEYFILE\n";

constexpr std::string_view kHelp =
    "Reads the books kept in a store file, and signs checkpoints of them.\n"
    "\n"
    "  trial-balance        every account with its group and balance, and the two totals\n"
    "  statement ACCOUNT    the postings on one account, oldest first, with a running balance\n"
    "  vouchers VOUCHER_ID  the vouchers filed under that id, with their lines\n"
    "  check                the store's opening checks: the chain, each voucher's leaf, and\n"
    "                       each balance against its lines\n"
    "  --from, --to DATE    the first and last day (YYYY-MM-DD, Indian Standard Time)\n"
    "  --csv                comma-separated values, amounts in paisa\n"
    "  gst-summary          the period's GST figures from the vouchers dated in it: outward\n"
    "                       and inward supplies by rate and the tax payable (--by rate),\n"
    "                       outward supplies by HSN or SAC code (--by hsn), to each registered\n"
    "                       customer (--by gstin, a bad GSTIN marked), the tax set off (--by tax)\n"
    "  export               the store's audit export, for halvercott-verify\n"
    "  checkpoint           signs a checkpoint of the books' tree with --key and prints it;\n"
    "                       --origin names the store's log when it has no origin yet\n"
    "  keygen NAME KEYFILE  writes a new signing key (only its owner may read it) and prints\n"
    "                       its verifier key, NAME+ID+KEY\n"
    "  --anchor COUNT:HASH  a saved leaf count and head hash the chain must reach\n"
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
      if (as_csv) {
        std::cout << "leaf,time_ms,voucher_id,type,narration,debit_paisa,credit_paisa,"
                     "balance_paisa\n";
      } else {
        std::cout << "Statement of " << account << "\n"
                  << "Opening balance " << balance_text(page->opening_balance_paisa) << "\n"
                  << left("Date", 16) << "  " << left("Voucher", 14) << "  " << left("Type", 4)
                  << "  " << left("Narration", 24) << "  " << right("Debit", 16) << "  "
                  << right("Credit", 16) << "  " << right("Balance", 19) << "\n";
      }
      first_page = false;
    }
    for (const halvercott::StatementLine& line : page->lines) {
      const std::string type(voucher_type_text(line.voucher_type));
      if (as_csv) {
        std::cout << line.leaf.index << ',' << line.leaf.timestamp_ms << ',' << csv(line.voucher_id)
                  << ',' << type << ',' << csv(line.narration) << ',' << line.debit_paisa << ','
                  << line.credit_paisa << ',' << line.balance_paisa << "\n";
      } else {
        std::cout << ist_time(line.leaf.timestamp_ms) << "  " << left(line.voucher_id, 14) << "  "
                  << left(type, 4) << "  " << left(line.narration, 24) << "  "
                  << right(line.debit_paisa ? rupees(line.debit_paisa) : "", 16) << "  "
                  << right(line.credit_paisa ? rupees(line.credit_paisa) : "", 16) << "  "
                  << right(balance_text(line.balance_paisa), 19) << "\n";
      }
    }
    if (!page->next_after_leaf) return 0;
    request.after_leaf = *page->next_after_leaf;
  }
}

int vouchers(halvercott::Ledger& ledger, const std::string& voucher_id, bool as_csv) {
  const std::vector<halvercott::FiledVoucher> filed = ledger.vouchers_with_id(voucher_id);
  if (as_csv)
    std::cout << "leaf,time_ms,voucher_id,type,narration,account,debit_paisa,credit_paisa\n";
  for (const halvercott::FiledVoucher& f : filed) {
    const halvercott::Voucher& v = f.voucher;
    const std::string type(voucher_type_text(v.voucher_type));
    if (!as_csv) {
      std::cout << "leaf " << f.leaf.index << "  " << ist_time(f.leaf.timestamp_ms) << "  "
                << v.voucher_id << "  " << type << "  " << v.narration << "\n";
    }
    for (const halvercott::VoucherEntry& e : v.entries) {
      if (as_csv) {
        std::cout << f.leaf.index << ',' << f.leaf.timestamp_ms << ',' << csv(v.voucher_id) << ','
                  << type << ',' << csv(v.narration) << ',' << csv(e.ledger_id) << ','
                  << (e.is_debit ? e.amount_paisa : 0) << ',' << (e.is_debit ? 0 : e.amount_paisa)
                  << "\n";
      } else {
        std::cout << "  " << left(e.ledger_id, 20) << "  "
                  << right(e.is_debit ? rupees(e.amount_paisa) : "", 16) << "  "
                  << right(e.is_debit ? "" : rupees(e.amount_paisa), 16) << "\n";
      }
    }
  }
  if (filed.empty()) {
    std::cerr << "halvercott-books: no voucher is filed under " << voucher_id << "\n";
    return kFailed;
  }
  return 0;
}

}  // namespace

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
  if (args.size() < 2) return usage("a store FILE and a command are needed");
  const std::string path(args[0]);
  const std::string_view command = args[1];
  std::size_t at = 2;
  std::string subject;
  if (command == "statement" || command == "vouchers") {
    if (at == args.size()) {
      return usage(std::string(command) +
                   (command == "statement" ? " needs ACCOUNT" : " needs VOUCHER_ID"));
    }
    subject = std::string(args[at++]);
  } else if (command != "trial-balance" && command != "check" && command != "export" &&
             command != "checkpoint" && command != "gst-summary") {
    return usage("unknown command " + std::string(command));
  }
  bool as_csv = false;
  halvercott::StatementRequest range;
  halvercott::StoreOptions options;
  options.read_only = command != "checkpoint";  // only a checkpoint is kept in the store
  std::string key_path;
  std::string_view by = "rate";
  for (; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    const bool takes_value = arg == "--from" || arg == "--to" || arg == "--anchor" ||
                             arg == "--key" || arg == "--origin" || arg == "--by";
    if (takes_value && at + 1 == args.size()) return usage(std::string(arg) + " needs a value");
    if (arg == "--csv" && command != "check" && command != "export" && command != "checkpoint") {
      as_csv = true;
    } else if (arg == "--by" && command == "gst-summary") {
      by = args[++at];
      if (by != "rate" && by != "hsn" && by != "gstin" && by != "tax") {
        return usage("--by is rate, hsn, gstin or tax");
      }
    } else if ((arg == "--from" || arg == "--to") &&
               (command == "statement" || command == "gst-summary")) {
      const std::optional<std::int64_t> start = day_start(args[++at]);
      if (!start) return usage(std::string(arg) + " is a date, YYYY-MM-DD");
      if (arg == "--from") {
        range.from_ms = *start;
      } else {
        range.to_ms = *start + kDayMs - 1;
      }
    } else if (arg == "--key" && command == "checkpoint") {
      key_path = std::string(args[++at]);
    } else if (arg == "--origin" && command == "checkpoint") {
      options.origin = std::string(args[++at]);
    } else if (arg == "--anchor" && command == "check") {
      halvercott::Result<halvercott::SpineAnchor> anchor = halvercott::parse_anchor(args[++at]);
      if (!anchor) return usage(anchor.error().message());
      options.anchor = std::move(*anchor);
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }

  if (command == "checkpoint" && key_path.empty()) return usage("checkpoint needs --key KEYFILE");
  if (command == "gst-summary" && (!range.from_ms || !range.to_ms)) {
    return usage("gst-summary needs --from DATE and --to DATE");
  }
  if (std::error_code error; !std::filesystem::exists(path, error)) {
    std::cerr << "halvercott-books: " << path << ": no such file\n";  // never made here
    return kUsageError;
  }
  halvercott::Result<halvercott::BookStore> store =
      halvercott::BookStore::open(path, std::move(options));
  if (!store) return report(store.error());
  halvercott::Ledger& ledger = store->ledger();
  int status = 0;
  if (command == "check") {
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
  } else if (command == "gst-summary") {
    status = halvercott::tools::gst_report(ledger, *range.from_ms, *range.to_ms, by, as_csv);
  } else if (command == "trial-balance") {
    status = trial_balance(ledger, as_csv);
  } else if (command == "statement") {
    status = statement(ledger, subject, range, as_csv);
  } else {
    status = vouchers(ledger, subject, as_csv);
  }
  std::cout.flush();
  return status;
}
