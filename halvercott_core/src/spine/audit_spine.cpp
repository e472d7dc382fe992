#include "halvercott/spine/audit_spine.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "common/sync.hpp"
#include "platform/fatal.hpp"
#include "platform/memory.hpp"
#include "platform/sha256.hpp"
#include "spine/chain_links.hpp"
#include "spine/leaf_log.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

using chain_links::check_link;
using chain_links::digest_leaf;
using chain_links::hex;
using chain_links::kIndexAndTime;
using chain_links::put_hex;
using chain_links::put_index_and_time;
using platform::Sha256;
using platform::Sha256Digest;

class AuditSpine::Impl {
 public:
  explicit Impl(WallClock clock);

  LeafStamp append_leaf(std::string_view event_json) noexcept;
  Status append_leaves_committed(
      const std::function<bool(std::string_view head, std::uint64_t index, std::string& json)>&
          write,
      const std::function<Status(std::span<const AuditLeaf> leaves)>& commit);
  Status restore_leaf(const AuditLeaf& leaf);
  std::string head_hash() const;
  void read_head_hash(std::string& out) const;
  std::uint64_t leaf_count() const;
  SpineAnchor anchor() const;
  Status keep_texts_elsewhere(LeafTexts texts);
  Result<std::vector<AuditLeaf>> read_leaves() const;
  Result<AuditLeaf> read_leaf(std::uint64_t index) const;

  // Calls `use(nodes, leaf_at)` with the tree brought up to the leaves there are now
  // (`nodes.size()` of them) and `leaf_at(i)` giving tree leaf i's hash, holding the tree's lock
  // and the read side of the spine's.
  template <typename Use>
  auto with_tree(Use&& use) const;

 private:
  struct Chain;  // the digest context, the leaves and the last leaf's hash text

  // Chains one text, with the write side of the lock held, and gives its stamp in `stamp`.
  // Returns the leaf storage's next block when this append allocated it ahead of use, for the
  // caller to prepare outside the lock.
  std::byte* chain_one(std::string_view event_json, LeafStamp& stamp) HALVERCOTT_REQUIRES(mutex_);
  // Appends a leaf whose digest is known. Returns as chain_one does.
  std::byte* append_digested(const Sha256Digest& hash, std::int64_t timestamp_ms,
                             std::string_view event_json) HALVERCOTT_REQUIRES(mutex_);

  // The chain, to change with the write side of the lock held, or to read with either side.
  Chain& chain_to_change() const HALVERCOTT_REQUIRES(mutex_);
  const Chain& chain() const HALVERCOTT_REQUIRES_SHARED(mutex_);

  WallClock clock_;
  mutable SharedMutex mutex_;
  const std::unique_ptr<Chain> chain_ HALVERCOTT_PT_GUARDED_BY(mutex_);
  LeafTexts texts_elsewhere_ HALVERCOTT_GUARDED_BY(mutex_);  // empty: the texts are in the log

  // The Merkle tree's nodes, as far as they have been brought up; taken before `mutex_`.
  mutable Mutex tree_mutex_;
  const std::unique_ptr<MerkleNodes> tree_ HALVERCOTT_PT_GUARDED_BY(tree_mutex_);
  // Hashes the leaves appended since the tree was last brought up to date.
  void update_tree() const HALVERCOTT_REQUIRES(tree_mutex_);
};

struct AuditSpine::Impl::Chain {
  static constexpr std::size_t kHashText = 64;

  // The last leaf's hash text, or "EMPTY" while there is none.
  [[nodiscard]] std::string_view head() const {
    return leaves.size() == 0 ? kEmptyHead : std::string_view(next_prefix.data(), kHashText);
  }

  Sha256 hasher;
  LeafLog leaves;  // grows without copying
  // What the next leaf's digest starts with: the last leaf's hash text, then room for the next
  // index and time. Kept between appends so that the hash text is written once, in place.
  std::array<char, kHashText + kIndexAndTime> next_prefix{};
};

template <typename Use>
auto AuditSpine::Impl::with_tree(Use&& use) const {
  MutexLock tree_lock(tree_mutex_);
  update_tree();
  ReadLock lock(mutex_);
  const LeafLog& log = chain().leaves;
  const auto leaf_at = [&log](std::uint64_t index) {
    MerkleHash hash{};
    log.for_each_digest_from(index, [&hash](const LeafLog::Digest& digest) {
      hash = merkle_leaf_hash(digest);
      return false;
    });
    return hash;
  };
  return use(static_cast<const MerkleNodes&>(*tree_), leaf_at);
}

