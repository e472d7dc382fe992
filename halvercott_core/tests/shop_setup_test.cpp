// Books made ready for an Indian shop in one step, and its parties: the standard chart and every
// GST setting from it, refused whole when a detail is wrong or the books are not new; parties
// with their details; the nearest group to a mistyped one. In memory: a ledger on its own bus,
// the settings a plain map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "halvercott/entry/shop_setup.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "result_support.hpp"

namespace halvercott {
namespace {

using test_support::error_of;

// GoogleTest makes a new fixture for each test, so each starts with an empty ledger, bus and
// settings map. The writer and reader work on the same map, so what a setup writes can be read
// back as GST settings or party details.
class ShopSetup : public ::testing::Test {
 protected:
  // Overwrites an earlier value and reports success whatever it is given, so a refusal in these
  // tests comes from the code under test. The function holds the fixture's address and must not
  // outlive it.
  SettingWriter writer() {
    return [this](const std::string& name, const std::string& value) -> Status {
      settings_[name] = value;
      return {};
    };
  }
  // A setting that was not written gives nullopt, which is distinct from one written as empty
  // text.
  SettingReader reader() const {
    return [this](std::string_view name) -> std::optional<std::string> {
      const auto found = settings_.find(std::string(name));
      if (found == settings_.end()) return std::nullopt;
      return found->second;
    };
  }

