// Counts the heap allocations (operator new) a benchmark makes, per operation. The benchmark
// program replaces the global operator new with one that counts, per thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace halvercott::bench {

// This thread's allocations so far.
std::uint64_t allocations_on_this_thread() noexcept;

// Reports, as the counter "allocs", the allocations this thread made while the object lived,
// averaged over the iterations of all threads.
class AllocationsPerOperation {
 public:
  explicit AllocationsPerOperation(benchmark::State& state)
      : state_(state), start_(allocations_on_this_thread()) {}
  ~AllocationsPerOperation() {
    state_.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations_on_this_thread() - start_),
                           benchmark::Counter::kAvgIterations);
  }
  AllocationsPerOperation(const AllocationsPerOperation&) = delete;
  AllocationsPerOperation& operator=(const AllocationsPerOperation&) = delete;

 private:
  benchmark::State& state_;
  std::uint64_t start_;
};

}  // namespace halvercott::bench
