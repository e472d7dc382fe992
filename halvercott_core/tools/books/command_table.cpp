// The commands of `halvercott-books FILE ...`: each one's name, usage line, words and options
// and handler, in the order the usage lists them, and the usage and help they make.
#include "books/command_table.hpp"

#include <string>

#include "books/backup_commands.hpp"
#include "books/book_entry.hpp"
#include "books/e_way_commands.hpp"
#include "books/gst_entry.hpp"
#include "books/gstr2b_commands.hpp"
#include "books/report_commands.hpp"
#include "books/store_checkpoints.hpp"
#include "books/user_commands.hpp"
#if HALVERCOTT_HAS_HEAD_OFFICE
#include "books/head_office_commands.hpp"
#endif
#if HALVERCOTT_HAS_DESK
#include "desk/desk.hpp"
#endif

namespace halvercott::tools {

namespace {

#if !HALVERCOTT_HAS_HEAD_OFFICE
// Stands in for push when the build has no head office. The command keeps its place in the table,
// so that typing it gets this reason and status 2 instead of being taken for an unknown command.
// Its usage there is empty, which makes usage_text leave it out of the list.
int no_head_office(BookArgs&) {
  std::cerr << "halvercott-books: this build has no head office (libpq was not found)\n";
  return kUsageError;
}
#endif

#if HALVERCOTT_HAS_DESK
// Fits the desk to the handler type the table holds: serve_desk takes its parts one by one, while
// a BookHandler gets the whole BookArgs. The port and the user are passed on as optionals, since
// serve can be run without either, and the status is the desk's own.
int run_serve(BookArgs& args) {
  return tools::serve_desk(args.store, args.path, args.port, args.user, args.open);
}
#endif

// Every command of `halvercott-books FILE ...`, in the order the usage lists them.
constexpr BookCommand kCommands[] = {
    {"create",
     "create [--shop --gstin GSTIN --name LEGAL_NAME [--trade-name NAME]\n"
     "                        --address ADDRESS --place TOWN --pin PIN [--year-start DATE]]",
     0,
     0,
     "",
     true,
     false,
     {"--shop", "--gstin", "--name", "--trade-name", "--address", "--place", "--pin",
      "--year-start"},
     tools::run_create},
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
     "accounts add ID NAME GROUP [--gstin GSTIN] | accounts groups",
     1,
     4,
     "add ID NAME GROUP, or groups",
     true,
     false,
     {"--gstin"},
     tools::run_accounts},
    {"parties",
     "parties [add ID NAME --group sundry_debtors|sundry_creditors [--gstin GSTIN]\n"
     "                        [--address ADDRESS --place TOWN --pin PIN]] [--csv]",
     0,
     3,
     "",
     true,
     false,
     {"--group", "--gstin", "--address", "--place", "--pin", "--csv"},
     tools::run_parties},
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
    {"e-way-bill",
     "e-way-bill VOUCHER... --distance KM [--vehicle NUMBER] [--mode road|rail|air|ship]\n"
     "                        [--transporter GSTIN] [--transport-document NUMBER DATE] [--force]\n"
     "       halvercott-books FILE e-way-bill VOUCHER --number N --valid-until DATE",
     1,
     100,
     "VOUCHER",
     true,
     false,
     {"--distance", "--vehicle", "--mode", "--transporter", "--transport-document", "--force",
      "--number", "--valid-until", "--user"},
     tools::run_e_way_bill},
    {"e-way-bills",
     "e-way-bills --from DATE --to DATE [--csv]",
     0,
     0,
     "",
     false,
     false,
     {"--from", "--to", "--csv"},
     tools::run_e_way_bills},
    {"gstr2b",
     "gstr2b import < GSTR2B.json | reconcile --period MMYYYY [--csv] |\n"
     "                        pair GSTIN NUMBER VOUCHER --period MMYYYY",
     1,
     4,
     "import, reconcile or pair",
     true,
     false,
     {"--period", "--csv", "--user"},
     tools::run_gstr2b},
    {"gstr3b",
     "gstr3b --period MMYYYY [--text]",
     0,
     0,
     "",
     false,
     false,
     {"--period", "--text"},
     tools::run_gstr3b},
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
    {"users",
     "users [add NAME --role owner|accountant|counter | remove NAME | sign-in NAME]",
     0,
     2,
     "",
     true,
     false,
     {"--role"},
     tools::run_users},
    {"backup", "backup DEST", 1, 1, "DEST", false, false, {}, tools::run_backup},
    {"restore", "restore BACKUP --user NAME", 1, 1, "BACKUP", true, false, {"--user"}, nullptr},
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
    {"serve",
     "serve [--port N] [--user OWNER] [--open]",
     0,
     0,
     "",
     true,
     false,
     {"--port", "--user", "--open"},
     run_serve},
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
}  // namespace

// The span looks at a constexpr array with static storage, so it and the names in it can be kept
// for the life of the program. Check `run` before calling it: restore has none, because
// restore_books must work before the books are opened, when there is no BookStore to put in a
// BookArgs. `writes` belongs to the command and not to its form, so a plain `parties` listing
// opens the store for writing just as `parties add` does. Entries leave unused option slots empty,
// and there is room for ten.
std::span<const BookCommand> book_commands() { return kCommands; }

// The prefix is put before the first line only. A usage of several lines therefore carries its own
// indentation, and where a later line is a second form of the command, as for e-way-bill, it
// spells out "halvercott-books FILE" itself.
std::string command_usage(const BookCommand& command) {
  return "usage: halvercott-books FILE " + std::string(command.usage) + "\n";
}

// Finds the command's help by reading the layout of kBookHelp, so the help is written once and has
// no index to keep in step. The result is empty when no paragraph opens with the command's name. A
// command with several paragraphs, such as accounts with its add and groups, gets them all, in the
// order they stand.
std::string command_help(const BookCommand& command) {
  // The help's paragraph of the command: the line that names it and the lines that go on it.
  std::string out;
  // Whether the current line belongs to the command. It changes only at a line that opens a
  // paragraph, so continuation lines go with the opening line above them.
  bool in = false;
  for (std::size_t at = 0; at < kBookHelp.size();) {
    const std::size_t end = kBookHelp.find('\n', at);
    const std::string_view line = kBookHelp.substr(at, end - at);
    // On a last line without a newline, find gives npos; substr then takes the rest, and setting
    // `at` to the size ends the loop. Adding 1 to npos would wrap to 0 and start over.
    at = end == std::string_view::npos ? kBookHelp.size() : end + 1;
    // A paragraph opens with exactly two spaces and then its name. Continuation lines are indented
    // further, so their third character is a space. The size is tested before line[2] is read.
    if (line.starts_with("  ") && line.size() > 2 && line[2] != ' ') {
      // The name runs to the next space: "  statement ACCOUNT ..." gives "statement". Comparing
      // the whole name keeps e-way-bill apart from e-way-bills. An option's paragraph, such as "
      // --user NAME", gives "--user", which matches no command and so ends the one before it.
      const std::string_view named = line.substr(2, line.find(' ', 2) - 2);
      in = named == command.name;
    }
    if (in) out += std::string(line) + "\n";
  }
  return out;
}

// Checks the words of commands that have more than one form, where the table's least and most are
// too loose: accounts allows one to four words, so `accounts add CASH` would pass the count with
// two words short. The handlers index the words without looking, so this must run before them.
// Commands not named here pass whatever their words are.
Result<std::string> check_words(const BookCommand& command, const std::vector<std::string>& words) {
  // True when the first word is the given one and the count, that word included, is exact: `add ID
  // NAME GROUP` is 4. The test for no words comes first and keeps words[0] from being read in an
  // empty list.
  const auto shaped = [&](std::string_view first, std::size_t count) {
    return !words.empty() && words[0] == first && words.size() == count;
  };
  // accounts has no form without words, so an empty list is refused here, unlike parties and users
  // below.
  if (command.name == "accounts" && !shaped("add", 4) && !shaped("groups", 1)) {
    return fail(ErrorKind::kInvalidArgument, "accounts needs add ID NAME GROUP, or groups");
  }
  // No words is the listing. Otherwise run_parties takes the command for an add without looking at
  // the first word, and reads words[1] and words[2]; this check is what makes both true.
  if (command.name == "parties" && !words.empty() && !shaped("add", 3)) {
    return fail(ErrorKind::kInvalidArgument, "parties add needs ID and NAME");
  }
  // No words is allowed here too. The three forms all have two words, so `users add` without a
  // name is refused although its count is within the table's limits.
  if (command.name == "users" && !words.empty() && !shaped("add", 2) && !shaped("remove", 2) &&
      !shaped("sign-in", 2)) {
    return fail(ErrorKind::kInvalidArgument, "users needs add NAME, remove NAME or sign-in NAME");
  }
  // Success carries an empty string, which no path here fills; what the caller learns is whether
  // there is an error.
  return std::string();
}

// Builds the whole usage from the table, so a new entry shows up here by itself, at its place in
// the table. Forms that do not start with FILE have no entry and are added by hand: keygen inside
// the loop, and head office's --postgres after it.
std::string usage_text() {
  std::string text;
  const auto line = [&text](std::string_view rest) {
    // Text that is still empty marks the first line. The later lines get seven spaces, the width
    // of "usage: ", so that the program's name stands in one column.
    text += text.empty() ? "usage: " : "       ";
    text += "halvercott-books ";
    text += rest;
    text += "\n";
  };
  for (const BookCommand& command : kCommands) {
    // keygen works on a key file and not on books, so it is not in the table. Its line hangs on
    // push, which has an entry in either build, even where its own usage is empty; renaming or
    // removing that entry would lose keygen's line.
    if (command.name == "push") line("keygen NAME KEYFILE");
    // An empty usage hides the command from the list while it can still be called.
    if (!command.usage.empty()) line("FILE " + std::string(command.usage));
  }
#if HALVERCOTT_HAS_HEAD_OFFICE
  // These lines bypass `line`, so they carry the seven spaces and the program's name themselves.
  // They are compiled in under the same condition as push's real handler.
  text +=
      "       halvercott-books --postgres CONNINFO setup | register-branch ... | trial-balance |\n"
      "                        statement ACCOUNT | vouchers VOUCHER_ID | check  (see --help)\n";
#endif
  return text;
}

// This text is read by command_help as well as by people, so its layout counts. A paragraph opens
// with two spaces and the command's name as the table has it, followed by a space; its other lines
// must be indented by more than two, or they would be taken for a new paragraph and cut the help
// short. Paragraphs for options sit among the commands and end the one above them. A new command
// needs its paragraph here besides its table entry, under the same build condition if it has one.
const std::string_view kBookHelp =
    "Reads the books kept in a store file, and signs checkpoints of them.\n"
    "\n"
    "  create               new, empty books in FILE (which must not be there); with --shop,\n"
    "                       ready for an Indian trading shop: the standard chart (cash, bank,\n"
    "                       capital, sales, purchases, GST output and input, round-off, rent,\n"
    "                       salaries, ...) and every GST setting, the shop's details given;\n"
    "                       --year-start, the books' first day, closes the days before it\n"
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
    "  accounts groups      the account groups, each code with its name\n"
    "  parties              the customers and suppliers with their GSTINs and addresses; add\n"
    "                       one with its group, GSTIN, address, town and PIN\n"
    "  post                 vouchers from standard input, JSON Lines or --csv (see the store's\n"
    "                       page for the formats)\n"
    "  alter VOUCHER        replaces the voucher with the one JSON object on standard input\n"
    "  cancel VOUCHER       cancels the voucher\n"
    "  close DATE           refuses any change dated on or before DATE; reopen, to an earlier\n"
    "                       DATE or to none, lifts it\n"
    "  --user NAME          who makes the change, kept in the edit log\n"
    "  check                the store's opening checks: the chain, each voucher's leaf, and\n"
    "                       each balance against its lines\n"
    "  --from, --to DATE    the first and last day (YYYY-MM-DD or DD-MM-YYYY, Indian\n"
    "                       Standard Time)\n"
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
    "  e-way-bill VOUCHER...  the e-way bill portal's bulk-generation file for sales whose\n"
    "                       goods move (above Rs 50,000, or with --force), checked first: the\n"
    "                       distance, Part B's vehicle (or, by rail, air or ship, the transport\n"
    "                       document); each bill's validity on standard error. With --number\n"
    "                       and --valid-until, keeps the bill the portal made for VOUCHER\n"
    "  e-way-bills          the period's sales that need an e-way bill, and whether it was made\n"
    "  gstr2b               the portal's GSTR-2B of a month kept with the books (import, from\n"
    "                       standard input, once a period), matched to the purchases and debit\n"
    "                       notes (reconcile: Matched, Matched with differences, Missing in the\n"
    "                       books, Missing in GSTR-2B, ITC not available; the credit claimable\n"
    "                       and what is held back), and a pair made by hand (pair)\n"
    "  gstr3b               the month's GSTR-3B as the GST portal's offline utility writes its\n"
    "                       JSON (--period MMYYYY), or with --text its tables and the tax\n"
    "                       payable after the credit is set off, for a person to read\n"
    "  e-invoice VOUCHER    the e-invoice JSON (INV-01 v1.1) of a B2B invoice or credit note,\n"
    "                       or of an export, for its IRN; set party.ACCOUNT.address, .place,\n"
    "                       .pin first; an export's port of loading, shipping bill, currency\n"
    "                       and country (ExpDtls) are given with --port, --shipping-bill,\n"
    "                       --shipping-bill-date, --currency and --country\n"
    "  export               the store's audit export, for halvercott-verify\n"
    "  users                the desk's users and their roles; add one (its password read\n"
    "                       from standard input, not echoed), remove one, or check one's\n"
    "                       password with sign-in. The first is the books' owner. This tool\n"
    "                       is trusted as the file's owner: whoever may open the file acts\n"
    "                       as its owner, and --user, once the books have users, names one\n"
    "  backup DEST          a consistent copy of the books in a new file DEST, with what it\n"
    "                       holds; taken while they are in use (from the desk's owner too)\n"
    "  restore BACKUP       puts a backup back in place of the books, when it is whole and\n"
    "                       the start of their chain (or they are gone), recording it; the\n"
    "                       books replaced are kept beside, never removed\n"
    "  checkpoint           signs a checkpoint of the books' tree with --key and prints it;\n"
    "                       --origin names the store's log when it has no origin yet\n"
    "  keygen NAME KEYFILE  writes a new signing key (only its owner may read it) and prints\n"
    "                       its verifier key, NAME+ID+KEY\n"
    "  --anchor COUNT:HASH  a saved leaf count and head hash the chain must reach\n"
#if HALVERCOTT_HAS_DESK
    "  serve                the desk: the books in the browser, on 127.0.0.1 until stopped,\n"
    "                       with a link that signs the owner in once; --open opens it in the\n"
    "                       default browser, making new books first when FILE is not there\n"
#endif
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

}  // namespace halvercott::tools
