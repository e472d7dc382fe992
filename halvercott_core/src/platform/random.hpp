// Random bytes from the operating system, for keying hash tables.
#pragma once

#include <cstddef>

namespace halvercott::platform {

// Fills `size` bytes at `out` from the operating system's random source without opening a file.
// Stops the process when the source cannot be read.
void random_bytes(void* out, std::size_t size) noexcept;

}  // namespace halvercott::platform
