// GST: GSTINs checked position by position, invoices taxed as worked by hand (intra- and
// inter-state, lines that round apart, nil-rated and exempt lines), and the vouchers that post
// them, a credit note included.
#include <gtest/gtest.h>

#include <string>

#include "halvercott/gst/e_invoice.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_summary.hpp"
#include "halvercott/gst/gstin.hpp"
#include "halvercott/ledger/financial_statements.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(Gstin, ThePublishedExamplesHold) {
  for (const char* good : {"27AAPFU0939F1ZV", "29AAGCB7383J1Z4"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(check_gstin(good).has_value()) << error_of(check_gstin(good));
  }
  // The node's scenario GSTIN has a wrong check character.
  EXPECT_EQ(
      error_of(check_gstin("27AABCA1234F1Z5")),
      Error(ErrorKind::kInvalidArgument,
            "the check character 5 does not match the other fourteen: a character is mistyped"));
  EXPECT_EQ(gstin_check_character("27AABCA1234F1Z"), '9');
  EXPECT_EQ(gst_state_name("27"), "Maharashtra");
  EXPECT_EQ(gst_state_name("39"), "");
}

TEST(Gstin, EachPositionSpoiledIsRefusedWithItsReason) {
  struct Case {
    std::size_t position;  // from 1
    char spoiled;
    const char* message;
  };
  const Case cases[] = {
      {1, 'X', "characters 1-2, X7, are not a GST state code"},
      {2, 'A', "characters 1-2, 2A, are not a GST state code"},
      {1, '4', "characters 1-2, 47, are not a GST state code"},
      {3, '1', "characters 3-12, 1APFU0939F, are not a PAN (five letters, four digits, a letter)"},
      {7, '0', "characters 3-12, AAPF00939F, are not a PAN (five letters, four digits, a letter)"},
      {8, 'O', "characters 3-12, AAPFUO939F, are not a PAN (five letters, four digits, a letter)"},
      {11, 'B', "characters 3-12, AAPFU093BF, are not a PAN (five letters, four digits, a letter)"},
      {12, '7', "characters 3-12, AAPFU09397, are not a PAN (five letters, four digits, a letter)"},
      {4, 'a', "characters 3-12, AaPFU0939F, are not a PAN (five letters, four digits, a letter)"},
      {13, '0', "character 13, 0, is not an entity number (1-9 or A-Z)"},
      {13, '-', "character 13, -, is not an entity number (1-9 or A-Z)"},
      {14, 'Y', "character 14 is Y, not Z"},
      {15, 'W', "the check character W does not match the other fourteen: a character is mistyped"},
  };
  for (const Case& c : cases) {
    std::string spoiled = "27AAPFU0939F1ZV";
    spoiled[c.position - 1] = c.spoiled;
    SCOPED_TRACE(spoiled);
    EXPECT_EQ(error_of(check_gstin(spoiled)), Error(ErrorKind::kInvalidArgument, c.message));
  }
  EXPECT_EQ(error_of(check_gstin("27AAPFU0939F1Z")),
            Error(ErrorKind::kInvalidArgument, "a GSTIN is 15 characters, not 14"));
  EXPECT_EQ(error_of(check_gstin("27AAPFU0939F1ZVV")),
            Error(ErrorKind::kInvalidArgument, "a GSTIN is 15 characters, not 16"));
  // Any one character changed to any other is caught, by its rule or by the check character.
  for (const std::string good : {"27AAPFU0939F1ZV", "29AAGCB7383J1Z4"}) {
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (const char c : kAlphabet) {
        if (c == good[at]) continue;
        std::string spoiled = good;
        spoiled[at] = c;
        EXPECT_FALSE(check_gstin(spoiled).has_value()) << spoiled;
      }
    }
  }
}

GstInvoiceLine line(std::string hsn, Paisa taxable, std::uint32_t rate_bps,
                    GstSupply supply = GstSupply::kTaxable) {
  return GstInvoiceLine{"goods", std::move(hsn), 1000, taxable, taxable, supply, rate_bps};
}