  // The GSTIN is in small letters on purpose; the tests expect it stored in capitals. No first day
  // is given.
  const ShopDetails pune_{
      "27aapfu0939f1zv", "Pune Pumps Private Limited", "Pune Pumps", "Plot 4, MIDC Bhosari", "Pune",
      "411026"};
  // Declared before the ledger, which is built on it, so it is also destroyed after it.
  EventBus bus_ = EventBus::create();
  Ledger ledger_{bus_};
  std::map<std::string, std::string> settings_;
};

TEST_F(ShopSetup, TheChartAndEveryGstSettingAreMadeAndTheGstSettingsAreComplete) {
  ASSERT_OK(set_up_shop(ledger_, writer(), pune_));
  // Equal counts, together with finding each chart account by id below, show that nothing beyond
  // the chart was opened.
  ASSERT_EQ(ledger_.accounts().size(), kShopChart.size());
  for (const ChartAccount& expected : kShopChart) {
    const std::optional<LedgerAccount> account = ledger_.account(expected.id);
    ASSERT_TRUE(account.has_value()) << expected.id;
    EXPECT_EQ(account->name, expected.name);
    EXPECT_EQ(account->group, expected.group) << expected.id;
  }
  EXPECT_EQ(settings_.at("gst.gstin"), "27AAPFU0939F1ZV");
  EXPECT_EQ(settings_.at("gst.trade_name"), "Pune Pumps");
  // These settings hold the id of the account to post to, not an amount or a rate.
  EXPECT_EQ(settings_.at("gst.output_igst"), "output_igst");
  EXPECT_EQ(settings_.at("gst.round_off"), "round_off");
  // Everything a GST document needs is there: the settings read back whole.
  const Result<GstBooks> gst = gst_books(reader());
  ASSERT_OK(gst);
  // The state is the GSTIN's first two digits, 27 here; it was not given separately.
  EXPECT_EQ(gst->seller.state(), "27");
  EXPECT_EQ(gst->seller.legal_name, "Pune Pumps Private Limited");
  EXPECT_EQ(gst->seller.pin, "411026");
  EXPECT_EQ(gst->sales, "sales");
  EXPECT_EQ(gst->input_sgst, "input_sgst");
}

// Each bad copy differs from the good details in one field, so the refusal can be traced to it.
// The mistyped GSTIN ends in W instead of V, which breaks its check character and nothing else.
TEST_F(ShopSetup, AWrongDetailOrBooksNotNewChangeNothing) {
  struct Case {
    const char* name;
    ShopDetails shop;
    ErrorKind kind;
    const char* message;
  };
  ShopDetails bad_pin = pune_;
  bad_pin.pin = "41102";
  ShopDetails bad_gstin = pune_;
  bad_gstin.gstin = "27AAPFU0939F1ZW";
  ShopDetails no_name = pune_;
  no_name.legal_name = "";
  const Case cases[] = {
      {"a short PIN", bad_pin, ErrorKind::kInvalidArgument, "gst.pin"},
      {"a mistyped GSTIN", bad_gstin, ErrorKind::kInvalidArgument, "check character"},
      {"no legal name", no_name, ErrorKind::kInvalidArgument, "gst.legal_name"},
  };
  // The cases share one ledger and map, so anything left behind by one would also show in the
  // next.
  for (const Case& c : cases) {
    const Status made = set_up_shop(ledger_, writer(), c.shop);
    EXPECT_EQ(error_of(made).kind(), c.kind) << c.name;
    EXPECT_NE(error_of(made).message().find(c.message), std::string_view::npos)
        << c.name << ": " << error_of(made).message();
    EXPECT_TRUE(ledger_.accounts().empty()) << c.name;
    EXPECT_TRUE(settings_.empty()) << c.name;
    // The leaf count shows that no account was opened and then undone, as that would have left
    // leaves behind.
    EXPECT_EQ(bus_.leaf_count(), 0u) << c.name;
  }
  // A single account is enough for the books to count as not new, even though its id and group
  // would suit a shop.
  ASSERT_OK(ledger_.add_account("cash", "Cash", AccountGroup::Cash));
  const Status again = set_up_shop(ledger_, writer(), pune_);
  EXPECT_EQ(error_of(again).kind(), ErrorKind::kAlreadyExists);
  EXPECT_EQ(ledger_.accounts().size(), 1u);
  EXPECT_TRUE(settings_.empty());
}

TEST(ShopYearStart, TheBooksAreClosedThroughTheDayBeforeTheirFirstDay) {
  struct Case {
    const char* first_day;
    std::optional<BookDay> closed_through;
  };
  // The day before is taken across a month end, a year end and a leap February. The empty text
  // stands for no first day, which must leave the books open.
  const Case cases[] = {
      {"2026-04-01", parse_day("2026-03-31")},
      {"2027-01-01", parse_day("2026-12-31")},
      {"2024-03-01", parse_day("2024-02-29")},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // New books for each case, because a ledger that already has accounts is refused.
    EventBus bus = EventBus::create();
    Ledger ledger(bus);
    ShopDetails shop{"27AAPFU0939F1ZV", "Pune Pumps",          "", "Plot 4", "Pune",
                     "411026",          parse_day(c.first_day)};
    // The settings are dropped, as this test looks at the closing alone.
    ASSERT_OK(set_up_shop(
        ledger, [](const std::string&, const std::string&) -> Status { return {}; }, shop,
        "meera"));
    EXPECT_EQ(ledger.closed_through(), c.closed_through) << c.first_day;
    const std::vector<BookChange> log = ledger.edit_log();
    // The closing is one entry in the edit log under the user passed in; with no first day there
    // is no entry.
    ASSERT_EQ(log.size(), c.closed_through ? 1u : 0u) << c.first_day;
    if (c.closed_through) {
      EXPECT_EQ(log[0].user, "meera");
    }
  }
}

TEST_F(ShopSetup, APartyKeepsItsDetailsAndABadOneOpensNothing) {
  // Apex has full details and a GSTIN in small letters, while the two after it have none. Mill is
  // added before bose, so the order listed below cannot be the order of adding.
  ASSERT_OK(add_party(ledger_, writer(),
                      {"apex", "Apex Traders", AccountGroup::Debtor, "29aagcb7383j1z4",
                       "12 MG Road", "Bengaluru", "560001"}));
  ASSERT_OK(add_party(ledger_, writer(), {"mill", "Mill", AccountGroup::SundryCreditors}));
  ASSERT_OK(add_party(ledger_, writer(), {"bose", "Bose", AccountGroup::Debtor}));
  const std::vector<Party> listed = parties(ledger_, reader());
  ASSERT_EQ(listed.size(), 3u);
  // Customers first, then suppliers, each by id.
  EXPECT_EQ(listed[0].account.id, "apex");
  EXPECT_EQ(listed[1].account.id, "bose");
  EXPECT_EQ(listed[2].account.id, "mill");
  EXPECT_EQ(listed[0].account.gstin, "29AAGCB7383J1Z4");
  EXPECT_EQ(listed[0].place, "Bengaluru");
  EXPECT_EQ(listed[0].pin, "560001");
  // A detail that was not given reads back as empty text, not as an error.
  EXPECT_EQ(listed[2].address, "");

  struct Case {
    const char* name;
    PartyDetails party;
    ErrorKind kind;
  };
  // The bad PIN comes with a good address and the bad GSTIN is apex's with its last character
  // changed from 4 to 5, so one detail is at fault in each.
  const Case cases[] = {
      {"not a customer or supplier",
       {"rent", "Rent", AccountGroup::IndirectExpense},
       ErrorKind::kInvalidArgument},
      {"a bad PIN",
       {"c1", "C", AccountGroup::Debtor, std::nullopt, "Road", "Pune", "4110"},
       ErrorKind::kInvalidArgument},
      {"a mistyped GSTIN",
       {"c2", "C", AccountGroup::Debtor, "29AAGCB7383J1Z5"},
       ErrorKind::kInvalidArgument},
      {"an id in use", {"apex", "Apex again", AccountGroup::Debtor}, ErrorKind::kAlreadyExists},
  };
  // Counts taken after the good parties are compared once the four refusals are done, so a leaf or
  // setting left by any of them shows.
  const std::size_t facts = bus_.leaf_count();
  const std::size_t kept = settings_.size();
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(add_party(ledger_, writer(), c.party)).kind(), c.kind) << c.name;
  }
  EXPECT_EQ(bus_.leaf_count(), facts);
  EXPECT_EQ(settings_.size(), kept);
  EXPECT_EQ(ledger_.accounts().size(), 3u);
}

// The typed names vary in case, in underscores, hyphens and spaces, and in missing or extra
// letters, and each must still come out as the group meant.
TEST(NearestGroup, AMistypedGroupIsTheOneFewestLettersAway) {
  struct Case {
    const char* typed;
    AccountGroup group;
  };
  for (const Case c :
       {Case{"sundry_debtor", AccountGroup::Debtor},
        Case{"Sundry Creditor", AccountGroup::SundryCreditors},
        Case{"purchase", AccountGroup::Purchase},
        Case{"indirect expense", AccountGroup::IndirectExpense},
        Case{"cash-in-hand", AccountGroup::Cash}, Case{"stock in hand", AccountGroup::StockInHand},
        Case{"bank account", AccountGroup::Bank}}) {
    // Compared as text, so a failure prints the groups' names.
    EXPECT_EQ(account_group_text(nearest_group(c.typed)), account_group_text(c.group)) << c.typed;
  }
}

}  // namespace
}  // namespace halvercott
