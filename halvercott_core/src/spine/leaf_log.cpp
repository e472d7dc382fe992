#include "spine/leaf_log.hpp"

#include <algorithm>
#include <cstring>

#include "platform/memory.hpp"

namespace halvercott {

namespace {

constexpr std::size_t kFirstChunk = std::size_t{64} << 10;

}  // namespace

void LeafLog::BlockDeleter::operator()(std::byte* block) const noexcept {
  platform::free_block(block);
}

void LeafLog::append(const Digest& digest, std::int64_t timestamp_ms, std::string_view event_json) {
  const std::size_t record = sizeof(Header) + event_json.size();
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < record) {
    const std::size_t grown = chunks_.empty()
                                  ? kFirstChunk
                                  : std::min(2 * chunks_.back().capacity, platform::kHugePageSize);
    const std::size_t capacity = std::max(grown, record);
    const std::size_t alignment = capacity % platform::kHugePageSize == 0
                                      ? platform::kHugePageSize
                                      : alignof(std::max_align_t);
    chunks_.push_back(Chunk{std::unique_ptr<std::byte[], BlockDeleter>(static_cast<std::byte*>(
                                platform::allocate_block(capacity, alignment))),
                            0, capacity});
  }
  Chunk& chunk = chunks_.back();
  const Header header{digest, timestamp_ms, event_json.size()};
  std::memcpy(chunk.data.get() + chunk.used, &header, sizeof header);
  std::memcpy(chunk.data.get() + chunk.used + sizeof header, event_json.data(), event_json.size());
  chunk.used += record;
  ++count_;
}

}  // namespace halvercott
