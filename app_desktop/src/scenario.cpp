#include "scenario.hpp"

namespace halvercott::app {

Scenario built_in_scenario() {
  return Scenario{
      .profile = build_deployment_profile(),
      .seed_accounts =
          {
              {"cash_01", "Cash", AccountGroup::Cash},
              {"bank_01", "HDFC Current A/c", AccountGroup::Bank},
              {"sales_01", "Sales A/c (18% GST)", AccountGroup::Sales},
              {"purch_01", "Purchase A/c", AccountGroup::Purchase},
          },
  };
}

}  // namespace halvercott::app
