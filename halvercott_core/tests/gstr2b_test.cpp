// GSTR-2B beside the purchase register: a month worked by hand (a matched invoice, one whose
// number differs by its financial year's text and zeros alone, one whose IGST differs by Rs 3,
// a purchase the supplier never uploaded, a document only the portal has, one without credit),
// the credit claimable and what is held back, GSTR-3B's table 4 then claiming it; a pair made by
// hand kept; the numbers compared as matching compares them; refusals that keep nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "gst_tool_support.hpp"
#include "halvercott/entry/gstr2b.hpp"

namespace halvercott {
namespace {

TEST(Gstr2bNumbers, AreComparedWithoutTheYearSeparatorsCaseAndLeadingZeros) {
  const std::pair<const char*, const char*> cases[] = {
      {"INV/2026-27/0042", "INV42"}, {"inv-42", "INV42"},      {"2026/27-INV-42", "INV42"},
      {"S008400", "S8400"},          {"24-25/007", "7"},       {"INV-2026-2027-9", "INV9"},
      {"A 0 B 01", "A0B1"},          {"2026-28/5", "2026285"},
  };
  for (const auto& [number, compared] : cases) {
    EXPECT_EQ(matched_number(number), compared) << number;
  }
}

#if defined(HALVERCOTT_BOOKS) && defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)

using test_support::GstToolTest;
using test_support::Ran;

// A GSTR-2B of December 2026 for the shop 27AAPFU0939F1ZV, in the portal's shape.
std::string statement(const char* gstin = "27AAPFU0939F1ZV", const char* period = "122026",
                      const char* s9_igst = "3603") {
  return std::string(R"({"chksum":"x","data":{"gstin":")") + gstin + R"(","rtnprd":")" + period +
         R"(","version":"1.0","gendt":"14-01-2027","docdata":{"b2b":[
    {"ctin":"29AAGCB7383J1Z4","trdnm":"Supplier","supfildt":"11-01-2027","supprd":"122026","inv":[
      {"inum":"P-101","typ":"R","dt":"05-12-2026","val":106200,"pos":"27","rev":"N","itcavl":"Y",
       "rsn":"","diffprcnt":1,"srctyp":"e-Invoice","items":[{"num":1,"rt":18,"txval":90000,"igst":16200,"cgst":0,"sgst":0,"cess":0}]},
      {"inum":"S-9","typ":"R","dt":"12-12-2026","val":23603,"pos":"27","rev":"N","itcavl":"Y",
       "rsn":"","diffprcnt":1,"items":[{"num":1,"rt":18,"txval":20000,"igst":)" +
         s9_igst + R"(,"cgst":0,"sgst":0,"cess":0}]},
      {"inum":"S-77","typ":"R","dt":"18-12-2026","val":5900,"pos":"27","rev":"N","itcavl":"Y",
       "rsn":"","diffprcnt":1,"items":[{"num":1,"rt":18,"txval":5000,"igst":900,"cgst":0,"sgst":0,"cess":0}]},
      {"inum":"BILL-5","typ":"R","dt":"07-12-2026","val":1180,"pos":"27","rev":"N","itcavl":"Y",
       "rsn":"","diffprcnt":1,"items":[{"num":1,"rt":18,"txval":1000,"igst":180,"cgst":0,"sgst":0,"cess":0}]}]},
    {"ctin":"27AAACR5055K1Z7","trdnm":"Local","supfildt":"10-01-2027","supprd":"122026","inv":[
      {"inum":"INV/42","typ":"R","dt":"09-12-2026","val":11800,"pos":"27","rev":"N","itcavl":"Y",
       "rsn":"","diffprcnt":1,"items":[{"num":1,"rt":18,"txval":10000,"igst":0,"cgst":900,"sgst":900,"cess":0}]},
      {"inum":"L-9","typ":"R","dt":"20-12-2026","val":5900,"pos":"27","rev":"N","itcavl":"N",
       "rsn":"P","diffprcnt":1,"items":[{"num":1,"rt":18,"txval":5000,"igst":0,"cgst":450,"sgst":450.00,"cess":0}]}]}],
    "cdnr":[]}}})";
}

class Gstr2bTest : public GstToolTest {
 protected:
  void SetUp() override {
    GstToolTest::SetUp();
    set_up_gst();
    ASSERT_EQ(books("accounts add local Local sundry_creditors --gstin 27AAACR5055K1Z7").first, 0);
    const Ran posted = books("invoice < " + write("purchases.jsonl", kPurchases));
    ASSERT_EQ(posted.first, 0) << posted.second;
  }

