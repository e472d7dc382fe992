/*
 * Serves blocks from the C runtime's aligned heap; preparing pages ahead does nothing here.
 */
#include <malloc.h>

#include "platform/fatal.hpp"
#include "platform/memory.hpp"

namespace halvercott::platform {

void* allocate_block(std::size_t size, std::size_t alignment) {
  void* block = _aligned_malloc(size, alignment);
  if (block == nullptr) fatal("out of memory");
  return block;
}

// Blocks from _aligned_malloc must be released by _aligned_free, not free.
void free_block(void* block) noexcept { _aligned_free(block); }

void prepare_block(void*, std::size_t) noexcept {}

void release_free_memory() noexcept { (void)_heapmin(); }

}  // namespace halvercott::platform
