// halvercott_gst_store: a store rich in GST documents, for timing the desk's GST pages on it
// (scripts/desk_figures.sh --gst): a shop in Maharashtra with its GST settings, 1,000 customers
// (half registered, a fifth of those in other states), and over a financial year, dated at
// random, INVOICES GST sales of one to three items (goods and services, at 5, 12, 18 and 28 %)
// and RECEIPTS receipts, posted in batches as the books tool posts.
//
//   halvercott_gst_store INVOICES RECEIPTS FILE
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "halvercott/store/book_store.hpp"

namespace {

using halvercott::AccountGroup;
using halvercott::BookStore;
using halvercott::Voucher;

// Midnight in India is 18:30 UTC of the day before, since the clock there runs 5 h 30 min ahead.
constexpr std::int64_t kYearStartMs = 1774981800000;  // 2026-04-01 00:00 in India
// The LL keeps the product out of 32-bit int, which 31,536,000,000 would overflow. 365 days
// suffice because this year holds no 29 February.
constexpr std::int64_t kYearMs = 365LL * 24 * 3600 * 1000;
constexpr std::size_t kBatch = 1000;

// A registered customer's GSTIN in `state`, its check character worked out.
std::string gstin_of(int n, const char* state) {
  // Five letters, four digits and a final letter make ten characters, plus the terminating null.
  // The modulus keeps the number to four digits; customers 0 to 999 therefore get distinct texts.
  char pan[11];
  std::snprintf(pan, sizeof pan, "AAACB%04dF", n % 10'000);
  // Two digits of state, ten of pan and "1Z" make the 14 characters that the check character
  // completes to 15: customer 20 in state 29 starts as 29AAACB0020F1Z.
  std::string first = std::string(state) + pan + "1Z";
  return first + *halvercott::gstin_check_character(first);
}

// Stops at the first account or setting refused. The ids opened here are the ones invoice() and
// receipt() post to, so a change to one must be made in the others.
bool set_up(BookStore& store) {
  halvercott::Ledger& ledger = store.ledger();
  const std::pair<const char*, AccountGroup> accounts[] = {
      {"cash", AccountGroup::Cash},
      {"bank", AccountGroup::Bank},
      {"sales", AccountGroup::Sales},
      {"out_cgst", AccountGroup::DutiesAndTaxes},
      {"out_sgst", AccountGroup::DutiesAndTaxes},
      {"out_igst", AccountGroup::DutiesAndTaxes},
      {"round_off", AccountGroup::IndirectExpense}};
  for (const auto& [id, group] : accounts) {
    if (!ledger.add_account(id, id, group)) return false;
  }
  for (int i = 0; i < 1'000; ++i) {
    std::optional<std::string> gstin;
    // Even numbers are registered, and those ending in 0 are in state 29: 500 customers, 100 of
    // them outside 27. invoice() repeats this rule to rebuild the same GSTIN, so both must change
    // together.
    if (i % 2 == 0) gstin = gstin_of(i, i % 10 == 0 ? "29" : "27");
    if (!ledger.add_account("cust_" + std::to_string(i), "Customer " + std::to_string(i),
                            AccountGroup::Debtor, gstin)) {
      return false;
    }
  }
  // Purchases and input tax point at the sales and output accounts, as no others are opened for
  // them and this program posts only sales and receipts.
  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"gst.gstin", "27AAPFU0939F1ZV"},
           {"gst.legal_name", "Pune Pumps Private Limited"},
           {"gst.address", "Plot 4, MIDC Bhosari"},
           {"gst.place", "Pune"},
           {"gst.pin", "411026"},
           {"gst.sales", "sales"},
           {"gst.purchases", "sales"},
           {"gst.output_cgst", "out_cgst"},
           {"gst.output_sgst", "out_sgst"},
           {"gst.output_igst", "out_igst"},
           {"gst.input_cgst", "out_cgst"},
           {"gst.input_sgst", "out_sgst"},
           {"gst.input_igst", "out_igst"},
           {"gst.round_off", "round_off"}}) {
    if (!store.change_setting(name, std::string(value), "figures")) return false;
  }
  return true;
}