GstInvoice invoice(std::string place, std::vector<GstInvoiceLine> lines) {
  return GstInvoice{"INV/26-27/0042", 1797309000000, "27AAPFU0939F1ZV", "29AAGCB7383J1Z4",
                    std::move(place), "pumps",       std::move(lines)};
}

// The figures of a taxed invoice, to compare whole.
struct Figures {
  Paisa taxable, cgst, sgst, igst, total;
  BalancePaisa round_off;
  bool operator==(const Figures&) const = default;
};

Figures figures(const TaxedInvoice& t) {
  return {t.taxable_paisa, t.cgst_paisa,  t.sgst_paisa,
          t.igst_paisa,    t.total_paisa, t.round_off_paisa};
}

TEST(GstInvoiceTax, WorkedExamples) {
  struct Case {
    const char* name;
    GstInvoice invoice;
    Figures expected;
  };
  const Case cases[] = {
      // Rs 1,00,000 at 18 % within Maharashtra: Rs 9,000 CGST and Rs 9,000 SGST.
      {"intra-state",
       invoice("27", {line("8413", 10000000, 1800)}),
       {10000000, 900000, 900000, 0, 11800000, 0}},
      // The same to Karnataka: Rs 18,000 IGST.
      {"inter-state",
       invoice("29", {line("8413", 10000000, 1800)}),
       {10000000, 0, 0, 1800000, 11800000, 0}},
      // 5 %, 12 % and 28 % on Rs 100.10, 100.05 and 100.02: IGST 5.005, 12.006 and 28.0056
      // round to 5.01, 12.01 and 28.01, 45.03 where the exact sum, 45.0166, would give 45.02;
      // the value 345.20 rounds down to 345.
      {"lines that round apart",
       invoice("29",
               {line("8413", 10010, 500), line("8414", 10005, 1200), line("8415", 10002, 2800)}),
       {30017, 0, 0, 4503, 34500, -20}},
      // Within the state the halves round on their own: CGST 2.5025, 6.003, 14.0028 give 2.50,
      // 6.00 and 14.00, so CGST and SGST are 22.50 each, 45.00 in all (not the IGST's 45.03).
      {"the same lines within the state",
       invoice("27",
               {line("8413", 10010, 500), line("8414", 10005, 1200), line("8415", 10002, 2800)}),
       {30017, 2250, 2250, 0, 34500, -17}},
      // Two lines of one rate round apart too: IGST 18.0054 on each of two lines of Rs 100.03
      // is 18.01, 36.02 in all, where 18 % of their Rs 200.06 would give 36.01.
      {"lines of one rate",
       invoice("29", {line("8413", 10003, 1800), line("8413", 10003, 1800)}),
       {20006, 0, 0, 3602, 23600, -8}},
      // Within the state, CGST 9.0027 on each is 9.00: 18.00 each head, not 18.01.
      {"lines of one rate within the state",
       invoice("27", {line("8413", 10003, 1800), line("8413", 10003, 1800)}),
       {20006, 1800, 1800, 0, 23600, -6}},
      // Exempt and nil-rated lines carry no tax; Rs 700.50 rounds up to Rs 701.
      {"exempt and nil rated",
       invoice("27", {line("0401", 50000, 0, GstSupply::kExempt),
                      line("1006", 20050, 0, GstSupply::kNilRated)}),
       {70050, 0, 0, 0, 70100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<TaxedInvoice> taxed = tax_invoice(c.invoice);
    ASSERT_TRUE(taxed.has_value()) << taxed.error();
    EXPECT_EQ(figures(*taxed), c.expected);
  }
}

TEST(GstInvoiceTax, RefusesWhatAnInvoiceCannotBe) {
  struct Case {
    const char* name;
    GstInvoice invoice;
    std::string message;
  };
  GstInvoice bad_supplier = invoice("27", {line("8413", 100, 1800)});
  bad_supplier.supplier_gstin = "27AABCA1234F1Z5";
  GstInvoice bad_recipient = invoice("27", {line("8413", 100, 1800)});
  bad_recipient.recipient_gstin = "29AAGCB7383J1Z";
  GstInvoice bad_number = invoice("27", {line("8413", 100, 1800)});
  bad_number.number = "INV 42";
  GstInvoice no_lines = invoice("27", {});
  const Case cases[] = {
      {"a supplier's GSTIN", bad_supplier,
       "the supplier's GSTIN: the check character 5 does not match the other fourteen: a character "
       "is mistyped"},
      {"a recipient's GSTIN", bad_recipient,
       "the recipient's GSTIN: a GSTIN is 15 characters, not 14"},
      {"an invoice number", bad_number,
       "the invoice number INV 42 is not 1 to 16 letters, digits, - or /"},
      {"a place of supply", invoice("00", {line("8413", 100, 1800)}),
       "the place of supply 00 is not a GST state code"},
      {"no line", no_lines, "an invoice needs a line"},
      {"an HSN code", invoice("27", {line("8413", 100, 1800), line("84", 100, 1800)}),
       "line 2: the HSN or SAC code 84 is not 4, 6 or 8 digits"},
      {"a taxable value of 0", invoice("27", {line("8413", 0, 1800)}),
       "line 1: a taxable value of 0"},
      {"a rate that is no slab", invoice("27", {line("8413", 100, 1300)}),
       "line 1: 13 % is not a GST rate"},
      {"a quarter per cent off", invoice("27", {line("8413", 100, 26)}),
       "line 1: 0.26 % is not a GST rate"},
      {"an exempt line with a rate", invoice("27", {line("8413", 100, 500, GstSupply::kExempt)}),
       "line 1: a nil-rated or exempt supply has no rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(tax_invoice(c.invoice)), Error(ErrorKind::kInvalidArgument, c.message));
  }
  EXPECT_EQ(error_of(tax_invoice(invoice("27", {line("8413", ~Paisa{0} / 1000, 1800)}))).kind(),
            ErrorKind::kAmountOverflow);
  EXPECT_TRUE(tax_invoice(invoice("96", {line("8413", 100, 1800)}))->inter_state);  // an export
}

// Books with the accounts a GST sale and purchase post to.
class GstPosting : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [id, group] : std::vector<std::pair<std::string, AccountGroup>>{
             {"apex", AccountGroup::Debtor},
             {"sales", AccountGroup::Sales},
             {"output_cgst", AccountGroup::DutiesAndTaxes},
             {"output_sgst", AccountGroup::DutiesAndTaxes},
             {"output_igst", AccountGroup::DutiesAndTaxes},
             {"round_off", AccountGroup::IndirectExpense}}) {
      ASSERT_TRUE(ledger_.add_account(id, id, group).has_value());
    }
  }
  BalancePaisa balance(const std::string& id) const { return ledger_.account(id)->balance_paisa; }

  // The accounts a purchase posts to, added.
  GstAccounts add_purchase_accounts() {
    EXPECT_TRUE(ledger_.add_account("supplier", "Supplier", AccountGroup::SundryCreditors));
    EXPECT_TRUE(ledger_.add_account("purchases", "Purchases", AccountGroup::Purchase));
    for (const char* id : {"input_cgst", "input_sgst", "input_igst"}) {
      EXPECT_TRUE(ledger_.add_account(id, id, AccountGroup::DutiesAndTaxes).has_value());
    }
    return {"supplier", "purchases", "input_cgst", "input_sgst", "input_igst", "round_off"};
  }

  // Taxes `invoice` and posts it as `document`.
  void post(GstInvoice invoice, GstDocument document, const GstAccounts& accounts) {
    const Result<TaxedInvoice> taxed = tax_invoice(std::move(invoice));
    ASSERT_TRUE(taxed.has_value()) << taxed.error();
    const Result<Voucher> voucher = gst_voucher(*taxed, document, accounts);
    ASSERT_TRUE(voucher.has_value()) << voucher.error();
    ASSERT_TRUE(ledger_.post_voucher(*voucher).has_value());
  }

  const GstAccounts accounts_{"apex",        "sales",       "output_cgst",
                              "output_sgst", "output_igst", "round_off"};
  Ledger ledger_{EventBus::create()};
};

