/*
 * Keeps the portal's GSTR-2B with the books and sets it against the purchase register. run_gstr2b
 * picks the step by its first word: import reads the JSON from standard input and stores it
 * through the settings, reconcile matches a month's kept file to the ledger and prints each line
 * with its totals, and pair records a match chosen by hand. A month has to be imported before its
 * reconciliation has portal figures to work on. Import takes its month from the file, while the
 * other two take it from --period.
 */
#include "books/gstr2b_commands.hpp"

#include <iostream>
#include <iterator>
#include <string>

#include "books/book_entry.hpp"
#include "halvercott/entry/gstr2b.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

// Adds the three taxes and leaves the taxable value out. A purchase within a state with CGST of
// 900 and SGST of 900 paisa gives 0 + 900 + 900 = 1800; one between states has IGST alone.
BalancePaisa tax_of(const GstAmounts& a) { return a.igst_paisa + a.cgst_paisa + a.sgst_paisa; }

int import(BookArgs& args) {
  const std::string json(std::istreambuf_iterator<char>(std::cin), {});
  // The shop's own GSTIN is handed to keep_gstr2b along with the file, so nothing can be kept
  // until that setting exists.
  const std::optional<std::string> gstin = args.store.setting("gst.gstin");
  if (!gstin) {
    std::cerr << "halvercott-books: gst.gstin is not set (the shop's own GSTIN)\n";
    return kFailed;
  }
  const Result<Gstr2b> kept =
      keep_gstr2b(settings_of(args.store), setting_writer(args.store, args.user.value_or("owner")),
                  *gstin, json);
  if (!kept) {
    // A file that cannot be parsed is bad input and gives kUsageError, in line with the tool's
    // status 2 for input it cannot read; any other error goes through refuse.
    if (kept.error().kind() == ErrorKind::kMalformed) {
      std::cerr << "halvercott-books: the GSTR-2B cannot be read: " << kept.error().message()
                << "\n";
      return kUsageError;
    }
    return refuse(kept.error());
  }
  std::cout << "kept the GSTR-2B of " << month_name(kept->month) << " " << kept->year << ": "
            << kept->documents.size() << " documents\n";
  return 0;
}

