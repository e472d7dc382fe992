/*
 * Checks leaves one at a time in chain order, keeping the count, the latest hash and the first
 * fault rather than the leaves. add takes each leaf; finish, called after the last, also judges an
 * anchor that no leaf reached. Once add has stored a fault, both return it from then on. verify
 * and verify_anchor run this over a whole span.
 */
#include <optional>
#include <string>
#include <utility>

#include "halvercott/spine/audit_spine.hpp"
#include "platform/sha256.hpp"
#include "spine/chain_links.hpp"

namespace halvercott {

using chain_links::check_link;
using platform::Sha256;
using platform::Sha256Digest;

namespace {

ChainFault anchor_mismatch(std::uint64_t position) {
  return ChainFault{position,
                    Error::fixed(ErrorKind::kAnchorMismatch, "anchored leaf has a different hash")};
}

}  // namespace

struct ChainVerifier::State {
  std::optional<SpineAnchor> anchor;
  Sha256 hasher;
  std::uint64_t count = 0;
  // Before any leaf this is kEmptyHead; add picks kGenesisHash, not this field, as what the first
  // leaf must link to.
  std::string head{kEmptyHead};
  std::optional<ChainFault> fault;
  std::optional<std::string> anchored_hash;  // the hash at the anchored position, once seen
};

ChainVerifier::ChainVerifier(std::optional<SpineAnchor> anchor)
    : state_(std::make_unique<State>()) {
  state_->anchor = std::move(anchor);
  // Positions in add start at 1, so no leaf would ever match an anchor of 0; its hash is recorded
  // here for finish to compare.
  if (state_->anchor && state_->anchor->leaf_count == 0) {
    state_->anchored_hash = std::string(kEmptyHead);
  }
}

ChainVerifier::~ChainVerifier() = default;

std::uint64_t ChainVerifier::leaf_count() const { return state_->count; }

const std::string& ChainVerifier::head_hash() const { return state_->head; }

std::expected<void, ChainFault> ChainVerifier::add(const AuditLeaf& leaf) {
  State& s = *state_;
  if (s.fault) return std::unexpected(*s.fault);
  const std::uint64_t position = s.count + 1;
  const auto fail = [&](const char* reason) {
    s.fault = ChainFault{position, Error::fixed(ErrorKind::kChainBroken, reason)};
    return std::unexpected(*s.fault);
  };
  Sha256Digest digest;
  if (const char* reason =
          check_link(s.hasher, leaf, position,
                     s.count == 0 ? kGenesisHash : std::string_view(s.head), digest)) {
    return fail(reason);
  }
  s.head = leaf.leaf_hash;
  // Head and count move only for a leaf that links, though one that then fails the anchor is
  // already counted.
  s.count = position;
  if (s.anchor && s.anchor->leaf_count == position) {
    // Checked here rather than at the end, so that the fault named is the first one in the
    // chain's order even when later leaves do not hold either.
    s.anchored_hash = s.head;
    if (s.head != s.anchor->head_hash) {
      s.fault = anchor_mismatch(position);
      return std::unexpected(*s.fault);
    }
  }
  return {};
}

std::expected<void, ChainFault> ChainVerifier::finish() const {
  const State& s = *state_;
  if (s.fault) return std::unexpected(*s.fault);
  if (!s.anchor) return {};
  // With an anchor at 5 and 3 leaves added, the fault is at position 4, the first one absent.
  if (!s.anchored_hash) {
    return std::unexpected(ChainFault{
        s.count + 1,
        Error::fixed(ErrorKind::kAnchorMismatch, "chain ends before the anchored leaf")});
  }
  if (*s.anchored_hash != s.anchor->head_hash) {
    return std::unexpected(anchor_mismatch(s.anchor->leaf_count));  // an anchor of 0 leaves
  }
  return {};
}

namespace {

std::expected<void, ChainFault> run(ChainVerifier& verifier, std::span<const AuditLeaf> leaves) {
  for (const AuditLeaf& leaf : leaves) {
    // The result can be dropped, as add has stored the fault and finish returns it.
    if (!verifier.add(leaf)) break;
  }
  return verifier.finish();
}

}  // namespace

std::expected<void, ChainFault> verify(std::span<const AuditLeaf> leaves) {
  ChainVerifier verifier;
  return run(verifier, leaves);
}

std::expected<void, ChainFault> verify_anchor(std::span<const AuditLeaf> leaves,
                                              const SpineAnchor& anchor) {
  ChainVerifier verifier(anchor);
  return run(verifier, leaves);
}

}  // namespace halvercott