AuditSpine::Impl::Impl(WallClock clock)
    : clock_(std::move(clock)),
      chain_(std::make_unique<Chain>()),
      tree_(std::make_unique<MerkleNodes>()) {}

AuditSpine::Impl::Chain& AuditSpine::Impl::chain_to_change() const { return *chain_; }
const AuditSpine::Impl::Chain& AuditSpine::Impl::chain() const { return *chain_; }

std::byte* AuditSpine::Impl::chain_one(std::string_view event_json, LeafStamp& stamp) {
  Chain& chain = chain_to_change();
  const std::int64_t timestamp_ms = unix_millis(clock_());
  const std::uint64_t index = chain.leaves.size() + 1;
  Sha256Digest hash;
  if (index == 1) {
    hash = digest_leaf(chain.hasher, kGenesisHash, index, timestamp_ms, event_json);
  } else {
    put_index_and_time(index, timestamp_ms, chain.next_prefix.data() + Chain::kHashText);
    chain.hasher.update(chain.next_prefix.data(), chain.next_prefix.size());
    chain.hasher.update(event_json);
    hash = chain.hasher.finish();
  }
  stamp = LeafStamp{index, timestamp_ms};
  return append_digested(hash, timestamp_ms, event_json);
}

std::byte* AuditSpine::Impl::append_digested(const Sha256Digest& hash, std::int64_t timestamp_ms,
                                             std::string_view event_json) {
  Chain& chain = chain_to_change();
  // A log keeping digests alone (texts elsewhere) drops the text itself.
  std::byte* const ahead = chain.leaves.append(hash, timestamp_ms, event_json);
  put_hex(hash, chain.next_prefix.data());
  return ahead;
}

Status AuditSpine::Impl::append_leaves_committed(
    const std::function<bool(std::string_view head, std::uint64_t index, std::string& json)>& write,
    const std::function<Status(std::span<const AuditLeaf> leaves)>& commit) try {
  std::vector<AuditLeaf> leaves;
  std::vector<Sha256Digest> digests;
  Sha256 hasher;
  WriteLock lock(mutex_);
  Chain& chain = chain_to_change();
  std::string head(chain.head());
  for (std::uint64_t index = chain.leaves.size() + 1;; ++index) {
    AuditLeaf leaf;
    if (!write(head, index, leaf.event_json)) break;
    leaf.index = index;
    leaf.timestamp_ms = unix_millis(clock_());
    leaf.prev_hash = index == 1 ? std::string(kGenesisHash) : head;
    digests.push_back(
        digest_leaf(hasher, leaf.prev_hash, leaf.index, leaf.timestamp_ms, leaf.event_json));
    leaf.leaf_hash = hex(digests.back());
    head = leaf.leaf_hash;
    leaves.push_back(std::move(leaf));
  }
  if (leaves.empty()) return {};
  if (Status committed = commit(leaves); !committed) return committed;
  std::byte* ahead = nullptr;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    if (std::byte* const allocated =
            append_digested(digests[i], leaves[i].timestamp_ms, leaves[i].event_json)) {
      ahead = allocated;
    }
  }
  if (ahead != nullptr) platform::prepare_block(ahead, platform::kHugePageSize);
  return {};
} catch (...) {  // leaves committed elsewhere but not appended would be lost
  internal::stop_on_exception();
}

Status AuditSpine::Impl::restore_leaf(const AuditLeaf& leaf) {
  WriteLock lock(mutex_);
  Chain& chain = chain_to_change();
  const std::uint64_t position = chain.leaves.size() + 1;
  Sha256Digest hash;
  if (const char* reason = check_link(chain.hasher, leaf, position,
                                      position == 1 ? kGenesisHash : chain.head(), hash)) {
    return std::unexpected(Error::fixed(ErrorKind::kChainBroken, reason));
  }
  (void)append_digested(hash, leaf.timestamp_ms, leaf.event_json);
  return {};
}

LeafStamp AuditSpine::Impl::append_leaf(std::string_view event_json) noexcept try {
  std::byte* ahead = nullptr;
  LeafStamp stamp;
  {
    WriteLock lock(mutex_);
    ahead = chain_one(event_json, stamp);
  }
  // The kernel zeroes the next block's pages here, away from the lock, rather than a leaf at a
  // time inside it later.
  if (ahead != nullptr) platform::prepare_block(ahead, platform::kHugePageSize);
  return stamp;
} catch (...) {
  internal::stop_on_exception();
}

