#include "driver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturing_sink.hpp"

namespace halvercott::app {
namespace {

using testing::CapturingSink;

const std::string kRule(80, '=');

TEST(Driver, BannerKeepsItsExactSpacesAndRules) {
  CapturingSink out;
  ASSERT_TRUE(run_node(out).has_value());
  const std::vector<std::string> lines = out.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], kRule);
  EXPECT_EQ(lines[1], "       \U0001F451 VELMORANE QUORVALIS LABS -- UNIFIED HALVERCOTT RUNTIME" +
                          std::string(15, ' '));
  EXPECT_EQ(lines[2],
            "       Zero Electron \u2022 Zero Cloud SaaS Bills \u2022 100% On-Device "
            "Quorvalis Data" +
                std::string(4, ' '));
  EXPECT_EQ(lines[3], kRule);
  EXPECT_EQ(out.lines().back(), kRule);
  EXPECT_EQ(lines[lines.size() - 2],
            "       HALVERCOTT MONOLITH ENGINE READY FOR 5-OS BUNDLE & STANDALONE DERIVATIVES");
  EXPECT_EQ(out.text().find('\r'), std::string::npos);
}

TEST(Driver, StopsAtTheFirstFailedWrite) {
  for (std::size_t fail_at : {0u, 3u, 4u, 9u}) {
    SCOPED_TRACE(fail_at);
    CapturingSink out(fail_at);
    const Status run = run_node(out);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), "cannot write to the test sink: disk full");
    EXPECT_EQ(out.writes().size(), fail_at);
    EXPECT_LE(out.attempts(), fail_at + 4);  // never past the step of the failed write
  }
}

}  // namespace
}  // namespace halvercott::app
