#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>

#include "platform/fatal.hpp"
#include "platform/memory.hpp"

namespace halvercott::platform {

void* allocate_block(std::size_t size, std::size_t alignment) {
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* block = std::aligned_alloc(alignment, rounded);
  if (block == nullptr) fatal("out of memory");
#if defined(MADV_HUGEPAGE)
  if (rounded % kHugePageSize == 0 && alignment % kHugePageSize == 0) {
    (void)madvise(block, rounded, MADV_HUGEPAGE);  // advice only: ignored where unsupported
  }
#endif
  return block;
}

void free_block(void* block) noexcept { std::free(block); }

void prepare_block(void* block, std::size_t size) noexcept {
#if defined(MADV_POPULATE_WRITE)
  (void)madvise(block, size, MADV_POPULATE_WRITE);  // fails harmlessly on kernels before 5.14
#else
  (void)block;
  (void)size;
#endif
}

void release_free_memory() noexcept {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

}  // namespace halvercott::platform
