// e-way bills of a shop's sales: a month worked by hand (within the state within 50 km without a
// vehicle, by rail across states, exempt goods bringing a consignment under the limit, the tax
// bringing one above it), each file valid against the portal's published schema; the bill
// numbers the portal gives kept and listed; and the refusals, each writing nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "gst_tool_support.hpp"
#include "halvercott/gst/e_way_bill.hpp"

namespace halvercott {
namespace {

TEST(EWayBillRules, AVehicleNumberHasItsShape) {
  struct Case {
    const char* vehicle;
    bool valid;
  };
  const Case cases[] = {
      {"MH12AB1234", true},  {"mh 12 ab 1234", true}, {"KA01A1234", true},     {"DL1CAB1234", true},
      {"MH-12-1234", true},  {"22BH1234AB", true},    {"TR12345AB", true},     {"MH12", false},
      {"12AB1234", false},   {"MH12AB12345", false},  {"MH12ABCD1234", false}, {"", false},
      {"MH1@AB1234", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_vehicle_number(c.vehicle), c.valid) << c.vehicle;
}

TEST(EWayBillRules, ABillIsValidADayForEach200KmOrPart) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1, 1},   {200, 1}, {201, 2},  {400, 2},
                                                           {401, 3}, {840, 5}, {4000, 20}};
  for (const auto& [km, days] : cases) EXPECT_EQ(e_way_bill_validity_days(km), days) << km;
}

#if defined(HALVERCOTT_BOOKS) && defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)

using test_support::GstToolTest;
using test_support::Ran;

class EWayBillTest : public GstToolTest {
 protected:
  void SetUp() override {
    GstToolTest::SetUp();
    set_up_gst();
    for (const char* setting :
         {"gst.legal_name \"Pune Pumps Private Limited\"", "gst.address \"Plot 4, MIDC Bhosari\"",
          "gst.place Pune", "gst.pin 411026", "party.apex.address \"12 FC Road\"",
          "party.apex.place Pune", "party.apex.pin 411004", "party.bharat.address \"4 MG Road\"",
          "party.bharat.place Bengaluru", "party.bharat.pin 560001",
          "party.walkin.address \"Shop 2, Laxmi Road\"", "party.walkin.place Pune",
          "party.walkin.pin 411026"}) {
      ASSERT_EQ(books(std::string("set ") + setting + " --user meera").first, 0) << setting;
    }
    const Ran posted = books("invoice < " + write("month.jsonl", kMonth));
    ASSERT_EQ(posted.first, 0) << posted.second;
  }

  nlohmann::json bill(const std::string& arguments) {
    const Ran ran = books("e-way-bill " + arguments);
    const std::string json = ran.second.substr(0, ran.second.find('\n') + 1);
    said_ = ran.second.substr(json.size());
    return checked(Ran{ran.first, json}, "ewaybill-bulk-v1.0.0621.strict.schema.json", "quantity");
  }

  // December 2026 of a shop in Pune (PIN 411026, state 27):
  static constexpr const char* kMonth =
      // S-1: two pumps to Apex in Pune, 1,00,000 with CGST and SGST 9,000 each: 1,18,000.
      R"({"number":"S-1","document":"sale","date":"2026-12-02","party":"apex","items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"2","unit":"NOS","price":"50000","rate":"18"}]})"
      "\n"
      // S-2: a pump to Bharat in Bengaluru, 60,000 with IGST 10,800: 70,800.
      R"({"number":"S-2","document":"sale","date":"2026-12-03","party":"bharat","items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"60000","rate":"18"}]})"
      "\n"
      // S-3: 40,000 of valves at 18 % (47,200) and 20,000 of exempt seeds: 67,200 in all, but
      // a consignment of 47,200, under the limit.
      R"({"number":"S-3","document":"sale","date":"2026-12-04","party":"apex","items":[)"
      R"({"description":"Valve","hsn":"8481","quantity":"40","unit":"NOS","price":"1000","rate":"18"},)"
      R"({"description":"Seeds","hsn":"1209","quantity":"400","unit":"KGS","price":"50","supply":"exempt"}]})"
      "\n"
      // S-4: 45,000 of valves at 12 % to a consumer here: 50,400 with its tax, above the limit.
      R"({"number":"S-4","document":"sale","date":"2026-12-05","party":"walkin","place_of_supply":"27","items":[)"
      R"({"description":"Valve","hsn":"8481","quantity":"45","unit":"NOS","price":"1000","rate":"12"}]})"
      "\n"
      R"({"number":"P-1","document":"purchase","date":"2026-12-06","party":"supplier","place_of_supply":"27","items":[)"
      R"({"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"30000","rate":"18"}]})"
      "\n";

  std::string said_;  // what the last bill said beside its file
};

