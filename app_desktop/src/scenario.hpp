// The built-in data of the node's one business scenario.
#pragma once

#include "deployment_profile.hpp"

namespace halvercott::app {

struct Scenario {
  DeploymentProfile profile;
};

// The scenario as the node runs it.
Scenario built_in_scenario();

}  // namespace halvercott::app
