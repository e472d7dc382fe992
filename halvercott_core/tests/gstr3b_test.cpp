// GSTR-3B from the books: a month worked by hand table by table (supplies within and across
// states, to consumers of another state, nil rated, exports with and without tax, notes of each
// side, exempt purchases from within and outside the state), the same figures as gst-summary's,
// the tax set off in the law's order, the file valid against the portal's published schema, its
// text form; a month whose notes exceed its supplies filed at zero and said; and refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

#include "gst_tool_support.hpp"

#if defined(HALVERCOTT_BOOKS) && defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)
namespace halvercott {
namespace {

using test_support::GstToolTest;
using test_support::Ran;

class Gstr3bTest : public GstToolTest {
 protected:
  void SetUp() override {
    GstToolTest::SetUp();
    set_up_gst();
  }

  void post(const std::string& documents) {
    const Ran posted = books("invoice < " + write("documents.jsonl", documents));
    ASSERT_EQ(posted.first, 0) << posted.second;
    ASSERT_EQ(posted.second.find("refused"), posted.second.rfind("refused 0")) << posted.second;
  }

  // The shop is in Maharashtra (27). December 2026:
  void post_december() {
    ASSERT_EQ(books("accounts add local Local sundry_creditors --gstin 27AAACR5055K1Z7").first, 0);
    post(
        // Within the state to a business: 1,00,000, CGST and SGST 9,000 each.
        R"({"number":"S-1","document":"sale","date":"2026-12-02","party":"apex","items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"2","unit":"NOS","price":"50000","rate":"18"}]})"
        "\n"
        // To a consumer in Karnataka: 10,000, IGST 1,200 (3.2, state 29).
        R"({"number":"S-2","document":"sale","date":"2026-12-03","party":"walkin","place_of_supply":"29","items":[)"
        R"({"description":"Valve","hsn":"8481","quantity":"10","unit":"NOS","price":"1000","rate":"12"}]})"
        "\n"
        // Nil rated, to a consumer here: 4,000.
        R"({"number":"S-3","document":"sale","date":"2026-12-04","party":"walkin","place_of_supply":"27","items":[)"
        R"({"description":"Rice","hsn":"1006","quantity":"100","unit":"KGS","price":"40","supply":"nil_rated"}]})"
        "\n"
        // To a business in Karnataka: 20,000, IGST 3,600 (3.1(a), not 3.2).
        R"({"number":"S-4","document":"sale","date":"2026-12-05","party":"bharat","items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"20000","rate":"18"}]})"
        "\n"
        // Exports: 20,000 without payment of IGST, 10,000 with IGST 1,800.
        R"({"number":"E-1","document":"sale","date":"2026-12-06","party":"walkin","place_of_supply":"96","export":"without_payment","items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"20000","rate":"18"}]})"
        "\n"
        R"({"number":"E-2","document":"sale","date":"2026-12-07","party":"walkin","place_of_supply":"96","items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"10000","rate":"18"}]})"
        "\n"
        // A pump of S-1 back: -10,000, CGST and SGST -900; two valves of S-2: -2,000, IGST -240.
        R"({"number":"CN-1","document":"credit_note","date":"2026-12-08","party":"apex","amends":{"number":"S-1","date":"2026-12-02"},"items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"10000","rate":"18"}]})"
        "\n"
        R"({"number":"CN-2","document":"credit_note","date":"2026-12-09","party":"walkin","place_of_supply":"29","amends":{"number":"S-2","date":"2026-12-03"},"items":[)"
        R"({"description":"Valve","hsn":"8481","quantity":"2","unit":"NOS","price":"1000","rate":"12"}]})"
        "\n"
        // From the Karnataka supplier: 90,000, IGST 16,200; 1,500 exempt (inter-state); one
        // pump returned, -30,000, IGST -5,400. From a supplier here, 700 exempt (intra-state).
        R"({"number":"P-1","document":"purchase","date":"2026-12-10","party":"supplier","place_of_supply":"27","items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"30000","rate":"18"}]})"
        "\n"
        R"({"number":"P-2","document":"purchase","date":"2026-12-11","party":"supplier","place_of_supply":"27","items":[)"
        R"({"description":"Seeds","hsn":"1209","quantity":"50","unit":"KGS","price":"30","supply":"exempt"}]})"
        "\n"
        R"({"number":"DN-1","document":"debit_note","date":"2026-12-12","party":"supplier","place_of_supply":"27","amends":{"number":"P-1","date":"2026-12-10"},"items":[)"
        R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"30000","rate":"18"}]})"
        "\n"
        R"({"number":"P-3","document":"purchase","date":"2026-12-13","party":"local","place_of_supply":"27","items":[)"
        R"({"description":"Milk","hsn":"0401","quantity":"10","unit":"LTR","price":"70","supply":"exempt"}]})"
        "\n");
  }
};

