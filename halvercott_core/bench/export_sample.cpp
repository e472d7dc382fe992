// Writes an audit export of COUNT copies of the scenario's DealWon to standard output, for
// measuring halvercott-verify on long exports:
//   halvercott_export_sample 1000000 | /usr/bin/time -f '%M KiB' halvercott-verify
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench_events.hpp"
#include "halvercott/spine/audit_export.hpp"

int main(int argc, char** argv) {
  using namespace halvercott;
  const long count = argc > 1 ? std::atol(argv[1]) : 1000;
  std::ios::sync_with_stdio(false);
  const std::string json = *to_json(bench::scenario_deal_won());
  // Leaves are chained and written one at a time, so this program's memory stays small too.
  std::string prev(kGenesisHash);
  AuditExportWriter writer(std::cout);
  for (long i = 1; i <= count; ++i) {
    AuditLeaf leaf{prev, json, "", static_cast<std::uint64_t>(i), 1765000000123};
    leaf.leaf_hash = leaf_hash_of(leaf.prev_hash, leaf.index, leaf.timestamp_ms, json);
    if (!writer.write(leaf)) return 1;
    prev = std::move(leaf.leaf_hash);
  }
  return writer.finish() ? 0 : 1;
}
