// Many threads on shared subsystems at once, bounded in operation count. Afterwards nothing is
// lost, money is conserved and the audit chain is unbroken. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/financial_statements.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/event_bus.hpp"
#include "posting_model.hpp"

namespace halvercott {
namespace {

// Runs `body(thread_number)` on `count` threads and waits for all of them.
template <typename Body>
void run_threads(int count, Body body) {
  std::vector<std::jthread> threads;
  for (int t = 0; t < count; ++t) threads.emplace_back(body, t);
}

TEST(Stress, PublishersThroughTheirOwnCopiesFormOneChain) {
  constexpr int kPublishers = 4;
  constexpr int kPerPublisher = 1500;  // 6000 in all, far past the queue's 1024
  constexpr std::uint64_t kTotal = kPublishers * kPerPublisher;
  EventBus bus = EventBus::create();
  std::atomic<int> refused_full{0};
  std::atomic<int> other_errors{0};
  std::atomic<int> publishers_done{0};

  run_threads(kPublishers + 2, [&](int t) {
    EventBus copy = bus;
    if (t >= kPublishers) {  // readers, until every publisher is done
      std::uint64_t last = 0;
      while (publishers_done.load() < kPublishers) {
        const SpineAnchor anchor = copy.spine().anchor();
        EXPECT_GE(anchor.leaf_count, last);
        EXPECT_EQ(anchor.head_hash.size(), anchor.leaf_count == 0 ? 5u : 64u);
        last = anchor.leaf_count;
        (void)copy.head_hash();
      }
      return;
    }
    for (int i = 0; i < kPerPublisher; ++i) {
      const auto n = static_cast<std::uint64_t>(t * kPerPublisher + i);
      const Status s = copy.publish(FinancialsUpdated{n, 0, 0});
      if (!s) ++(s.error().kind() == ErrorKind::kQueueFull ? refused_full : other_errors);
    }
    ++publishers_done;
  });

  const std::vector<AuditLeaf> leaves = bus.spine().leaves();
  ASSERT_EQ(leaves.size(), kTotal);
  for (std::size_t i = 0; i < leaves.size(); ++i) ASSERT_EQ(leaves[i].index, i + 1);
  EXPECT_TRUE(verify(leaves).has_value());
  EXPECT_EQ(bus.queued(), kEventBusCapacity);
  EXPECT_EQ(refused_full.load(), static_cast<int>(kTotal - kEventBusCapacity));
  EXPECT_EQ(other_errors.load(), 0);
}

TEST(Stress, ConcurrentPostingConservesMoney) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  const std::vector<std::string> ids = {"cash_01", "bank_01", "sales_01", "purch_01", "missing"};
  constexpr Paisa kTwoTo63 = Paisa{1} << 63;
  const std::vector<Paisa> amounts = {0, 1, 7, 100, kTwoTo63 - 1, kTwoTo63, ~Paisa{0}};

  EventBus bus = EventBus::create();
  Ledger ledger(bus);
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(ledger.add_account(ids[static_cast<std::size_t>(i)], "", AccountGroup::Cash));
  std::vector<std::vector<std::string>> posted(kThreads);

  run_threads(kThreads, [&](int t) {
    Ledger shared = ledger;  // every thread on the same accounts through its own handle
    std::mt19937_64 random(static_cast<std::uint64_t>(t) + 1);
    for (int i = 0; i < kPerThread; ++i) {
      Voucher v;
      v.voucher_id = std::to_string(t) + "-" + std::to_string(i);
      const Paisa amount = random() % 2 ? random() % 1000 : amounts[random() % amounts.size()];
      v.entries.push_back({ids[random() % ids.size()], std::nullopt, amount, true});
      // Mostly balanced, sometimes not.
      v.entries.push_back(
          {ids[random() % ids.size()], std::nullopt, random() % 8 ? amount : amount + 1, false});
      const std::string id = v.voucher_id;
      if (shared.post_voucher(std::move(v))) posted[static_cast<std::size_t>(t)].push_back(id);
    }
  });

