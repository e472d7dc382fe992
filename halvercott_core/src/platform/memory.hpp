// Large blocks of memory for append-only stores that live as long as the process.
#pragma once

#include <cstddef>

namespace halvercott::platform {

// Returns `size` bytes aligned to `alignment` (a power of two), or ends the process when
// memory runs out. Where the platform supports it, a block of `kHugePageSize` bytes is backed
// by huge pages, so touching it faults once instead of once per small page.
void* allocate_block(std::size_t size, std::size_t alignment);
void free_block(void* block) noexcept;

// Makes the pages of `size` bytes from `block` (a block from allocate_block) present and
// writable now, so that writing them later does not fault; where the platform cannot, does
// nothing. Only a matter of speed: it changes no byte, and may run while another thread writes
// to the block.
void prepare_block(void* block, std::size_t size) noexcept;

// Gives memory freed back to the system where the allocator keeps it for reuse: after a burst of
// short-lived allocations (books read back from disk) that the process will not need again.
// Only a matter of memory held: it changes nothing allocated.
void release_free_memory() noexcept;

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace halvercott::platform
