// Proofs mutated from genuine ones over a tree of known leaves: the verifiers never crash, a
// genuine proof holds, and a proof that differs from the genuine one for the same claim is
// refused. The claim (sizes, index, roots, leaf) stays the genuine one, since a size alone is
// not bound by a proof; what changes are the path's hashes and their number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "fuzz_check.hpp"
#include "halvercott/spine/merkle.hpp"

namespace {

using halvercott::MerkleHash;
using halvercott::fuzz::require;

const std::vector<MerkleHash>& leaves() {
  static const std::vector<MerkleHash> made = [] {
    std::vector<MerkleHash> hashes;
    for (std::uint8_t i = 0; i < 70; ++i) hashes.push_back(halvercott::merkle_leaf_hash({&i, 1}));
    return hashes;
  }();
  return made;
}

// The path with hashes overwritten, dropped or added as the fuzzer's bytes say.
std::vector<MerkleHash> mutated(std::vector<MerkleHash> path, FuzzedDataProvider& in) {
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        if (!path.empty()) {
          const auto at = in.ConsumeIntegralInRange<std::size_t>(0, path.size() - 1);
          path[at][in.ConsumeIntegralInRange<std::size_t>(0, 31)] ^=
              in.ConsumeIntegralInRange<std::uint8_t>(1, 255);
        }
        break;
      case 1:
        if (!path.empty())
          path.erase(path.begin() +
                     in.ConsumeIntegralInRange<long>(0, static_cast<long>(path.size()) - 1));
        break;
      case 2: {
        MerkleHash extra{};
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(32);
        std::copy(bytes.begin(), bytes.end(), extra.begin());
        path.insert(
            path.begin() + in.ConsumeIntegralInRange<long>(0, static_cast<long>(path.size())),
            extra);
        break;
      }
      default:
        if (!path.empty()) {
          const auto from = in.ConsumeIntegralInRange<std::size_t>(0, path.size() - 1);
          path.push_back(path[from]);
        }
        break;
    }
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::vector<MerkleHash>& all = leaves();
  const auto second = in.ConsumeIntegralInRange<std::uint64_t>(1, all.size());
  const auto root = [&](std::uint64_t n) {
    return halvercott::merkle_root(std::span<const MerkleHash>(all.data(), n));
  };
  if (in.ConsumeBool()) {
    const auto index = in.ConsumeIntegralInRange<std::uint64_t>(0, second - 1);
    const std::vector<MerkleHash> genuine = *halvercott::merkle_inclusion_proof(all, index, second);
    require(
        halvercott::verify_inclusion(all[index], index, second, genuine, root(second)).has_value());
    const std::vector<MerkleHash> path = mutated(genuine, in);
    const bool held =
        halvercott::verify_inclusion(all[index], index, second, path, root(second)).has_value();
    require(held == (path == genuine));
  } else {
    const auto first = in.ConsumeIntegralInRange<std::uint64_t>(0, second);
    const std::vector<MerkleHash> genuine =
        *halvercott::merkle_consistency_proof(all, first, second);
    require(halvercott::verify_consistency(first, second, root(first), root(second), genuine)
                .has_value());
    const std::vector<MerkleHash> path = mutated(genuine, in);
    const bool held =
        halvercott::verify_consistency(first, second, root(first), root(second), path).has_value();
    require(held == (path == genuine));
  }
  return 0;
}
