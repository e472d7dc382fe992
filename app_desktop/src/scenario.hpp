// The built-in data of the node's one business scenario: everything the run creates, registers
// and posts. Tests change a copy of it to drive the run down other paths.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "deployment_profile.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::app {

struct SeedAccount {
  std::string id;
  std::string name;
  AccountGroup group;
};

struct Scenario {
  DeploymentProfile profile;
  std::vector<SeedAccount> seed_accounts;
};

// The scenario as the node runs it.
Scenario built_in_scenario();

}  // namespace halvercott::app
