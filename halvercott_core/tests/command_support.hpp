// Running a program as a shell would, for the tests of the tools.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>

namespace halvercott::test_support {

// Runs `command_line` (a shell's words): its exit status (-1 when it did not exit) and all it
// printed, on standard output and standard error together.
inline std::pair<int, std::string> run_command(const std::string& command_line) {
  std::string printed;
  FILE* pipe = ::popen((command_line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {-1, printed};
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    printed.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(printed)};
}

}  // namespace halvercott::test_support
