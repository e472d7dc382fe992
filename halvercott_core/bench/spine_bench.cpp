// The event spine against its physical limit: one SHA-256 digest of a leaf's bytes.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>
#include <bit>
#include <optional>
#include <string>
#include <vector>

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

// The Merkle tree: a tree head after state.range(0) new leaves (about that many leaf hashes and
// as many interior hashes), and proofs in a spine of a million leaves.
void BM_TreeHeadAfterNewLeaves(benchmark::State& state) {
  const std::string json = deal_won_json();
  AuditSpine spine(fixed_wall_clock(1765000000123));
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int64_t i = 0; i < state.range(0); ++i) spine.append_leaf(json);
    state.ResumeTiming();
    benchmark::DoNotOptimize(spine.tree_head());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeHeadAfterNewLeaves)->Arg(1)->Arg(1000);

const AuditSpine& million_leaves() {
  static const AuditSpine* spine = [] {
    auto* made = new AuditSpine(fixed_wall_clock(1765000000123));
    const std::string json = deal_won_json();
    for (int i = 0; i < 1'000'000; ++i) made->append_leaf(json);
    (void)made->tree_head();
    return made;
  }();
  return *spine;
}

void BM_InclusionProofInAMillion(benchmark::State& state) {
  const AuditSpine& spine = million_leaves();
  std::uint64_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spine.inclusion_proof(index, 1'000'000));
    index = (index + 7919) % 1'000'000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InclusionProofInAMillion);

void BM_ConsistencyProofInAMillion(benchmark::State& state) {
  const AuditSpine& spine = million_leaves();
  std::uint64_t first = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spine.consistency_proof(first, 1'000'000));
    first = 1 + (first + 7919) % 999'999;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConsistencyProofInAMillion);

// Checking one proof in a tree of a million leaves: what an auditor's side costs.
void BM_VerifyInclusion(benchmark::State& state) {
  std::vector<MerkleHash> leaves(1'000'000);
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof i>>(i);
    leaves[i] = merkle_leaf_hash(bytes);
  }
  const MerkleHash root = merkle_root(leaves);
  const std::vector<MerkleHash> path = *merkle_inclusion_proof(leaves, 123'456, leaves.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(verify_inclusion(leaves[123'456], 123'456, leaves.size(), path, root));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifyInclusion);

}  // namespace
}  // namespace halvercott::bench

BENCHMARK_MAIN();
