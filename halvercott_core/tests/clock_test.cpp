#include "halvercott/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

system_clock::time_point at(nanoseconds since_epoch) {
  return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(since_epoch));
}

// Readings in steps of 100 ns, the finest any supported platform's system clock gives.
TEST(UnixTime, TruncatesToWholeMillisecondsAndSeconds) {
  struct Case {
    const char* name;
    nanoseconds reading;
    std::int64_t millis;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"the epoch itself", nanoseconds(0), 0, 0},
      {"just after the epoch", nanoseconds(100), 0, 0},
      {"just under one millisecond", nanoseconds(999'900), 0, 0},
      {"one millisecond", nanoseconds(1'000'000), 1, 0},
      {"just under two milliseconds", nanoseconds(1'999'900), 1, 0},
      {"just under one second", nanoseconds(999'999'900), 999, 0},
      {"the scenario's time and most of a millisecond", nanoseconds(1'765'000'000'123'999'900),
       1'765'000'000'123, 1'765'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unix_millis(at(c.reading)), c.millis);
    EXPECT_EQ(unix_seconds(at(c.reading)), c.seconds);
  }
}

TEST(UnixTimeDeathTest, AReadingBeforeTheEpochStopsWithStatusOne) {
  for (const nanoseconds reading : {nanoseconds(-100), nanoseconds(-1'000'000'000)}) {
    SCOPED_TRACE(reading.count());
    EXPECT_EXIT((void)unix_millis(at(reading)), ::testing::ExitedWithCode(EXIT_FAILURE),
                "^system time before Unix epoch\n$");
    EXPECT_EXIT((void)unix_seconds(at(reading)), ::testing::ExitedWithCode(EXIT_FAILURE),
                "^system time before Unix epoch\n$");
  }
}

// The host hears the reason first (here it writes it with a mark of its own), then the library
// writes its line and the process ends with status 1 all the same.
TEST(UnixTimeDeathTest, TheHostIsToldTheReasonBeforeTheProcessEnds) {
  const auto stop = [] {
    (void)set_fatal_handler([](std::string_view reason) noexcept {
      std::fprintf(stderr, "host saw: %.*s\n", static_cast<int>(reason.size()), reason.data());
    });
    (void)unix_millis(at(nanoseconds(-100)));
  };
  EXPECT_EXIT(stop(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^host saw: system time before Unix epoch\nsystem time before Unix epoch\n$");
}

TEST(FatalHandler, SettingOneReturnsTheOneBefore) {
  const FatalHandler first = [](std::string_view) noexcept {};
  const FatalHandler before = set_fatal_handler(first);
  EXPECT_EQ(set_fatal_handler(before), first);
}

}  // namespace
}  // namespace halvercott