TEST_F(GstPosting, ASaleAndItsCreditNotePostBalancedAndCarryTheirTax) {
  const Result<TaxedInvoice> sale = tax_invoice(invoice(
      "29", {line("8413", 10010, 500), line("8414", 10005, 1200), line("8415", 10002, 2800)}));
  ASSERT_TRUE(sale.has_value());
  const Result<Voucher> voucher = gst_voucher(*sale, GstDocument::kSale, accounts_);
  ASSERT_TRUE(voucher.has_value()) << voucher.error();
  EXPECT_EQ(voucher->voucher_type, VoucherType::Sales);
  EXPECT_EQ(voucher->voucher_id, "INV/26-27/0042");
  EXPECT_EQ(voucher->timestamp_ms, 1797309000000);
  ASSERT_EQ(voucher->entries.size(), 6u);  // party, three lines, IGST, round-off
  const VoucherEntry& first_line = voucher->entries[1];
  ASSERT_NE(first_line.tax, nullptr);
  EXPECT_EQ(*first_line.tax,
            (LineTax{"8413", GstSupply::kTaxable, 500, 1000, 0, 0, 501, "29", "29AAGCB7383J1Z4"}));
  EXPECT_EQ(voucher->hsn_sac, std::nullopt);  // three codes
  ASSERT_TRUE(ledger_.post_voucher(*voucher).has_value());
  EXPECT_EQ(balance("apex"), 34500);
  EXPECT_EQ(balance("sales"), -30017);
  EXPECT_EQ(balance("output_igst"), -4503);
  EXPECT_EQ(balance("round_off"), 20);  // rounded down: the shop gives up 20 paisa

  // The whole sale returned: a credit note reverses every balance.
  GstInvoice returned = sale->invoice;
  returned.number = "CN/26-27/0001";
  const Result<Voucher> note =
      gst_voucher(*tax_invoice(returned), GstDocument::kCreditNote, accounts_);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->voucher_type, VoucherType::CreditNote);
  ASSERT_TRUE(ledger_.post_voucher(*note).has_value());
  for (const char* id : {"apex", "sales", "output_igst", "round_off"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(balance(id), 0);
  }
}

