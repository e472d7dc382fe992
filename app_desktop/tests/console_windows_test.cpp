// Runs on Windows (under Wine when cross-built).
#include "platform/console_windows.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capturing_sink.hpp"
#include "halvercott/utf8.hpp"
#include "node_main.hpp"

namespace halvercott::app {
namespace {

// A stream that plays a script: each call takes at most the next count (0 takes nothing), or
// fails with the given error when the count is negative.
class ScriptedStream final : public WindowsStream {
 public:
  // `error` is one fixed code for the whole script; last_error() gives it whether or not a call
  // has failed.
  ScriptedStream(bool console, std::vector<long> counts, unsigned long error = 0)
      : console_(console), counts_(std::move(counts)), error_(error) {}

  bool is_console() override { return console_; }
  bool write_console(const char16_t* text, unsigned long size, unsigned long* written) override {
    // A negative count returns before `written` or the recorded text is touched, as a failed call
    // delivers nothing.
    const long count = next();
    if (count < 0) return false;
    *written = std::min<unsigned long>(size, static_cast<unsigned long>(count));
    console_text_.append(text, *written);
    return true;
  }
  bool write_file(const char* data, unsigned long size, unsigned long* written) override {
    const long count = next();
    if (count < 0) return false;
    *written = std::min<unsigned long>(size, static_cast<unsigned long>(count));
    file_bytes_.append(data, *written);
    return true;
  }
  unsigned long last_error() override { return error_; }

  std::size_t calls() const { return calls_; }
  const std::u16string& console_text() const { return console_text_; }
  const std::string& file_bytes() const { return file_bytes_; }

 private:
  // Past the script's end it records a test failure and returns -1, so the caller sees a failed
  // write and a loop that keeps writing can end.
  long next() {
    if (calls_ >= counts_.size()) {
      ADD_FAILURE() << "written " << calls_ + 1 << " times";
      return -1;
    }
    return counts_[calls_++];
  }

  bool console_;
  std::vector<long> counts_;
  unsigned long error_;
  std::size_t calls_ = 0;
  std::u16string console_text_;
  std::string file_bytes_;
};

// 15 UTF-16 units, the crown taking two, but 19 bytes in UTF-8, where the bullet takes three and
// the crown four.
const std::string kLine = "  \u2022 Agent \U0001F451 \xFF\n";  // bullet, crown, a stray byte

TEST(WindowsConsole, AConsoleGetsUtf16InPiecesAsItTakesThem) {
  // 4 + 7 = 11 units stop after the first half of the crown; the last call takes the remaining 4.
  ScriptedStream stream(true, {4, 7, 100});  // the second piece ends inside the crown's pair
  ASSERT_TRUE(write_all(stream, kLine, "standard output").has_value());
  // The stray byte has no UTF-16 form and arrives as U+FFFD.
  EXPECT_EQ(stream.console_text(), u"  \u2022 Agent \U0001F451 \uFFFD\n");
  EXPECT_EQ(stream.file_bytes(), "");
  EXPECT_EQ(stream.calls(), 3u);
}

TEST(WindowsConsole, APipeOrFileGetsTheUtf8BytesInPiecesAsItTakesThem) {
  // 3 bytes end inside the bullet, after its first byte; 1 more and then the last 15 complete the
  // 19.
  ScriptedStream stream(false, {3, 1, 100});
  ASSERT_TRUE(write_all(stream, kLine, "standard output").has_value());
  // Nothing is converted on this path: even the stray byte passes unchanged.
  EXPECT_EQ(stream.file_bytes(), kLine);
  EXPECT_EQ(stream.console_text(), u"");
  EXPECT_EQ(stream.calls(), 3u);
}

TEST(WindowsConsole, FailuresNameTheStreamAndTheSystemsReason) {
  struct Case {
    const char* name;
    bool console;
    std::vector<long> counts;
    std::string message;
  };
  // Asked of the system rather than written out, so the test does not depend on the system's
  // wording.
  const std::string disk_full = describe_system_error(ERROR_DISK_FULL);
  const Case cases[] = {
      {"file write fails after a short one",
       false,
       {2, -1},
       "cannot write to standard output: " + disk_full},
      {"console write fails", true, {-1}, "cannot write to standard output: " + disk_full},
      {"a file write that takes nothing",
       false,
       {0},
       "cannot write to standard output: nothing was written"},
      {"a console write that takes nothing",
       true,
       {1, 0},
       "cannot write to standard output: nothing was written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error code is set in each case, yet a call that succeeds with 0 taken must be reported
    // as nothing written, not as a full disk.
    ScriptedStream stream(c.console, c.counts, ERROR_DISK_FULL);
    EXPECT_EQ(write_all(stream, kLine, "standard output"),
              Status(fail(ErrorKind::kIoError, c.message)));
    EXPECT_EQ(stream.calls(), c.counts.size());
  }
}

TEST(WindowsConsole, SystemErrorTextsAreUtf8WithoutALineBreak) {
  const std::string text = describe_system_error(ERROR_DISK_FULL);
  EXPECT_FALSE(text.empty());
  // The text goes into a one-line message, so a line break or closing full stop from the system
  // has to be gone.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(text.back(), '.');
  EXPECT_TRUE(is_valid_utf8(text));
}

// The node leaves the console as it found it, whichever way the run ends.
TEST(WindowsConsole, TheOutputCodePageIsTheSameAfterEveryWayOut) {
  // Read before the three runs, which are each compared with it: one with working output, one with
  // failing output and one without a runtime.
  const UINT before = GetConsoleOutputCP();
  test_support::CapturingSink out;
  // Takes three writes and fails the fourth, which ends that run partway.
  test_support::CapturingSink failing_out(3);
  test_support::CapturingSink err;
  (void)node_main(out, err, [] { return Runtime::create(); });
  EXPECT_EQ(GetConsoleOutputCP(), before);
  (void)node_main(failing_out, err, [] { return Runtime::create(); });
  EXPECT_EQ(GetConsoleOutputCP(), before);
  (void)node_main(out, err,
                  [] { return Result<Runtime>(fail(ErrorKind::kUnavailable, "no threads")); });
  EXPECT_EQ(GetConsoleOutputCP(), before);
}

}  // namespace
}  // namespace halvercott::app
