// Checking an audit export against its physical limit: one SHA-256 digest per leaf, over the
// same bytes the leaf hash covers.
#include <benchmark/benchmark.h>
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <sstream>
#include <string>

#include "bench_events.hpp"
#include "halvercott/spine/audit_export.hpp"

namespace halvercott::bench {
namespace {

constexpr int kLeaves = 10'000;

// An export of kLeaves copies of the scenario's DealWon, and the bytes one leaf hash covers.
struct Sample {
  std::string text;
  std::size_t hashed_bytes = 0;
};

const Sample& sample() {
  static const Sample made = [] {
    AuditSpine spine(fixed_wall_clock(1765000000123));
    const std::string json = *to_json(scenario_deal_won());
    for (int i = 0; i < kLeaves; ++i) spine.append_leaf(json);
    std::ostringstream out;
    (void)write_audit_export(out, spine);
    return Sample{out.str(), 64 + 16 + json.size()};
  }();
  return made;
}

void BM_CheckExport(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    std::istringstream in(s.text);
    const Result<ExportSummary> check = check_audit_export(in, std::nullopt);
    if (!check) state.SkipWithError(std::string(check.error().message()).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kLeaves);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.text.size()));
}
BENCHMARK(BM_CheckExport)->Unit(benchmark::kMillisecond);

// The limit for the same export: one one-shot SHA-256 per leaf over as many bytes as it hashes.
void BM_Sha256PerExportedLeaf(benchmark::State& state) {
  const std::string input(sample().hashed_bytes, 'x');
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_CTX ctx;
  for (auto _ : state) {
    for (int i = 0; i < kLeaves; ++i) {
      SHA256_Init(&ctx);
      SHA256_Update(&ctx, input.data(), input.size());
      SHA256_Final(digest, &ctx);
      benchmark::DoNotOptimize(digest);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLeaves);
}
BENCHMARK(BM_Sha256PerExportedLeaf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace halvercott::bench
