#include "spine/leaf_log.hpp"

#include <algorithm>
#include <cstring>

#include "platform/fatal.hpp"
#include "platform/memory.hpp"

namespace halvercott {

namespace {

constexpr std::size_t kFirstChunk = std::size_t{64} << 10;

}  // namespace

void LeafLog::BlockDeleter::operator()(std::byte* block) const noexcept {
  platform::free_block(block);
}

LeafLog::Chunk LeafLog::next_chunk(std::size_t capacity) {
  if (ahead_ && capacity == platform::kHugePageSize) return Chunk{std::move(ahead_), 0, capacity};
  const std::size_t alignment =
      capacity % platform::kHugePageSize == 0 ? platform::kHugePageSize : alignof(std::max_align_t);
  return Chunk{std::unique_ptr<std::byte[], BlockDeleter>(
                   static_cast<std::byte*>(platform::allocate_block(capacity, alignment))),
               0, capacity};
}

std::byte* LeafLog::append(const Digest& digest, std::int64_t timestamp_ms,
                           std::string_view event_json) {
  std::byte* allocated_ahead = nullptr;
  if (!texts_) event_json = {};
  const std::size_t record = texts_ ? sizeof(Header) + event_json.size() : kDigestAndTime;
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < record) {
    const std::size_t grown = chunks_.empty()
                                  ? kFirstChunk
                                  : std::min(2 * chunks_.back().capacity, platform::kHugePageSize);
    chunks_.push_back(next_chunk(std::max(grown, record)));
    if (!ahead_ && chunks_.back().capacity == platform::kHugePageSize) {
      ahead_.reset(static_cast<std::byte*>(
          platform::allocate_block(platform::kHugePageSize, platform::kHugePageSize)));
      allocated_ahead = ahead_.get();
    }
  }
  Chunk& chunk = chunks_.back();
  // Checked in every build, for an overrun here would corrupt memory silently.
  if (chunk.capacity - chunk.used < record) {
    platform::fatal("audit spine: a leaf larger than the block it is written into");
  }
  if (count_ % kMarkEvery == 0) marks_.push_back(Place{chunks_.size() - 1, chunk.used});
  const Header header{digest, timestamp_ms, event_json.size()};
  if (texts_) {
    std::memcpy(chunk.data.get() + chunk.used, &header, sizeof header);
    std::memcpy(chunk.data.get() + chunk.used + sizeof header, event_json.data(),
                event_json.size());
  } else {
    std::memcpy(chunk.data.get() + chunk.used, &header, kDigestAndTime);
  }
  chunk.used += record;
  ++count_;
  return allocated_ahead;
}

}  // namespace halvercott
