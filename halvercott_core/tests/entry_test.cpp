// Document entry: vouchers and GST documents read from JSON Lines and CSV (each bad unit named by
// its line, none of it kept), posted as units once by their retry keys, numbered once a
// financial year, altered through the path of their entry, and settings checked against the
// books. In memory: a ledger on its own bus, the settings a plain map.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "halvercott/entry/document_reader.hpp"
#include "halvercott/entry/gst_documents.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/entry/setting_check.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "halvercott/ledger/book_dates.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

// Runs typed input through the readers, then through posting, altering and the checking of
// settings, against a ledger in memory. The plain tests give the readers text and compare what was
// read and what was refused. The EntryTest ones start from the accounts and settings of SetUp,
// build documents with sale, post them with post, and compare refusals as "line: reason" through
// reasons. GoogleTest makes a new fixture for each test, so nothing posted in one is seen by
// another, while the steps inside a test build on each other and keep their order.
TEST(VoucherReader, EachBadUnitIsNamedByItsLineAndNothingOfItIsRead) {
  struct Case {
    const char* name;
    bool csv;
    std::string input;
    std::vector<std::string> faults;
    std::vector<std::string> read;  // the ids read, in order
  };
  const std::string header = "voucher_id,date,type,narration,account,debit,credit,retry_key\n";
  const Case cases[] = {
      {"a voucher's rows together, a bad one in its middle refusing it whole",
       true,
       header + "S-1,2026-12-16,sales,,cash,100,,\n"
                "S-1,2026-12-16,sales,,sales,,1.234,\n"
                "S-1,2026-12-16,sales,,gst,,18,\n"
                "S-2,2026-12-16,sales,,cash,5,,\n"
                "S-2,2026-12-16,sales,,sales,,5,\n",
       {"3: amount \"1.234\" is not rupees (digits, a point and at most two more)"},
       {"S-2"}},
      {"a short first row still belongs to its voucher",
       true,
       header + "S-1,2026-12-16,sales,short,cash,1\nS-1,2026-12-16,sales,,sales,,1,\n",
       {"2: a row has 6 fields, not 8"},
       {}},
      {"a quoted field past its line, a bad date, a bad type, both sides",
       true,
       header + "X-1,2026-12-16,sales,\"open\n"
                "X-2,2026-12-32,sales,,cash,1,,\n"
                "X-3,2026-12-16,sale,,cash,1,,\n"
                "X-4,2026-12-16,sales,,cash,1,1,\n",
       {"2: a quoted field runs past the end of its line",
        "3: date \"2026-12-32\" is not a day, YYYY-MM-DD or DD-MM-YYYY",
        "4: type \"sale\" is not a voucher type",
        "5: line on cash: give a debit or a credit, not both"},
       {}},
      {"a spreadsheet's byte-order mark and a line in another encoding",
       true,
       "\xEF\xBB\xBF" + header +
           "W-1,2026-12-16,sales,caf\xE9,cash,5,,\nOK,2026-12-16,sales,,cash,5,,\n",
       {"2: the line is not UTF-8 text (save the file as UTF-8, CSV UTF-8 in a spreadsheet)"},
       {"OK"}},
      {"JSON Lines: not JSON, no lines, an unknown field, a number for a text, a blank line",
       false,
       "{\"voucher_id\":\"R-2\",\n"
       "\n"
       R"({"voucher_id":"R-3","date":"2026-12-17","type":"receipt","lines":[]})"
       "\n"
       R"({"voucher_id":"R-4","date":"2026-12-17","type":"receipt","amount":"5","lines":[]})"
       "\n"
       R"({"voucher_id":"R-5","date":"2026-12-17","type":"receipt","lines":[{"account":"cash","debit":5}]})"
       "\n"
       R"({"voucher_id":"R-6","date":"2026-12-17","type":"receipt","lines":[{"account":"cash","debit":"5"}]})"
       "\n",
       {"1: not JSON",
        "3: no lines: \"lines\" is an array of {\"account\", \"debit\" or \"credit\"}",
        "4: unknown field \"amount\"", "5: debit is not a text"},
       {"R-6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    const Result<EnteredVouchers> read = read_vouchers(in, c.csv);
    // Bad units do not fail the read: the result is good and carries the faults beside the
    // vouchers that were sound. Only an input that cannot be read as a whole, such as the
    // headerless ones below, gives an error.
    ASSERT_OK(read);
    std::vector<std::string> faults, ids;
    for (const InputFault& fault : read->faults) {
      faults.push_back(std::to_string(fault.line) + ": " + fault.reason);
    }
    for (const EnteredVoucher& entered : read->vouchers) ids.push_back(entered.voucher.voucher_id);
    EXPECT_EQ(faults, c.faults);
    EXPECT_EQ(ids, c.read);
  }
  // A CSV input must open with its header; an empty one has none.
  for (const char* text : {"", "S-1,2026-12-16,sales,,cash,1,,\n"}) {
    std::istringstream in(text);
    // The second text is a sound row, yet it is refused: the columns are not guessed from their
    // order when the header is absent.
    EXPECT_EQ(error_of(read_vouchers(in, true)).kind(), ErrorKind::kMalformed);
  }
}

// Rupees as typed: plain, or grouped as the books print them (the desk's totals take the same).
TEST(VoucherReader, RupeesAreTakenPlainOrInTheIndianGrouping) {
  struct Case {
    const char* typed;
    std::optional<Paisa> paisa;
  };
  // Commas, once used, must set off the last three digits and then pairs: 12,34,567.89 is
  // 123456789 paisa, while 500,000 is grouped by thousands and refused. A single decimal is tens
  // of paise, so 1180.5 gives 118050. Zero is refused like a text that is no amount.
  for (const Case c :
       {Case{"1180", 118000}, Case{"1180.5", 118050}, Case{"1,180.50", 118050},
        Case{"5,00,000", 50000000}, Case{"12,34,567.89", 123456789}, Case{"500", 50000},
        Case{"500,000", std::nullopt}, Case{"1,18,0", std::nullopt}, Case{",500", std::nullopt},
        Case{"1,,000", std::nullopt}, Case{"123,45,678", std::nullopt},
        Case{"1,000.", std::nullopt}, Case{"0", std::nullopt}, Case{"1,000.123", std::nullopt},
        Case{" 100", std::nullopt}}) {
    EXPECT_EQ(parse_rupees(c.typed), c.paisa) << c.typed;
  }
}

TEST(DocumentReader, AnItemsFieldsAreReadAsTypedOrRefusedNamingTheField) {
  struct Case {
    // The texts stand in the order description, HSN code, quantity, unit, price, discount, supply,
    // rate.
    ItemText text;
    const char* refusal;  // nullptr: read
    Paisa taxable_paisa;
  };
  // The taxable value is quantity times price less the discount, in paisa, the digit mark parting
  // rupees from paise: 2.5 at 601.50 is 1503'75, and one at 50000 less 500 is 49500'00. A blank
  // discount takes nothing off. A blank supply goes with a rate, and an exempt item must leave its
  // rate blank.
  const Case cases[] = {
      {{"Ghee", "0405", "2.5", "KGS", "601.50", "", "", "12"}, nullptr, 1503'75},
      {{"Pump", "8413", "1", "NOS", "50000", "500", "", "18"}, nullptr, 49500'00},
      {{"Milk", "0401", "10", "NOS", "55.25", "0", "exempt", ""}, nullptr, 552'50},
      {{"Pump", "8413", "0", "NOS", "1", "", "", "18"},
       "quantity \"0\" is not more than 0 with at most 3 decimals",
       0},
      {{"Pump", "8413", "1.2345", "NOS", "1", "", "", "18"},
       "quantity \"1.2345\" is not more than 0 with at most 3 decimals",
       0},
      {{"Pump", "8413", "1", "NOS", "1.001", "", "", "18"},
       "price \"1.001\" is not rupees, more than 0",
       0},
      {{"Pump", "8413", "1", "NOS", "100", "x", "", "18"}, "discount \"x\" is not rupees", 0},
      {{"Pump", "8413", "1", "NOS", "100", "", "", "101"}, "rate \"101\" is not a per cent", 0},
      {{"Rice", "1006", "1", "KGS", "100", "", "nil_rated", "5"},
       "a nil-rated or exempt item has no rate",
       0},
      {{"Rice", "1006", "1", "KGS", "100", "", "free", ""},
       "supply \"free\" is not taxable, nil_rated or exempt",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.description) + " " + std::string(c.text.quantity));
    const Result<GstInvoiceLine> line = read_item(c.text);
    if (c.refusal == nullptr) {
      ASSERT_OK(line);
      EXPECT_EQ(line->taxable_paisa, c.taxable_paisa);
    } else {
      // Kind and words are both compared, so rewording a refusal in the reader means changing it
      // here too. The row's taxable value is not looked at.
      EXPECT_EQ(error_of(line), Error(ErrorKind::kMalformed, c.refusal));
    }
  }
}

// Books of a shop in Maharashtra with its GST settings: apex registered there, walkin a consumer.
class EntryTest : public ::testing::Test {
 protected:
  // Apex alone gets a GSTIN, which is what makes walkin a consumer. Its first two digits, 27, are
  // those of the shop's own GSTIN, so a sale to apex is within the state and bears CGST and SGST,
  // not IGST.
  void SetUp() override {
    for (const auto& [id, group] : std::vector<std::pair<const char*, AccountGroup>>{
             {"cash", AccountGroup::Cash},
             {"apex", AccountGroup::Debtor},
             {"walkin", AccountGroup::Debtor},
             {"sales", AccountGroup::Sales},
             {"purchases", AccountGroup::Purchase},
             {"out_cgst", AccountGroup::DutiesAndTaxes},
             {"out_sgst", AccountGroup::DutiesAndTaxes},
             {"out_igst", AccountGroup::DutiesAndTaxes},
             {"round_off", AccountGroup::IndirectExpense}}) {
      ASSERT_OK(ledger_.add_account(id, id, group,
                                    std::string(id) == "apex"
                                        ? std::optional<std::string>("27AABCA1234F1Z9")
                                        : std::nullopt));
    }
    // The input taxes name the output accounts again, so tax on purchases and on sales would meet
    // in the same three accounts. A test may change this map between calls.
    settings_ = {{"gst.gstin", "27AAPFU0939F1ZV"}, {"gst.sales", "sales"},
                 {"gst.purchases", "purchases"},   {"gst.output_cgst", "out_cgst"},
                 {"gst.output_sgst", "out_sgst"},  {"gst.output_igst", "out_igst"},
                 {"gst.input_cgst", "out_cgst"},   {"gst.input_sgst", "out_sgst"},
                 {"gst.input_igst", "out_igst"},   {"gst.round_off", "round_off"}};
  }

  // The reader looks the name up in settings_ at each call, so it sees a setting erased after it
  // was made. It holds a pointer to the fixture and must not outlive it. A name that is not there
  // gives nullopt, not an empty text.
  SettingReader settings() const {
    return [this](std::string_view name) -> std::optional<std::string> {
      const auto found = settings_.find(std::string(name));
      if (found == settings_.end()) return std::nullopt;
      return found->second;
    };
  }

  // A sale of `quantity` pumps at Rs 100 and 18 % to apex, numbered and dated as given.
  static EnteredInvoice sale(const char* number, const char* date, const char* quantity = "1",
                             const char* key = "") {
    // Party and rate are fixed, so n pumps come to n times Rs 100 and 18 % on it: one is 118.00,
    // three are 354.00. Tests that need another party or kind of document change the returned
    // value.
    Result<EnteredInvoice> entered = read_document_head(
        {number, "sale", date, "apex", std::nullopt, std::nullopt, "", "", "", key});
    Result<GstInvoiceLine> item = read_item({"Pump", "8413", quantity, "NOS", "100", "", "", "18"});
    // An ASSERT macro returns without a value, which a function giving an invoice cannot do, hence
    // EXPECT.
    EXPECT_TRUE(entered && item);
    entered->invoice.lines.push_back(std::move(*item));
    return std::move(*entered);
  }

  // Gives each document its place in the list, counted from 1, as its line of input. A refusal
  // that begins "4:" is therefore about the fourth document passed.
  PostingReport post(std::vector<EnteredInvoice> documents) {
    std::vector<std::pair<std::size_t, EnteredInvoice>> units;
    for (EnteredInvoice& document : documents) {
      units.emplace_back(units.size() + 1, std::move(document));
    }
    return post_documents(ledger_, settings(), std::move(units));
  }

  // Leaves the refusals in the order of the report, so the expected lists are ordered too.
  static std::vector<std::string> reasons(const PostingReport& report) {
    std::vector<std::string> out;
    for (const InputFault& fault : report.refused) {
      out.push_back(std::to_string(fault.line) + ": " + fault.reason);
    }
    return out;
  }

  Ledger ledger_{EventBus::create()};
  std::map<std::string, std::string> settings_;
};

TEST_F(EntryTest, VouchersArePostedOnceByTheirRetryKeys) {
  // Each receipt moves 100 paisa from apex to cash, so the cash balance later tells how many were
  // really posted. An empty key means the voucher has none.
  const auto receipt = [](std::size_t line, const char* id, const char* key) {
    EnteredVoucher entered{line, Voucher{}, key};
    entered.voucher.voucher_id = id;
    entered.voucher.voucher_type = VoucherType::Receipt;
    entered.voucher.entries = {{"cash", std::nullopt, 100, true},
                               {"apex", std::nullopt, 100, false}};
    return entered;
  };
  const std::vector<EnteredVoucher> day = {receipt(1, "R-1", "till/1"), receipt(2, "R-2", ""),
                                           receipt(3, "R-1B", "till/1"),  // R-1's key again
                                           receipt(4, "R-3", "till/3")};
  std::vector<std::size_t> told;
  // The fault handed in from reading comes back among the refusals and stops nothing. The callback
  // gets a voucher's index in the list, from 0, and whether its key had been posted before.
  PostingReport first =
      post_entered(ledger_, day, {{9, "read before"}}, [&](std::size_t i, bool already) {
        if (!already) told.push_back(i);
      });
  // R-1, R-2 and R-3 are posted; R-1B brings till/1 a second time and counts as already posted,
  // though its id is new. It is index 2, the one missing from the indices told.
  EXPECT_EQ((std::pair{first.posted, first.already}), (std::pair{std::size_t{3}, std::size_t{1}}));
  EXPECT_EQ(reasons(first), std::vector<std::string>{"9: read before"});
  EXPECT_EQ(told, (std::vector<std::size_t>{0, 1, 3}));
  // Again: what the keys posted is posted before; the unkeyed voucher is posted again.
  PostingReport again = post_entered(ledger_, day);
  // Only R-2 has no key and goes in again; R-1, R-1B and R-3 are found by theirs.
  EXPECT_EQ((std::pair{again.posted, again.already}), (std::pair{std::size_t{1}, std::size_t{3}}));
  // Three receipts from the first run and one from the second, 100 paisa each.
  EXPECT_EQ(ledger_.account("cash")->balance_paisa, 4 * 100);
}

TEST_F(EntryTest, AnInvoiceNumberIsTakenOnceAFinancialYearAndAKeyPostsOnce) {
  PostingReport first = post({sale("INV-1", "2026-12-03", "1", "till/1")});
  // GoogleTest evaluates the streamed message only on failure, so at(0) is not called on the empty
  // list of a good run.
  ASSERT_EQ(first.posted, 1u) << reasons(first).at(0);
  // Kept for the expected refusals, which name the leaf that holds the number.
  const std::uint64_t leaf = ledger_.vouchers_with_id("INV-1").at(0).leaf.index;
  // The financial year runs from 1 April to 31 March, so 2027-04-01 frees INV-1 while 2027-03-31
  // is still in 2026-27. The second document repeats both number and key of the one posted: the
  // key decides, and it is counted as already posted, not refused.
  PostingReport again =
      post({sale("INV-1", "2026-12-04"), sale("INV-1", "2026-12-03", "1", "till/1"),
            sale("INV-2", "2026-12-06"), sale("INV-2", "2026-12-07"),
            sale("INV-1", "2027-04-01"),  // another financial year
            sale("INV-1", "2027-03-31")});
  EXPECT_EQ((std::pair{again.posted, again.already}), (std::pair{std::size_t{2}, std::size_t{1}}));
  // A number held by the books is named by its leaf, one taken earlier in the same input by its
  // line there.
  EXPECT_EQ(reasons(again),
            (std::vector<std::string>{
                "1: the invoice number INV-1 is used already in the financial year 2026-27 (leaf " +
                    std::to_string(leaf) + ")",
                "4: the invoice number INV-2 is used already in the financial year 2026-27 (line 3 "
                "of this input)",
                "6: the invoice number INV-1 is used already in the financial year 2026-27 (leaf " +
                    std::to_string(leaf) + ")"}));
  // The preview says the same, and posts nothing.
  EXPECT_EQ(error_of(preview_document(ledger_, settings(), sale("INV-2", "2026-12-08"))).kind(),
            ErrorKind::kAlreadyExists);
  // Three pumps are 300.00 taxable, and 18 % adds 54.00.
  const Result<TaxedInvoice> fresh =
      preview_document(ledger_, settings(), sale("INV-3", "2026-12-08", "3"));
  ASSERT_OK(fresh);
  EXPECT_EQ((std::pair{fresh->taxable_paisa, fresh->total_paisa}),
            (std::pair{Paisa{300'00}, Paisa{354'00}}));
  EXPECT_TRUE(ledger_.vouchers_with_id("INV-3").empty());
}

TEST_F(EntryTest, ADocumentIsResolvedAgainstTheBooksOrRefusedWithTheReason) {
  struct Case {
    const char* name;
    EnteredInvoice document;
    const char* refusal;
  };
  // Each document starts as a sale that would pass and has one thing changed, so its refusal can
  // come from that alone. The note needs only its kind changed, since sale names no earlier
  // invoice.
  EnteredInvoice nobody = sale("S-1", "2026-12-03");
  nobody.party = "nobody";
  EnteredInvoice consumer = sale("S-2", "2026-12-03");
  consumer.party = "walkin";
  EnteredInvoice note = sale("CN-1", "2026-12-03");
  note.document = GstDocument::kCreditNote;
  EnteredInvoice purchase = sale("P-1", "2026-12-03");
  purchase.document = GstDocument::kPurchase;
  purchase.party = "walkin";
  // Not const, because each document is moved into resolve_document and is spent after its turn.
  Case cases[] = {
      {"no such party", nobody, "the party nobody is not an account of the books"},
      {"a consumer without a place of supply", consumer,
       "a supply to a consumer needs its place_of_supply"},
      {"a note without its invoice", note,
       "a note names the invoice it amends: its number and date"},
      {"a purchase from no registered supplier", purchase,
       "a purchase or a debit note needs its supplier's GSTIN"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(resolve_document(ledger_, gst_books(settings()), std::move(c.document))),
              Error(ErrorKind::kInvalidArgument, c.refusal));
  }
  // Comes last, as nothing puts the setting back. The sale is within the state and bears no IGST,
  // yet the missing account refuses it: the accounts must be set before a document is resolved,
  // whether or not it uses them. The kind is kNotFound here, unlike the refusals above.
  settings_.erase("gst.output_igst");
  EXPECT_EQ(
      error_of(resolve_document(ledger_, gst_books(settings()), sale("S-3", "2026-12-03"))),
      Error(ErrorKind::kNotFound, "gst.output_igst is not set (the account of IGST on sales)"));
}

TEST_F(EntryTest, AnAlteredGstDocumentCarriesItsNewDetailAndAVoucherItsOld) {
  ASSERT_EQ(post({sale("INV-1", "2026-12-03", "2")}).posted, 1u);
  const std::uint64_t leaf = ledger_.vouchers_with_id("INV-1").at(0).leaf.index;
  // Three pumps now: the item's detail is the new one's, and the tax moves with it.
  EnteredInvoice three = sale("INV-1", "2026-12-03", "3");
  three.invoice.narration = "three pumps";
  ASSERT_OK(alter_document(ledger_, settings(), leaf, std::move(three), "meera"));
  // A copy, so the later alterations leave it as the record to compare with. The leaf of the first
  // posting still finds the voucher after it is altered.
  const FiledVoucher altered = *ledger_.voucher_at(leaf);
  EXPECT_EQ(altered.voucher.narration, "three pumps");
  // Entry 0 is the party's line and the items follow, so the first item is entry 1.
  const VoucherEntry& item = altered.voucher.entries.at(1);
  ASSERT_NE(item.tax, nullptr);
  // Quantity is in thousandths, so three pumps are 3000. CGST is half of the 18 %: 9 % of 300.00
  // is 27.00.
  EXPECT_EQ((std::tuple{item.amount_paisa, item.tax->quantity_milli, item.tax->cgst_paisa}),
            (std::tuple{Paisa{300'00}, std::uint64_t{3000}, Paisa{27'00}}));
  // The two pumps' 236.00 is replaced by 354.00; had the alteration been added to it, apex would
  // owe 590.00.
  EXPECT_EQ(ledger_.account("apex")->balance_paisa, 354'00);
  // Its own number is its own; another voucher's is not.
  ASSERT_EQ(post({sale("INV-2", "2026-12-04")}).posted, 1u);
  EXPECT_EQ(
      error_of(alter_document(ledger_, settings(), leaf, sale("INV-2", "2026-12-03"), "meera"))
          .kind(),
      ErrorKind::kAlreadyExists);

  // Altered as a plain voucher, a line kept as it was keeps its detail and its description,
  // which the voucher's input does not carry; one changed is refused.
  EnteredVoucher plain{1, altered.voucher, ""};
  // Emptied in the copy, so detail found after altering can only have come from the books. The
  // copy altered, to which item refers, keeps its own.
  for (VoucherEntry& entry : plain.voucher.entries) {
    entry.tax = nullptr;
    entry.line_narration.reset();
  }
  plain.voucher.timestamp_ms = first_ms(*parse_day("2026-12-05"));  // its date alone changed
  ASSERT_OK(alter_entered(ledger_, leaf, plain, "ravi"));
  EXPECT_EQ(ledger_.voucher_at(leaf)->voucher.entries.at(1).line_narration, "Pump");
  // The details are compared by value, not by pointer.
  EXPECT_EQ(*ledger_.voucher_at(leaf)->voucher.entries.at(1).tax, *item.tax);
  // The copy still carries no detail, so this time the detail must be taken over from a voucher
  // that was itself altered.
  plain.voucher.narration = "three pumps, delivered";
  ASSERT_OK(alter_entered(ledger_, leaf, plain, "ravi"));
  EXPECT_EQ(*ledger_.voucher_at(leaf)->voucher.entries.at(1).tax, *item.tax);
  plain.voucher.entries.at(1).amount_paisa += 1;
  plain.voucher.entries.at(0).amount_paisa += 1;
  EXPECT_EQ(error_of(alter_entered(ledger_, leaf, plain, "ravi")),
            Error(ErrorKind::kInvalidArgument,
                  "line 2 (sales) carries GST detail, which an altered line cannot keep; cancel "
                  "the voucher and post it again"));
}

TEST_F(EntryTest, ASettingIsCheckedAgainstTheBooksItNames) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    // Empty also when a setting is cleared, so a taken row may have neither value nor kept text.
    std::optional<std::string> kept;  // what is kept, when it is taken
    ErrorKind kind;                   // when it is refused
    const char* refusal;
  };
  // The refused rows go from a name that is no setting, through values of the wrong form, to
  // accounts: "nowhere" does not exist, while "sales" does but is of the wrong group for a tax. In
  // the taken rows the kind is a mere filler and is not compared.
  const Case cases[] = {
      {"gst.colour", "blue", {}, ErrorKind::kNotFound, "gst.colour is not a setting"},
      {"party.nobody.pin",
       "411001",
       {},
       ErrorKind::kInvalidArgument,
       "party.nobody.pin: nobody is not an account of the books"},
      {"gst.pin", "041100", {}, ErrorKind::kInvalidArgument, "gst.pin: 041100 is not six digits"},
      {"gst.gstin",
       "27AAPFU0939F1ZW",
       {},
       ErrorKind::kInvalidArgument,
       "gst.gstin: the check character W does not match the other fourteen: a character is "
       "mistyped"},
      {"gst.output_cgst",
       "nowhere",
       {},
       ErrorKind::kInvalidArgument,
       "gst.output_cgst: nowhere is not an account of the books"},
      {"gst.output_cgst",
       "sales",
       {},
       ErrorKind::kInvalidArgument,
       "gst.output_cgst: sales is not of duties_and_taxes"},
      {"gst.sales", "sales", "sales", {}, ""},
      {"gst.gstin", "27aapfu0939f1zv", "27AAPFU0939F1ZV", {}, ""},  // typed in small letters
      {"party.apex.pin", "411001", "411001", {}, ""},
      {"party.apex.pin", std::nullopt, std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value.value_or("(cleared)"));
    const Result<std::optional<std::string>> checked = check_setting(ledger_, c.name, c.value);
    // An empty refusal marks a row that is taken. The result must then be good even when a setting
    // is cleared, its value being an empty optional and not an error.
    if (*c.refusal == '\0') {
      ASSERT_OK(checked);
      EXPECT_EQ(*checked, c.kept);
    } else {
      EXPECT_EQ(error_of(checked), Error(c.kind, c.refusal));
    }
  }
  // An account's GSTIN typed in small letters is kept in capitals; a bad one refused.
  ASSERT_OK(open_account(ledger_, "bharat", "Bharat", AccountGroup::Debtor, "29aagcb7383j1z4"));
  EXPECT_EQ(ledger_.account("bharat")->gstin, "29AAGCB7383J1Z4");
  EXPECT_EQ(
      error_of(open_account(ledger_, "vega", "Vega", AccountGroup::Debtor, "27AABCA1234F1Z5")),
      Error(ErrorKind::kInvalidArgument,
            "GSTIN 27AABCA1234F1Z5 is not valid: the check character 5 does not match the "
            "other fourteen: a character is mistyped"));
  // The refusal must also leave no account behind, so that the id can be opened later with a right
  // GSTIN.
  EXPECT_FALSE(ledger_.account("vega"));
}

}  // namespace
}  // namespace halvercott