  Ran import(const std::string& json) { return books("gstr2b import < " + write("2b.json", json)); }

  // December's purchases, as posted (the supplier is of Karnataka, Local of Maharashtra):
  static constexpr const char* kPurchases =
      R"({"number":"P-101","document":"purchase","date":"2026-12-05","party":"supplier","place_of_supply":"27","items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"30000","rate":"18"}]})"
      "\n"
      R"({"number":"INV/2026-27/0042","document":"purchase","date":"2026-12-08","party":"local","place_of_supply":"27","items":[)"
      R"({"description":"Valve","hsn":"8481","quantity":"10","unit":"NOS","price":"1000","rate":"18"}]})"
      "\n"
      R"({"number":"S-9","document":"purchase","date":"2026-12-12","party":"supplier","place_of_supply":"27","items":[)"
      R"({"description":"Motor","hsn":"8501","quantity":"1","unit":"NOS","price":"20000","rate":"18"}]})"
      "\n"
      R"({"number":"P-200","document":"purchase","date":"2026-12-15","party":"supplier","place_of_supply":"27","items":[)"
      R"({"description":"Hose","hsn":"4009","quantity":"10","unit":"NOS","price":"1000","rate":"12"}]})"
      "\n"
      R"({"number":"L-9","document":"purchase","date":"2026-12-20","party":"local","place_of_supply":"27","items":[)"
      R"({"description":"Seal","hsn":"8484","quantity":"5","unit":"NOS","price":"1000","rate":"18"}]})"
      "\n"
      R"({"number":"X-5","document":"purchase","date":"2026-12-22","party":"supplier","place_of_supply":"27","items":[)"
      R"({"description":"Clamp","hsn":"7326","quantity":"1","unit":"NOS","price":"1000","rate":"18"}]})"
      "\n";
};