TEST_F(EWayBillTest, EachBillOfTheMonthIsAsWorkedByHand) {
  // S-1 goes 12 km by road within Maharashtra: Part A alone is allowed; one day.
  nlohmann::json file = bill("S-1 --distance 12");
  ASSERT_FALSE(file.is_discarded());
  EXPECT_EQ(file["version"], "1.0.0621");
  const nlohmann::json& s1 = file["billLists"][0];
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, nlohmann::json>>{
           {"supplyType", "O"},      {"subSupplyType", 1},      {"docType", "INV"},
           {"docNo", "S-1"},         {"docDate", "02/12/2026"}, {"fromGstin", "27AAPFU0939F1ZV"},
           {"fromPincode", 411026},  {"fromStateCode", 27},     {"toGstin", "27AABCA1234F1Z9"},
           {"toPincode", 411004},    {"toStateCode", 27},       {"actualToStateCode", 27},
           {"totalValue", 100000.0}, {"cgstValue", 9000.0},     {"sgstValue", 9000.0},
           {"igstValue", 0.0},       {"totInvValue", 118000.0}, {"transMode", 1},
           {"transDistance", 12},    {"vehicleNo", ""},         {"mainHsnCode", 8413}}) {
    EXPECT_EQ(s1[key], value) << key;
  }
  EXPECT_EQ(s1["itemList"][0]["cgstRate"], 9);
  EXPECT_EQ(s1["itemList"][0]["quantity"], 2);
  EXPECT_EQ(said_, "S-1: consignment 1,18,000.00, 12 km, valid for 1 day from its generation\n");

  // S-2 by rail to Bengaluru, 840 km: the railway receipt for Part B; five days (840 / 200 is
  // 4.2, so 5).
  file = bill("S-2 --mode rail --distance 840 --transport-document RR-40112 03-12-2026");
  const nlohmann::json& s2 = file["billLists"][0];
  EXPECT_EQ((std::vector<nlohmann::json>{s2["toStateCode"], s2["igstValue"], s2["totInvValue"],
                                         s2["transMode"], s2["transDocNo"], s2["transDocDate"],
                                         s2["itemList"][0]["igstRate"]}),
            (std::vector<nlohmann::json>{29, 10800.0, 70800.0, 2, "RR-40112", "03/12/2026", 18}));
  EXPECT_EQ(said_, "S-2: consignment 70,800.00, 840 km, valid for 5 days from its generation\n");

  // S-4 to a consumer, with a vehicle, and S-1 again, in one file.
  file = bill("S-4 S-1 --distance 8 --vehicle \"mh 12 ab 1234\"");
  ASSERT_EQ(file["billLists"].size(), 2u);
  EXPECT_EQ(file["billLists"][0]["toGstin"], "URP");
  EXPECT_EQ(file["billLists"][0]["totInvValue"], 50400.0);
  EXPECT_EQ(file["billLists"][0]["vehicleNo"], "MH12AB1234");
  EXPECT_EQ(file["billLists"][1]["docNo"], "S-1");

  // S-3's consignment is under the limit: said, and made only when asked with --force, its
  // exempt seeds listed at no rate, the file's value the invoice's.
  EXPECT_EQ(books("e-way-bill S-3 --distance 12"),
            (Ran{1,
                 "refused: S-3's consignment is worth 47,200.00, not above Rs 50,000: no "
                 "e-way bill is needed\n"}));
  file = bill("S-3 --distance 12 --force");
  EXPECT_EQ(file["billLists"][0]["totalValue"], 60000.0);
  EXPECT_EQ(file["billLists"][0]["totInvValue"], 67200.0);
  EXPECT_EQ(file["billLists"][0]["itemList"][1]["cgstRate"], 0);
}

