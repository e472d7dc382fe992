// The append-only registries: sheet, agent fleet, adapter registry and branch mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvercott/agents/adapter_registry.hpp"
#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"

namespace halvercott {
namespace {

TEST(Sheet, StartsEmptyAndKeepsDuplicateColumnsInOrder) {
  Sheet sheet;
  EXPECT_EQ(sheet.row_count(), 0u);
  EXPECT_TRUE(sheet.columns().empty());
  sheet.add_column("debit", "Debit (INR)", 140);
  sheet.add_column("debit", "Debit again", 10);
  EXPECT_EQ(sheet.columns(), (std::vector<SheetColumn>{{"debit", "Debit (INR)", 140},
                                                       {"debit", "Debit again", 10}}));
}

TEST(Sheet, StoresRowsUncheckedAgainstTheColumns) {
  Sheet sheet;
  sheet.add_column("date", "Date", 120);
  SheetRow row;
  row["unknown"] = TextCell{"kept"};
  row["debit"] = AmountCell{-5};
  row["debit"] = AmountCell{50000000};  // the later value wins
  row["note"] = FormulaCell{"=debit"};
  row["blank"] = EmptyCell{};
  sheet.add_row(row);
  sheet.add_row(SheetRow{});
  EXPECT_EQ(sheet.row_count(), 2u);
  const std::vector<SheetRow> rows = sheet.rows();
  EXPECT_EQ(rows[0], row);
  EXPECT_EQ(rows[0].at("debit"), CellValue(AmountCell{50000000}));
  EXPECT_TRUE(rows[1].empty());
}

TEST(Sheet, CopiesShareColumnsAndRows) {
  Sheet sheet;
  Sheet copy = sheet;
  copy.add_row(SheetRow{{"a", TextCell{"x"}}});
  copy.add_column("a", "A", 1);
  EXPECT_EQ(sheet.row_count(), 1u);
  EXPECT_EQ(sheet.columns().size(), 1u);
}

TEST(AgentFleet, KeepsDuplicateIdsInRegistrationOrder) {
  AgentFleet fleet(EventBus::create());
  EXPECT_TRUE(fleet.list_agents().empty());
  fleet.register_agent("agent_inv_01", "Inventory Sentinel", AgentKind::Inventory, 84520);
  fleet.register_agent("agent_inv_01", "Second Sentinel", AgentKind::ContentCrafter, 0);
  const std::vector<Agent> agents = fleet.list_agents();
  EXPECT_EQ(agents, (std::vector<Agent>{
                        {"agent_inv_01", "Inventory Sentinel", std::string(kAgentActiveStatus),
                         84520, AgentKind::Inventory},
                        {"agent_inv_01", "Second Sentinel", std::string(kAgentActiveStatus), 0,
                         AgentKind::ContentCrafter},
                    }));
}

TEST(AgentFleet, AListIsACopyThatLaterRegistrationsDoNotChange) {
  AgentFleet fleet(EventBus::create());
  fleet.register_agent("a", "A", AgentKind::Inventory, 1);
  const std::vector<Agent> before = fleet.list_agents();
  fleet.register_agent("b", "B", AgentKind::Inventory, 2);
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(fleet.list_agents().size(), 2u);
}

TEST(AdapterRegistry, HandsOutACopyOfTheActiveRecordOrNothing) {
  const AdapterRecord record{"Company_Domain_LoRA_v1", "base", 14820000, 1250, 1731055200000};
  EXPECT_EQ(AdapterRegistry(record).active_adapter(), record);
  EXPECT_EQ(AdapterRegistry(std::nullopt).active_adapter(), std::nullopt);
}

TEST(BranchMesh, StoresPeersAsGivenWithDuplicates) {
  BranchMesh mesh(EventBus::create());
  EXPECT_TRUE(mesh.peers().empty());
  mesh.register_branch("branch_mum_01", "Bandra", "192.168.40.11:9001");
  mesh.register_branch("branch_mum_01", "Again", "not an address");
  EXPECT_EQ(mesh.peers(), (std::vector<BranchPeer>{
                              {"branch_mum_01", "Bandra", "192.168.40.11:9001", 0, true},
                              {"branch_mum_01", "Again", "not an address", 0, true},
                          }));
}

}  // namespace
}  // namespace halvercott