// Needs args.period to be set, which run_gstr2b tests before calling. The heading, the rows and
// the totals each have a CSV and a table form, and a column added to one must be added to its
// heading as well.
int reconcile(BookArgs& args) {
  const auto [year, month] = *args.period;
  const Result<Gstr2bReconciliation> matched =
      reconcile_gstr2b(args.store.ledger(), settings_of(args.store), year, month);
  if (!matched) return refuse(matched.error());
  if (args.as_csv) {
    std::cout << "status,supplier_gstin,gstr2b_number,gstr2b_date,voucher_leaf,voucher_id,"
                 "books_date,gstr2b_taxable_paisa,gstr2b_tax_paisa,books_taxable_paisa,"
                 "books_tax_paisa,claimable_paisa,by_hand,differences,held_back\n";
  } else {
    std::cout << "GSTR-2B of " << month_name(month) << " " << year
              << " against the purchase register\n\n"
              << left("Status", 25) << "  " << left("Supplier", 15) << "  " << left("GSTR-2B", 16)
              << "  " << left("Books", 16) << "  " << right("Tax in 2B", 12) << "  "
              << right("Tax in books", 12) << "  " << right("Claimable", 12) << "\n";
  }
  for (const Gstr2bLine& line : matched->lines) {
    // A line may have only a portal side or only a books side. The supplier is taken from the
    // portal when it is there and otherwise from the books, so a line with neither would break
    // this.
    const std::string supplier =
        line.portal ? line.portal->supplier_gstin : line.books->supplier_gstin;
    // Joins the differences into one cell, with the separator before every item but the first: "a"
    // and "b" become "a; b", and an empty list stays an empty string.
    std::string differences;
    for (const std::string& d : line.differences) {
      differences += (differences.empty() ? "" : "; ") + d;
    }
    // The row has the same fifteen cells whichever side is missing. An absent side gives empty
    // cells rather than zeros, so a document that is not there can be told from one with no tax.
    // Amounts are in paisa.
    if (args.as_csv) {
      std::cout << gstr2b_status_text(line.status) << ',' << supplier << ','
                << csv(line.portal ? line.portal->number : "") << ','
                << (line.portal ? day_text(day_of(line.portal->date_ms)) : "") << ','
                << (line.books ? std::to_string(line.books->leaf) : "") << ','
                << csv(line.books ? line.books->voucher_id : "") << ','
                << (line.books ? day_text(day_of(line.books->date_ms)) : "") << ','
                << (line.portal ? std::to_string(line.portal->amounts.taxable_paisa) : "") << ','
                << (line.portal ? std::to_string(tax_of(line.portal->amounts)) : "") << ','
                << (line.books ? std::to_string(line.books->amounts.taxable_paisa) : "") << ','
                << (line.books ? std::to_string(tax_of(line.books->amounts)) : "") << ','
                << tax_of(line.claimable) << ',' << (line.by_hand ? "yes" : "no") << ','
                << csv(differences) << ',' << csv(line.held_back) << "\n";
      continue;
    }
    std::cout << left(std::string(gstr2b_status_text(line.status)), 25) << "  "
              << left(supplier, 15) << "  " << left(line.portal ? line.portal->number : "-", 16)
              << "  " << left(line.books ? line.books->voucher_id : "-", 16) << "  "
              << right(line.portal ? signed_rupees(tax_of(line.portal->amounts)) : "-", 12) << "  "
              << right(line.books ? signed_rupees(tax_of(line.books->amounts)) : "-", 12) << "  "
              << right(signed_rupees(tax_of(line.claimable)), 12) << "\n";
    // These notes are indented under their row and appear only when there is something to say, so
    // a plain match takes a single line.
    if (!differences.empty()) std::cout << "    " << differences << "\n";
    if (!line.held_back.empty()) std::cout << "    " << line.held_back << "\n";
    if (line.by_hand) std::cout << "    paired by hand\n";
  }
  // The totals are left out of CSV so that every line after the heading is a data row.
  if (!args.as_csv) {
    std::cout << "\nCredit in the books: " << credit_text(matched->books_credit) << "\n"
              << "Claimable in GSTR-3B table 4: " << credit_text(matched->claimable) << "\n"
              << "Held back: " << credit_text(matched->held_back) << "\n";
  }
  return 0;
}

int pair(BookArgs& args) {
  // The count includes the word "pair" itself, so GSTIN, NUMBER and VOUCHER are words 1 to 3. It
  // is tested here, before any of them is indexed, because the other two steps take fewer words.
  if (args.words.size() != 4) {
    std::cerr << "halvercott-books: gstr2b pair needs GSTIN NUMBER VOUCHER\n";
    return kUsageError;
  }
  const std::optional<std::uint64_t> leaf = voucher_leaf(args.store.ledger(), args.words[3]);
  if (!leaf) return kFailed;
  const auto [year, month] = *args.period;
  // The pair is written under the name given by --user, or "owner" when there is none. The year
  // and month say which kept GSTR-2B the supplier's document number belongs to.
  const Status paired = pair_gstr2b(args.store.ledger(), settings_of(args.store),
                                    setting_writer(args.store, args.user.value_or("owner")), year,
                                    month, args.words[1], args.words[2], *leaf);
  if (!paired) return refuse(paired.error());
  std::cout << "paired " << args.words[2] << " of " << args.words[1] << " with "
            << args.store.ledger().voucher_at(*leaf)->voucher.voucher_id << "\n";
  return 0;
}

}  // namespace

int run_gstr2b(BookArgs& args) {
  const std::string& what = args.words[0];
  if (what == "import") return import(args);
  // Import has already been dispatched, as it needs no period. Testing here once covers both
  // reconcile and pair, which dereference it without a check of their own.
  if (!args.period) {
    std::cerr << "halvercott-books: gstr2b " << what << " needs --period MMYYYY\n";
    return kUsageError;
  }
  if (what == "reconcile") return reconcile(args);
  if (what == "pair") return pair(args);
  std::cerr << "halvercott-books: gstr2b is import, reconcile or pair\n";
  return kUsageError;
}

}  // namespace halvercott::tools