TEST_F(GstPosting, APurchaseTakesInputCreditAndADebitNoteGivesItBack) {
  ASSERT_TRUE(ledger_.add_account("supplier", "Supplier", AccountGroup::SundryCreditors));
  ASSERT_TRUE(ledger_.add_account("purchases", "Purchases", AccountGroup::Purchase));
  ASSERT_TRUE(ledger_.add_account("input_igst", "Input IGST", AccountGroup::DutiesAndTaxes));
  const GstAccounts purchases{"supplier",   "purchases",  "input_cgst",
                              "input_sgst", "input_igst", "round_off"};
  GstInvoice bill = invoice("27", {line("8413", 6000000, 1800)});
  bill.supplier_gstin = "29AAGCB7383J1Z4";  // bought from Karnataka: IGST
  bill.recipient_gstin = "27AAPFU0939F1ZV";
  const Result<TaxedInvoice> taxed = tax_invoice(bill);
  ASSERT_TRUE(taxed.has_value());
  const Result<Voucher> purchase = gst_voucher(*taxed, GstDocument::kPurchase, purchases);
  ASSERT_TRUE(purchase.has_value());
  EXPECT_EQ(purchase->voucher_type, VoucherType::Purchase);
  EXPECT_EQ(purchase->entries[1].tax->party_gstin, "29AAGCB7383J1Z4");  // the supplier's
  ASSERT_TRUE(ledger_.post_voucher(*purchase).has_value());
  EXPECT_EQ(balance("supplier"), -7080000);
  EXPECT_EQ(balance("purchases"), 6000000);
  EXPECT_EQ(balance("input_igst"), 1080000);
  bill.number = "DN-1";
  const Result<Voucher> note = gst_voucher(*tax_invoice(bill), GstDocument::kDebitNote, purchases);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->voucher_type, VoucherType::DebitNote);
  ASSERT_TRUE(ledger_.post_voucher(*note).has_value());
  for (const char* id : {"supplier", "purchases", "input_igst"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(balance(id), 0);
  }
}

