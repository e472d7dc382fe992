// The fuzz targets' one check.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace halvercott::fuzz {

// Stops the fuzzer with the failed check's line, so a crash file explains itself.
inline void require(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check on line %d failed\n", line);
  std::abort();
}

}  // namespace halvercott::fuzz
