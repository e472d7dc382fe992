/*
 * Pins down the exact text of the profile report. profile_lines turns a DeploymentProfile into
 * four strings, each with its own line feed, and the last of them shows the role pods as a quoted
 * list. The first two tests check the built-in values and changed ones; the third runs quoted_list
 * alone through its escaping rules.
 */
#include "deployment_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvercott::app {
namespace {

TEST(DeploymentProfile, PrintsItsFourLinesExactly) {
  // The line feed that opens the first string gives the empty line before the block.
  const std::vector<std::string> expected = {
      "\n[PROFILE] Active Mode: Scale 2: 4-Showroom Retail (P2P Mesh Sync & Sales Pipeline)\n",
      "[PROFILE] Allows P2P Mesh Sync: true\n",
      "[PROFILE] Max Sheet Rows: 2000000\n",
      "[PROFILE] Active Role Pods: [\"Inventory Sentinel (Multi-store stock balancing)\", "
      "\"Sales & CRM Closer (Lead nurturing)\", \"BRS Bank Reconciler (Auto-matching books)\", "
      "\"GST Invoicer (Multi-branch e-Way bills)\"]\n",
  };
  EXPECT_EQ(profile_lines(build_deployment_profile()), expected);
}

TEST(DeploymentProfile, FlagAndFigureFollowTheValues) {
  DeploymentProfile profile = build_deployment_profile();
  profile.allows_p2p_mesh_sync = false;
  // 2^64 - 1, the largest 64-bit unsigned value: a signed conversion on the way would print -1.
  profile.max_sheet_rows = 18446744073709551615u;
  profile.active_role_pods.clear();
  const std::vector<std::string> lines = profile_lines(profile);
  EXPECT_EQ(lines[1], "[PROFILE] Allows P2P Mesh Sync: false\n");
  EXPECT_EQ(lines[2], "[PROFILE] Max Sheet Rows: 18446744073709551615\n");
  EXPECT_EQ(lines[3], "[PROFILE] Active Role Pods: []\n");
}

TEST(QuotedList, EscapesEachItem) {
  struct Case {
    const char* name;
    std::vector<std::string> items;
    std::string written;
  };
  const Case cases[] = {
      {"empty list", {}, "[]"},
      {"one empty item", {""}, R"([""])"},
      {"two items", {"a", "b"}, R"(["a", "b"])"},
      {"ampersand and single quote unchanged",
       {"Sales & CRM", "it's"},
       R"(["Sales & CRM", "it's"])"},
      {"quote and backslash", {R"(say "hi" \o/)"}, R"(["say \"hi\" \\o/"])"},
      {"named escapes", {std::string("a\0b\tc\rd\ne", 9)}, R"(["a\0b\tc\rd\ne"])"},
      {"other control characters", {"\x01\x1b\x7f"}, R"(["\u{1}\u{1b}\u{7f}"])"},
      {"C1 control", {"\u0085"}, R"(["\u{85}"])"},
      {"invisible formatting", {"a\u200Bb\uFEFF\u2028"}, R"(["a\u{200b}b\u{feff}\u{2028}"])"},
      {"printable non-ASCII unchanged",
       {"\u20B9 \u0928\u092E\u0938\u094D\u0924\u0947 \U0001F451"},
       "[\"\u20B9 \u0928\u092E\u0938\u094D\u0924\u0947 \U0001F451\"]"},
      {"noncharacter", {"\uFFFF"}, R"(["\u{ffff}"])"},
      {"bytes that are not UTF-8", {"a\xFF\xC3"}, R"(["a\u{fffd}\u{fffd}"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoted_list(c.items), c.written);
  }
}

}  // namespace
}  // namespace halvercott::app
