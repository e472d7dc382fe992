// The GST files at the edges of the portal's rules: exports with and without payment of tax and
// their notes, services by value, the limits of b2cl on their days, the HSN summary on each side
// of its split, the place of supply deciding the tax, a credit note's sign; the e-invoice's
// figures and an export's; and what document entry refuses. Every file written is checked
// against the portal's published schemas, where ../shared/gst-formats is there, with Debian's
// python3-jsonschema, and every amount has at most two decimals on its text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "gst_tool_support.hpp"

#if defined(HALVERCOTT_BOOKS) && defined(HALVERCOTT_SOURCE_DIR) && !defined(_WIN32)
namespace halvercott {
namespace {

using test_support::GstToolTest;
using test_support::Ran;

class GstReturnTest : public GstToolTest {
 protected:
  void SetUp() override {
    GstToolTest::SetUp();
    set_up_gst();
  }

  // A document of one item, as the invoice command reads it.
  static std::string document(const std::string& head, const std::string& item) {
    return "{" + head + R"(,"items":[)" + item + "]}\n";
  }

  void post(const std::string& documents) {
    const Ran posted = books("invoice < " + write("documents.jsonl", documents));
    ASSERT_EQ(posted.first, 0) << posted.second;
  }

  nlohmann::json gstr1(const char* period) {
    return checked(books(std::string("gstr1 --period ") + period),
                   "gstr1-upload.strict.schema.json");
  }
};

constexpr const char* kPump =
    R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS","price":"50000","rate":"18"})";

TEST_F(GstReturnTest, ExportsServicesAndConsumersGoWhereThePortalPutsThem) {
  post(
      // A month's sale to a consumer in the state, reduced in December.
      document(R"("number":"N-1","document":"sale","date":"2026-11-20","party":"walkin",)"
               R"("place_of_supply":"27")",
               R"({"description":"Ghee","hsn":"0405","quantity":"2","unit":"KGS",)"
               R"("price":"500","rate":"12"})") +
      // Exports: without payment of IGST (zero-rated, at its rate) and with it, and a note.
      document(R"("number":"E-1","document":"sale","date":"2026-12-02","party":"walkin",)"
               R"("place_of_supply":"96","export":"without_payment")",
               R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
               R"("price":"20000","rate":"18"})") +
      document(R"("number":"E-2","document":"sale","date":"2026-12-03","party":"walkin",)"
               R"("place_of_supply":"96")",
               R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
               R"("price":"10000","rate":"18"})") +
      document(R"("number":"CE-1","document":"credit_note","date":"2026-12-04","party":"walkin",)"
               R"("place_of_supply":"96","amends":{"number":"E-2","date":"2026-12-03"})",
               R"({"description":"Pump","hsn":"8413","quantity":"0.5","unit":"NOS",)"
               R"("price":"10000","rate":"18"})") +
      // A service by its value alone.
      document(R"("number":"S-1","document":"sale","date":"2026-12-05","party":"walkin",)"
               R"("place_of_supply":"27")",
               R"({"description":"Pump repairs","hsn":"998719","price":"5000","rate":"18"})") +
      // To a consumer in Karnataka: Rs 1,00,000.00 exactly is b2cs; a rupee more is b2cl.
      document(R"("number":"B-1","document":"sale","date":"2026-12-06","party":"walkin",)"
               R"("place_of_supply":"29")",
               R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
               R"("price":"84745.76","rate":"18"})") +
      document(R"("number":"B-2","document":"sale","date":"2026-12-07","party":"walkin",)"
               R"("place_of_supply":"29")",
               R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
               R"("price":"84746.61","rate":"18"})") +
      // A customer of Karnataka supplied in Maharashtra pays CGST and SGST.
      document(R"("number":"X-1","document":"sale","date":"2026-12-08","party":"bharat",)"
               R"("place_of_supply":"27")",
               kPump) +
      // November's ghee, Rs 300 of it back.
      document(R"("number":"CN-9","document":"credit_note","date":"2026-12-09","party":"walkin",)"
               R"("place_of_supply":"27","amends":{"number":"N-1","date":"2026-11-20"})",
               R"({"description":"Ghee","hsn":"0405","quantity":"0.6","unit":"KGS",)"
               R"("price":"500","rate":"12"})"));
  const nlohmann::json got = gstr1("122026");
  ASSERT_FALSE(got.is_discarded());
  // E-1: 20,000 at 18 % without IGST; E-2: 10,000, IGST 1,800.
  EXPECT_EQ(got["exp"], nlohmann::json::parse(R"([
    {"exp_typ":"WOPAY","inv":[{"inum":"E-1","idt":"02-12-2026","val":20000.00,
      "itms":[{"txval":20000.00,"rt":18,"iamt":0.00,"csamt":0.00}]}]},
    {"exp_typ":"WPAY","inv":[{"inum":"E-2","idt":"03-12-2026","val":11800.00,
      "itms":[{"txval":10000.00,"rt":18,"iamt":1800.00,"csamt":0.00}]}]}])"));
  // Half a pump back: 5,000, IGST 900; an export's note has no place of supply.
  EXPECT_EQ(got["cdnur"], nlohmann::json::parse(R"([
    {"ntty":"C","nt_num":"CE-1","nt_dt":"04-12-2026","val":5900.00,"typ":"EXPWP",
      "itms":[{"num":1,"itm_det":{"txval":5000.00,"rt":18,"iamt":900.00,"csamt":0.00}}]}])"));
  // B-2: 84,746.61 and IGST 15,254.39 (84,746.61 x 18 % = 15,254.3898) is Rs 1,00,001.00.
  EXPECT_EQ(got["b2cl"], nlohmann::json::parse(R"([
    {"pos":"29","inv":[{"inum":"B-2","idt":"07-12-2026","val":100001.00,
      "itms":[{"num":1,"itm_det":{"txval":84746.61,"rt":18,"iamt":15254.39,"csamt":0.00}}]}]}])"));
  // B-1: 84,745.76 and IGST 15,254.24 (15,254.2368), Rs 1,00,000.00 exactly; S-1's 5,000 with
  // 450 each; CN-9's 0.6 kg of ghee, 300 at 12 %, 18 each, taken off.
  EXPECT_EQ(got["b2cs"], nlohmann::json::parse(R"([
    {"sply_ty":"INTRA","pos":"27","typ":"OE","txval":-300.00,"rt":12,"camt":-18.00,"samt":-18.00,"csamt":0.00},
    {"sply_ty":"INTRA","pos":"27","typ":"OE","txval":5000.00,"rt":18,"camt":450.00,"samt":450.00,"csamt":0.00},
    {"sply_ty":"INTER","pos":"29","typ":"OE","txval":84745.76,"rt":18,"iamt":15254.24,"csamt":0.00}])"));
  // The ghee's row, net of the return: its value below zero, its quantity at none.
  EXPECT_EQ(got["hsn"]["hsn_b2c"][0], nlohmann::json::parse(R"({"num":1,"hsn_sc":"0405",
    "desc":"Ghee","uqc":"KGS","qty":0,"rt":12,"txval":-300.00,"iamt":0.00,"camt":-18.00,
    "samt":-18.00,"csamt":0.00})"));
  EXPECT_EQ(got["b2b"], nlohmann::json::parse(R"([
    {"ctin":"29AAGCB7383J1Z4","inv":[{"inum":"X-1","idt":"08-12-2026","val":59000.00,"pos":"27",
      "rchrg":"N","inv_typ":"R",
      "itms":[{"num":1,"itm_det":{"txval":50000.00,"rt":18,"camt":4500.00,"samt":4500.00,"csamt":0.00}}]}]}])"));
  // The service's row: its unit NA, no quantity.
  bool service = false;
  for (const nlohmann::json& row : got["hsn"]["hsn_b2c"]) {
    if (row["hsn_sc"] != "998719") continue;
    service = true;
    EXPECT_EQ((std::pair{row["uqc"], row["qty"]}),
              (std::pair{nlohmann::json("NA"), nlohmann::json(0)}));
    EXPECT_EQ(row["txval"], 5000.00);
  }
  EXPECT_TRUE(service) << got["hsn"];
  EXPECT_FALSE(got.contains("nil"));
}

// The limits and the HSN summary's form go by the day: b2cl's from 1 August 2024, the split of
// the HSN summary from the May 2025 return period.
TEST_F(GstReturnTest, TheRulesOfEachDayAreTheRulesItsDocumentsFollow) {
  const std::string three_pumps =
      R"({"description":"Pump","hsn":"8413","quantity":"3","unit":"NOS","price":"50000","rate":"18"})";
  const std::string heater =
      R"({"description":"Heater","hsn":"8509","quantity":"1","unit":"NOS","price":"1000","rate":"18"})";
  post(document(R"("number":"J-1","document":"sale","date":"2024-07-31","party":"walkin",)"
                R"("place_of_supply":"29")",
                three_pumps) +
       document(R"("number":"A-1","document":"sale","date":"2024-08-01","party":"walkin",)"
                R"("place_of_supply":"29")",
                three_pumps) +
       document(R"("number":"H-1","document":"sale","date":"2025-04-10","party":"apex")", heater) +
       document(R"("number":"H-2","document":"sale","date":"2025-04-11","party":"walkin",)"
                R"("place_of_supply":"27")",
                heater) +
       document(R"("number":"H-3","document":"sale","date":"2025-05-10","party":"apex")", heater) +
       document(R"("number":"H-4","document":"sale","date":"2025-05-11","party":"walkin",)"
                R"("place_of_supply":"27")",
                heater));
  // Rs 1,77,000 to a consumer in another state: b2cs on 31 July 2024, b2cl on 1 August.
  const nlohmann::json july = gstr1("072024");
  EXPECT_FALSE(july.contains("b2cl"));
  EXPECT_EQ(july["b2cs"][0]["txval"], 150000.00);
  const nlohmann::json august = gstr1("082024");
  EXPECT_EQ(august["b2cl"][0]["inv"][0]["inum"], "A-1");
  EXPECT_FALSE(august.contains("b2cs"));
  // April 2025: one list, one row of the heaters to both; May: a list for each.
  EXPECT_EQ(gstr1("042025")["hsn"], nlohmann::json::parse(R"({"data":[
    {"num":1,"hsn_sc":"8509","desc":"Heater","uqc":"NOS","qty":2,"rt":18,"txval":2000.00,
     "iamt":0.00,"camt":180.00,"samt":180.00,"csamt":0.00}]})"));
  EXPECT_EQ(gstr1("052025")["hsn"], nlohmann::json::parse(R"({
    "hsn_b2b":[{"num":1,"hsn_sc":"8509","desc":"Heater","uqc":"NOS","qty":1,"rt":18,"txval":1000.00,
                "iamt":0.00,"camt":90.00,"samt":90.00,"csamt":0.00}],
    "hsn_b2c":[{"num":1,"hsn_sc":"8509","desc":"Heater","uqc":"NOS","qty":1,"rt":18,"txval":1000.00,
                "iamt":0.00,"camt":90.00,"samt":90.00,"csamt":0.00}]})"));
}

TEST_F(GstReturnTest, EntryRefusesWhatThePortalWouldAndTakesEveryUnitOfItsList) {
  const auto sale = [](const char* number, const char* date, const char* unit,
                       const char* key = "") {
    return document(std::string(R"("number":")") + number + R"(","document":"sale","date":")" +
                        date + R"(","party":"apex")" +
                        (*key ? std::string(R"(,"retry_key":")") + key + "\"" : ""),
                    std::string(R"({"description":"Oil","hsn":"1509","quantity":"1","unit":")") +
                        unit + R"(","price":"100","rate":"5"})");
  };
  const auto note = [](const char* number, const char* amends, const char* date) {
    return document(
        std::string(R"("number":")") + number +
            R"(","document":"credit_note","date":"2026-12-20","party":"apex",)"
            R"("amends":{"number":")" +
            amends + R"(","date":")" + date + R"("})",
        R"({"description":"Oil","hsn":"1509","quantity":"1","unit":"LTR","price":"100","rate":"5"})");
  };
  const Ran ran = books(
      "invoice < " +
      write("entry.jsonl",
            sale("L-1", "2026-12-01", "LTR") + sale("L-2", "2026-12-01", "GGK") +
                sale("L-3", "2026-12-01", "KGM") + sale("L-4", "2026-12-01", "ABC") +
                sale("F-1", "2026-03-31", "LTR") + sale("F-1", "2026-03-15", "LTR") +
                sale("K-1", "2026-12-02", "LTR", "till/9") +
                sale("K-1", "2026-12-02", "LTR", "till/9") + note("CN-1", "L-1", "2026-12-01") +
                note("CN-2", "NONE-1", "2026-12-01") + note("CN-3", "L-1", "2026-12-02")));
  EXPECT_EQ(ran,
            (Ran{1,
                 "L-1: taxable value 100.00, CGST 2.50, SGST 2.50, IGST 0.00, round-off 0.00, "
                 "value 105.00\n"
                 "L-2: taxable value 100.00, CGST 2.50, SGST 2.50, IGST 0.00, round-off 0.00, "
                 "value 105.00\n"
                 "F-1: taxable value 100.00, CGST 2.50, SGST 2.50, IGST 0.00, round-off 0.00, "
                 "value 105.00\n"
                 "K-1: taxable value 100.00, CGST 2.50, SGST 2.50, IGST 0.00, round-off 0.00, "
                 "value 105.00\n"
                 "K-1: already posted\n"
                 "CN-1: taxable value 100.00, CGST 2.50, SGST 2.50, IGST 0.00, round-off 0.00, "
                 "value 105.00\n"
                 "line 3: refused: line 1: the unit KGM is not a GST unit quantity code\n"
                 "line 4: refused: line 1: the unit ABC is not a GST unit quantity code\n"
                 "line 6: refused: the invoice number F-1 is used already in the financial year "
                 "2025-26 (line 5 of this input)\n"
                 "line 10: refused: the invoice NONE-1 that the note amends is no sale in the "
                 "books\n"
                 "line 11: refused: the invoice L-1 that the note amends is dated 2026-12-01, "
                 "not 2026-12-02\n"
                 "posted 5 invoices, already posted 1, refused 5\n"}));
  // A party's town is the e-invoice's Loc, 50 characters at most; a PIN does not start with 0.
  EXPECT_EQ(books("set party.apex.place " + std::string(51, 'P') + " --user meera"),
            (Ran{1, "refused: party.apex.place: 51 characters, not 3 to 50\n"}));
  EXPECT_EQ(books("set party.apex.pin 041104 --user meera"),
            (Ran{1, "refused: party.apex.pin: 041104 is not six digits\n"}));
}