TEST_F(GstPosting, AnIntraStateSaleCreditsBothHalves) {
  const Result<Voucher> voucher = gst_voucher(
      *tax_invoice(invoice("27", {line("8413", 10000000, 1800)})), GstDocument::kSale, accounts_);
  ASSERT_TRUE(voucher.has_value());
  EXPECT_EQ(voucher->hsn_sac, "8413");
  EXPECT_EQ(voucher->gst_rate_bps, 1800u);
  ASSERT_TRUE(ledger_.post_voucher(*voucher).has_value());
  EXPECT_EQ(balance("apex"), 11800000);
  EXPECT_EQ(balance("sales"), -10000000);
  EXPECT_EQ(balance("output_cgst"), -900000);
  EXPECT_EQ(balance("output_sgst"), -900000);
  GstAccounts unnamed = accounts_;
  unnamed.round_off.clear();
  EXPECT_EQ(error_of(gst_voucher(*tax_invoice(invoice("27", {line("8413", 100, 1800)})),
                                 GstDocument::kSale, unnamed))
                .kind(),
            ErrorKind::kInvalidArgument);
}

// A small shop's December, figures worked by hand: a sale to a registered customer in the state
// (Rs 1,00,000 at 18 %), one to a consumer (Rs 10,000 at 12 % and Rs 500 exempt), one to
// Karnataka (Rs 50,000 at 18 %) and a credit note for Rs 10,000 of it, a purchase from
// Karnataka (Rs 60,000 at 18 %), and a November sale outside the month.
TEST_F(GstPosting, AMonthsFiguresByRateHsnAndCustomer) {
  const GstAccounts purchases = add_purchase_accounts();
  constexpr std::int64_t kDecember = 1796063400000;  // 2026-12-01 00:00 in India
  constexpr std::int64_t kDay = 86400000;
  const auto dated = [](GstInvoice invoice, std::string number, std::int64_t date,
                        std::optional<std::string> recipient) {
    invoice.number = std::move(number);
    invoice.date_ms = date;
    invoice.recipient_gstin = std::move(recipient);
    return invoice;
  };
  post(dated(invoice("27", {line("8413", 10000000, 1800)}), "S-1", kDecember + 2 * kDay,
             "27AABCA1234F1Z9"),
       GstDocument::kSale, accounts_);
  post(dated(
           invoice("27", {line("8414", 1000000, 1200), line("0401", 50000, 0, GstSupply::kExempt)}),
           "S-2", kDecember + 5 * kDay, std::nullopt),
       GstDocument::kSale, accounts_);
  post(dated(invoice("29", {line("8413", 5000000, 1800)}), "S-3", kDecember + 9 * kDay,
             "29AAGCB7383J1Z4"),
       GstDocument::kSale, accounts_);
  post(dated(invoice("29", {line("8413", 1000000, 1800)}), "CN-1", kDecember + 20 * kDay,
             "29AAGCB7383J1Z4"),
       GstDocument::kCreditNote, accounts_);
  GstInvoice bought = invoice("27", {line("8413", 6000000, 1800)});
  bought.supplier_gstin = "29AAGCB7383J1Z4";
  bought.recipient_gstin = "27AAPFU0939F1ZV";
  post(dated(bought, "P-77", kDecember + 3 * kDay, "27AAPFU0939F1ZV"), GstDocument::kPurchase,
       purchases);
  post(dated(invoice("27", {line("8413", 7700000, 500)}), "S-0", kDecember - kDay, std::nullopt),
       GstDocument::kSale, accounts_);

  const Result<GstSummary> month = gst_summary(ledger_, kDecember, kDecember + 31 * kDay - 1);
  ASSERT_TRUE(month.has_value()) << month.error();
  const GstAmounts at18{14000000, 900000, 900000, 720000};
  const GstAmounts at12{1000000, 60000, 60000, 0};
  const GstAmounts exempt{50000, 0, 0, 0};
  EXPECT_EQ(month->outward_by_rate, (std::vector<GstRateRow>{{GstSupply::kTaxable, 1200, at12},
                                                             {GstSupply::kTaxable, 1800, at18},
                                                             {GstSupply::kExempt, 0, exempt}}));
  EXPECT_EQ(month->outward_by_hsn, (std::vector<GstHsnRow>{{"0401", 0, 1000, exempt},
                                                           {"8413", 1800, 1000, at18},
                                                           {"8414", 1200, 1000, at12}}));
  EXPECT_EQ(month->business,
            (std::vector<GstPartyRow>{{"27AABCA1234F1Z9", 1, {10000000, 900000, 900000, 0}},
                                      {"29AAGCB7383J1Z4", 2, {4000000, 0, 0, 720000}}}));
  EXPECT_EQ(month->consumers, (GstAmounts{1050000, 60000, 60000, 0}));
  EXPECT_EQ(month->outward, (GstAmounts{15050000, 960000, 960000, 720000}));
  EXPECT_EQ(month->inward_by_rate,
            (std::vector<GstRateRow>{{GstSupply::kTaxable, 1800, {6000000, 0, 0, 1080000}}}));
  // IGST credit 10,800: 7,200 against IGST, the 3,600 left against CGST.
  EXPECT_EQ(month->igst, (GstHeadTax{720000, 1080000, 720000, 0, 0}));
  EXPECT_EQ(month->cgst, (GstHeadTax{960000, 0, 360000, 600000, 0}));
  EXPECT_EQ(month->sgst, (GstHeadTax{960000, 0, 0, 960000, 0}));
  EXPECT_EQ(error_of(gst_summary(ledger_, 2, 1)).kind(), ErrorKind::kInvalidArgument);
}