// Invoice `n`: one to three items, goods or a service, to a customer of its state or another's.
halvercott::Result<Voucher> invoice(long n, std::mt19937_64& random) {
  static constexpr const char* kCodes[] = {"8413", "8481", "8484",   "8509",
                                           "0405", "1006", "998719", "996511"};
  static constexpr std::uint32_t kRates[] = {500, 1200, 1800, 2800};
  const int customer = static_cast<int>(random() % 1'000);
  halvercott::GstInvoice sale;
  sale.number = "INV-" + std::to_string(n);
  sale.date_ms = kYearStartMs + static_cast<std::int64_t>(random() % kYearMs);
  sale.supplier_gstin = "27AAPFU0939F1ZV";
  if (customer % 2 == 0)
    sale.recipient_gstin = gstin_of(customer, customer % 10 == 0 ? "29" : "27");
  // The tests run in order: customer 50 meets both and gets 29. Customer 8 gets 33 although its
  // GSTIN is of state 27, so the place of supply can differ from the recipient's own state.
  sale.place_of_supply = customer % 10 == 0 ? "29" : customer % 7 == 1 ? "33" : "27";
  sale.narration = "Counter sale";
  // The number of items is drawn once, before the loop, which then runs until that many lines are
  // in.
  for (std::size_t items = 1 + random() % 3; sale.lines.size() < items;) {
    halvercott::GstInvoiceLine line;
    line.hsn_sac = kCodes[random() % 8];
    line.description = "Item " + line.hsn_sac;
    // Rates are in hundredths of a percent, 1800 being 18 %, and are drawn independently of the
    // code.
    line.rate_bps = kRates[random() % 4];
    line.unit_price_paisa = 100 + random() % 5'000'000;
    // Only goods get a unit and a quantity, in thousandths: three pieces are 3000. The empty unit
    // then marks a service below, whose taxable value is its price alone.
    if (!halvercott::is_service_code(line.hsn_sac)) {
      line.unit = "NOS";
      line.quantity_milli = 1000 * (1 + random() % 5);
    }
    line.taxable_paisa = line.unit.empty() ? line.unit_price_paisa
                                           : *halvercott::item_taxable_value(
                                                 line.quantity_milli, line.unit_price_paisa, 0);
    sale.lines.push_back(std::move(line));
  }
  const halvercott::Result<halvercott::TaxedInvoice> taxed = halvercott::tax_invoice(sale);
  if (!taxed) return std::unexpected(taxed.error());
  return halvercott::gst_voucher(*taxed, halvercott::GstDocument::kSale,
                                 {"cust_" + std::to_string(customer), "sales", "out_cgst",
                                  "out_sgst", "out_igst", "round_off"});
}

// Debits cash or bank and credits a random customer with the same amount, so the voucher balances.
// The customer need not have been invoiced first.
Voucher receipt(long n, std::mt19937_64& random) {
  Voucher v;
  v.voucher_id = "RCT-" + std::to_string(n);
  v.voucher_type = halvercott::VoucherType::Receipt;
  v.timestamp_ms = kYearStartMs + static_cast<std::int64_t>(random() % kYearMs);
  const halvercott::Paisa amount = 100 + random() % 10'000'000;
  const std::string customer = "cust_" + std::to_string(random() % 1'000);
  v.entries = {{n % 3 == 0 ? "cash" : "bank", std::nullopt, amount, true},
               {customer, std::nullopt, amount, false}};
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: halvercott_gst_store INVOICES RECEIPTS FILE\n");
    return 2;
  }
  // Text that is no number counts as 0. With both counts 0 the loop below never runs, so its
  // division by their sum is not reached.
  const long invoices = std::atol(argv[1]);
  const long receipts = std::atol(argv[2]);
  halvercott::Result<BookStore> store = BookStore::open(argv[3]);
  if (!store || !set_up(*store)) {
    std::fprintf(stderr, "halvercott_gst_store: cannot make the store at %s\n", argv[3]);
    return 1;
  }
  // The fixed seed makes the same arguments draw the same documents; adding or reordering a draw
  // changes those after it.
  std::mt19937_64 random(20260401);
  std::vector<Voucher> batch;
  for (long n = 0; n < invoices + receipts; ++n) {
    // Interleaved, as a shop's day has them: a receipt after every few invoices.
    const long kind = (n * receipts) / (invoices + receipts);
    // A receipt falls where the quotient steps up by one, which happens exactly RECEIPTS times.
    // With 6 invoices and 2 receipts these are n = 3 and n = 7. Both kinds share n, so each kind's
    // numbers have gaps.
    const bool is_receipt = (n + 1) * receipts / (invoices + receipts) > kind;
    if (is_receipt) {
      batch.push_back(receipt(n, random));
    } else {
      halvercott::Result<Voucher> made = invoice(n, random);
      if (!made) {
        std::fprintf(stderr, "halvercott_gst_store: %s\n",
                     std::string(made.error().message()).c_str());
        return 1;
      }
      batch.push_back(std::move(*made));
    }
    // The second condition posts the last batch, which may be short.
    if (batch.size() == kBatch || n + 1 == invoices + receipts) {
      if (!store->ledger().post_vouchers(std::move(batch))) return 1;
      // A moved-from vector has no guaranteed content, so it is emptied before it is filled again.
      batch.clear();
    }
  }
  std::printf("%ld GST invoices and %ld receipts in %s\n", invoices, receipts, argv[3]);
  return 0;
}
