// A shop's GST kept with halvercott-books alone: its settings set once, a month's invoices and
// notes entered item by item in JSON Lines and CSV, each taxed as worked by hand, and every bad
// document named by its line with nothing of it posted.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "command_support.hpp"
#include "gst_tool_support.hpp"
#include "halvercott/store/book_store.hpp"

#if defined(HALVERCOTT_BOOKS)
namespace halvercott {
namespace {

using test_support::GstToolTest;
using test_support::Ran;

// The cases run in order on one store, and the listing after the loop reads what they left behind:
// the GSTIN accepted in the seventh case and the place set in the eighth, then cleared in the
// ninth. Reordering or dropping those three changes what `settings` prints.
TEST_F(GstToolTest, SettingsAreCheckedWhereTheyEnter) {
  // Pairs the arguments after the books' path with the exact status and text expected. A status of
  // 1 goes with a value that was refused, 2 with a command that was not understood, such as an
  // unknown setting's name.
  struct Case {
    std::string arguments;
    Ran expected;
  };
  // The two bad GSTINs and names are refused by value: 27AABCA1234F1Z5 differs from apex's
  // 27AABCA1234F1Z9 in its last character alone, so it is the check character that gives it away.
  // An account must both exist and be of the right group: `sales` exists, but is not of
  // duties_and_taxes. A setting given no value, as in the last case, is cleared.
  const Case cases[] = {
      {"set gst.gstin 27AABCA1234F1Z5 --user meera",
       {1,
        "refused: gst.gstin: the check character 5 does not match the other fourteen: a character "
        "is mistyped\n"}},
      {"set gst.pin 041100 --user meera", {1, "refused: gst.pin: 041100 is not six digits\n"}},
      {"set gst.place Pu --user meera", {1, "refused: gst.place: 2 characters, not 3 to 50\n"}},
      {"set gst.output_cgst nowhere --user meera",
       {1, "refused: gst.output_cgst: nowhere is not an account of the books\n"}},
      {"set gst.output_cgst sales --user meera",
       {1, "refused: gst.output_cgst: sales is not of duties_and_taxes\n"}},
      {"set gst.colour blue --user meera",
       {2, "halvercott-books: gst.colour is not a setting; `settings` lists them\n"}},
      {"set gst.gstin 27AAPFU0939F1ZV --user meera", {0, "gst.gstin is 27AAPFU0939F1ZV\n"}},
      {"set gst.place Pune --user meera", {0, "gst.place is Pune\n"}},
      {"set gst.place --user ravi", {0, "gst.place is cleared\n"}},
  };
  // EXPECT, not ASSERT, lets the remaining cases run after one fails, and the trace names the
  // arguments of the one that did.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(books(c.arguments), c.expected);
  }
  EXPECT_EQ(books("set gst.gstin 27AAPFU0939F1ZV").first, 2);  // who sets it is kept
  const Ran listed = books("settings");
  EXPECT_EQ(listed.first, 0);
  // SetUp's thirteen accounts come before it and the first setting kept is at leaf 14, so the six
  // refused commands ahead of it in the table took no leaf. Adding an account to SetUp moves this
  // number, and the leaves named in the invoice number test too.
  EXPECT_NE(listed.second.find("gst.gstin         27AAPFU0939F1ZV  (meera, leaf 14)\n"),
            std::string::npos)
      << listed.second;
  // A cleared setting is listed again as one never set, with its hint, and not as an empty value.
  EXPECT_NE(listed.second.find("gst.place         not set: its town or city"), std::string::npos)
      << listed.second;
}

// A month of a small shop, each figure worked by hand.
TEST_F(GstToolTest, AMonthsInvoicesAndNotesAreTaxedAndPosted) {
  // An ASSERT that fails inside set_up_gst returns from that helper alone, not from this test. The
  // test then carries on without its settings, so the first failure printed is the one to read.
  set_up_gst();
  // Adjacent literals join into one text, and each "\n" between them ends one JSON document, so a
  // lost "\n" would run two documents together. walkin has no GSTIN to take a state from, so INV-3
  // states its place of supply; apex and bharat leave it to the GSTIN on their accounts.
  const std::string month = write(
      "december.jsonl",
      // Two pumps at Rs 50,000 to Apex, Pune: CGST and SGST at 9 % each, Rs 9,000.
      R"({"number":"INV-1","document":"sale","date":"2026-12-03","party":"apex",)"
      R"("narration":"pumps","retry_key":"inv-1","items":[{"description":"Pump","hsn":"8413",)"
      R"("quantity":"2","unit":"NOS","price":"50000","rate":"18"}]})"
      "\n"
      // One to Bangalore less Rs 500: IGST 18 % of Rs 49,500 is Rs 8,910.
      R"({"number":"INV-2","document":"sale","date":"2026-12-04","party":"bharat","items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"50000",)"
      R"("discount":"500","rate":"18"}]})"
      "\n"
      // To a consumer in the state: 2.5 kg of ghee at Rs 601.50 and 12 % (Rs 1,503.75 taxable,
      // CGST and SGST 90.225 each, 90.23), exempt milk 10 x Rs 55.25 (Rs 552.50): Rs 2,236.71,
      // rounded up 29 paisa to Rs 2,237.
      R"({"number":"INV-3","document":"sale","date":"2026-12-05","party":"walkin",)"
      R"("place_of_supply":"27","items":[)"
      R"({"description":"Ghee","hsn":"0405","quantity":"2.5","unit":"KGS","price":"601.50",)"
      R"("rate":"12"},{"description":"Milk","hsn":"0401","quantity":"10","unit":"MLT",)"
      R"("price":"55.25","supply":"exempt"}]})"
      "\n"
      // One pump of INV-1 returned.
      R"({"number":"CN-1","document":"credit_note","date":"2026-12-06","party":"apex",)"
      R"("amends":{"number":"INV-1","date":"2026-12-03"},"items":[{"description":"Pump",)"
      R"("hsn":"8413","quantity":"1","unit":"NOS","price":"50000","rate":"18"}]})"
      "\n");
  // The shop's state is 27. A supply within it splits the tax into equal CGST and SGST; one to 29
  // carries IGST alone. INV-3 adds up as 2,056.25 + 90.23 + 90.23 = 2,236.71, and 0.29 brings it
  // to 2,237.00. Amounts are grouped the Indian way, 1,00,000 being a hundred thousand.
  EXPECT_EQ(
      books("invoice < " + month),
      (Ran{0,
           "INV-1: taxable value 1,00,000.00, CGST 9,000.00, SGST 9,000.00, IGST 0.00, "
           "round-off 0.00, value 1,18,000.00\n"
           "INV-2: taxable value 49,500.00, CGST 0.00, SGST 0.00, IGST 8,910.00, round-off "
           "0.00, value 58,410.00\n"
           "INV-3: taxable value 2,056.25, CGST 90.23, SGST 90.23, IGST 0.00, round-off 0.29, "
           "value 2,237.00\n"
           "CN-1: taxable value 50,000.00, CGST 4,500.00, SGST 4,500.00, IGST 0.00, round-off "
           "0.00, value 59,000.00\n"
           "posted 4 invoices, already posted 0, refused 0\n"}));
  // Bought from Karnataka, in CSV: four pumps at Rs 30,000, IGST Rs 21,600; INV-1 again by its
  // retry key, posted once.
  const std::string bought =
      write("bought.csv",
            "number,document,date,party,gstin,place_of_supply,narration,amends_number,amends_date,"
            "retry_key,description,hsn,quantity,unit,price,discount,supply,rate\n"
            "P-77,purchase,2026-12-02,supplier,,,\"pumps, 4\",,,,Pump,8413,2,NOS,30000,,,18\n"
            "P-77,purchase,2026-12-02,supplier,,,,,,,Pump,8413,2,NOS,30000,,,18\n"
            "INV-1,sale,2026-12-03,apex,,,pumps,,,inv-1,Pump,8413,2,NOS,50000,,,18\n");
  // The two P-77 rows share a number and make one document of two items, 60,000 + 60,000, so one
  // invoice is counted as posted and not two. The supplier's 29 comes from its account, as the
  // gstin and place_of_supply cells are empty. The quotes keep the comma of "pumps, 4" inside one
  // cell.
  EXPECT_EQ(books("invoice --csv < " + bought),
            (Ran{0,
                 "P-77: taxable value 1,20,000.00, CGST 0.00, SGST 0.00, IGST 21,600.00, "
                 "round-off 0.00, value 1,41,600.00\n"
                 "INV-1: already posted\n"
                 "posted 1 invoices, already posted 1, refused 0\n"}));
  // Balances are in paisa, debits positive and credits negative; the separators set off lakhs,
  // thousands and, last, the two digits of paisa. Had INV-1 been posted again from the CSV, apex
  // would owe another 1,18,000.
  EXPECT_EQ(balance("apex"), 1'18'000'00 - 59'000'00);
  // Sales are credited with the value before tax and after discount, so INV-2 counts as 49,500 and
  // not 50,000, and the credit note takes its 50,000 back out.
  EXPECT_EQ(balance("sales"), -(1'00'000'00 + 49'500'00 + 2'056'25 - 50'000'00));
  // INV-1's 9,000 and INV-3's 90.23, less the 4,500 that CN-1 gives back.
  EXPECT_EQ(balance("out_cgst"), -(9'000'00 + 90'23 - 4'500'00));
  EXPECT_EQ(balance("out_igst"), -8'910'00);
  // Tax on a purchase goes to the input account as a debit, apart from out_igst, which holds
  // INV-2's 8,910 alone.
  EXPECT_EQ(balance("in_igst"), 21'600'00);
  // The supplier is owed the whole value with its tax, 1,20,000 + 21,600, as a credit.
  EXPECT_EQ(balance("supplier"), -1'41'600'00);
  EXPECT_EQ(balance("round_off"), -29);  // rounded up: the shop gains 29 paisa
  // The items and the note's invoice are kept with the lines, for the returns.
  Result<BookStore> store = BookStore::open(path_, {.read_only = true});
  // Entry 1 is the line of the document's first item, as the check on INV-3's "Ghee" below shows
  // too. The entry is copied, so it does not depend on how long the result of vouchers_with_id
  // lives.
  const VoucherEntry note_line =
      store->ledger().vouchers_with_id("CN-1").front().voucher.entries[1];
  // The next two checks read through this pointer, so a null one must stop the test here.
  ASSERT_NE(note_line.tax, nullptr);
  EXPECT_EQ(note_line.tax->item, (GstItem{"NOS", 50'000'00, 0}));
  // The amended invoice's date is kept in milliseconds since 1970: 1796236200000 is 18:30 UTC on 2
  // December 2026, which is midnight in India at the start of 3 December.
  EXPECT_EQ(note_line.tax->amends, (GstReference{"INV-1", 1796236200000}));
  // An item's description becomes the narration of its own line in the voucher.
  EXPECT_EQ(store->ledger().vouchers_with_id("INV-3").front().voucher.entries[1].line_narration,
            "Ghee");
}

// A number is used once a financial year in each series, cancelled documents' too; a document
// brought again with its retry key is posted once, not refused.
TEST_F(GstToolTest, AnInvoiceNumberIsUsedOnceAFinancialYear) {
  set_up_gst();
  // Builds one JSON line with a single Rs 100 item for apex. A credit note also gets the invoice
  // it amends, fixed as INV-1 of 2026-12-03. An empty key leaves retry_key out altogether, which
  // is how a document with no retry key is made; `key` must not be null, since its first character
  // is read.
  const auto document = [](const char* number, const char* kind, const char* date,
                           const char* key) {
    return std::string(R"({"number":")") + number + R"(","document":")" + kind + R"(","date":")" +
           date + R"(","party":"apex",)" +
           (std::string(kind) == "credit_note"
                ? R"("amends":{"number":"INV-1","date":"2026-12-03"},)"
                : "") +
           (*key ? std::string(R"("retry_key":")") + key + R"(",)" : std::string()) +
           R"("items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
           R"("price":"100","rate":"18"}]})" +
           "\n";
  };
  // Posted in a run of its own, so that the second input meets INV-1 in the store and not merely
  // earlier in the same file.
  ASSERT_EQ(
      books("invoice < " + write("first.jsonl", document("INV-1", "sale", "2026-12-03", "till/1")))
          .first,
      0);
  const std::string again = write(
      "again.jsonl",
      document("INV-1", "sale", "2026-12-04", "") +             // 1: used at leaf 15
          document("INV-1", "sale", "2026-12-03", "till/1") +   // 2: its own retry: posted once
          document("INV-1", "credit_note", "2026-12-05", "") +  // 3: another series
          document("INV-2", "sale", "2026-12-06", "") +         // 4
          document("INV-2", "sale", "2026-12-07", "") +         // 5: line 4's number
          document("INV-1", "sale", "2027-04-01", ""));         // 6: another financial year
  // The accepted documents are printed first, then the refusals in line order, then the counts. A
  // clash with the store is named by its leaf and a clash within the input by its line. Leaf 24
  // follows the thirteen accounts and ten settings, the first setting being at 14. One refusal is
  // enough for status 1, though three documents were posted.
  EXPECT_EQ(books("invoice < " + again),
            (Ran{1,
                 "INV-1: already posted\n"
                 "INV-1: taxable value 100.00, CGST 9.00, SGST 9.00, IGST 0.00, round-off 0.00, "
                 "value 118.00\n"
                 "INV-2: taxable value 100.00, CGST 9.00, SGST 9.00, IGST 0.00, round-off 0.00, "
                 "value 118.00\n"
                 "INV-1: taxable value 100.00, CGST 9.00, SGST 9.00, IGST 0.00, round-off 0.00, "
                 "value 118.00\n"
                 "line 1: refused: the invoice number INV-1 is used already in the financial "
                 "year 2026-27 (leaf 24)\n"
                 "line 5: refused: the invoice number INV-2 is used already in the financial "
                 "year 2026-27 (line 4 of this input)\n"
                 "posted 3 invoices, already posted 1, refused 2\n"}));
  // Cancelled, a number stays used.
  ASSERT_EQ(books("cancel INV-2 --user meera").first, 0);
  // The three documents posted above took leaves 25 to 27, so leaf 28 is that of the cancellation:
  // a cancelled number is named by where it was cancelled and not by where it was posted.
  EXPECT_EQ(books("invoice < " + write("third.jsonl", document("INV-2", "sale", "2026-12-08", "")))
                .second,
            "line 1: refused: the invoice number INV-2 is used already in the financial year "
            "2026-27 (leaf 28)\n"
            "posted 0 invoices, already posted 0, refused 1\n");
}

TEST_F(GstToolTest, ABadDocumentIsNamedByItsLineAndNothingOfItIsPosted) {
  // A good item that also closes its array and its document, so whatever it is appended to must
  // leave the JSON object open and end in a comma.
  const std::string item =
      R"("items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
      R"("price":"100","rate":"18"}]})";
  const auto sale = [&](const std::string& fields, const std::string& items) {
    return R"({"number":"S-1","document":"sale","date":"2026-12-03",)" + fields + "," + items +
           "\n";
  };
  // Each line from the second on has one fault, and its place in this text is the line number in
  // the message, so inserting a document shifts all those after it. The ninth takes a discount of
  // Rs 100 off an item worth Rs 100.
  const std::string input = write(
      "bad.jsonl",
      sale(R"("party":"apex")", item) +                                // 1: no settings
          sale(R"("party":"apex","gstin":"27AABCA1234F1Z5")", item) +  // 2
          sale(R"("party":"apex")", R"("items":[{"description":"Pump","hsn":"8413","quantity":"1",)"
                                    R"("unit":"BOXES","price":"100","rate":"18"}]})") +  // 3
          sale(R"("party":"apex")", R"("items":[{"description":"Pump","hsn":"8413","quantity":"1",)"
                                    R"("unit":"NOS","price":"100","rate":"13"}]})") +  // 4
          sale(R"("party":"walkin","place_of_supply":"00")", item) +                   // 5
          sale(R"("party":"apex")", R"("items":[{"description":"Pump","hsn":"84","quantity":"1",)"
                                    R"("unit":"NOS","price":"100","rate":"18"}]})") +  // 6
          R"({"number":"CN-1","document":"credit_note","date":"2026-12-03","party":"apex",)" +
          item + "\n" +                        // 7
          sale(R"("party":"nobody")", item) +  // 8
          sale(R"("party":"apex")",
               R"("items":[{"description":"Pump","hsn":"8413","quantity":"1",)"
               R"("unit":"NOS","price":"100","discount":"100","rate":"18"}]})") +
          R"({"number":"P-1","document":"purchase","date":"2026-12-03","party":"walkin",)" + item +
          "\n" +                                             // 10
          sale(R"("party":"apex","colour":"blue")", item));  // 11
  const std::string before = books("trial-balance --csv").second;
  EXPECT_EQ(books("invoice < " + input),
            (Ran{1,
                 "line 1: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 2: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 3: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 4: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 5: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 6: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 7: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 8: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 9: refused: item 1: a discount of 10000 paisa leaves nothing of the "
                 "item's 10000\n"
                 "line 10: refused: gst.gstin is not set (the shop's own GSTIN)\n"
                 "line 11: refused: unknown field \"colour\"\n"
                 "posted 0 invoices, already posted 0, refused 11\n"}));
  // The same input file is kept, so any difference in the second run comes from the settings
  // alone.
  set_up_gst();
  EXPECT_EQ(books("invoice < " + input),
            (Ran{1,
                 "S-1: taxable value 100.00, CGST 9.00, SGST 9.00, IGST 0.00, round-off 0.00, "
                 "value 118.00\n"
                 "line 2: refused: the recipient's GSTIN: the check character 5 does not match "
                 "the other fourteen: a character is mistyped\n"
                 "line 3: refused: line 1: the unit BOXES is not a GST unit quantity code\n"
                 "line 4: refused: line 1: 13 % is not a GST rate\n"
                 "line 5: refused: the place of supply 00 is not a GST state code\n"
                 "line 6: refused: line 1: the HSN or SAC code 84 is not 4, 6 or 8 digits\n"
                 "line 7: refused: a note names the invoice it amends: its number and date\n"
                 "line 8: refused: the party nobody is not an account of the books\n"
                 "line 9: refused: item 1: a discount of 10000 paisa leaves nothing of the "
                 "item's 10000\n"
                 "line 10: refused: a purchase or a debit note needs its supplier's GSTIN\n"
                 "line 11: refused: unknown field \"colour\"\n"
                 "posted 1 invoices, already posted 0, refused 10\n"}));
  // 100 and its 9 + 9 of tax. A part of a refused document left behind on apex's account would
  // show here.
  EXPECT_EQ(balance("apex"), 118'00);  // line 1's sale alone
}

// December for GSTR-1: a document for each table, every figure worked by hand below. The shop is
// in Maharashtra (27); apex is registered there, bharat in Karnataka (29), walkin a consumer.
constexpr const char* kDecember =
    // b2b, within the state: 2 x 50,000 at 18 %.
    R"({"number":"INV-1","document":"sale","date":"2026-12-03","party":"apex","items":[{"description":"Pump","hsn":"8413","quantity":"2","unit":"NOS","price":"50000","rate":"18"}]})"
    "\n"
    // b2b, to Karnataka: 50,000 less 500 at 18 %, IGST 8,910.
    R"({"number":"INV-2","document":"sale","date":"2026-12-04","party":"bharat","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"50000","discount":"500","rate":"18"}]})"
    "\n"
    // b2cs within the state (ghee 2.5 x 601.50 at 12 %) and nil, exempt (milk 10 x 55.25).
    R"({"number":"INV-3","document":"sale","date":"2026-12-05","party":"walkin","place_of_supply":"27","items":[{"description":"Ghee","hsn":"0405","quantity":"2.5","unit":"KGS","price":"601.50","rate":"12"},{"description":"Milk","hsn":"0401","quantity":"10","unit":"MLT","price":"55.25","supply":"exempt"}]})"
    "\n"
    // b2cl: to a consumer in Karnataka, Rs 1,77,000, above the Rs 1,00,000 limit.
    R"({"number":"INV-4","document":"sale","date":"2026-12-06","party":"walkin","place_of_supply":"29","items":[{"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"50000","rate":"18"}]})"
    "\n"
    // b2cs across states: to a consumer in Tamil Nadu, Rs 1,050.
    R"({"number":"INV-5","document":"sale","date":"2026-12-07","party":"walkin","place_of_supply":"33","items":[{"description":"Seal","hsn":"8413","quantity":"1","unit":"NOS","price":"1000","rate":"5"}]})"
    "\n"
    // exp, with payment of IGST.
    R"({"number":"INV-6","document":"sale","date":"2026-12-08","party":"walkin","place_of_supply":"96","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"20000","rate":"18"}]})"
    "\n"
    // nil, nil rated to a registered customer within the state: no b2b invoice.
    R"({"number":"INV-7","document":"sale","date":"2026-12-09","party":"apex","items":[{"description":"Rice","hsn":"1006","quantity":"1","unit":"KGS","price":"100","supply":"nil_rated"}]})"
    "\n"
    // Cancelled below: counted in doc_issue alone.
    R"({"number":"INV-8","document":"sale","date":"2026-12-10","party":"apex","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"100","rate":"18"}]})"
    "\n"
    // cdnr: one pump of INV-1 back.
    R"({"number":"CN-1","document":"credit_note","date":"2026-12-11","party":"apex","amends":{"number":"INV-1","date":"2026-12-03"},"items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"50000","rate":"18"}]})"
    "\n"
    // cdnur: one pump of the b2cl invoice INV-4 back.
    R"({"number":"CN-2","document":"credit_note","date":"2026-12-12","party":"walkin","place_of_supply":"29","amends":{"number":"INV-4","date":"2026-12-06"},"items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"50000","rate":"18"}]})"
    "\n"
    // Reduces b2cs: 0.5 kg of INV-3's ghee back, Rs 300.75, CGST and SGST 18.045 each, 18.05.
    R"({"number":"CN-3","document":"credit_note","date":"2026-12-13","party":"walkin","place_of_supply":"27","amends":{"number":"INV-3","date":"2026-12-05"},"items":[{"description":"Ghee","hsn":"0405","quantity":"0.5","unit":"KGS","price":"601.50","rate":"12"}]})"
    "\n"
    // A purchase from Karnataka and its return, a debit note naming it: no outward supply.
    R"({"number":"P-1","document":"purchase","date":"2026-12-02","party":"supplier","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"30000","rate":"18"}]})"
    "\n"
    R"({"number":"DN-1","document":"debit_note","date":"2026-12-14","party":"supplier","amends":{"number":"P-1","date":"2026-12-02"},"items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"30000","rate":"18"}]})"
    "\n";

