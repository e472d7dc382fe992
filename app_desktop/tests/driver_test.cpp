/*
 * Runs the whole node in memory and compares its report with an expected one. run_node gets a
 * CapturingSink for output and a NodeSetup whose clock is fixed or scripted, which makes the
 * voucher id and the head hash predictable. expected_run holds the report and takes the posting
 * line as its parameter, while expected_head_hash rebuilds the audit chain from its two leaves.
 * The tests then change the scenario, fail a chosen write or follow the clock readings. Line
 * indexes count from 0 and rest on the 33 lines of the built-in scenario.
 */
#include "driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "capturing_sink.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott::app {
namespace {

using test_support::CapturingSink;

const std::string kRule(80, '=');
// The voucher id drops the 123 ms, 1765000000123 / 1000 = 1765000000, while the leaf hashes take
// the full value.
constexpr std::int64_t kNowMs = 1765000000123;  // every clock reading of the run

// The head hash of a run whose leaves are chained at `deal_won_ms` and `voucher_created_ms` and
// whose voucher id carries `voucher_seconds`, recomputed here from the leaves' definition.
std::string expected_head_hash(std::int64_t deal_won_ms, std::int64_t voucher_created_ms,
                               std::int64_t voucher_seconds) {
  // The hash covers this text byte for byte, so field order and the absence of spaces count as
  // much as the values.
  const std::string deal_won =
      R"({"DealWon":{"deal_id":"deal_enterprise_01","customer_name":"Apex Global Industries",)"
      R"("customer_gstin":"27AABCA1234F1Z5","amount_paisa":50000000,)"
      R"("description":"Automated Invoice for Deal: Enterprise Quorvalis Suite Licensing"}})";
  const std::string first = leaf_hash_of(kGenesisHash, 1, deal_won_ms, deal_won);
  // This payload quotes the first leaf's hash, which is also chained in below, so a change to the
  // deal leaf alters the head through both.
  const std::string voucher_created =
      R"({"VoucherCreated":{"voucher_id":"VCH-SALES-)" + std::to_string(voucher_seconds) +
      R"(","voucher_type":"F8","total_paisa":50000000,"merkle_hash":")" + first + R"("}})";
  return leaf_hash_of(first, 2, voucher_created_ms, voucher_created);
}

// A clock that reads `readings` in turn (repeating the last) and counts its reads.
struct CountingClock {
  std::vector<std::int64_t> readings;
  // Shared, so that copies of the clock count in the same place the test reads.
  std::shared_ptr<std::size_t> reads = std::make_shared<std::size_t>(0);

  WallClock clock() const {
    return [readings = readings, reads = reads] {
      // The index stops at the last reading: with one reading, the third call gets min(2, 0) = 0.
      // `readings` must not be empty, or size() - 1 wraps round.
      const std::size_t i = std::min((*reads)++, readings.size() - 1);
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(readings[i]));
    };
  }
};

