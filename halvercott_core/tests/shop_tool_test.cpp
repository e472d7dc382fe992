// A new shop from the books tool: its books made ready in one command, a party added, its first
// GST invoice posted; the shop's details refused before any file is made; the groups listed and a
// mistyped one answered with the nearest; each mistake answered with its command's usage alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "command_support.hpp"
#include "test_directory.hpp"

namespace halvercott::test_support {
namespace {

using Ran = std::pair<int, std::string>;

// Runs the books tool as a command of its own against one file in the test's directory. Nothing
// makes the books beforehand, so each test issues its own `create`, which is also how a refused
// one can be shown to leave no file.
class ShopTool : public ::testing::Test {
 protected:
  // The arguments are joined as plain text and read by a shell, which is what makes `< file` feed
  // the tool's input. A value with spaces must therefore bring its own quotes.
  Ran books(const std::string& arguments) const {
    return run_command(std::string(HALVERCOTT_BOOKS) + " " + path_ + " " + arguments);
  }

  // Varies the GSTIN alone. Name, Pune address and PIN stay the same even for a Karnataka number,
  // so a difference in tax between shops can come from the GSTIN and not from the address.
  Ran create(const char* gstin) const {
    return books(std::string("create --shop --gstin ") + gstin +
                 " --name \"Pune Pumps Private Limited\" --trade-name \"Pune Pumps\""
                 " --address \"Plot 4, MIDC Bhosari\" --place Pune --pin 411026");
  }

  // The stream is a temporary, so the file is flushed and closed before its path is returned and a
  // command reads it. Writing the same name again replaces the earlier text.
  std::string write(const char* name, const std::string& text) const {
    const std::string at = (directory_.path() / name).string();
    std::ofstream(at) << text;
    return at;
  }

