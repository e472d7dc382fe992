#include "scenario.hpp"

namespace halvercott::app {

Scenario built_in_scenario() {
  return Scenario{
      .profile = build_deployment_profile(),
  };
}

}  // namespace halvercott::app