// The figures follow from the built-in scenario, such as 98,320 bytes shown as 96 KB, so a change
// there has to be made here too.
std::vector<std::string> expected_run(const std::string& posting_line) {
  return {
      kRule,
      "       \U0001F451 VELMORANE QUORVALIS LABS -- UNIFIED HALVERCOTT RUNTIME" +
          std::string(15, ' '),
      "       Zero Electron \u2022 Zero Cloud SaaS Bills \u2022 100% On-Device Quorvalis Data" +
          std::string(4, ' '),
      kRule,
      "",
      "[PROFILE] Active Mode: Scale 2: 4-Showroom Retail (P2P Mesh Sync & Sales Pipeline)",
      "[PROFILE] Allows P2P Mesh Sync: true",
      "[PROFILE] Max Sheet Rows: 2000000",
      "[PROFILE] Active Role Pods: [\"Inventory Sentinel (Multi-store stock balancing)\", "
      "\"Sales & CRM Closer (Lead nurturing)\", \"BRS Bank Reconciler (Auto-matching books)\", "
      "\"GST Invoicer (Multi-branch e-Way bills)\"]",
      "",
      "[INIT] Event Bus & 25-Year Merkle Audit Spine initialized.",
      "[INIT] 7 Core Monolith Pillars loaded into unified shared memory heap.",
      "[MESH] Registered 3 retail branches in peer-to-peer sync matrix.",
      "",
      "[CRM] Deal created: 'Enterprise Quorvalis Suite Licensing' (INR 5,00,000)",
      "[CRM] Moving Deal to Closed-Won...",
      posting_line,
      "[SHEETS] Injected row into in-memory Sheet (Total Rows: 1)",
      "",
      "[AGENTS] Autonomous WASM Agent Fleet Status:",
      "  \u2022 Inventory Sentinel [agent_inv_01] - Memory: 82 KB | Status: Active - Monitoring "
      "Local State",
      "  \u2022 Deal Velocity Nudger [agent_sales_01] - Memory: 89 KB | Status: Active - "
      "Monitoring Local "
      "State",
      "  \u2022 Social Pulse Dispatcher [agent_social_01] - Memory: 74 KB | Status: Active - "
      "Monitoring "
      "Local State",
      "  \u2022 Markdown SEO Crafter [agent_seo_01] - Memory: 96 KB | Status: Active - Monitoring "
      "Local "
      "State",
      "",
      "[LORA] On-Device Adapter: Company_Domain_LoRA_v1 (Delta Size: 14.13 MB)",
      "",
      "[AUDIT] Total Merkle Audit Leaves Chained: 2",
      "[AUDIT] Head Hash: " + expected_head_hash(kNowMs, kNowMs, kNowMs / 1000),
      "",
      kRule,
      "       HALVERCOTT MONOLITH ENGINE READY FOR 5-OS BUNDLE & STANDALONE DERIVATIVES",
      kRule,
  };
}

NodeSetup fixed_time_setup() { return NodeSetup{.clock = fixed_wall_clock(kNowMs)}; }

TEST(Driver, PrintsTheWholeRunByteForByte) {
  CapturingSink out;
  ASSERT_TRUE(run_node(out, fixed_time_setup()).has_value());
  EXPECT_EQ(
      out.lines(),
      expected_run("[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1765000000) in 0.4ms!"));
  EXPECT_EQ(out.lines().size(), 33u);
  // split_lines drops text after the last line feed, so the comparison of lines above would miss
  // extra text there.
  EXPECT_TRUE(out.text().ends_with(kRule + "\n"));
  EXPECT_EQ(out.text().find('\r'), std::string::npos);
}

TEST(Driver, RefusedPostingPrintsTheRefusalAndTheRunGoesOn) {
  NodeSetup setup = fixed_time_setup();
  // The voucher's second entry names sales_01, so posting is refused.
  std::erase_if(setup.scenario.seed_accounts,
                [](const SeedAccount& a) { return a.id == "sales_01"; });
  CapturingSink out;
  ASSERT_TRUE(run_node(out, setup).has_value());

  std::vector<std::string> expected =
      expected_run("[ERP-ERR] Failed: Ledger ID sales_01 not found");
  // Only the deal was chained, so the head is the first leaf's hash.
  const std::vector<std::string> lines = out.lines();
  ASSERT_EQ(lines.size(), expected.size());
  expected[27] = "[AUDIT] Total Merkle Audit Leaves Chained: 1";
  // Copied from the output so that the comparison covers the other lines; the two checks after it
  // look at the hash line.
  expected[28] = lines[28];
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(lines[28].starts_with("[AUDIT] Head Hash: "));
  EXPECT_NE(lines[28], "[AUDIT] Head Hash: " + expected_head_hash(kNowMs, kNowMs, kNowMs / 1000));
}

TEST(Driver, AnEmptyAdapterRegistryPrintsNoLineAndNoEmptyLine) {
  NodeSetup setup = fixed_time_setup();
  setup.scenario.adapter.reset();
  CapturingSink out;
  ASSERT_TRUE(run_node(out, setup).has_value());
  std::vector<std::string> expected =
      expected_run("[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1765000000) in 0.4ms!");
  // Removes indexes 24 and 25, the empty line and the adapter line after it; the empty line at 26
  // still separates the agents from the audit block.
  expected.erase(expected.begin() + 24, expected.begin() + 26);
  EXPECT_EQ(out.lines(), expected);
}

