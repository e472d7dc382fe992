// The resident memory of the process, as Linux counts it, for the figures that measure it.
#pragma once

#include <unistd.h>

#include <fstream>

namespace halvercott::bench {

inline long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

}  // namespace halvercott::bench