std::string AuditSpine::Impl::head_hash() const {
  ReadLock lock(mutex_);
  return std::string(chain().head());
}

void AuditSpine::Impl::read_head_hash(std::string& out) const {
  ReadLock lock(mutex_);
  out.assign(chain().head());
}

std::uint64_t AuditSpine::Impl::leaf_count() const {
  ReadLock lock(mutex_);
  return chain().leaves.size();
}

SpineAnchor AuditSpine::Impl::anchor() const {
  ReadLock lock(mutex_);
  return SpineAnchor{chain().leaves.size(), std::string(chain().head())};
}

Status AuditSpine::Impl::keep_texts_elsewhere(LeafTexts texts) {
  WriteLock lock(mutex_);
  if (chain().leaves.size() != 0) {
    return fail(ErrorKind::kInvalidArgument,
                "the texts of a spine's leaves can be kept elsewhere only before its first leaf");
  }
  texts_elsewhere_ = std::move(texts);
  chain_to_change().leaves.keep_digests_only();
  return {};
}

namespace {

// Why a text read back from where the texts are kept is refused.
std::unexpected<Error> text_not_the_leafs(std::uint64_t index) {
  return fail(ErrorKind::kInconsistent,
              "leaf " + std::to_string(index) + ": its text read back is not the leaf's");
}

}  // namespace