TEST(Driver, FixedLinesDoNotCountWhatWasRegistered) {
  NodeSetup setup = fixed_time_setup();
  setup.scenario.branches.resize(1);
  setup.scenario.agents.clear();
  CapturingSink out;
  ASSERT_TRUE(run_node(out, setup).has_value());
  const std::vector<std::string> lines = out.lines();
  // The 3 is fixed text: one branch is registered here.
  EXPECT_EQ(lines[12], "[MESH] Registered 3 retail branches in peer-to-peer sync matrix.");
  EXPECT_EQ(lines[11], "[INIT] 7 Core Monolith Pillars loaded into unified shared memory heap.");
  EXPECT_EQ(lines[19], "[AGENTS] Autonomous WASM Agent Fleet Status:");
  EXPECT_EQ(lines[20], "");  // no agent lines: the adapter report follows
}

TEST(Driver, AnUnknownDealIdStillInvoicesAndPosts) {
  NodeSetup setup = fixed_time_setup();
  setup.scenario.deal.id = "deal_other";  // the move to Closed-Won names deal_enterprise_01 no more
  CapturingSink out;
  ASSERT_TRUE(run_node(out, setup).has_value());
  const std::vector<std::string> lines = out.lines();
  // auto_invoice works from its own constants and is not given the deal, so the changed id does
  // not hold back the posting.
  EXPECT_EQ(lines[16],
            "[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1765000000) in 0.4ms!");
  EXPECT_EQ(lines[27], "[AUDIT] Total Merkle Audit Leaves Chained: 2");
}

TEST(Driver, StopsAtTheFirstFailedWrite) {
  // Covers the first write and the last, index 25. Writes are not lines: 26 writes make up the 33
  // lines.
  for (std::size_t fail_at : {0u, 3u, 4u, 14u, 16u, 25u}) {  // 26 writes in all
    SCOPED_TRACE(fail_at);
    CapturingSink out(fail_at);
    const Status run = run_node(out, fixed_time_setup());
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), Error(ErrorKind::kIoError, "cannot write to the test sink: disk full"));
    EXPECT_EQ(out.writes().size(), fail_at);
    // The sink counts the failed attempt but does not keep its text, hence one more than writes().
    EXPECT_EQ(out.attempts(), fail_at + 1);  // no write is tried after the failed one
  }
}

TEST(Driver, NothingRunsAfterAFailedFirstWrite) {
  const CountingClock clock{{kNowMs}};
  CapturingSink out(0);
  EXPECT_FALSE(run_node(out, NodeSetup{.clock = clock.clock()}).has_value());
  EXPECT_EQ(out.attempts(), 1u);
  // The first clock reading belongs to the deal, so 0 shows that the run ended before it.
  EXPECT_EQ(*clock.reads, 0u);  // no deal was created, nothing was chained or posted
}

// The run reads the clock five times, in this order: the deal's created_at_ms, leaf 1's time,
// the voucher id's seconds, the voucher's timestamp_ms and leaf 2's time.
TEST(Driver, EachClockReadingGoesWhereItBelongs) {
  // All five differ in their seconds, so a swap would show. The first and fourth appear in no line
  // checked below; the count of 5 and the places of the others account for them.
  const CountingClock clock{
      {1765000001001, 1765000002002, 1765000003003, 1765000004004, 1765000005005}};
  CapturingSink out;
  ASSERT_TRUE(run_node(out, NodeSetup{.clock = clock.clock()}).has_value());
  EXPECT_EQ(*clock.reads, 5u);
  const std::vector<std::string> lines = out.lines();
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[16],
            "[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1765000003) in 0.4ms!");
  EXPECT_EQ(lines[28],
            "[AUDIT] Head Hash: " + expected_head_hash(1765000002002, 1765000005005, 1765000003));
}

TEST(DriverDeathTest, AClockBefore1970StopsTheNode) {
  CapturingSink out;
  // One millisecond before the epoch. The node ends the process instead of returning an error, so
  // the run takes place in a child process, and the anchored pattern allows no other text on
  // standard error.
  const NodeSetup setup{.clock = fixed_wall_clock(-1)};
  EXPECT_EXIT((void)run_node(out, setup), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^system time before Unix epoch\n$");
}

}  // namespace
}  // namespace halvercott::app
