/*
 * Runs the e-way bill commands over an open store. run_e_way_bill turns its words into voucher
 * leaves, then takes one of two paths: with a portal number it hands a single leaf to record,
 * which keeps the number and its validity with the books; without one it builds the portal's JSON
 * file from the leaves and the shop's settings. run_e_way_bills prints a period's consignments, as
 * a table or as CSV.
 */
#include "books/e_way_commands.hpp"

#include <iostream>
#include <string>
#include <vector>

#include "books/book_entry.hpp"
#include "halvercott/entry/e_way_bills.hpp"
#include "halvercott/gst/e_way_bill.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

// Keeps the number the portal gave VOUCHER's bill.
int record(BookArgs& args, std::uint64_t leaf) {
  // The date is tested before anything is kept, because it is dereferenced below both for the
  // stored record and for the printed line.
  if (!args.valid_until) {
    std::cerr << "halvercott-books: e-way-bill --number needs --valid-until DATE\n";
    return kUsageError;
  }
  const std::string user = args.user.value_or("owner");
  BookStore& store = args.store;
  const Status kept = record_e_way_bill(store.ledger(), setting_writer(store, user), leaf,
                                        args.e_way_number, *args.valid_until);
  if (!kept) return refuse(kept.error());
  std::cout << "kept e-way bill " << args.e_way_number << " of "
            << store.ledger().voucher_at(leaf)->voucher.voucher_id << ", valid until "
            << indian_day_text(*args.valid_until) << "\n";
  return 0;
}

}  // namespace

int run_e_way_bill(BookArgs& args) {
  BookStore& store = args.store;
  std::vector<std::uint64_t> leaves;
  // Every word has to resolve to a leaf before a bill is made or a number kept; the first that
  // does not ends the command, so a list is never acted on in part.
  for (const std::string& word : args.words) {
    const std::optional<std::uint64_t> leaf = voucher_leaf(store.ledger(), word);
    if (!leaf) return kFailed;
    leaves.push_back(*leaf);
  }
  if (!args.e_way_number.empty()) {
    // A portal number goes with one voucher. Naming the same voucher twice counts as two leaves
    // here, since repeats are not removed, and is turned away like none at all.
    if (leaves.size() != 1) {
      std::cerr << "halvercott-books: e-way-bill --number is of one VOUCHER\n";
      return kUsageError;
    }
    return record(args, leaves.front());
  }
  const Result<std::vector<EWayBill>> made =
      make_e_way_bills(store.ledger(), settings_of(store), leaves, args.transport, args.force);
  if (!made) {
    if (made.error().kind() == ErrorKind::kNotFound) {
      std::cerr << "halvercott-books: " << made.error().message() << "\n";
      return kFailed;
    }
    return refuse(made.error());
  }
  std::vector<std::string> bills;
  for (const EWayBill& bill : *made) bills.push_back(bill.json);
  // The file on standard output, each bill's validity beside it on standard error.
  std::cout << e_way_bill_file(bills) << "\n" << std::flush;
  // Bill i is described with leaves[i], so this relies on make_e_way_bills giving its bills in the
  // order of the leaves it was passed.
  for (std::size_t i = 0; i < made->size(); ++i) {
    const EWayBill& bill = (*made)[i];
    std::cerr << store.ledger().voucher_at(leaves[i])->voucher.voucher_id << ": consignment "
              << signed_rupees(bill.consignment_paisa) << ", " << args.transport.distance_km
              << " km, valid for " << bill.validity_days
              << (bill.validity_days == 1 ? " day" : " days") << " from its generation\n";
  }
  return 0;
}

int run_e_way_bills(BookArgs& args) {
  const StatementRequest& range = args.range;
  // Both ends of the range are dereferenced untested, so they must be set before this handler is
  // called.
  const std::vector<EWayConsignment> consignments = e_way_consignments(
      args.store.ledger(), settings_of(args.store), *range.from_ms, *range.to_ms);
  if (args.as_csv) {
    std::cout << "leaf,voucher_id,date,buyer,buyer_gstin,consignment_paisa,e_way_bill,"
                 "valid_until\n";
  } else {
    std::cout << left("Voucher", 16) << "  " << left("Date", 10) << "  " << left("Buyer", 20)
              << "  " << left("GSTIN", 15) << "  " << right("Consignment", 15) << "  E-way bill\n";
  }
  for (const EWayConsignment& c : consignments) {
    // CSV gives the amount in bare paisa and leaves absent values empty; the table gives rupees
    // and words instead. A consignment of 5000000 paisa is 5000000 in CSV but 50,000 rupees in the
    // table, and one with no bill has two empty CSV cells where the table says "not made".
    if (args.as_csv) {
      std::cout << c.leaf << ',' << csv(c.voucher_id) << ',' << day_text(day_of(c.date_ms)) << ','
                << csv(c.buyer) << ',' << c.buyer_gstin.value_or("") << ',' << c.consignment_paisa
                << ',' << (c.bill ? c.bill->number : "") << ','
                << (c.bill ? day_text(c.bill->valid_until) : "") << "\n";
      continue;
    }
    std::cout << left(c.voucher_id, 16) << "  " << indian_day_text(day_of(c.date_ms)) << "  "
              << left(c.buyer, 20) << "  " << left(c.buyer_gstin.value_or("unregistered"), 15)
              << "  " << right(signed_rupees(c.consignment_paisa), 15) << "  "
              << (c.bill ? e_way_bill_said(*c.bill) : std::string("not made")) << "\n";
  }
  return 0;
}

}  // namespace halvercott::tools
