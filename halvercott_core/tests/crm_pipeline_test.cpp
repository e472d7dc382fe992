#include "halvercott/crm/crm_pipeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "test_clock.hpp"

namespace halvercott {
namespace {

Deal enterprise_deal() {
  return Deal{"deal_enterprise_01",
              "Enterprise Quorvalis Suite Licensing",
              "Apex Global Industries",
              "procurement@apexglobal.example",
              "+91 9820012345",
              "27AABCA1234F1Z5",
              50000000,
              1700000000000,
              DealStage::Proposal};
}

class CrmPipelineTest : public ::testing::Test {
 protected:
  EventBus bus_ = EventBus::create(test_support::scripted_clock({1700000000000}));
  CrmPipeline crm_{bus_};
};

TEST_F(CrmPipelineTest, ClosingADealPublishesDealWon) {
  crm_.add_deal(enterprise_deal());
  ASSERT_TRUE(crm_.mark_closed_won("deal_enterprise_01").has_value());

  EXPECT_EQ(crm_.deal("deal_enterprise_01")->stage, DealStage::ClosedWon);
  ASSERT_EQ(bus_.leaf_count(), 1u);
  EXPECT_EQ(
      bus_.spine().leaves()[0].event_json,
      R"({"DealWon":{"deal_id":"deal_enterprise_01","customer_name":"Apex Global Industries",)"
      R"("customer_gstin":"27AABCA1234F1Z5","amount_paisa":50000000,)"
      R"("description":"Automated Invoice for Deal: Enterprise Quorvalis Suite Licensing"}})");
  EXPECT_EQ(bus_.queued(), 1u);
}

TEST_F(CrmPipelineTest, UnknownDealIsRefusedAndPublishesNothing) {
  struct Case {
    const char* name;
    bool with_deal;
    const char* id;
  };
  const Case cases[] = {
      {"empty pipeline", false, "deal_enterprise_01"},
      {"id differing in case", true, "DEAL_enterprise_01"},
      {"id with a trailing blank", true, "deal_enterprise_01 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventBus bus = EventBus::create(test_support::scripted_clock({1}));
    CrmPipeline crm(bus);
    if (c.with_deal) crm.add_deal(enterprise_deal());
    const Status result = crm.mark_closed_won(c.id);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              Error(ErrorKind::kNotFound, std::string("Deal ") + c.id + " not found"));
    EXPECT_EQ(bus.leaf_count(), 0u);
    EXPECT_EQ(bus.queued(), 0u);
    if (c.with_deal) {
      EXPECT_EQ(crm.deal("deal_enterprise_01")->stage, DealStage::Proposal);
    }
  }
}

TEST_F(CrmPipelineTest, WinningTwicePublishesTwice) {
  crm_.add_deal(enterprise_deal());
  ASSERT_TRUE(crm_.mark_closed_won("deal_enterprise_01").has_value());
  ASSERT_TRUE(crm_.mark_closed_won("deal_enterprise_01").has_value());
  EXPECT_EQ(bus_.leaf_count(), 2u);
  EXPECT_EQ(crm_.deal("deal_enterprise_01")->stage, DealStage::ClosedWon);
  EXPECT_TRUE(verify(bus_.spine().leaves()).has_value());
}

TEST_F(CrmPipelineTest, DealWithoutGstinPublishesNull) {
  Deal deal = enterprise_deal();
  deal.customer_gstin.reset();
  crm_.add_deal(deal);
  ASSERT_TRUE(crm_.mark_closed_won(deal.id).has_value());
  const auto won = std::get<DealWon>(*bus_.try_receive());
  EXPECT_FALSE(won.customer_gstin.has_value());
  EXPECT_NE(bus_.spine().leaves()[0].event_json.find(R"("customer_gstin":null,)"),
            std::string::npos);
}

TEST_F(CrmPipelineTest, AddingUnderAnExistingIdReplacesTheDeal) {
  crm_.add_deal(enterprise_deal());
  Deal replacement = enterprise_deal();
  replacement.title = "Renewal";
  replacement.amount_paisa = 7;
  crm_.add_deal(replacement);
  EXPECT_EQ(crm_.deal_count(), 1u);
  EXPECT_EQ(crm_.deal("deal_enterprise_01"), replacement);
  EXPECT_EQ(bus_.leaf_count(), 0u);  // adding publishes nothing
}

TEST_F(CrmPipelineTest, TheMoveStandsWhenTheBusRefusesTheEvent) {
  for (std::size_t i = 0; i < kEventBusCapacity; ++i) {
    ASSERT_TRUE(bus_.publish(FinancialsUpdated{}).has_value());
  }
  crm_.add_deal(enterprise_deal());
  EXPECT_TRUE(crm_.mark_closed_won("deal_enterprise_01").has_value());
  EXPECT_EQ(crm_.deal("deal_enterprise_01")->stage, DealStage::ClosedWon);
  EXPECT_EQ(bus_.leaf_count(), kEventBusCapacity + 1);
}

TEST_F(CrmPipelineTest, ADealItsEventCannotCarryIsRefusedUnchanged) {
  struct Case {
    const char* name;
    void (*spoil)(Deal&);
    const char* message;
  };
  const Case cases[] = {
      {"customer name", [](Deal& d) { d.customer_name = "Apex \xC0"; },
       "DealWon.customer_name is not valid UTF-8"},
      {"GSTIN", [](Deal& d) { d.customer_gstin = "27\xFF"; },
       "DealWon.customer_gstin is not valid UTF-8"},
      {"title, carried in the description", [](Deal& d) { d.title = "bad \xC0 title"; },
       "DealWon.description is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventBus bus = EventBus::create(test_support::scripted_clock({1}));
    CrmPipeline crm(bus);
    Deal deal = enterprise_deal();
    c.spoil(deal);
    crm.add_deal(deal);
    EXPECT_EQ(crm.mark_closed_won(deal.id), Status(fail(ErrorKind::kInvalidText, c.message)));
    EXPECT_EQ(crm.deal(deal.id)->stage, DealStage::Proposal);
    EXPECT_EQ(bus.leaf_count(), 0u);
  }
}

}  // namespace
}  // namespace halvercott