TEST_F(GstToolTest, TheMonthsGstr1HoldsEachDocumentInItsTable) {
  set_up_gst();
  // Status 0 means that not one document was refused; a refusal here would otherwise surface much
  // later, as a figure missing from some table.
  ASSERT_EQ(books("invoice < " + write("december.jsonl", kDecember)).first, 0);
  // Cancelled before the return is drawn. INV-8 then has to be gone from b2b and from the HSN
  // quantities, while its number still counts among those issued.
  ASSERT_EQ(books("cancel INV-8 --user meera").first, 0);
  // November's invoice is not December's.
  ASSERT_EQ(
      books(
          "invoice < " +
          write(
              "november.jsonl",
              R"({"number":"INV-0","document":"sale","date":"2026-11-30","party":"apex","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"100","rate":"18"}]})"
              "\n"))
          .first,
      0);
  // The period is the month and then the year, MMYYYY, and comes back unchanged in the return's
  // "fp".
  const auto [status, text] = books("gstr1 --period 122026");
  ASSERT_EQ(status, 0) << text;
#if defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)  // the portal's schema, where it is there
  (void)checked({status, text}, "gstr1-upload.strict.schema.json");
#endif
  // With false as its last argument, parse returns a discarded value for bad JSON and does not
  // throw, so the check after it can print the text that failed.
  const nlohmann::json got = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(got.is_discarded()) << text;
  // Amounts with two decimals, as the portal takes them.
  for (const char* field : {"\"val\":", "\"txval\":", "\"iamt\":", "\"camt\":", "\"samt\":"}) {
    // The decimals are checked in the raw text because they are lost once parsed, where 118000.00
    // and 118000 are equal. The quote that opens each field's name keeps "val" from matching
    // inside "txval".
    for (std::size_t at = text.find(field); at != std::string::npos;
         at = text.find(field, at + 1)) {
      const std::size_t end = text.find_first_of(",}", at);
      const std::string value = text.substr(at + std::strlen(field), end - at - std::strlen(field));
      // The point and two digits make three characters: 118000.00 has nine, its point is at index
      // 6, and 9 - 6 is 3.
      EXPECT_EQ(value.size() - value.find('.'), 3u) << field << value;
    }
  }
  // A table that is absent comes back as null, so the comparison fails and prints it. Indexing a
  // const JSON object with a key it lacks would be undefined behaviour.
  const auto table = [&](const char* name) { return got.value(name, nlohmann::json()); };
  EXPECT_EQ(got["gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(got["fp"], "122026");
  // The comparison ignores the order of keys and takes 100000.00 and 100000 as equal, but the
  // order within arrays counts. Rows within the state carry camt and samt, rows across states iamt
  // alone. INV-7 is absent as nil rated, INV-8 as cancelled and INV-0 as November's.
  EXPECT_EQ(table("b2b"), nlohmann::json::parse(R"([
    {"ctin":"27AABCA1234F1Z9","inv":[{"inum":"INV-1","idt":"03-12-2026","val":118000.00,"pos":"27","rchrg":"N","inv_typ":"R",
      "itms":[{"num":1,"itm_det":{"txval":100000.00,"rt":18,"camt":9000.00,"samt":9000.00,"csamt":0.00}}]}]},
    {"ctin":"29AAGCB7383J1Z4","inv":[{"inum":"INV-2","idt":"04-12-2026","val":58410.00,"pos":"29","rchrg":"N","inv_typ":"R",
      "itms":[{"num":1,"itm_det":{"txval":49500.00,"rt":18,"iamt":8910.00,"csamt":0.00}}]}]}])"));
  // INV-4 is worth 1,50,000 + 27,000 = 1,77,000 and stays at its full value: the pump sent back by
  // CN-2 is reported in cdnur and not deducted here.
  EXPECT_EQ(table("b2cl"), nlohmann::json::parse(R"([
    {"pos":"29","inv":[{"inum":"INV-4","idt":"06-12-2026","val":177000.00,
      "itms":[{"num":1,"itm_det":{"txval":150000.00,"rt":18,"iamt":27000.00,"csamt":0.00}}]}]}])"));
  // Ghee within the state, less CN-3: 1,503.75 - 300.75; CGST 90.23 - 18.05.
  EXPECT_EQ(table("b2cs"), nlohmann::json::parse(R"([
    {"sply_ty":"INTRA","pos":"27","typ":"OE","txval":1203.00,"rt":12,"camt":72.18,"samt":72.18,"csamt":0.00},
    {"sply_ty":"INTER","pos":"33","typ":"OE","txval":1000.00,"rt":5,"iamt":50.00,"csamt":0.00}])"));
  // A note's amounts are positive, and "ntty":"C" is what marks them as a reduction. CN-1 is here
  // because apex is registered.
  EXPECT_EQ(table("cdnr"), nlohmann::json::parse(R"([
    {"ctin":"27AABCA1234F1Z9","nt":[{"ntty":"C","nt_num":"CN-1","nt_dt":"11-12-2026","val":59000.00,"pos":"27","rchrg":"N","inv_typ":"R",
      "itms":[{"num":1,"itm_det":{"txval":50000.00,"rt":18,"camt":4500.00,"samt":4500.00,"csamt":0.00}}]}]}])"));
  // CN-2 is listed by itself because the invoice it amends was in b2cl. CN-3, also to a consumer,
  // amends a b2cs sale and is netted into that table, so it must not appear here as well.
  EXPECT_EQ(table("cdnur"), nlohmann::json::parse(R"([
    {"ntty":"C","nt_num":"CN-2","nt_dt":"12-12-2026","val":59000.00,"typ":"B2CL","pos":"29",
      "itms":[{"num":1,"itm_det":{"txval":50000.00,"rt":18,"iamt":9000.00,"csamt":0.00}}]}])"));
  // Place of supply 96 brings INV-6 here though its party is walkin, and WPAY goes with the IGST
  // charged, 18 % of 20,000. The items of this table hold their figures directly, with no itm_det
  // around them.
  EXPECT_EQ(table("exp"), nlohmann::json::parse(R"([
    {"exp_typ":"WPAY","inv":[{"inum":"INV-6","idt":"08-12-2026","val":23600.00,
      "itms":[{"txval":20000.00,"rt":18,"iamt":3600.00,"csamt":0.00}]}]}])"));
  // All four rows, as the offline tool writes them.
  EXPECT_EQ(table("nil"), nlohmann::json::parse(R"({"inv":[
    {"sply_ty":"INTRAB2B","expt_amt":0.00,"nil_amt":100.00,"ngsup_amt":0.00},
    {"sply_ty":"INTRAB2C","expt_amt":552.50,"nil_amt":0.00,"ngsup_amt":0.00},
    {"sply_ty":"INTRB2B","expt_amt":0.00,"nil_amt":0.00,"ngsup_amt":0.00},
    {"sply_ty":"INTRB2C","expt_amt":0.00,"nil_amt":0.00,"ngsup_amt":0.00}]})"));
  // Pumps to registered customers: INV-1's two, INV-2's one, CN-1's one back.
  EXPECT_EQ(table("hsn"), nlohmann::json::parse(R"({
    "hsn_b2b":[
      {"num":1,"hsn_sc":"1006","desc":"Rice","uqc":"KGS","qty":1,"rt":0,"txval":100.00,"iamt":0.00,"camt":0.00,"samt":0.00,"csamt":0.00},
      {"num":2,"hsn_sc":"8413","desc":"Pump","uqc":"NOS","qty":2,"rt":18,"txval":99500.00,"iamt":8910.00,"camt":4500.00,"samt":4500.00,"csamt":0.00}],
    "hsn_b2c":[
      {"num":1,"hsn_sc":"0401","desc":"Milk","uqc":"MLT","qty":10,"rt":0,"txval":552.50,"iamt":0.00,"camt":0.00,"samt":0.00,"csamt":0.00},
      {"num":2,"hsn_sc":"0405","desc":"Ghee","uqc":"KGS","qty":2,"rt":12,"txval":1203.00,"iamt":0.00,"camt":72.18,"samt":72.18,"csamt":0.00},
      {"num":3,"hsn_sc":"8413","desc":"Seal","uqc":"NOS","qty":1,"rt":5,"txval":1000.00,"iamt":50.00,"camt":0.00,"samt":0.00,"csamt":0.00},
      {"num":4,"hsn_sc":"8413","desc":"Pump","uqc":"NOS","qty":3,"rt":18,"txval":120000.00,"iamt":21600.00,"camt":0.00,"samt":0.00,"csamt":0.00}]})"));
  // The range runs from INV-1 to INV-8 with 8 numbers, 1 cancelled and 7 net; November's INV-0
  // does not widen it. P-1 and DN-1 have no row, as neither is a document of outward supply.
  EXPECT_EQ(table("doc_issue"), nlohmann::json::parse(R"({"doc_det":[
    {"doc_num":1,"doc_typ":"Invoices for outward supply","docs":[{"num":1,"from":"INV-1","to":"INV-8","totnum":8,"cancel":1,"net_issue":7}]},
    {"doc_num":5,"doc_typ":"Credit Note","docs":[{"num":1,"from":"CN-1","to":"CN-3","totnum":3,"cancel":0,"net_issue":3}]}]})"));
  // A thirteenth month is a mistake in the command, status 2, just as leaving the period out is.
  EXPECT_EQ(books("gstr1 --period 132026").first, 2);
  EXPECT_EQ(books("gstr1").first, 2);
  // The same month's tax: IGST 8,910 + 27,000 + 50 + 3,600 - 9,000 (CN-2); CGST and SGST 9,000
  // + 90.23 - 4,500 (CN-1) - 18.05 (CN-3); the purchase's credit given back by its debit note.
  EXPECT_EQ(books("gst-summary --from 2026-12-01 --to 2026-12-31 --by tax --csv"),
            (Ran{0,
                 "head,output_paisa,credit_paisa,paid_by_credit_paisa,payable_paisa,"
                 "carried_forward_paisa\n"
                 "IGST,3056000,0,0,3056000,0\n"
                 "CGST,457218,0,0,457218,0\n"
                 "SGST,457218,0,0,457218,0\n"}));
}

