#include "halvercott/spine/event_bus.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <variant>
#include <vector>

#include "spine/bounded_channel.hpp"
#include "test_clock.hpp"

namespace halvercott {
namespace {

using test_support::scripted_clock;

FinancialsUpdated numbered_event(std::uint64_t n) { return FinancialsUpdated{n, 0, 0}; }

TEST(EventBus, PublishChainsTheJsonAndQueuesTheEvent) {
  EventBus bus = EventBus::create(scripted_clock({1700000000000}));
  ASSERT_TRUE(bus.publish(FinancialsUpdated{150000, 0, 2500}).has_value());

  EXPECT_EQ(bus.leaf_count(), 1u);
  const std::vector<AuditLeaf> leaves = bus.spine().leaves();
  EXPECT_EQ(
      leaves[0].event_json,
      R"({"FinancialsUpdated":{"cash_in_bank_paisa":150000,"receivables_paisa":0,"payables_paisa":2500}})");
  EXPECT_EQ(bus.head_hash(), "b17238ef35c162d2df91833d75e4bf0b402388703540bd7bc182eaf4dcadd122");
  ASSERT_EQ(bus.queued(), 1u);
  const std::optional<BusinessEvent> queued = bus.try_receive();
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(std::get<FinancialsUpdated>(*queued).cash_in_bank_paisa, 150000u);
}

TEST(EventBus, The1025thPublishIsRefusedAsFullButStillChained) {
  EventBus bus = EventBus::create(scripted_clock({1700000000000}));
  for (std::uint64_t i = 1; i <= kEventBusCapacity; ++i) {
    ASSERT_TRUE(bus.publish(numbered_event(i)).has_value()) << "publish " << i;
  }
  const std::string head_before = bus.head_hash();

  const Status refused = bus.publish(numbered_event(1025));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error(ErrorKind::kQueueFull, "sending on a full channel"));
  EXPECT_EQ(bus.leaf_count(), 1025u);
  EXPECT_NE(bus.head_hash(), head_before);
  EXPECT_EQ(bus.head_hash(), bus.spine().leaves().back().leaf_hash);
  EXPECT_EQ(bus.queued(), kEventBusCapacity);

  // The queue keeps the first 1024 events in order.
  EXPECT_EQ(std::get<FinancialsUpdated>(*bus.try_receive()).cash_in_bank_paisa, 1u);
  EXPECT_TRUE(bus.publish(numbered_event(1026)).has_value());
}

TEST(EventBus, CopiesShareOneChainAndOneQueue) {
  EventBus bus = EventBus::create(scripted_clock({1}));
  EventBus ledger_bus = bus;
  {
    EventBus crm_bus = bus;
    ASSERT_TRUE(crm_bus.publish(numbered_event(1)).has_value());
  }  // releasing a copy disconnects nothing
  ASSERT_TRUE(ledger_bus.publish(numbered_event(2)).has_value());
  ASSERT_TRUE(bus.publish(numbered_event(3)).has_value());

  EXPECT_EQ(bus.leaf_count(), 3u);
  EXPECT_EQ(ledger_bus.head_hash(), bus.head_hash());
  EXPECT_EQ(ledger_bus.queued(), 3u);
  EXPECT_TRUE(verify(bus.spine().leaves()).has_value());
  for (std::uint64_t expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(std::get<FinancialsUpdated>(*ledger_bus.try_receive()).cash_in_bank_paisa, expected);
  }
}

TEST(EventBus, AnEventThatCannotBeSerialisedChangesNothing) {
  EventBus bus = EventBus::create(scripted_clock({1}));
  const Status result = bus.publish(DealWon{"deal\xFF", "c", std::nullopt, 1, "d"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), Error(ErrorKind::kInvalidText, "DealWon.deal_id is not valid UTF-8"));
  EXPECT_EQ(bus.leaf_count(), 0u);
  EXPECT_EQ(bus.head_hash(), "EMPTY");
  EXPECT_EQ(bus.queued(), 0u);
}

// Counts live instances so a test can see when the channel releases queued values.
struct Tracked {
  explicit Tracked(std::atomic<int>& live) : live_(&live) { ++*live_; }
  Tracked(Tracked&& other) noexcept : live_(other.live_) { ++*live_; }
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() { --*live_; }
  std::atomic<int>* live_;
};

TEST(BoundedChannel, TellsAFullQueueFromOneWithoutReceivers) {
  auto [sender, receiver] = make_bounded_channel<int>(2);
  EXPECT_EQ(sender.try_send(1), std::nullopt);
  EXPECT_EQ(sender.try_send(2), std::nullopt);
  EXPECT_EQ(sender.try_send(3), SendError::kFull);
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(sender.try_send(4), std::nullopt);  // the ring wraps around
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_EQ(receiver.try_receive(), 4);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);

  EXPECT_EQ(receiver.ends(), std::make_pair(std::size_t{1}, std::size_t{1}));
  {
    ChannelReceiver<int> second = receiver;
    ChannelSender<int> another_sender = sender;
    EXPECT_EQ(second.ends(), std::make_pair(std::size_t{2}, std::size_t{2}));
    { [[maybe_unused]] ChannelReceiver<int> released = std::move(receiver); }
    EXPECT_EQ(second.ends(), std::make_pair(std::size_t{2}, std::size_t{1}));
    EXPECT_EQ(sender.try_send(5), std::nullopt);  // one receiver is left
  }
  EXPECT_EQ(sender.try_send(6), SendError::kDisconnected);
}

TEST(BoundedChannel, AFullQueueWithoutReceiversIsDisconnected) {
  auto [sender, receiver] = make_bounded_channel<int>(1);
  EXPECT_EQ(sender.try_send(1), std::nullopt);
  EXPECT_EQ(sender.try_send(2), SendError::kFull);
  { [[maybe_unused]] ChannelReceiver<int> released = std::move(receiver); }
  EXPECT_EQ(sender.try_send(3), SendError::kDisconnected);
}

TEST(BoundedChannel, ReleasesQueuedValuesWithTheLastEnd) {
  std::atomic<int> live{0};
  {
    auto [sender, receiver] = make_bounded_channel<Tracked>(4);
    EXPECT_EQ(sender.try_send(Tracked(live)), std::nullopt);
    EXPECT_EQ(sender.try_send(Tracked(live)), std::nullopt);
    EXPECT_EQ(live.load(), 2);
    ChannelSender<Tracked> last_end = sender;
    { [[maybe_unused]] auto gone = std::move(receiver); }
    EXPECT_EQ(sender.try_send(Tracked(live)), SendError::kDisconnected);
    EXPECT_EQ(live.load(), 2);  // a refused value is released at once
  }
  EXPECT_EQ(live.load(), 0);
}

}  // namespace
}  // namespace halvercott