  // One sale of two pumps at Rs 50,000 and 18 % to `party`, dated as a shop writes it.
  std::string sale(const char* number, const char* party) const {
    // Each call rewrites the one sale.jsonl, so a sale has to be posted before the next is
    // written. Its amounts are 2 x 50,000 = 1,00,000 taxable and 18,000 of tax.
    return write("sale.jsonl", std::string(R"({"number":")") + number +
                                   R"(","document":"sale","date":"04-01-2027","party":")" + party +
                                   R"(","items":[{"description":"Pump","hsn":"8413",)"
                                   R"("quantity":"2","unit":"NOS","price":"50000","rate":"18"}]})"
                                   "\n");
  }

  // Declared ahead of path_, whose initialiser reads it: members are initialised in the order they
  // are declared.
  TestDirectory directory_{"halvercott_shop_tool"};
  const std::string path_ = (directory_.path() / "shop.books").string();
};

TEST_F(ShopTool, AShopsFirstGstInvoiceTakesThreeCommands) {
  // The GSTIN is typed in lower case and must come back in capitals, here and in the settings
  // below.
  EXPECT_EQ(
      create("27aapfu0939f1zv"),
      (Ran{0, "new books in " + path_ +
                  " for Pune Pumps Private Limited (27AAPFU0939F1ZV, Maharashtra): 18 accounts "
                  "of the standard chart and every GST setting\n"}));
  EXPECT_EQ(books("parties add apex \"Apex Traders\" --group sundry_debtors --gstin "
                  "27AABCA1234F1Z9 --address \"12 FC Road\" --place Pune --pin 411004"),
            (Ran{0, "added party apex (Sundry debtors)\n"}));
  // Shop and party both have GSTINs beginning 27, so the 18 % is split in two: 9 % of 1,00,000 is
  // 9,000 each of CGST and SGST, and 1,00,000 + 18,000 gives the value of 1,18,000.
  EXPECT_EQ(books("invoice < " + sale("INV-1", "apex")),
            (Ran{0,
                 "INV-1: taxable value 1,00,000.00, CGST 9,000.00, SGST 9,000.00, IGST 0.00, "
                 "round-off 0.00, value 1,18,000.00\n"
                 "posted 1 invoices, already posted 0, refused 0\n"}));

  // The chart and the settings read back: each setting a fact of its own after the 18 accounts,
  // entered by the owner as one set by hand would be.
  const Ran settings = books("settings");
  ASSERT_EQ(settings.first, 0) << settings.second;
  // The leaf numbers pin the order of entry as well as the values: an account or setting entered
  // ahead of these would shift them.
  for (const char* line : {"gst.gstin         27AAPFU0939F1ZV  (owner, leaf 19)\n",
                           "gst.trade_name    Pune Pumps  (owner, leaf 24)\n",
                           "gst.output_igst   output_igst  (owner, leaf 29)\n",
                           "gst.round_off     round_off  (owner, leaf 33)\n"}) {
    EXPECT_NE(settings.second.find(line), std::string::npos) << line << settings.second;
  }
  const Ran trial = books("trial-balance --csv");
  // Only the start of each row is matched, so the test holds the accounts and their groups and
  // leaves the balances aside.
  for (const char* row :
       {"apex,Apex Traders,sundry_debtors,", "output_cgst,Output CGST,",
        "depreciation,Depreciation,indirect_expenses,", "bank,Bank account,bank,"}) {
    EXPECT_NE(trial.second.find(row), std::string::npos) << row << trial.second;
  }
  EXPECT_EQ(books("check").first, 0);
  const Ran listed = books("parties --csv");
  // Compared whole, so a column added, dropped or moved fails here. The group appears both as its
  // code and as its name.
  EXPECT_EQ(listed.second,
            "party,name,group,group_name,gstin,address,place,pin\n"
            "apex,Apex Traders,sundry_debtors,Sundry debtors,27AABCA1234F1Z9,12 FC Road,Pune,"
            "411004\n");
}

TEST_F(ShopTool, TheShopsGstinSetsItsStateAndSoWhichTaxASaleBears) {
  // A Bengaluru shop: a sale within Karnataka bears CGST and SGST, one to Pune IGST.
  ASSERT_EQ(create("29AAGCB7383J1Z4").first, 0);
  ASSERT_EQ(books("parties add apex Apex --group sundry_debtors --gstin 27AABCA1234F1Z9").first, 0);
  // Bharat carries the shop's own GSTIN; all this test needs of it is the same state, 29.
  ASSERT_EQ(books("parties add bharat Bharat --group sundry_debtors --gstin 29AAGCB7383J1Z4").first,
            0);
  // From 29 to 27 the sale crosses a state border, so the whole 18 % of 1,00,000 falls in IGST and
  // the other two are nil.
  EXPECT_NE(books("invoice < " + sale("INV-1", "apex"))
                .second.find("CGST 0.00, SGST 0.00, IGST "
                             "18,000.00"),
            std::string::npos);
  EXPECT_NE(books("invoice < " + sale("INV-2", "bharat"))
                .second.find("CGST 9,000.00, SGST 9,000.00, IGST 0.00"),
            std::string::npos);
}

TEST_F(ShopTool, AShopsDetailsAreRefusedBeforeAnyFileIsMade) {
  // The exit status tells the two kinds of mistake apart: 1 for a detail that is well placed but
  // refused, answered by one line, and 2 for a command wrongly put, answered by the reason and
  // then the usage.
  struct Case {
    const char* arguments;
    Ran ran;
  };
  const std::string create_usage =
      "usage: halvercott-books FILE create [--shop --gstin GSTIN --name LEGAL_NAME [--trade-name "
      "NAME]\n                        --address ADDRESS --place TOWN --pin PIN [--year-start "
      "DATE]]\n"
      "(halvercott-books --help lists every command)\n";
  // The second GSTIN differs from the good one only in its last character, W for V, and the last
  // case asks for 31 April, a day that does not exist.
  const Case cases[] = {
      {"create --shop --gstin 27AAPFU0939F1ZV --name Pumps --address Plot --place Pune --pin 4110",
       {1, "refused: gst.pin: 4110 is not six digits\n"}},
      {"create --shop --gstin 27AAPFU0939F1ZW --name Pumps --address Plot --place Pune --pin "
       "411026",
       {1,
        "refused: gst.gstin: the check character W does not match the other "
        "fourteen: a character is mistyped\n"}},
      {"create --shop --gstin 27AAPFU0939F1ZV --name Pumps --address Plot --place Pune",
       {2, "halvercott-books: create --shop needs --gstin, --name, --address, --place and --pin\n" +
               create_usage}},
      {"create --gstin 27AAPFU0939F1ZV",
       {2, "halvercott-books: --gstin is for create --shop\n" + create_usage}},
      {"create --shop --gstin 27AAPFU0939F1ZV --name Pumps --address Plot --place Pune --pin "
       "411026 --year-start 31-04-2026",
       {2, "halvercott-books: --year-start is a date, YYYY-MM-DD or DD-MM-YYYY\n" + create_usage}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(books(c.arguments), c.ran) << c.arguments;
    // Checked after each case, since all share one path: a file left by one would also change what
    // the next `create` meets.
    EXPECT_FALSE(std::filesystem::exists(path_)) << c.arguments;
  }
}

TEST_F(ShopTool, BooksBeginningOnTheYearStartTakeNothingDatedBefore) {
  EXPECT_EQ(books("create --shop --gstin 27AAPFU0939F1ZV --name \"Pune Pumps Private Limited\" "
                  "--address \"Plot 4, MIDC Bhosari\" --place Pune --pin 411026 "
                  "--year-start 01-04-2026"),
            (Ran{0, "new books in " + path_ +
                        " for Pune Pumps Private Limited (27AAPFU0939F1ZV, Maharashtra): 18 "
                        "accounts of the standard chart and every GST setting, beginning on "
                        "01-04-2026\n"}));
  // The sale is to cash, for which this test records no GSTIN; the lines made from it below state
  // their place of supply, 27, themselves.
  std::string before = sale("INV-1", "cash");
  std::string text;
  {
    // The inner block closes the file once it is read. getline drops the line feed, so `dated`
    // puts one back.
    std::ifstream in(before);
    std::getline(in, text);
  }
  // Works on a copy of the line, so each call starts from the same sale. Both replacements rely on
  // the original's lengths, ten characters of date and five of number: INV-0 and 31-03-2026 fit
  // exactly.
  const auto dated = [&](const char* number, const char* day) {
    std::string line = text;
    line.replace(line.find("04-01-2027"), 10, day);
    line.replace(line.find("INV-1"), 5, number);
    line.insert(line.find(R"("items")"), R"("place_of_supply":"27",)");
    return write("dated.jsonl", line + "\n");
  };
  // The two sales stand on either side of the boundary: 31-03-2026 is the last closed day and is
  // refused, 01-04-2026 is the first open one and is posted.
  const Ran refused = books("invoice < " + dated("INV-0", "31-03-2026"));
  EXPECT_EQ(refused.first, 1) << refused.second;
  EXPECT_NE(refused.second.find("the books are closed through 2026-03-31"), std::string::npos)
      << refused.second;
  EXPECT_EQ(books("invoice < " + dated("INV-1", "01-04-2026")).first, 0);
  // The beginning is a closing by the books' owner, which a reopening lifts.
  EXPECT_NE(
      books("edit-log --csv").second.find(",owner,closed,,,closed through 2026-03-31 (was none)\n"),
      std::string::npos)
      << books("edit-log --csv").second;
}

TEST_F(ShopTool, GroupsAreListedAndAMistypedOneAnsweredWithTheNearest) {
  // Without --shop no details are needed: a plain `create` is enough for tests that concern only
  // the commands.
  ASSERT_EQ(books("create").first, 0);
  const Ran groups = books("accounts groups");
  EXPECT_EQ(groups.first, 0);
  for (const char* line :
       {"Code                 Name\n", "sundry_debtors       Sundry debtors\n",
        "stock_in_hand        Stock-in-hand\n", "indirect_expenses    Indirect expenses\n"}) {
    EXPECT_NE(groups.second.find(line), std::string::npos) << line << groups.second;
  }
  // The typed text lacks the final s, so it matches neither a code nor a name. The account must
  // not have been added either, as the next command adds rent again and succeeds.
  EXPECT_EQ(books("accounts add rent Rent \"indirect expense\""),
            (Ran{2,
                 "halvercott-books: indirect expense is not an account group; the nearest is "
                 "indirect_expenses (Indirect expenses), and `accounts groups` lists them all\n"}));
  // A group's name is taken as well as its code.
  EXPECT_EQ(books("accounts add rent Rent \"Indirect expenses\"").first, 0);
  // Given by name, the group is still shown by its code.
  EXPECT_NE(books("trial-balance --csv").second.find("rent,Rent,indirect_expenses"),
            std::string::npos);
}

TEST_F(ShopTool, AMistakeIsAnsweredWithItsCommandsUsageAlone) {
  ASSERT_EQ(books("create").first, 0);
  const std::string statement_usage =
      "usage: halvercott-books FILE statement ACCOUNT [--from DATE] [--to DATE] [--csv]\n";
  // Closes the answer to a mistake but not the answer to --help, which is the usage and a
  // description with status 0.
  const std::string more = "(halvercott-books --help lists every command)\n";
  struct Case {
    const char* arguments;
    Ran ran;
  };
  const Case cases[] = {
      {"statement", {2, "halvercott-books: statement needs ACCOUNT\n" + statement_usage + more}},
      {"statement cash --frm 2027-01-01",
       {2, "halvercott-books: unknown option --frm\n" + statement_usage + more}},
      {"statement cash --from 31-02-2027",
       {2,
        "halvercott-books: --from is a date, YYYY-MM-DD or DD-MM-YYYY\n" + statement_usage + more}},
      {"statement --help",
       {0, statement_usage +
               "\n  statement ACCOUNT    the postings on one account by date, with a running "
               "balance\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(books(c.arguments), c.ran) << c.arguments;
  // A day as a shop writes it is the same day as the tool's own form.
  EXPECT_EQ(books("day-book --from 01-01-2027 --to 04-01-2027"),
            books("day-book --from 2027-01-01 --to 2027-01-04"));
}

}  // namespace
}  // namespace halvercott::test_support