#if defined(HALVERCOTT_SOURCE_DIR)
// The e-invoices of a month's B2B documents: checked by Debian's JSON Schema validator against
// the published INV-01 v1.1 rules, each figure as worked above, and what the books cannot fill
// named.
TEST_F(GstToolTest, AnEInvoiceHoldsTheSchemasRulesAndNamesWhatIsMissing) {
  set_up_gst();
  ASSERT_EQ(books("invoice < " + write("december.jsonl", kDecember)).first, 0);
  // Creates the file empty to fix its path, which the lambda writes to and the validator's command
  // reads from.
  const std::string json = write("e-invoice.json", "");
  // Runs the command and leaves what it printed in the one shared file, a refusal's message
  // included. Each call overwrites the last, so the validator has to run before the next voucher
  // is asked for.
  const auto e_invoice = [&](const std::string& voucher) {
    Ran ran = books("e-invoice " + voucher);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the validator opens it.
    std::ofstream(json) << ran.second;
    return ran;
  };
  // One missing field is named at a time, by its place in the schema and by the setting that fills
  // it. Nothing of the seller is set yet beyond the GSTIN, and the legal name is the first to be
  // missed.
  EXPECT_EQ(e_invoice("INV-1"),
            (Ran{1,
                 "halvercott-books: SellerDtls.LglNm: the shop's legal name is not set "
                 "(gst.legal_name)\n"}));
  // Double quotes: the shell's on POSIX and Windows alike.
  for (const char* setting :
       {"gst.legal_name \"Pune Pumps Private Limited\"", "gst.trade_name \"Pune Pumps\"",
        "gst.address \"Plot 4, MIDC Bhosari\"", "gst.place Pune", "gst.pin 411026",
        "party.apex.legal_name \"Apex Traders LLP\"", "party.apex.address \"Shop 12, FC Road\"",
        "party.apex.place Pune"}) {
    // The buyer's PIN code is left out of the list on purpose, so that the next attempt has
    // exactly that to name.
    ASSERT_EQ(books(std::string("set ") + setting + " --user meera").first, 0) << setting;
  }
  EXPECT_EQ(e_invoice("INV-1"),
            (Ran{1,
                 "halvercott-books: BuyerDtls.Pin: the buyer's PIN code is not set "
                 "(party.apex.pin)\n"}));
  ASSERT_EQ(books("set party.apex.pin 411004 --user meera").first, 0);
  // Built once and run after each e-invoice, since the path in it stays the same while the file's
  // contents change. A document that breaks the schema makes Python exit with an error and print a
  // traceback, which is why success is status 0 with nothing printed.
  const std::string validate =
      "/usr/bin/python3 -c 'import json, sys, jsonschema; jsonschema.Draft7Validator(json.load("
      "open(sys.argv[1]))).validate(json.load(open(sys.argv[2])))' " +
      std::string(HALVERCOTT_SOURCE_DIR) +
      "/halvercott_core/tests/data/e_invoice_inv01_v1.1.schema.json " + json;
  // Everything asked for is now set, so the output is the JSON alone and can be parsed as it
  // stands.
  const Ran invoice = e_invoice("INV-1");
  ASSERT_EQ(invoice.first, 0) << invoice.second;
#if !defined(_WIN32)  // the schema is checked by Debian's python3-jsonschema, on Linux
  EXPECT_EQ(test_support::run_command(validate), (Ran{0, ""}));
#endif
  // The PIN codes set as text come out as numbers, and the date is 03/12/2026 with slashes, where
  // the GSTR-1 has 03-12-2026. Taxes that do not apply are written as zero and not left out. The
  // item comes to 1,00,000 + 9,000 + 9,000 = 1,18,000, which is also the invoice's total.
  EXPECT_EQ(nlohmann::json::parse(invoice.second), nlohmann::json::parse(R"({
    "Version":"1.1",
    "TranDtls":{"TaxSch":"GST","SupTyp":"B2B","RegRev":"N","IgstOnIntra":"N"},
    "DocDtls":{"Typ":"INV","No":"INV-1","Dt":"03/12/2026"},
    "SellerDtls":{"Gstin":"27AAPFU0939F1ZV","LglNm":"Pune Pumps Private Limited","TrdNm":"Pune Pumps",
                  "Addr1":"Plot 4, MIDC Bhosari","Loc":"Pune","Pin":411026,"Stcd":"27"},
    "BuyerDtls":{"Gstin":"27AABCA1234F1Z9","LglNm":"Apex Traders LLP","Pos":"27","Addr1":"Shop 12, FC Road",
                 "Loc":"Pune","Pin":411004,"Stcd":"27"},
    "ItemList":[{"SlNo":"1","PrdDesc":"Pump","IsServc":"N","HsnCd":"8413","Qty":2,"Unit":"NOS","UnitPrice":50000.00,
                 "TotAmt":100000.00,"Discount":0.00,"AssAmt":100000.00,"GstRt":18,"IgstAmt":0.00,"CgstAmt":9000.00,
                 "SgstAmt":9000.00,"CesRt":0,"CesAmt":0.00,"CesNonAdvlAmt":0.00,"StateCesRt":0,"StateCesAmt":0.00,
                 "StateCesNonAdvlAmt":0.00,"OthChrg":0.00,"TotItemVal":118000.00}],
    "ValDtls":{"AssVal":100000.00,"CgstVal":9000.00,"SgstVal":9000.00,"IgstVal":0.00,"CesVal":0.00,"StCesVal":0.00,
               "Discount":0.00,"OthChrg":0.00,"RndOffAmt":0.00,"TotInvVal":118000.00}})"));
  // The credit note names the invoice it amends.
  const Ran note = e_invoice("CN-1");
  ASSERT_EQ(note.first, 0) << note.second;
#if !defined(_WIN32)  // the schema is checked by Debian's python3-jsonschema, on Linux
  // The same command now reads CN-1, which the call just above wrote over INV-1.
  EXPECT_EQ(test_support::run_command(validate), (Ran{0, ""}));
#endif
  const nlohmann::json credit = nlohmann::json::parse(note.second);
  EXPECT_EQ(credit["DocDtls"],
            nlohmann::json::parse(R"({"Typ":"CRN","No":"CN-1","Dt":"11/12/2026"})"));
  // The note's value is positive, 50,000 + 9,000; the type CRN is what tells it from an invoice.
  EXPECT_EQ(credit["ValDtls"]["TotInvVal"], 59000.00);
  EXPECT_EQ(credit["RefDtls"],
            nlohmann::json::parse(R"({"PrecDocDtls":[{"InvNo":"INV-1","InvDt":"03/12/2026"}]})"));
  // What the books cannot fill, or the schema does not take, is named.
  ASSERT_EQ(
      books(
          "invoice < " +
          write(
              "lower.jsonl",
              R"({"number":"inv-9","document":"sale","date":"2026-12-20","party":"apex","items":[{"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"100","rate":"18"}]})"
              "\n"))
          .first,
      0);
  // No legal name was set for bharat either, yet the address is the first thing named, so a
  // buyer's legal name is not demanded in the way the shop's own is. inv-9 was accepted and posted
  // by `invoice`; its small letters are refused here alone.
  const struct {
    const char* voucher;
    const char* message;
  } refused[] = {
      {"INV-2", "BuyerDtls.Addr1: the buyer's address is not set (party.bharat.address)"},
      {"INV-3",
       "BuyerDtls.Gstin: the buyer has no GSTIN; an e-invoice is of a supply to a "
       "registered person"},
      {"inv-9",
       "DocDtls.No: inv-9 is not 1 to 16 capital letters, digits, / and -, starting "
       "with a letter or 1-9"},
      {"P-1", "a purchase voucher is no sale or credit note of the shop's"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.voucher);
    // These refusals are about the voucher or its buyer, the shop's own details being complete by
    // now.
    EXPECT_EQ(e_invoice(c.voucher), (Ran{1, std::string("halvercott-books: ") + c.message + "\n"}));
  }
}
#endif

