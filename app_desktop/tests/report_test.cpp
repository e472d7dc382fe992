#include "report.hpp"

#include <gtest/gtest.h>

#include <string>

#include "scenario.hpp"

namespace halvercott::app {
namespace {

TEST(Report, MemoryIsShownInWholeKilobytes) {
  struct Case {
    std::uint64_t bytes;
    const char* kb;
  };
  const Case cases[] = {{84'520, "82"}, {92'100, "89"}, {76'400, "74"}, {98'320, "96"},
                        {1'023, "0"},   {1'024, "1"},   {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Agent agent{"agent_x", "Agent X", "Idle", c.bytes, AgentKind::Inventory};
    EXPECT_EQ(agent_status_line(agent),
              std::string("  \u2022 Agent X [agent_x] - Memory: ") + c.kb + " KB | Status: Idle\n");
  }
}

TEST(Report, DeltaSizeIsShownInMegabytesWithTwoDecimals) {
  struct Case {
    std::uint64_t bytes;
    const char* mb;
  };
  const Case cases[] = {
      {14'820'000, "14.13"},  // 14.133453369140625, not 14.82 for megabytes of 10^6
      {1'048'576, "1.00"},
      {0, "0.00"},
      {1'043'333, "0.99"},  // 0.99500..., just above the halfway point
      {18'446'744'073'709'551'615u, "17592186044416.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(megabytes_text(c.bytes), c.mb);
  }
  EXPECT_EQ(adapter_line(AdapterRecord{"Lora", "base", 1'048'576, 0, 0}),
            "\n[LORA] On-Device Adapter: Lora (Delta Size: 1.00 MB)\n");
}

TEST(Report, PostingOutcomeLines) {
  EXPECT_EQ(posting_outcome_line(std::string("VCH-SALES-1")),
            "[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-1) in 0.4ms!\n");
  EXPECT_EQ(posting_outcome_line(fail(ErrorKind::kNotFound, "Ledger ID x not found")),
            "[ERP-ERR] Failed: Ledger ID x not found\n");
  EXPECT_EQ(sheet_rows_line(2000001),
            "[SHEETS] Injected row into in-memory Sheet (Total Rows: 2000001)\n");
}

TEST(AutoInvoice, TakesTheIdAndTheTimestampFromTwoClockReadings) {
  const std::vector<std::int64_t> readings = {1700000000999, 1700000001000};
  auto next = std::make_shared<std::size_t>(0);
  const WallClock clock = [readings, next] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(readings[(*next)++]));
  };
  EventBus bus = EventBus::create(fixed_wall_clock(1));
  Ledger ledger(bus);
  ASSERT_TRUE(ledger.add_account("sales_01", "Sales", AccountGroup::Sales));

  ASSERT_EQ(auto_invoice(ledger, clock), "VCH-SALES-1700000000");
  const Voucher voucher = ledger.vouchers().at(0);
  EXPECT_EQ(voucher.timestamp_ms, 1700000001000);
  EXPECT_EQ(voucher.voucher_number, 1001);
  EXPECT_EQ(voucher.gst_rate_bps, 1800u);
  EXPECT_EQ(voucher.hsn_sac, "998313");
  EXPECT_EQ(voucher.narration, "Auto-invoiced deal enterprise_01");
  const LedgerAccount debtor = *ledger.account("apex_debtor");
  EXPECT_EQ(debtor.balance_paisa, 50000000);
  EXPECT_EQ(debtor.gstin, "27AABCA1234F1Z5");
  EXPECT_EQ(debtor.group, AccountGroup::Debtor);
  EXPECT_EQ(ledger.account("sales_01")->balance_paisa, -50000000);
}

TEST(AutoInvoice, KeepsTheDebtorAccountWhenPostingIsRefused) {
  EventBus bus = EventBus::create(fixed_wall_clock(1));
  Ledger ledger(bus);
  EXPECT_EQ(auto_invoice(ledger, fixed_wall_clock(1700000000000)),
            Result<std::string>(fail(ErrorKind::kNotFound, "Ledger ID sales_01 not found")));
  EXPECT_EQ(ledger.account("apex_debtor")->balance_paisa, 0);
  EXPECT_EQ(bus.leaf_count(), 0u);
}

}  // namespace
}  // namespace halvercott::app
