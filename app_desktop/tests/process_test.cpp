// Runs the built executable as a process and checks what the outside world sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capturing_sink.hpp"
#include "driver.hpp"

extern char** environ;

namespace {

enum class Stdout { kCapture, kFullDevice, kClosedPipe };

// Runs `spawn` with the file size limit set to `limit` bytes and SIGXFSZ ignored, both of which
// the spawned process inherits; the test process gets its own settings back right after.
template <typename Spawn>
int spawn_with_file_size_limit(rlim_t limit, Spawn spawn) {
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit lowered = old_limit;
  lowered.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &lowered);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  const int rc = spawn();
  ::signal(SIGXFSZ, old_handler);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  return rc;
}

struct ProcessResult {
  int exit_status = -1;  // -1 when the process ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string temp_path(const char* tag) {
  return ::testing::TempDir() + "halvercott_" + tag + "_" + std::to_string(::getpid());
}

// Runs the node with standard output as `mode` says. With a `file_size_limit`, a file of
// standard output may hold no more than that many bytes.
ProcessResult run_halvercott(Stdout mode, std::vector<std::string> args = {},
                             rlim_t file_size_limit = RLIM_INFINITY) {
  const std::string out_path = temp_path("out");
  const std::string err_path = temp_path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  switch (mode) {
    case Stdout::kCapture:
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
    case Stdout::kFullDevice:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Stdout::kClosedPipe:
      if (::pipe(pipe_fds) != 0) return {};
      ::close(pipe_fds[0]);  // nobody will ever read
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argv_text = {HALVERCOTT_EXECUTABLE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  ProcessResult result;
  const int rc = spawn_with_file_size_limit(file_size_limit, [&] {
    return posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  });
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (rc != 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return result;
}

using halvercott::app::test_support::split_lines;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

// Whether `line` is `prefix`, then `count` characters that satisfy `allowed`, then `suffix`.
bool matches(std::string_view line, std::string_view prefix, std::size_t count,
             bool (*allowed)(char), std::string_view suffix) {
  if (line.size() != prefix.size() + count + suffix.size()) return false;
  if (!line.starts_with(prefix) || !line.ends_with(suffix)) return false;
  const std::string_view middle = line.substr(prefix.size(), count);
  return std::all_of(middle.begin(), middle.end(), allowed);
}

TEST(Process, NormalRunPrintsTheReportAndNothingElse) {
  const ProcessResult run = run_halvercott(Stdout::kCapture);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(run.out.ends_with("\n"));
  EXPECT_EQ(run.out.find('\r'), std::string::npos);

  // The same report as an in-process run, but for the clock's two traces: the voucher id's
  // seconds and the head hash.
  halvercott::app::test_support::CapturingSink reference;
  ASSERT_TRUE(halvercott::app::run_node(reference).has_value());
  const std::vector<std::string> lines = split_lines(run.out);
  const std::vector<std::string> expected = reference.lines();
  ASSERT_EQ(lines.size(), 33u);
  ASSERT_EQ(expected.size(), 33u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 16) {
      EXPECT_TRUE(matches(lines[i], "[ERP] Auto-generated balanced Sales Voucher (VCH-SALES-", 10,
                          is_digit, ") in 0.4ms!"))
          << lines[i];
    } else if (i == 28) {
      EXPECT_TRUE(matches(lines[i], "[AUDIT] Head Hash: ", 64, is_lower_hex, "")) << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
}

TEST(Process, ArgumentsAreIgnored) {
  const ProcessResult plain = run_halvercott(Stdout::kCapture);
  const ProcessResult with_args = run_halvercott(Stdout::kCapture, {"--help", "-v", "extra"});
  EXPECT_EQ(with_args.exit_status, 0);
  EXPECT_EQ(with_args.err, "");
  EXPECT_EQ(split_lines(with_args.out).size(), 33u);
  EXPECT_EQ(with_args.out.size(), plain.out.size());
}

TEST(Process, FailedStandardOutputIsReportedNotSilent) {
  struct Case {
    const char* name;
    Stdout mode;
    const char* error;
  };
  const Case cases[] = {
      {"full device", Stdout::kFullDevice, "No space left on device"},
      {"closed pipe", Stdout::kClosedPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = run_halvercott(c.mode);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              std::string("halvercott: cannot write to standard output: ") + c.error + "\n");
  }
}

// The last line is cut short (a short write), then the next write fails.
TEST(Process, AFileOneByteTooSmallForTheReportIsReported) {
  const std::size_t report_size = run_halvercott(Stdout::kCapture).out.size();
  ASSERT_GT(report_size, 0u);
  const ProcessResult run = run_halvercott(Stdout::kCapture, {}, report_size - 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out.size(), report_size - 1);
  EXPECT_EQ(run.err, "halvercott: cannot write to standard output: File too large\n");
}

}  // namespace