// Before 2024-08-01 an inter-state invoice to a consumer was reported alone above Rs 2,50,000,
// and before 2025 the HSN summary was one table.
TEST_F(GstToolTest, AnEarlierMonthsGstr1FollowsTheRulesOfItsTime) {
  // INV-1 here is the same sale as December's INV-4, three pumps to a consumer in Karnataka for Rs
  // 1,77,000. That is above the later limit of 1,00,000 and below the earlier 2,50,000, so the
  // date alone moves it from b2cl to b2cs.
  set_up_gst();
  ASSERT_EQ(
      books(
          "invoice < " +
          write(
              "july.jsonl",
              R"({"number":"INV-1","document":"sale","date":"2024-07-15","party":"walkin","place_of_supply":"29","items":[{"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"50000","rate":"18"}]})"
              "\n"))
          .first,
      0);
  // A sale whose tax was posted by hand is in no table, and the return says so.
  ASSERT_EQ(
      books("post < " +
            write("hand.jsonl",
                  R"({"voucher_id":"S-hand","date":"2024-07-20","type":"sales","lines":[)"
                  R"({"account":"walkin","debit":"118"},{"account":"sales","credit":"100"},)"
                  R"({"account":"out_cgst","credit":"9"},{"account":"out_sgst","credit":"9"}]})"
                  "\n"))
          .first,
      0);
  // What the command prints is the JSON followed by the notice on S-hand, so it cannot be parsed
  // whole.
  const Ran july = books("gstr1 --period 072024");
  const std::string left_out =
      "halvercott-books: 1 voucher of the period moves a duties-and-taxes account without GST "
      "detail, and the figures leave it out: S-hand\n";
  // This has to be an ASSERT: the length of the notice is taken off the end below, which would cut
  // into the JSON, or wrap round on a shorter text, if the notice were not there.
  ASSERT_TRUE(july.second.ends_with(left_out)) << july.second;
  const nlohmann::json got =
      nlohmann::json::parse(july.second.substr(0, july.second.size() - left_out.size()));
  // A table with nothing in it is left out of the return and not written as an empty list.
  EXPECT_FALSE(got.contains("b2cl"));
  // The 1,50,000 is INV-1's alone; the Rs 100 sale posted by hand adds no row of its own.
  EXPECT_EQ(got["b2cs"], nlohmann::json::parse(R"([
    {"sply_ty":"INTER","pos":"29","typ":"OE","txval":150000.00,"rt":18,"iamt":27000.00,"csamt":0.00}])"));
  // One list under "data" stands in place of December 2026's hsn_b2b and hsn_b2c.
  EXPECT_EQ(got["hsn"], nlohmann::json::parse(R"({"data":[
    {"num":1,"hsn_sc":"8413","desc":"Pump","uqc":"NOS","qty":3,"rt":18,"txval":150000.00,"iamt":27000.00,"camt":0.00,"samt":0.00,"csamt":0.00}]})"));
}

}  // namespace
}  // namespace halvercott
#endif