// Credit left of CGST goes to IGST, never to SGST; SGST's likewise never to CGST. Sales of
// Rs 10,000 at 18 % within the state (CGST and SGST Rs 900 each) and to Karnataka (IGST Rs
// 1,800); a purchase of Rs 30,000 within the state (credit of Rs 2,700 each head).
TEST_F(GstPosting, CreditOfOneHalfNeverPaysTheOther) {
  const GstAccounts purchases = add_purchase_accounts();
  GstInvoice in_state = invoice("27", {line("8413", 1000000, 1800)});
  in_state.number = "S-1";
  post(in_state, GstDocument::kSale, accounts_);
  GstInvoice to_karnataka = invoice("29", {line("8413", 1000000, 1800)});
  to_karnataka.number = "S-2";
  post(to_karnataka, GstDocument::kSale, accounts_);
  GstInvoice bought = invoice("27", {line("8413", 3000000, 1800)});
  bought.number = "P-1";
  bought.supplier_gstin = "27AABCA1234F1Z9";
  bought.recipient_gstin = "27AAPFU0939F1ZV";
  post(bought, GstDocument::kPurchase, purchases);
  const Result<GstSummary> month = gst_summary(ledger_, 0, 1797309000000);
  ASSERT_TRUE(month.has_value()) << month.error();
  // CGST credit: Rs 900 against CGST, Rs 1,800 against IGST. SGST credit: Rs 900 against SGST;
  // nothing is left of IGST, so Rs 1,800 carries forward.
  EXPECT_EQ(month->igst, (GstHeadTax{180000, 0, 180000, 0, 0}));
  EXPECT_EQ(month->cgst, (GstHeadTax{90000, 270000, 90000, 0, 0}));
  EXPECT_EQ(month->sgst, (GstHeadTax{90000, 270000, 90000, 0, 180000}));
}

