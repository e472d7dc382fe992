// Appends a million copies of the scenario's DealWon leaf to one spine and reports the resident
// memory it took per leaf against the leaf's own bytes (two 64-character hash texts, 16 bytes of
// index and time, the JSON), and the slowest single append, which would show a pause where the
// leaf list is copied as it grows. Then brings the Merkle tree up to date over all the leaves
// and reports the resident memory it added per leaf and the time it took.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_events.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "resident_memory.hpp"

int main(int argc, char** argv) {
  const long leaves = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const std::string json = *halvercott::to_json(halvercott::bench::scenario_deal_won());
  halvercott::AuditSpine spine(halvercott::fixed_wall_clock(1765000000123));
  spine.append_leaf(json);  // libraries initialised before the first reading

  const long before = halvercott::bench::resident_bytes();
  std::chrono::nanoseconds slowest{0};
  long over_100us = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 1; i < leaves; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    spine.append_leaf(json);
    const auto took = std::chrono::steady_clock::now() - t0;
    slowest = std::max(slowest, took);
    if (took > std::chrono::microseconds(100)) ++over_100us;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const long after = halvercott::bench::resident_bytes();

  const double own = 64.0 + 64.0 + 16.0 + static_cast<double>(json.size());
  const double per_leaf = static_cast<double>(after - before) / static_cast<double>(leaves - 1);
  std::printf("leaves: %ld, JSON bytes per leaf: %zu, own bytes per leaf: %.0f\n", leaves,
              json.size(), own);
  std::printf("resident bytes per leaf: %.1f (%.2f times its own bytes)\n", per_leaf,
              per_leaf / own);
  std::printf("appends over 100 us: %ld (a new 2 MiB chunk starts every %.0f leaves)\n", over_100us,
              static_cast<double>(2 << 20) / (44.0 + static_cast<double>(json.size())));
  std::printf(
      "mean append: %.0f ns, slowest append: %.1f us\n",
      std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(leaves - 1),
      std::chrono::duration<double, std::micro>(slowest).count());

  const long before_tree = halvercott::bench::resident_bytes();
  const auto tree_start = std::chrono::steady_clock::now();
  const halvercott::TreeHead head = spine.tree_head();
  const auto tree_took = std::chrono::steady_clock::now() - tree_start;
  const long after_tree = halvercott::bench::resident_bytes();
  std::printf("tree head over %llu leaves: %.1f ms, %.1f resident bytes per leaf added\n",
              static_cast<unsigned long long>(head.tree_size),
              std::chrono::duration<double, std::milli>(tree_took).count(),
              static_cast<double>(after_tree - before_tree) / static_cast<double>(leaves));
  return 0;
}