TEST_F(EWayBillTest, WhatTheRulesRefuseWritesNothing) {
  struct Case {
    const char* arguments;
    const char* refusal;
  };
  const Case cases[] = {
      {"P-1 --distance 12", "an e-way bill is made for a sale: P-1 is a purchase"},
      {"S-2 --distance 4500 --vehicle KA01A1234", "the distance is 4,500 km, more than 4,000"},
      {"S-1 --distance 60", "Part B: a vehicle number is needed beyond 50 km or across states"},
      {"S-2 --distance 30", "Part B: a vehicle number is needed beyond 50 km or across states"},
      {"S-1 --distance 60 --vehicle MH12", "Part B: MH12 is not a vehicle number"},
      {"S-4 --distance 140 --vehicle MH12AB1234",
       "the distance is 140 km between the same PIN, more than 100"},
      {"S-2 --mode air --distance 840",
       "Part B: a journey by air needs the transport "
       "document's number and date"},
      {"S-1 --distance 12 --transporter 27AAPFU0939F1ZW",
       "the transporter's GSTIN: the check character W does not match"},
      // One refused in a list writes none of the list.
      {"S-1 P-1 --distance 12", "an e-way bill is made for a sale: P-1 is a purchase"},
  };
  for (const Case& c : cases) {
    const Ran ran = books(std::string("e-way-bill ") + c.arguments);
    EXPECT_EQ(ran.first, 1) << c.arguments;
    EXPECT_EQ(ran.second.rfind("refused: " + std::string(c.refusal), 0), 0u)
        << c.arguments << ": " << ran.second;
    EXPECT_EQ(ran.second.find("billLists"), std::string::npos) << c.arguments;
  }
}

TEST_F(EWayBillTest, TheNumberThePortalGaveIsKeptAndTheMonthListed) {
  EXPECT_EQ(books("e-way-bill S-1 --number 18100123 --valid-until 03-12-2026"),
            (Ran{1, "refused: the e-way bill number 18100123 is not twelve digits\n"}));
  EXPECT_EQ(books("e-way-bill S-1 --number 181001234567 --valid-until 01-12-2026"),
            (Ran{1,
                 "refused: the bill is valid until 2026-12-01, before its invoice's date "
                 "2026-12-02\n"}));
  EXPECT_EQ(books("e-way-bill P-1 --number 181001234567 --valid-until 07-12-2026").first, 1);
  EXPECT_EQ(books("e-way-bill S-1 --number 181001234567 --valid-until 03-12-2026 --user meera"),
            (Ran{0, "kept e-way bill 181001234567 of S-1, valid until 03-12-2026\n"}));
  // S-3 is under the limit and P-1 is a purchase: the month's consignments are S-1, S-2, S-4.
  EXPECT_EQ(books("e-way-bills --from 01-12-2026 --to 31-12-2026 --csv").second,
            "leaf,voucher_id,date,buyer,buyer_gstin,consignment_paisa,e_way_bill,valid_until\n"
            "37,S-1,2026-12-02,Apex,27AABCA1234F1Z9,11800000,181001234567,2026-12-03\n"
            "39,S-2,2026-12-03,Bharat,29AAGCB7383J1Z4,7080000,,\n"
            "43,S-4,2026-12-05,Walk-in,,5040000,,\n");
  const Ran listed = books("e-way-bills --from 01-12-2026 --to 31-12-2026");
  EXPECT_NE(listed.second.find("S-2               03-12-2026  Bharat                "
                               "29AAGCB7383J1Z4        70,800.00  not made\n"),
            std::string::npos)
      << listed.second;
  // The number is a chained setting, by the user who kept it.
  EXPECT_NE(books("settings").second.find("eway.37.number    181001234567  (meera"),
            std::string::npos);
}

#endif

}  // namespace
}  // namespace halvercott