// A period holds its first and last millisecond and nothing either side: a voucher entered
// with a date alone is dated at its day's first millisecond.
TEST_F(GstPosting, APeriodHoldsItsFirstAndLastMillisecond) {
  constexpr std::int64_t kFrom = 1796063400000;  // 2026-12-01 00:00 in India
  constexpr std::int64_t kTo = 1798741799999;    // 2026-12-31 23:59:59.999
  const std::pair<const char*, std::int64_t> sales[] = {
      {"S-before", kFrom - 1}, {"S-first", kFrom}, {"S-last", kTo}, {"S-after", kTo + 1}};
  for (const auto& [number, date] : sales) {
    GstInvoice sale = invoice("27", {line("8413", 10000, 1800)});
    sale.number = number;
    sale.date_ms = date;
    post(sale, GstDocument::kSale, accounts_);
  }
  const Result<GstSummary> month = gst_summary(ledger_, kFrom, kTo);
  ASSERT_TRUE(month.has_value()) << month.error();
  EXPECT_EQ(month->outward, (GstAmounts{20000, 1800, 1800, 0}));
  const Result<ProfitAndLoss> account = profit_and_loss(ledger_, kFrom, kTo);
  ASSERT_TRUE(account.has_value()) << account.error();
  EXPECT_EQ(account->sales.total_paisa, 20000);
}

// The e-invoice of a sale filed as the books file it: each field the schema bounds checked where
// the books give it, and an item whose figures do not agree refused, not written.
TEST(EInvoice, ItsFieldsAreTheSchemasAndItsItemsAgree) {
  GstInvoiceLine pump{"Pump", "8413", 2000,   50000'00, 99000'00, GstSupply::kTaxable,
                      1800,   "NOS",  1000'00};
  GstInvoice sale = invoice("29", {pump});
  sale.number = "INV-42";
  const Result<TaxedInvoice> taxed = tax_invoice(sale);
  ASSERT_TRUE(taxed.has_value()) << taxed.error();
  const Result<Voucher> voucher = gst_voucher(
      *taxed, GstDocument::kSale, {"bharat", "sales", "cgst", "sgst", "igst", "round_off"});
  ASSERT_TRUE(voucher.has_value());
  const FiledVoucher filed{*voucher, LeafStamp{7, 1797309000000}};
  const GstSeller seller{
      "27AAPFU0939F1ZV", "Pune Pumps Private Limited", "", "Plot 4, MIDC", "Pune", "411026"};
  const EInvoiceBuyer buyer{"bharat", "Bharat Traders", "12 MG Road", "Bengaluru", "560001"};
  ASSERT_TRUE(e_invoice_json(filed, seller, buyer).has_value())
      << e_invoice_json(filed, seller, buyer).error();
  struct Case {
    const char* name;
    GstSeller seller;
    EInvoiceBuyer buyer;
    std::string message;
  };
  GstSeller seller_pin = seller;
  seller_pin.pin = "041100";
  EInvoiceBuyer buyer_pin = buyer, short_name = buyer, long_town = buyer;
  buyer_pin.pin = "056001";
  short_name.legal_name = "Ab";
  long_town.place = std::string(51, 'B');
  const Case cases[] = {
      {"the shop's PIN starting with 0", seller_pin, buyer,
       "SellerDtls.Pin: 041100 is not six digits"},
      {"the buyer's PIN starting with 0", seller, buyer_pin,
       "BuyerDtls.Pin: 056001 is not six digits"},
      {"a buyer's name of two characters", seller, short_name,
       "BuyerDtls.LglNm: 2 characters, not 3 to 100"},
      {"a buyer's town of 51", seller, long_town, "BuyerDtls.Loc: 51 characters, not 3 to 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(e_invoice_json(filed, c.seller, c.buyer)),
              Error(ErrorKind::kInvalidArgument, c.message));
  }
  // An item's price that does not give its taxable value, as a store's row altered might hold.
  FiledVoucher altered = filed;
  LineTax tax = *altered.voucher.entries.at(1).tax;
  tax.item->unit_price_paisa += 1;
  altered.voucher.entries.at(1).tax = std::make_shared<const LineTax>(tax);
  EXPECT_EQ(error_of(e_invoice_json(altered, seller, buyer)),
            Error(ErrorKind::kInvalidArgument,
                  "ItemList[1]: its quantity, price and discount do not give its taxable value"));
}

}  // namespace
}  // namespace halvercott