TEST_F(Gstr3bTest, AMonthIsFiledTableByTableAsWorkedByHand) {
  post_december();
  const nlohmann::json got = checked(books("gstr3b --period 122026"), "gstr3b.strict.schema.json");
  ASSERT_FALSE(got.is_discarded());
  EXPECT_EQ(got["gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(got["ret_period"], "122026");
  // 3.1(a): 1,00,000 + 10,000 + 20,000 - 10,000 - 2,000 = 1,18,000; IGST 1,200 + 3,600 - 240 =
  // 4,560; CGST and SGST 9,000 - 900 = 8,100. (b): the exports, 30,000 with IGST 1,800.
  // (c): the rice, 4,000.
  EXPECT_EQ(got["sup_details"], nlohmann::json::parse(R"({
    "osup_det":{"txval":118000.00,"iamt":4560.00,"camt":8100.00,"samt":8100.00,"csamt":0.00},
    "osup_zero":{"txval":30000.00,"iamt":1800.00,"csamt":0.00},
    "osup_nil_exmp":{"txval":4000.00},
    "isup_rev":{"txval":0.00,"iamt":0.00,"camt":0.00,"samt":0.00,"csamt":0.00},
    "osup_nongst":{"txval":0.00}})"));
  // 3.2: Karnataka's consumer, 10,000 - 2,000 = 8,000 with IGST 1,200 - 240 = 960.
  EXPECT_EQ(got["inter_sup"], nlohmann::json::parse(R"({
    "unreg_details":[{"pos":"29","txval":8000.00,"iamt":960.00}],
    "comp_details":[],"uin_details":[]})"));
  // 4: 16,200 - 5,400 = 10,800 of IGST, all other ITC; nothing reversed or ineligible.
  EXPECT_EQ(got["itc_elg"]["itc_avl"][4],
            nlohmann::json::parse(
                R"({"ty":"OTH","iamt":10800.00,"camt":0.00,"samt":0.00,"csamt":0.00})"));
  EXPECT_EQ(got["itc_elg"]["itc_net"],
            nlohmann::json::parse(R"({"iamt":10800.00,"camt":0.00,"samt":0.00,"csamt":0.00})"));
  for (const char* table : {"itc_rev", "itc_inelg"}) {
    for (const nlohmann::json& row : got["itc_elg"][table]) {
      EXPECT_EQ(row["iamt"].get<double>() + row["camt"].get<double>(), 0) << table;
    }
  }
  // 5: the seeds from Karnataka, 1,500 inter-state; the milk from here, 700 intra-state.
  EXPECT_EQ(got["inward_sup"]["isup_details"], nlohmann::json::parse(R"([
    {"ty":"GST","inter":1500.00,"intra":700.00},{"ty":"NONGST","inter":0.00,"intra":0.00}])"));

  // The same month by gst-summary: its outward total is 3.1 (a) to (c), its inward 4's credit.
  const Ran rates = books("gst-summary --from 2026-12-01 --to 2026-12-31 --by rate --csv");
  BalancePaisa out_taxable = 0, out_igst = 0, in_igst = 0;
  std::istringstream lines(rates.second);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    ASSERT_EQ(f.size(), 7u) << line;
    (f[0] == "outward" ? out_taxable : in_igst) += f[0] == "outward" ? std::stoll(f[3]) : 0;
    (f[0] == "outward" ? out_igst : in_igst) += std::stoll(f[6]);
  }
  EXPECT_EQ(out_taxable, 118000'00 + 30000'00 + 4000'00);
  EXPECT_EQ(out_igst, 4560'00 + 1800'00);
  EXPECT_EQ(in_igst, 10800'00);

  // The text form, and the set-off in the law's order: IGST credit 10,800 pays IGST's 6,360,
  // then 4,440 of CGST's 8,100; CGST 3,660 and SGST 8,100 are payable in cash.
  const Ran text = books("gstr3b --period 122026 --text");
  ASSERT_EQ(text.first, 0) << text.second;
  for (const char* expected :
       {"GSTR-3B of December 2026 for 27AAPFU0939F1ZV\n",
        "(a) Outward taxable supplies                      1,18,000.00         4,560.00         "
        "8,100.00         8,100.00\n",
        "    29 Karnataka                                     8,000.00           960.00",
        "IGST           6,360.00        10,800.00         6,360.00             0.00             "
        "0.00\n",
        "CGST           8,100.00             0.00         4,440.00         3,660.00             "
        "0.00\n",
        "SGST           8,100.00             0.00             0.00         8,100.00             "
        "0.00\n"}) {
    EXPECT_NE(text.second.find(expected), std::string::npos) << expected << text.second;
  }
}

TEST_F(Gstr3bTest, NotesAboveTheMonthsSuppliesAreFiledAtZeroAndSaid) {
  post_december();
  // January: only a credit note of December's S-1, a pump back: 3.1(a) cannot go below zero.
  post(
      R"({"number":"CN-3","document":"credit_note","date":"2027-01-04","party":"apex","amends":{"number":"S-1","date":"2026-12-02"},"items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"10000","rate":"18"}]})"
      "\n");
  const Ran ran = books("gstr3b --period 012027");
  EXPECT_NE(ran.second.find("in 3.1(a) the notes exceed the supplies by 10,000.00 of value and "
                            "1,800.00 of tax; filed at zero"),
            std::string::npos)
      << ran.second;
  const std::string json = ran.second.substr(0, ran.second.find("\nhalvercott-books:") + 1);
  const nlohmann::json got = checked(Ran{0, json}, "gstr3b.strict.schema.json");
  EXPECT_EQ(
      got["sup_details"]["osup_det"],
      nlohmann::json::parse(R"({"txval":0.00,"iamt":0.00,"camt":0.00,"samt":0.00,"csamt":0.00})"));
  // The excess is credit: CGST and SGST of 900 each carried forward.
  EXPECT_NE(books("gstr3b --period 012027 --text")
                .second.find("CGST            -900.00             0.00             0.00         "
                             "    0.00           900.00\n"),
            std::string::npos);
}

TEST_F(Gstr3bTest, WithoutTheShopsGstinOrAMonthNothingIsWritten) {
  struct Case {
    const char* arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"gstr3b", 2, "gstr3b needs --period MMYYYY"},
      {"gstr3b --period 132026", 2, "--period is a month, MMYYYY"},
      {"gstr3b --period 122026 --csv", 2, "unknown option --csv"},
  };
  for (const Case& c : cases) {
    const Ran ran = books(c.arguments);
    EXPECT_EQ(ran.first, c.status) << c.arguments << ran.second;
    EXPECT_NE(ran.second.find(c.says), std::string::npos) << c.arguments << ran.second;
  }
  ASSERT_EQ(books("set gst.gstin --user meera").first, 0);  // cleared
  EXPECT_EQ(books("gstr3b --period 122026"),
            (Ran{1, "halvercott-books: gst.gstin is not set (the shop's own GSTIN)\n"}));
}

}  // namespace
}  // namespace halvercott
#endif
