/*
 * Runs the commands that work with head office's database and turns each result into an exit
 * status. head_office_command sorts its arguments into words and options, checks both against the
 * command, and only then connects, so a malformed command line opens no connection. The connected
 * HeadOffice is then passed to one of the small printing functions or used in place. Reports go to
 * standard output; problems go to standard error through usage or failed, which also choose the
 * status. Pushing takes a separate path, from a local store and a key file, without the argument
 * parsing here.
 */
#include "books/head_office_commands.hpp"

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <tuple>

#include "halvercott/head_office/head_office.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "text/book_reports.hpp"
#include "text/book_text.hpp"

namespace halvercott::tools {

namespace {

int usage(std::string_view problem) {
  std::cerr << "halvercott-books: " << problem << "\n" << kHeadOfficeUsage;
  return kUsageError;
}

// Four kinds of error give kFailed: a mismatched anchor, something untrusted, something
// inconsistent, or a denied permission. Every other kind gives kUsageError, so a new ErrorKind
// that should count as a failure has to be added to this test.
int failed(const Error& error) {
  std::cerr << "halvercott-books: " << error.message() << "\n";
  const ErrorKind kind = error.kind();
  return kind == ErrorKind::kAnchorMismatch || kind == ErrorKind::kUntrusted ||
                 kind == ErrorKind::kInconsistent || kind == ErrorKind::kPermissionDenied
             ? kFailed
             : kUsageError;
}

int statement(HeadOffice& office, const std::string& account, std::optional<std::int64_t> from,
              std::optional<std::int64_t> to, const std::optional<std::string>& branch,
              bool as_csv) {
  const Result<std::vector<BranchStatementLine>> lines =
      office.statement(account, from, to, branch);
  if (!lines) return failed(lines.error());
  if (as_csv) {
    // No line break is written here, so the heading constant has to bring its own.
    std::cout << "branch," << kStatementCsvHeading;
  } else {
    // The width 14 is repeated for the rows below; both must change together or the columns drift
    // apart.
    std::cout << "Statement of " << account << " across branches\n" << left("Branch", 14) << "  ";
    print_statement_heading(std::cout);
  }
  for (const BranchStatementLine& branch_line : *lines) {
    if (as_csv) {
      std::cout << csv(branch_line.branch_id) << ',';
    } else {
      std::cout << left(branch_line.branch_id, 14) << "  ";
    }
    print_statement_line(std::cout, branch_line.line, as_csv);
  }
  return 0;
}

int vouchers(HeadOffice& office, const std::string& voucher_id,
             const std::optional<std::string>& branch, bool as_csv) {
  const Result<std::vector<BranchVoucher>> found = office.vouchers(voucher_id, branch);
  if (!found) return failed(found.error());
  // The accounts' names as the trial balance across the branches gives them.
  const Result<TrialBalance> trial = office.trial_balance(branch);
  // Both queries finish before anything is printed, so an error in either leaves standard output
  // empty.
  if (!trial) return failed(trial.error());
  // The transparent std::less<> lets find take the string_view directly, without building a string
  // for each lookup.
  std::map<std::string, std::string, std::less<>> named;
  for (const LedgerAccount& account : trial->accounts) named.emplace(account.id, account.name);
  // The lambda holds named by reference, so it must not outlive this function. An id the trial
  // balance lacks gives an empty name.
  const AccountNames names = [&named](std::string_view id) {
    const auto found_name = named.find(id);
    return found_name == named.end() ? std::string() : found_name->second;
  };
  if (as_csv) std::cout << "branch," << kFiledVoucherCsvHeading;
  for (const BranchVoucher& branch_voucher : *found) {
    print_filed_voucher(
        std::cout, branch_voucher.filed, as_csv, names,
        as_csv ? csv(branch_voucher.branch_id) + "," : branch_voucher.branch_id + "  ");
  }
  // Finding nothing is a failure here, whereas a statement with no lines returns 0.
  if (found->empty()) {
    std::cerr << "halvercott-books: no branch has a voucher under " << voucher_id << "\n";
    return kFailed;
  }
  return 0;
}

// Goes through every branch even after one fails; status is set to kFailed by the first problem
// and never set back. Only the first fault of a branch is printed, but all its forks are. A branch
// whose books hold still makes the command fail if it has a refused push on record.
int check(HeadOffice& office, const std::optional<std::string>& branch) {
  const Result<std::vector<BranchCheck>> checked = office.check(branch);
  if (!checked) return failed(checked.error());
  int status = 0;
  for (const BranchCheck& found : *checked) {
    std::cout << found.branch_id << ": " << found.leaves << " leaves, " << found.checkpoints
              << " checkpoints: ";
    if (found.faults.empty()) {
      std::cout << "the books hold\n";
    } else {
      status = kFailed;
      std::cout << "the books do not hold: " << found.faults.front() << "\n";
    }
    for (const ForkEvidence& fork : found.forks) {
      status = kFailed;
      std::cout << found.branch_id << ": a push was refused: " << fork.reason << "\n"
                << "  head office held:\n"
                << (fork.held_note.empty() ? "    (no checkpoint)\n" : "") << fork.held_note
                << "  the branch offered:\n"
                << fork.offered_note;
    }
  }
  return status;
}

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what lets other files link to this one.
const std::string_view kHeadOfficeUsage =
    "       halvercott-books FILE push CONNINFO --key KEYFILE\n"
    "       halvercott-books --postgres CONNINFO setup\n"
    "       halvercott-books --postgres CONNINFO register-branch ID NAME ORIGIN VERIFIER_KEY\n"
    "                        [--role ROLE]\n"
    "       halvercott-books --postgres CONNINFO trial-balance [--branch ID] [--csv]\n"
    "       halvercott-books --postgres CONNINFO statement ACCOUNT [--from DATE] [--to DATE]\n"
    "                        [--branch ID] [--csv]\n"
    "       halvercott-books --postgres CONNINFO vouchers VOUCHER_ID [--branch ID] [--csv]\n"
    "       halvercott-books --postgres CONNINFO check [--branch ID]\n";

// The key is read first, so an unreadable key file ends the command before push_books is called.
int push_to_head_office(BookStore& store, const std::string& conninfo,
                        const std::string& key_path) {
  const Result<NoteSigner> key = NoteSigner::read_key_file(key_path);
  if (!key) return failed(key.error());
  const Result<PushResult> pushed = push_books(store, *key, conninfo);
  if (!pushed) return failed(pushed.error());
  std::cout << "head office holds " << pushed->held << " leaves of " << store.origin() << " ("
            << pushed->pushed << " pushed now)\n";
  return 0;
}

int head_office_command(const std::vector<std::string_view>& args) {
  if (args.size() < 2) return usage("--postgres needs CONNINFO and a command");
  const std::string conninfo(args[0]);
  const std::string_view command = args[1];
  std::vector<std::string> words;
  std::optional<std::string> branch;
  std::optional<std::string> role;
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
  bool as_csv = false;
  // Words and options may come in any order, and a repeated option keeps its last value. For
  // example, `CONNINFO statement CASH --branch B1 --csv` leaves CASH as the one word, branch as B1
  // and as_csv true.
  for (std::size_t at = 2; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (!arg.starts_with("--")) {
      words.emplace_back(arg);
      continue;
    }
    if (arg == "--csv") {
      as_csv = true;
      continue;
    }
    // Keeps the ++at below in range: with five arguments and an option at index 4, 4 + 1 equals 5
    // and the command is refused.
    if (at + 1 == args.size()) return usage(std::string(arg) + " needs a value");
    const std::string value(args[++at]);
    if (arg == "--branch") {
      branch = value;
    } else if (arg == "--role") {
      role = value;
    } else if (arg == "--from" || arg == "--to") {
      // --from becomes the first millisecond of its day and --to the last, so both days are
      // covered whole and the same date for both means that one day.
      const std::optional<BookDay> day = read_day(value);
      if (!day) return usage(std::string(arg) + " is a date, YYYY-MM-DD or DD-MM-YYYY");
      (arg == "--from" ? from : to) = arg == "--from" ? first_ms(*day) : last_ms(*day);
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  // Gives 0 when the count fits; otherwise it prints the usage and gives that status, which is
  // kept in wrong and returned after the chain.
  const auto needs = [&](std::size_t count, std::string_view what) {
    return words.size() == count ? 0 : usage(std::string(command) + " needs " + std::string(what));
  };
  int wrong = 0;
  if (command == "setup" || command == "trial-balance" || command == "check") {
    wrong = needs(0, "no words");
  } else if (command == "register-branch") {
    wrong = needs(4, "ID NAME ORIGIN VERIFIER_KEY");
  } else if (command == "statement") {
    wrong = needs(1, "ACCOUNT");
  } else if (command == "vouchers") {
    wrong = needs(1, "VOUCHER_ID");
  } else {
    return usage("unknown command " + std::string(command));
  }
  if (wrong != 0) return wrong;
  // An option a command does not take is refused, never passed over.
  const bool reads = command == "trial-balance" || command == "statement" || command == "vouchers";
  // Each row holds whether the option was given, its name, and whether this command takes it. For
  // `check --csv`, as_csv is true and reads is false, so the last row refuses it. The rows must
  // all deduce the same tuple type, or the braced list will not compile.
  for (const auto& [given, name, takes] :
       {std::tuple{branch.has_value(), "--branch", reads || command == "check"},
        std::tuple{role.has_value(), "--role", command == "register-branch"},
        std::tuple{from.has_value() || to.has_value(), "--from and --to", command == "statement"},
        std::tuple{as_csv, "--csv", reads}}) {
    if (given && !takes) return usage(std::string(command) + " takes no " + name);
  }
  Result<HeadOffice> office = HeadOffice::connect(conninfo);
  if (!office) return failed(office.error());
  if (command == "setup") {
    if (Status made = office->create_schema(); !made) return failed(made.error());
    std::cout << "head office's schema is made\n";
    return 0;
  }
  if (command == "register-branch") {
    // The four words are there because needs(4, ...) passed above. Without --role, the branch's ID
    // serves as its role too.
    if (Status registered = office->register_branch(
            {words[0], words[1], words[2], words[3], role.value_or(words[0])});
        !registered) {
      return failed(registered.error());
    }
    std::cout << "branch " << words[0] << " registered; it connects as role "
              << role.value_or(words[0]) << "\n";
    return 0;
  }
  if (command == "trial-balance") {
    const Result<TrialBalance> trial = office->trial_balance(branch);
    if (!trial) return failed(trial.error());
    print_trial_balance(std::cout, *trial, as_csv);
    return 0;
  }
  if (command == "statement") return statement(*office, words[0], from, to, branch, as_csv);
  if (command == "vouchers") return vouchers(*office, words[0], branch, as_csv);
  // Only check can reach this line, since unknown commands were refused above. A new command added
  // to the word-count chain must also be handled before here, or it would run as check.
  return check(*office, branch);
}

// Reads words[0] as CONNINFO without a test, so the word count must be settled before this is
// called.
int run_push(BookArgs& args) {
  return push_to_head_office(args.store, args.words[0], args.key_path);
}

}  // namespace halvercott::tools
