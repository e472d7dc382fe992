/*
 * Checks write_all on POSIX without writing to a real descriptor. Each case hands it a
 * ScriptedWrite, whose steps decide how many bytes a call takes or which errno it fails with. The
 * test then compares the returned Status, the bytes taken and the number of calls, so a lost byte
 * and a call too many both show up.
 */
#include "platform/console_posix.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace halvercott::app {
namespace {

// A write call that plays a script: each step either writes up to `count` bytes or fails with
// `error`. Past the script's end it fails the test.
struct ScriptedWrite {
  struct Step {
    ssize_t count;  // bytes to take, at most what is offered; -1 to fail
    int error = 0;
  };
  std::vector<Step> script;
  std::string written;
  std::size_t calls = 0;

  // The closure holds a pointer to this object, so the object must outlive it and stay in place.
  WriteCall call() {
    return [this](int, const void* data, std::size_t size) -> ssize_t {
      if (calls >= script.size()) {
        ADD_FAILURE() << "write called " << calls + 1 << " times";
        errno = EIO;
        return -1;
      }
      const Step step = script[calls++];
      if (step.count < 0) {
        errno = step.error;
        return -1;
      }
      // With 15 of the 25 bytes left, a step of 100 takes 15.
      const std::size_t taken = std::min(size, static_cast<std::size_t>(step.count));
      written.append(static_cast<const char*>(data), taken);
      // Clears an EINTR left by an earlier step, so a count of 0 has to be judged by the count
      // itself.
      errno = 0;
      return static_cast<ssize_t>(taken);
    };
  }
};

TEST(PosixWrite, GoesOnAfterInterruptionsAndShortCountsAndStopsOnErrors) {
  const std::string text = "[AUDIT] Head Hash: EMPTY\n";  // 25 bytes
  struct Case {
    const char* name;
    std::vector<ScriptedWrite::Step> script;
    std::string message;  // empty for success
  };
  const Case cases[] = {
      {"interrupted, then short, then the rest", {{-1, EINTR}, {10}, {100}}, ""},
      {"one byte at a time after two interruptions",
       {{-1, EINTR}, {-1, EINTR}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1},
        {1},         {1},         {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}, {1}},
       ""},
      {"a broken pipe after part of the text",
       {{7}, {-1, EPIPE}},
       "cannot write to standard output: " + std::system_category().message(EPIPE)},
      {"a full disk",
       {{-1, ENOSPC}},
       "cannot write to standard output: " + std::system_category().message(ENOSPC)},
      {"a call that writes nothing",
       {{5}, {0}},
       "cannot write to standard output: nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWrite write{c.script, "", 0};
    const Status status = write_all(1, text, "standard output", write.call());
    // Fewer calls mean it gave up early; one too many is caught in call() as well.
    EXPECT_EQ(write.calls, c.script.size());
    if (c.message.empty()) {
      EXPECT_TRUE(status.has_value());
      EXPECT_EQ(write.written, text);
    } else {
      EXPECT_EQ(status, Status(fail(ErrorKind::kIoError, c.message)));
      // What got out before the error must be the start of the text: 7 bytes for the broken pipe.
      EXPECT_EQ(write.written, text.substr(0, write.written.size()));
    }
  }
}

}  // namespace
}  // namespace halvercott::app
