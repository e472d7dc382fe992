// Running a program as a shell would, for the tests of the tools.
#pragma once

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace halvercott::test_support {

// The exit status a shell's wait gave for a program (std::system's or pclose's), or -1 when it
// did not exit. On Windows the value is the exit code itself.
inline int exit_status(int waited) {
#if defined(_WIN32)
  return waited;
#else
  return WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
#endif
}

// Under Wine, cmd now and then fails to start a program it is given (status 9009, "Can't
// recognize ... as an internal or external command"): the program never ran, so the command is
// given once more. Elsewhere, and for any other status, the first answer stands.
inline bool never_started(int status) {
#if defined(_WIN32)
  return status == 9009;
#else
  (void)status;
  return false;
#endif
}

// Runs `command_line` (a shell's words): its exit status (-1 when it did not exit) and all it
// printed, on standard output and standard error together.
inline std::pair<int, std::string> run_command(const std::string& command_line, bool again = true) {
  std::string printed;
#if defined(_WIN32)
  FILE* pipe = ::_popen((command_line + " 2>&1").c_str(), "rb");
#else
  FILE* pipe = ::popen((command_line + " 2>&1").c_str(), "r");
#endif
  if (pipe == nullptr) return {-1, printed};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    printed.append(buffer, n);
  }
#if defined(_WIN32)
  const int status = ::_pclose(pipe);
#else
  const int status = ::pclose(pipe);
#endif
  if (again && never_started(exit_status(status))) return run_command(command_line, false);
  return {exit_status(status), std::move(printed)};
}

}  // namespace halvercott::test_support
