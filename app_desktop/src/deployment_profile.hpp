// The deployment profile: which mode the node runs in and what that mode provides.
//
// The node knows exactly one profile, fixed when the program is built. It is informational:
// nothing else in the node reads it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvercott::app {

struct DeploymentProfile {
  std::string mode;
  bool allows_p2p_mesh_sync = false;
  std::uint64_t max_sheet_rows = 0;
  std::vector<std::string> active_role_pods;
};

// The node's one profile.
DeploymentProfile build_deployment_profile();

// The profile's four report lines, each ending in a line feed; the first begins with one, which
// leaves an empty line before it.
std::vector<std::string> profile_lines(const DeploymentProfile& profile);

// `items` in quoted-list form: ["a", "b"]. Inside the quotes a double quote or backslash gets a
// backslash before it; NUL, tab, carriage return and line feed are written \0 \t \r \n; any other
// control or invisible formatting character is written \u{…} with its code point in lower-case
// hexadecimal; bytes that are not UTF-8 are written \u{fffd}; everything else is unchanged.
std::string quoted_list(std::span<const std::string> items);

}  // namespace halvercott::app