Result<std::vector<AuditLeaf>> AuditSpine::Impl::read_leaves() const {
  ReadLock lock(mutex_);
  const LeafLog& log = chain().leaves;
  std::vector<AuditLeaf> out;
  out.reserve(log.size());
  std::string prev(kGenesisHash);
  log.for_each([&](const Sha256Digest& hash, std::int64_t timestamp_ms, std::string_view json) {
    AuditLeaf& leaf = out.emplace_back();
    leaf.prev_hash = std::move(prev);
    leaf.event_json = json;
    leaf.leaf_hash = hex(hash);
    leaf.index = out.size();
    leaf.timestamp_ms = timestamp_ms;
    prev = leaf.leaf_hash;
  });
  if (!texts_elsewhere_ || out.empty()) return out;
  // Read back, each text is checked against the digest the spine holds of its leaf.
  std::uint64_t next = 1;
  bool wrong = false;
  Sha256 hasher;
  Sha256Digest digest;
  Status read = texts_elsewhere_(1, out.size(), [&](std::uint64_t index, std::string_view json) {
    if (wrong || index != next) {
      wrong = true;
      return;
    }
    AuditLeaf& leaf = out[index - 1];
    leaf.event_json = json;
    if (check_link(hasher, leaf, index, leaf.prev_hash, digest) != nullptr) {
      wrong = true;
      return;
    }
    ++next;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (wrong || next != out.size() + 1) {
    return text_not_the_leafs(next);
  }
  return out;
}

Result<AuditLeaf> AuditSpine::Impl::read_leaf(std::uint64_t index) const {
  ReadLock lock(mutex_);
  const LeafLog& log = chain().leaves;
  if (index == 0 || index > log.size()) {
    return fail(ErrorKind::kNotFound, "no leaf " + std::to_string(index) + " in a chain of " +
                                          std::to_string(log.size()));
  }
  AuditLeaf leaf;
  leaf.index = index;
  leaf.prev_hash = kGenesisHash;
  // From the leaf before it, which gives the hash it follows.
  std::uint64_t at = index == 1 ? 1 : index - 1;
  log.for_each_from(
      at - 1, [&](const Sha256Digest& hash, std::int64_t timestamp_ms, std::string_view json) {
        if (at++ < index) {
          leaf.prev_hash = hex(hash);
          return true;
        }
        leaf.leaf_hash = hex(hash);
        leaf.timestamp_ms = timestamp_ms;
        leaf.event_json = json;
        return false;
      });
  if (!texts_elsewhere_) return leaf;
  bool given = false;
  Status read = texts_elsewhere_(index, index, [&](std::uint64_t given_at, std::string_view json) {
    if (given_at != index) return;
    leaf.event_json = json;
    given = true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  Sha256 hasher;
  Sha256Digest digest;
  if (!given || check_link(hasher, leaf, index, leaf.prev_hash, digest) != nullptr) {
    return text_not_the_leafs(index);
  }
  return leaf;
}

void AuditSpine::Impl::update_tree() const try {
  MerkleNodes& tree = *tree_;
  // Digests are copied out in batches, so appenders wait for no more than a copy.
  constexpr std::size_t kBatch = 1024;
  std::vector<LeafLog::Digest> batch;
  batch.reserve(kBatch);
  for (;;) {
    {
      ReadLock lock(mutex_);
      const LeafLog& log = chain().leaves;
      if (tree.size() >= log.size()) return;
      batch.clear();
      log.for_each_digest_from(tree.size(), [&batch](const LeafLog::Digest& digest) {
        batch.push_back(digest);
        return batch.size() < kBatch;
      });
    }
    for (const LeafLog::Digest& digest : batch) tree.append(merkle_leaf_hash(digest));
  }
} catch (...) {  // a tree half brought up would give wrong roots
  internal::stop_on_exception();
}

TreeHead AuditSpine::tree_head() const {
  return impl_->with_tree([](const MerkleNodes& nodes, const auto& leaf_at) {
    const std::uint64_t size = nodes.size();
    return TreeHead{size, size == 0 ? merkle_empty_root() : nodes.root(0, size, leaf_at)};
  });
}

Result<TreeHead> AuditSpine::tree_head(std::uint64_t tree_size) const {
  return impl_->with_tree([&](const MerkleNodes& nodes, const auto& leaf_at) -> Result<TreeHead> {
    if (tree_size > nodes.size()) return tree_size_past(tree_size, nodes.size());
    return TreeHead{tree_size,
                    tree_size == 0 ? merkle_empty_root() : nodes.root(0, tree_size, leaf_at)};
  });
}

Result<std::vector<MerkleHash>> AuditSpine::inclusion_proof(std::uint64_t leaf_index,
                                                            std::uint64_t tree_size) const {
  return impl_->with_tree(
      [&](const MerkleNodes& nodes, const auto& leaf_at) -> Result<std::vector<MerkleHash>> {
        if (tree_size > nodes.size()) return tree_size_past(tree_size, nodes.size());
        if (leaf_index >= tree_size) {
          return leaf_index_not_below(leaf_index, tree_size);
        }
        return nodes.inclusion_path(leaf_index, tree_size, leaf_at);
      });
}

Result<std::vector<MerkleHash>> AuditSpine::consistency_proof(std::uint64_t first_size,
                                                              std::uint64_t second_size) const {
  return impl_->with_tree(
      [&](const MerkleNodes& nodes, const auto& leaf_at) -> Result<std::vector<MerkleHash>> {
        if (second_size > nodes.size()) return tree_size_past(second_size, nodes.size());
        if (first_size > second_size) {
          return first_size_larger(first_size, second_size);
        }
        return nodes.consistency_path(first_size, second_size, leaf_at);
      });
}

AuditSpine::AuditSpine(WallClock clock) : impl_(std::make_unique<Impl>(std::move(clock))) {}

AuditSpine::~AuditSpine() = default;

LeafStamp AuditSpine::append_leaf(std::string_view event_json) noexcept {
  return impl_->append_leaf(event_json);
}

Status AuditSpine::append_leaves_committed(
    const std::function<bool(std::string_view head, std::uint64_t index, std::string& json)>& write,
    const std::function<Status(std::span<const AuditLeaf> leaves)>& commit) {
  return impl_->append_leaves_committed(write, commit);
}

Status AuditSpine::restore_leaf(const AuditLeaf& leaf) { return impl_->restore_leaf(leaf); }

std::string AuditSpine::head_hash() const { return impl_->head_hash(); }

void AuditSpine::read_head_hash(std::string& out) const { impl_->read_head_hash(out); }

std::uint64_t AuditSpine::leaf_count() const { return impl_->leaf_count(); }

SpineAnchor AuditSpine::anchor() const { return impl_->anchor(); }

Status AuditSpine::keep_texts_elsewhere(LeafTexts texts) {
  return impl_->keep_texts_elsewhere(std::move(texts));
}

Result<std::vector<AuditLeaf>> AuditSpine::read_leaves() const { return impl_->read_leaves(); }

Result<AuditLeaf> AuditSpine::read_leaf(std::uint64_t index) const {
  return impl_->read_leaf(index);
}

std::vector<AuditLeaf> AuditSpine::leaves() const {
  Result<std::vector<AuditLeaf>> leaves = impl_->read_leaves();
  if (!leaves) platform::fatal("audit spine: " + std::string(leaves.error().message()));
  return std::move(*leaves);
}

}  // namespace halvercott
