#include <malloc.h>

#include <new>

#include "platform/memory.hpp"

namespace halvercott::platform {

void* allocate_block(std::size_t size, std::size_t alignment) {
  void* block = _aligned_malloc(size, alignment);
  if (block == nullptr) throw std::bad_alloc();  // ends the process, as any allocation failure
  return block;
}

void free_block(void* block) noexcept { _aligned_free(block); }

}  // namespace halvercott::platform
