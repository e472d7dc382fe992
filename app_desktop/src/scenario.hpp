// The built-in data of the node's one business scenario: everything the run creates, registers
// and posts. Tests change a copy of it to drive the run down other paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deployment_profile.hpp"
#include "halvercott/agents/adapter_registry.hpp"
#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/clock.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/sheet/sheet.hpp"

namespace halvercott::app {

struct SeedAccount {
  std::string id;
  std::string name;
  AccountGroup group;
};

struct AgentSpec {
  std::string id;
  std::string name;
  AgentKind kind;
  std::uint64_t memory_bytes;
};

struct BranchSpec {
  std::string id;
  std::string name;
  std::string address;
};

struct Scenario {
  DeploymentProfile profile;
  std::vector<SeedAccount> seed_accounts;
  std::vector<SheetColumn> sheet_columns;
  std::vector<AgentSpec> agents;
  std::vector<BranchSpec> branches;
  std::optional<AdapterRecord> adapter;
  Deal deal;  // its created_at_ms is read from the clock when the deal is built
  std::vector<std::pair<std::string, CellValue>> sale_row;  // cells in insertion order
};

// The scenario as the node runs it.
Scenario built_in_scenario();

// Invoices the won enterprise deal: opens the customer's debtor account, builds the balanced
// sales voucher (its id from one clock reading, its timestamp from a second) and posts it.
// Returns what posting returned.
[[nodiscard]] Result<std::string> auto_invoice(Ledger& ledger, const WallClock& clock);

}  // namespace halvercott::app
