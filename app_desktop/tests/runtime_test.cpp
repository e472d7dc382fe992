#include "platform/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "capturing_sink.hpp"
#include "node_main.hpp"

namespace halvercott::app {
namespace {

using test_support::CapturingSink;

// Starts real threads but refuses the one numbered `fail_at` (from 0) as the OS would.
struct FlakyStarter {
  std::size_t fail_at;
  std::atomic<int>* finished;
  std::size_t started = 0;

  std::jthread operator()(std::function<void()> body) {
    if (started++ == fail_at) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::jthread([body = std::move(body), done = finished] {
      body();
      ++*done;
    });
  }
};

TEST(Runtime, StartsIdleWorkersAndJoinsThemWhenReleased) {
  std::atomic<int> finished{0};
  {
    Result<Runtime> runtime = Runtime::create(3, FlakyStarter{99, &finished});
    ASSERT_TRUE(runtime.has_value()) << runtime.error();
    EXPECT_EQ(runtime->worker_count(), 3u);
    EXPECT_EQ(runtime->block_on([] { return 42; }), 42);
    EXPECT_EQ(finished.load(), 0);  // the workers wait until the runtime is released
  }
  EXPECT_EQ(finished.load(), 3);
}

TEST(Runtime, StartsOneWorkerWhenTheProcessorCountIsUnknown) {
  std::atomic<int> finished{0};
  {
    Result<Runtime> runtime = Runtime::create(0, FlakyStarter{99, &finished});
    ASSERT_TRUE(runtime.has_value()) << runtime.error();
    EXPECT_EQ(runtime->worker_count(), 1u);
  }
  EXPECT_EQ(finished.load(), 1);
}

TEST(Runtime, MainTaskRunsOnTheCallingThread) {
  Result<Runtime> runtime = Runtime::create();
  ASSERT_TRUE(runtime.has_value());
  EXPECT_GE(runtime->worker_count(), 1u);
  EXPECT_EQ(runtime->block_on([] { return std::this_thread::get_id(); }),
            std::this_thread::get_id());
}

TEST(Runtime, AThreadThatCannotStartFailsTheBuildAndStopsTheOthers) {
  std::atomic<int> finished{0};
  Result<Runtime> runtime = Runtime::create(4, FlakyStarter{2, &finished});
  ASSERT_FALSE(runtime.has_value());
  EXPECT_EQ(runtime.error(),
            Error(ErrorKind::kUnavailable,
                  std::make_error_code(std::errc::resource_unavailable_try_again).message()));
  EXPECT_EQ(finished.load(), 2);  // both started workers were stopped and joined
}

TEST(NodeMain, RuntimeFailureStopsBeforeTheBanner) {
  CapturingSink out;
  CapturingSink err;
  const int status = node_main(
      out, err, [] { return Result<Runtime>(fail(ErrorKind::kUnavailable, "no threads left")); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.attempts(), 0u);
  EXPECT_EQ(err.text(), "Failed building the Runtime: no threads left\n");
}

TEST(NodeMain, FailedWriteToOutputGivesFailureStatusAndMessage) {
  CapturingSink out(5);
  CapturingSink err;
  const int status = node_main(out, err, [] { return Runtime::create(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.attempts(), 6u);  // the run stopped within the step of the failed write
  EXPECT_EQ(err.text(), "halvercott: cannot write to the test sink: disk full\n");
}

TEST(NodeMain, NormalRunReturnsZeroAndWritesNoError) {
  CapturingSink out;
  CapturingSink err;
  EXPECT_EQ(node_main(out, err, [] { return Runtime::create(); }), 0);
  EXPECT_TRUE(err.text().empty());
  EXPECT_FALSE(out.text().empty());
}

}  // namespace
}  // namespace halvercott::app