// The e-invoice's figures as the schema's arithmetic has them, an export's and a service's.
TEST_F(GstReturnTest, AnEInvoicesFiguresAreTheSchemasArithmetic) {
  for (const char* setting :
       {"gst.legal_name \"Pune Pumps Private Limited\"", "gst.address \"Plot 4, MIDC Bhosari\"",
        "gst.place Pune", "gst.pin 411026", "party.apex.address \"Shop 12, FC Road\"",
        "party.apex.place Pune", "party.apex.pin 411004", "party.walkin.legal_name \"Acme Inc\"",
        "party.walkin.address \"1 Market Street\"", "party.walkin.place \"San Francisco\""}) {
    ASSERT_EQ(books(std::string("set ") + setting + " --user meera").first, 0) << setting;
  }
  post(
      // Rs 50,000 less Rs 500 of discount.
      document(R"("number":"D-1","document":"sale","date":"2026-12-01","party":"apex")",
               R"({"description":"Pump","hsn":"8413","quantity":"1","unit":"NOS",)"
               R"("price":"50000","discount":"500","rate":"18"})") +
      // To apex, of Maharashtra, supplied in Karnataka.
      document(R"("number":"P-29","document":"sale","date":"2026-12-02","party":"apex",)"
               R"("place_of_supply":"29")",
               kPump) +
      // Rs 999.99 at 18 %: 1,179.99 rounded to 1,180.
      document(R"("number":"R-1","document":"sale","date":"2026-12-03","party":"apex")",
               R"({"description":"Valve","hsn":"8481","quantity":"1","unit":"NOS",)"
               R"("price":"999.99","rate":"18"})") +
      document(R"("number":"SV-1","document":"sale","date":"2026-12-04","party":"apex")",
               R"({"description":"Pump repairs","hsn":"998719","price":"5000","rate":"18"})") +
      document(R"("number":"E-1","document":"sale","date":"2026-12-05","party":"walkin",)"
               R"("place_of_supply":"96","export":"without_payment")",
               kPump) +
      document(R"("number":"C-1","document":"sale","date":"2026-12-06","party":"apex")", kPump));
  const auto e_invoice = [&](const std::string& arguments) {
    return checked(books("e-invoice " + arguments), "einvoice-inv01-v1.1.strict.schema.json",
                   "Qty UnitPrice");
  };
  const nlohmann::json discounted = e_invoice("D-1")["ItemList"][0];
  EXPECT_EQ(
      (std::tuple{discounted["TotAmt"], discounted["Discount"], discounted["AssAmt"]}),
      (std::tuple{nlohmann::json(50000.00), nlohmann::json(500.00), nlohmann::json(49500.00)}));
  const nlohmann::json elsewhere = e_invoice("P-29")["BuyerDtls"];
  EXPECT_EQ((std::pair{elsewhere["Pos"], elsewhere["Stcd"]}),
            (std::pair{nlohmann::json("29"), nlohmann::json("27")}));
  const nlohmann::json rounded = e_invoice("R-1")["ValDtls"];
  EXPECT_EQ((std::pair{rounded["RndOffAmt"], rounded["TotInvVal"]}),
            (std::pair{nlohmann::json(0.01), nlohmann::json(1180.00)}));
  const nlohmann::json service = e_invoice("SV-1")["ItemList"][0];
  EXPECT_EQ((std::tuple{service["IsServc"], service["Qty"], service["UnitPrice"],
                        service.contains("Unit")}),
            (std::tuple{nlohmann::json("Y"), nlohmann::json(1), nlohmann::json(5000.00), false}));
  // An export without payment: the buyer unregistered abroad, its shipping bill given.
  const nlohmann::json exported = e_invoice(
      "E-1 --port INBOM4 --shipping-bill 1234567 --shipping-bill-date 2026-12-06 "
      "--currency USD --country US");
  EXPECT_EQ(exported["TranDtls"]["SupTyp"], "EXPWOP");
  EXPECT_EQ(exported["BuyerDtls"], nlohmann::json::parse(R"({"Gstin":"URP","LglNm":"Acme Inc",
    "Pos":"96","Addr1":"1 Market Street","Loc":"San Francisco","Pin":999999,"Stcd":"96"})"));
  EXPECT_EQ(exported["ExpDtls"], nlohmann::json::parse(R"({"ShipBNo":"1234567",
    "ShipBDt":"06/12/2026","Port":"INBOM4","ForCur":"USD","CntCode":"US"})"));
  EXPECT_EQ((std::pair{exported["ItemList"][0]["GstRt"], exported["ValDtls"]["IgstVal"]}),
            (std::pair{nlohmann::json(18), nlohmann::json(0.00)}));
  // What the schema refuses is named: a buyer whose account's name has two characters; a
  // cancelled voucher, by its leaf.
  for (const char* step :
       {"accounts add tiny Ab sundry_debtors --gstin 27AABCA1234F1Z9",
        "set party.tiny.address \"Shop 1, FC Road\" --user meera",
        "set party.tiny.place Pune --user meera", "set party.tiny.pin 411004 --user meera"}) {
    ASSERT_EQ(books(step).first, 0) << step;
  }
  post(document(R"("number":"T-1","document":"sale","date":"2026-12-07","party":"tiny")", kPump));
  EXPECT_EQ(books("e-invoice T-1"),
            (Ran{1, "halvercott-books: BuyerDtls.LglNm: 2 characters, not 3 to 100\n"}));
  ASSERT_EQ(books("cancel C-1 --user meera").first, 0);
  const std::string leaf = std::to_string(BookStore::open(path_, {.read_only = true})
                                              ->ledger()
                                              .vouchers_with_id("C-1")
                                              .at(0)
                                              .leaf.index);
  EXPECT_EQ(books("e-invoice " + leaf),
            (Ran{1, "halvercott-books: the voucher C-1 is cancelled\n"}));
}

}  // namespace
}  // namespace halvercott
#endif
