// The event spine against its physical limit: one SHA-256 digest of a leaf's bytes.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <optional>
#include <string>

#include "allocation_count.hpp"
#include "bench_events.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott::bench {
namespace {

std::string deal_won_json() { return *to_json(scenario_deal_won()); }

// The limit: one-shot SHA-256 with the same library and calls the spine uses, over as many bytes
// as the DealWon leaf hashes (the genesis text as previous hash, index and time, the JSON).
void BM_Sha256Raw(benchmark::State& state) {
  const std::string input(kGenesisHash.size() + 16 + deal_won_json().size(), 'x');
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  for (auto _ : state) {
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, input.data(), input.size());
    SHA256_Final(digest, &ctx);
    benchmark::DoNotOptimize(digest);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_Sha256Raw);

void BM_ToJson(benchmark::State& state) {
  const BusinessEvent event = scenario_deal_won();
  AllocationsPerOperation allocations(state);
  for (auto _ : state) benchmark::DoNotOptimize(to_json(event));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToJson);

void BM_AppendLeaf(benchmark::State& state) {
  const std::string json = deal_won_json();
  AuditSpine spine;
  AllocationsPerOperation allocations(state);
  for (auto _ : state) spine.append_leaf(json);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLeaf);

// Publishing the scenario's DealWon, the event built per publish as a publisher does. After
// the first 1024 publishes every one takes the full-queue path, as in a node nothing drains.
std::optional<EventBus> shared_bus;

void BM_Publish(benchmark::State& state) {
  if (state.thread_index() == 0) shared_bus.emplace(EventBus::create());
  std::optional<EventBus> bus;  // each thread's own handle, taken once all threads have started
  const DealWon event = scenario_deal_won();
  AllocationsPerOperation allocations(state);
  for (auto _ : state) {
    if (!bus) bus = shared_bus;
    benchmark::DoNotOptimize(bus->publish(event));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Publish)->UseRealTime()->Threads(1)->Threads(2);

// The same with room on the queue: it is emptied, untimed, after every 1000 publishes.
void BM_PublishWithRoom(benchmark::State& state) {
  EventBus bus = EventBus::create();
  const DealWon event = scenario_deal_won();
  std::int64_t since_drain = 0;
  AllocationsPerOperation allocations(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus.publish(event));
    if (++since_drain == 1000) {
      state.PauseTiming();
      while (bus.try_receive()) {
      }
      since_drain = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublishWithRoom);

}  // namespace
}  // namespace halvercott::bench

BENCHMARK_MAIN();