TEST_F(Gstr2bTest, AMonthIsMatchedAsWorkedByHandAndGstr3bClaimsTheMatchedCredit) {
  EXPECT_EQ(import(statement()), (Ran{0, "kept the GSTR-2B of December 2026: 6 documents\n"}));
  const Ran ran = books("gstr2b reconcile --period 122026 --csv");
  ASSERT_EQ(ran.first, 0) << ran.second;
  std::map<std::string, std::vector<std::string>> by_number;  // status, claimable, differences
  std::istringstream rows(ran.second);
  std::string row;
  std::getline(rows, row);
  while (std::getline(rows, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
    f.resize(15);
    by_number[f[5].empty() ? f[2] : f[5]] = {f[0], f[11], f[13], f[14]};
  }
  // P-101: the same in both. INV/2026-27/0042 is INV/42, a day apart: matched. S-9's IGST is
  // 3,603 in GSTR-2B, 3,600 in the books: the lesser is claimed. P-200 was never uploaded: its
  // 1,200 held back. S-77 is the portal's alone. L-9 has no credit (reason P): 900 held back.
  // X-5 and BILL-5 differ in number: each alone until paired by hand.
  EXPECT_EQ(by_number["P-101"], (std::vector<std::string>{"Matched", "1620000", "", ""}));
  EXPECT_EQ(by_number["INV/2026-27/0042"], (std::vector<std::string>{"Matched", "180000", "", ""}));
  EXPECT_EQ(by_number["S-9"], (std::vector<std::string>{
                                  "Matched with differences", "360000", "IGST 3.00 more in GSTR-2B",
                                  "the lesser of the books' and GSTR-2B's credit"}));
  EXPECT_EQ(by_number["P-200"],
            (std::vector<std::string>{"Missing in GSTR-2B", "0", "",
                                      "not in GSTR-2B: the supplier has not uploaded it"}));
  EXPECT_EQ(by_number["S-77"],
            (std::vector<std::string>{"Missing in the books", "0", "",
                                      "not in the books: post the purchase to claim its credit"}));
  EXPECT_EQ(by_number["L-9"][0], "ITC not available");
  EXPECT_EQ(by_number["L-9"][1], "0");
  EXPECT_NE(by_number["L-9"][3].find("the place of supply and the supplier's state are the same"),
            std::string::npos);
  EXPECT_EQ(by_number["X-5"][0], "Missing in GSTR-2B");
  EXPECT_EQ(by_number["BILL-5"][0], "Missing in the books");

  // The books' credit: IGST 16,200 + 3,600 + 1,200 + 180 = 21,180, CGST and SGST 900 + 450 =
  // 1,350. Claimable: IGST 16,200 + 3,600 = 19,800, CGST and SGST 900. Held back the rest.
  const Ran text = books("gstr2b reconcile --period 122026");
  EXPECT_NE(text.second.find("Credit in the books: IGST 21,180.00, CGST 1,350.00, SGST 1,350.00\n"
                             "Claimable in GSTR-3B table 4: IGST 19,800.00, CGST 900.00, SGST "
                             "900.00\n"
                             "Held back: IGST 1,380.00, CGST 450.00, SGST 450.00\n"),
            std::string::npos)
      << text.second;
  // GSTR-3B's table 4 claims what matched, and says what it holds back.
  const nlohmann::json gstr3b =
      checked(books("gstr3b --period 122026"), "gstr3b.strict.schema.json");
  EXPECT_EQ(gstr3b["itc_elg"]["itc_avl"][4],
            nlohmann::json::parse(
                R"({"ty":"OTH","iamt":19800.00,"camt":900.00,"samt":900.00,"csamt":0.00})"));
  EXPECT_NE(books("gstr3b --period 122026 --text")
                .second.find("(A)(5) is the credit matched with GSTR-2B; held back: IGST "
                             "1,380.00, CGST 450.00, SGST 450.00"),
            std::string::npos);

  // X-5 is BILL-5, as its supplier numbered and dated it: paired by hand, the pair kept, its
  // dates 15 days apart, more than the 10 allowed.
  EXPECT_EQ(books("gstr2b pair 29AAGCB7383J1Z4 BILL-5 X-5 --period 122026 --user meera"),
            (Ran{0, "paired BILL-5 of 29AAGCB7383J1Z4 with X-5\n"}));
  const Ran again = books("gstr2b reconcile --period 122026");
  EXPECT_NE(again.second.find("Matched with differences   29AAGCB7383J1Z4  BILL-5            X-5"),
            std::string::npos)
      << again.second;
  EXPECT_NE(again.second.find("    dates 15 days apart\n"), std::string::npos);
  EXPECT_NE(again.second.find("    paired by hand\n"), std::string::npos);
  EXPECT_NE(again.second.find("Claimable in GSTR-3B table 4: IGST 19,980.00"), std::string::npos);
}

TEST_F(Gstr2bTest, WhatCannotBeKeptIsRefusedAndNothingKept) {
  struct Case {
    std::string json;
    int status;
    const char* says;
  };
  std::string three_decimals = statement();
  three_decimals.replace(three_decimals.find("\"txval\":90000"), 13, "\"txval\":90000.125");
  std::string bad_date = statement();
  bad_date.replace(bad_date.find("05-12-2026"), 10, "2026-12-05");
  const Case cases[] = {
      {statement("29AAGCB7383J1Z4"), 1,
       "refused: the GSTR-2B is of 29AAGCB7383J1Z4, not of these books' 27AAPFU0939F1ZV\n"},
      {"{\"data\":", 2, "the GSTR-2B cannot be read: not JSON\n"},
      {statement("27AAPFU0939F1ZV", "132026"), 2,
       "the GSTR-2B cannot be read: data.rtnprd is not MMYYYY\n"},
      {three_decimals, 2,
       "the GSTR-2B cannot be read: b2b[0].inv[0].items[0]: txval is not rupees with at most "
       "two decimals\n"},
      {bad_date, 2, "the GSTR-2B cannot be read: b2b[0].inv[0]: dt is not DD-MM-YYYY\n"},
  };
  for (const Case& c : cases) {
    const Ran ran = import(c.json);
    EXPECT_EQ(ran.first, c.status) << ran.second;
    EXPECT_NE(ran.second.find(c.says), std::string::npos) << ran.second;
    EXPECT_EQ(books("settings").second.find("gstr2b."), std::string::npos) << c.says;
  }
  EXPECT_EQ(books("gstr2b reconcile --period 122026"),
            (Ran{1, "refused: no GSTR-2B of 122026 is kept (gstr2b import)\n"}));
  // A period once: the second import is refused, the first stands.
  ASSERT_EQ(import(statement()).first, 0);
  EXPECT_EQ(import(statement("27AAPFU0939F1ZV", "122026", "3600")),
            (Ran{1, "refused: the GSTR-2B of 122026 is kept already\n"}));
  EXPECT_NE(books("gstr2b reconcile --period 122026").second.find("IGST 3.00 more in GSTR-2B"),
            std::string::npos);
  // A pair with what is not a purchase of that supplier is refused.
  EXPECT_EQ(books("gstr2b pair 29AAGCB7383J1Z4 BILL-5 L-9 --period 122026").first, 1);
  EXPECT_EQ(books("gstr2b pair 29AAGCB7383J1Z4 NONE-1 X-5 --period 122026").first, 1);
}

#endif

}  // namespace
}  // namespace halvercott