  std::set<std::string> expected;
  for (const auto& ids_of_thread : posted)
    expected.insert(ids_of_thread.begin(), ids_of_thread.end());
  std::set<std::string> filed;
  for (const Voucher& v : ledger.vouchers()) filed.insert(v.voucher_id);
  EXPECT_TRUE(test_support::exact_balance_sum(ledger) == 0);
  EXPECT_EQ(filed, expected);
  EXPECT_EQ(ledger.voucher_count(), expected.size());
  EXPECT_EQ(bus.leaf_count(), expected.size());
  EXPECT_GT(expected.size(), 1000u);  // the success path was exercised
  EXPECT_TRUE(verify(bus.spine().leaves()).has_value());
}

// Posters, correctors and readers at once: vouchers posted with back dates, altered and
// cancelled while statements, the day book and the balance sheet are read. Afterwards the
// balances are the current versions' lines, every statement ends at its account's balance, and
// the balance sheet balances.
TEST(Stress, CorrectionsWhileReadingKeepTheBooksWhole) {
  constexpr int kPerThread = 600;
  const std::vector<std::string> ids = {"cash", "bank", "sales", "rent"};
  const std::vector<AccountGroup> groups = {AccountGroup::Cash, AccountGroup::Bank,
                                            AccountGroup::Sales, AccountGroup::IndirectExpense};
  EventBus bus = EventBus::create();
  Ledger ledger(bus);
  for (std::size_t i = 0; i < ids.size(); ++i)
    ASSERT_TRUE(ledger.add_account(ids[i], "", groups[i]));
  const std::int64_t day = 24LL * 3600 * 1000;
  const auto random_voucher = [&](std::mt19937_64& random, const std::string& id) {
    Voucher v;
    v.voucher_id = id;
    v.timestamp_ms = 1775000000000 + static_cast<std::int64_t>(random() % 90) * day;
    const Paisa amount = 1 + random() % 1000;
    v.entries = {{ids[random() % ids.size()], std::nullopt, amount, true},
                 {ids[random() % ids.size()], std::nullopt, amount, false}};
    return v;
  };
  std::atomic<bool> writing{true};
  std::atomic<int> writers{2};
  run_threads(4, [&](int t) {
    Ledger shared = ledger;
    std::mt19937_64 random(static_cast<std::uint64_t>(t) + 11);
    if (t < 2) {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        if (i % 3 == 2 && bus.leaf_count() > 0) {
          const std::uint64_t leaf = 1 + random() % bus.leaf_count();
          (void)(i % 2 == 0 ? shared.alter_voucher(leaf, random_voucher(random, id), "t")
                            : shared.cancel_voucher(leaf, "t"));
        } else {
          (void)shared.post_voucher(random_voucher(random, id));
        }
      }
      if (--writers == 0) writing = false;
      return;
    }
    while (writing) {
      (void)shared.statement(ids[random() % ids.size()], {.from_ms = 1775000000000, .limit = 50});
      (void)shared.day_book(1775000000000, 1775000000000 + 30 * day);
      (void)balance_sheet(shared, 1775000000000 + 45 * day);
      (void)shared.edit_log();
    }
  });
  std::map<std::string, BalancePaisa> from_lines;
  for (const Voucher& v : ledger.vouchers()) {
    for (const VoucherEntry& e : v.entries) {
      from_lines[e.ledger_id] += (e.is_debit ? 1 : -1) * static_cast<BalancePaisa>(e.amount_paisa);
    }
  }
  for (const std::string& id : ids) {
    EXPECT_EQ(ledger.account(id)->balance_paisa, from_lines[id]) << id;
    const Result<StatementPage> page = ledger.statement(id, {.limit = 100000});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->lines.empty() ? 0 : page->lines.back().balance_paisa, from_lines[id]) << id;
  }
  const Result<BalanceSheet> sheet = balance_sheet(ledger, 1775000000000 + 100 * day);
  ASSERT_TRUE(sheet.has_value());
  EXPECT_EQ(sheet->liabilities_total_paisa, sheet->assets_total_paisa);
  EXPECT_GT(ledger.edit_log().size(), 100u);
  EXPECT_TRUE(verify(bus.spine().leaves()).has_value());
}

TEST(Stress, RegistriesAndDealsLoseNothing) {
  constexpr int kDealThreads = 2;
  constexpr int kRegistryThreads = 3;
  constexpr int kPerThread = 1000;
  EventBus bus = EventBus::create();
  CrmPipeline crm(bus);
  AgentFleet fleet(bus);
  BranchMesh mesh(bus);
  Sheet sheet;
  std::atomic<int> wins{0};

  run_threads(kDealThreads + kRegistryThreads, [&](int t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
      switch (t) {
        case 0:
        case 1: {
          Deal deal;
          deal.id = id;
          deal.title = "deal " + id;
          crm.add_deal(deal);
          if (crm.mark_closed_won(id)) ++wins;
          // Winning a deal of the other thread may or may not find it yet.
          if (crm.mark_closed_won("t" + std::to_string(1 - t) + "-" + std::to_string(i))) ++wins;
          break;
        }
        case 2: fleet.register_agent(id, "agent", AgentKind::Inventory, 1024); break;
        case 3: mesh.register_branch(id, "branch", "192.168.40.1:9001"); break;
        default: sheet.add_row(SheetRow{{"id", TextCell{id}}}); break;
      }
    }
  });

  EXPECT_EQ(crm.deal_count(), static_cast<std::size_t>(kDealThreads * kPerThread));
  for (int t = 0; t < kDealThreads; ++t) {
    EXPECT_EQ(crm.deal("t" + std::to_string(t) + "-0")->stage, DealStage::ClosedWon);
  }
  EXPECT_GE(wins.load(), kDealThreads * kPerThread);
  EXPECT_EQ(bus.leaf_count(), static_cast<std::uint64_t>(wins.load()));
  EXPECT_EQ(fleet.list_agents().size(), static_cast<std::size_t>(kPerThread));
  EXPECT_EQ(mesh.peers().size(), static_cast<std::size_t>(kPerThread));
  EXPECT_EQ(sheet.row_count(), static_cast<std::uint64_t>(kPerThread));
  EXPECT_TRUE(verify(bus.spine().leaves()).has_value());
}

}  // namespace
}  // namespace halvercott
