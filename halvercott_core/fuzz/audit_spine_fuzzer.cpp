// Leaves mutated from a known-good chain: whatever changed, verify_anchor against the chain's
// anchor refuses it. Only a chain that still starts with every original leaf may pass (growth).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace {

using halvercott::AuditLeaf;

using halvercott::fuzz::require;

// Both parts come from one spine at one moment, so the anchor describes exactly these leaves.
struct GoodChain {
  std::vector<AuditLeaf> leaves;
  halvercott::SpineAnchor anchor;
};

// Built once per process and from a clock that steps 37 ms at each reading, so every input meets
// the same chain and a crash can be replayed.
const GoodChain& good_chain() {
  static const GoodChain chain = [] {
    std::int64_t now = 1700000000000;
    halvercott::AuditSpine spine([&now] {
      now += 37;
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(now));
    });
    for (int i = 0; i < 5; ++i) {
      spine.append_leaf(R"({"FinancialsUpdated":{"cash_in_bank_paisa":)" + std::to_string(i) +
                        R"(,"receivables_paisa":0,"payables_paisa":0}})");
    }
    return GoodChain{spine.leaves(), spine.anchor()};
  }();
  return chain;
}

// Erasing and overwriting skip an empty text, where size() - 1 would wrap round to a huge index.
// Inserting needs no such guard, since position size() is valid and appends.
void mutate_text(FuzzedDataProvider& in, std::string& text) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      if (!text.empty()) {
        text[in.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1)] =
            in.ConsumeIntegral<char>();
      }
      break;
    case 1:
      text.insert(in.ConsumeIntegralInRange<std::size_t>(0, text.size()), 1,
                  in.ConsumeIntegral<char>());
      break;
    case 2:
      if (!text.empty()) text.erase(in.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1), 1);
      break;
    default: text = in.ConsumeRandomLengthString(80); break;
  }
}

void mutate(FuzzedDataProvider& in, std::vector<AuditLeaf>& leaves) {
  // An earlier round may have removed every leaf; a default one gives later rounds something to
  // change.
  if (leaves.empty()) {
    leaves.push_back(AuditLeaf{});
    return;
  }
  const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, leaves.size() - 1);
  AuditLeaf& leaf = leaves[k];
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: mutate_text(in, leaf.event_json); break;
    case 1: mutate_text(in, leaf.prev_hash); break;
    case 2: mutate_text(in, leaf.leaf_hash); break;
    case 3: leaf.index = in.ConsumeIntegral<std::uint64_t>(); break;
    case 4: leaf.timestamp_ms = in.ConsumeIntegral<std::int64_t>(); break;
    case 5: leaves.erase(leaves.begin() + static_cast<std::ptrdiff_t>(k)); break;
    case 6:
      // Both positions may be the same, which leaves the chain as it was.
      std::swap(leaf, leaves[in.ConsumeIntegralInRange<std::size_t>(0, leaves.size() - 1)]);
      break;
    // The copy goes in beside the original. The insertion can move the elements, so leaf must not
    // be used after it.
    case 7: leaves.insert(leaves.begin() + static_cast<std::ptrdiff_t>(k), leaf); break;
    // Keeps the first k leaves; k = 0 empties the chain.
    case 8: leaves.resize(k); break;
    default:  // rewrite leaf k's JSON and rechain from there on, as a forger would
      mutate_text(in, leaf.event_json);
      for (std::size_t i = k; i < leaves.size(); ++i) {
        // The link is set before the hash is taken, because the hash covers it. Leaf 0 has no
        // predecessor and keeps its prev_hash.
        if (i > 0) leaves[i].prev_hash = leaves[i - 1].leaf_hash;
        leaves[i].leaf_hash = halvercott::leaf_hash_of(
            leaves[i].prev_hash, leaves[i].index, leaves[i].timestamp_ms, leaves[i].event_json);
      }
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const GoodChain& good = good_chain();
  std::vector<AuditLeaf> leaves = good.leaves;
  const int rounds = in.ConsumeIntegralInRange(1, 4);
  for (int r = 0; r < rounds; ++r) mutate(in, leaves);

  // Rounds can undo each other, such as the same swap made twice, so the outcome is compared
  // rather than assumed. The size test comes first to keep std::equal within leaves.
  const bool keeps_original = leaves.size() >= good.leaves.size() &&
                              std::equal(good.leaves.begin(), good.leaves.end(), leaves.begin());
  const bool accepted = halvercott::verify_anchor(leaves, good.anchor).has_value();
  if (keeps_original) {
    // Leaves added after the original five may be badly chained, so the anchor check must then
    // agree with plain verification.
    require(accepted == halvercott::verify(leaves).has_value());
  } else {
    require(!accepted);
  }
  return 0;
}
