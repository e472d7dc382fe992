// How fast this machine hands out fresh memory: writes 256 MiB of newly mapped memory (advised
// for huge pages, as the leaf log's chunks are) and then the same memory again, and reports both
// rates. The first pass is what every byte the spine or the ledger keeps costs when it is first
// written: the kernel must find, zero and map its page.
#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

int main() {
  constexpr std::size_t kSize = std::size_t{256} << 20;
  void* const mapped =
      mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    std::perror("mmap");
    return 1;
  }
  (void)madvise(mapped, kSize, MADV_HUGEPAGE);
  auto* const bytes = static_cast<unsigned char*>(mapped);
  for (int pass = 1; pass <= 2; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    std::memset(bytes, pass, kSize);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s write of %zu MiB: %.1f ms, %.2f GB/s\n", pass == 1 ? "first" : "second",
                kSize >> 20, seconds * 1e3, static_cast<double>(kSize) / seconds / 1e9);
  }
  munmap(mapped, kSize);
  return 0;
}
