// The audit spine's leaves in memory: an append-only log of packed records, each the leaf's
// digest, its time, its JSON length and the JSON bytes; or, for leaves whose texts are kept
// elsewhere, the digest and time alone. A leaf's index is its position and its previous hash
// the digest before it, so neither is stored.
//
// Records go into chunks that start at 64 KiB and double up to 2 MiB (backed by huge pages where
// the platform offers them), so appending never copies earlier leaves and costs no allocation
// of its own. Every 64th leaf's place is noted, so that a leaf is found by its index after
// stepping over at most 63 records. Once chunks are 2 MiB, the next one is allocated when one
// starts, so that the appender can fault its pages in ahead of use (platform::prepare_block)
// once it has let go of the spine's lock. Not thread-safe: the spine's lock guards it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace halvercott {

class LeafLog {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  LeafLog() = default;
  LeafLog(const LeafLog&) = delete;
  LeafLog& operator=(const LeafLog&) = delete;

  // Returns the chunk it allocated ahead of use, if it just did (kHugePageSize bytes, alive as
  // long as the log): pages the caller may make present once out of its lock. Otherwise null.
  std::byte* append(const Digest& digest, std::int64_t timestamp_ms, std::string_view event_json);

  [[nodiscard]] std::uint64_t size() const { return count_; }

  // From now on keeps each leaf's digest and time alone: appended texts are dropped, and
  // for_each gives empty ones. REQUIRES: size() == 0.
  void keep_digests_only() { texts_ = false; }

  // Calls `visit(digest)` for leaves `first`, `first` + 1, ... while it returns true and leaves
  // are left. REQUIRES: first <= size().
  template <typename Visit>
  void for_each_digest_from(std::uint64_t first, Visit&& visit) const {
    for_each_from(first, [&visit](const Digest& digest, std::int64_t, std::string_view) {
      return visit(digest);
    });
  }

  // Calls `visit(digest, timestamp_ms, event_json)` for leaves `first` (counted from 0),
  // `first` + 1, ... while it returns true and leaves are left. REQUIRES: first <= size().
  template <typename Visit>
  void for_each_from(std::uint64_t first, Visit&& visit) const {
    if (first >= count_) return;
    const Place mark = marks_[first / kMarkEvery];
    std::size_t chunk = mark.chunk;
    std::size_t offset = mark.offset;
    for (std::uint64_t skip = first % kMarkEvery, index = first; index < count_;) {
      if (offset == chunks_[chunk].used) {
        ++chunk;
        offset = 0;
        continue;
      }
      Header header;
      const std::byte* const at = chunks_[chunk].data.get() + offset;
      const std::size_t record = read_record(at, header);
      offset += record;
      if (skip > 0) {
        --skip;
        continue;
      }
      if (!visit(header.digest, header.timestamp_ms,
                 std::string_view(reinterpret_cast<const char*>(at) + record - header.json_size,
                                  header.json_size))) {
        return;
      }
      ++index;
    }
  }

  // Calls `visit(digest, timestamp_ms, event_json)` for every leaf, oldest first.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const Chunk& chunk : chunks_) {
      const std::byte* at = chunk.data.get();
      const std::byte* const end = at + chunk.used;
      while (at < end) {
        Header header;
        const std::size_t record = read_record(at, header);
        visit(header.digest, header.timestamp_ms,
              std::string_view(reinterpret_cast<const char*>(at) + record - header.json_size,
                               header.json_size));
        at += record;
      }
    }
  }

 private:
  struct Header {
    Digest digest;
    std::int64_t timestamp_ms;
    std::uint64_t json_size;
  };
  // A record's digest and time without its size, when the log keeps no texts.
  static constexpr std::size_t kDigestAndTime = sizeof(Digest) + sizeof(std::int64_t);

  // Reads the record at `at` into `header`, returning its size in bytes (its text last).
  [[nodiscard]] std::size_t read_record(const std::byte* at, Header& header) const {
    if (!texts_) {
      std::memcpy(&header, at, kDigestAndTime);
      header.json_size = 0;
      return kDigestAndTime;
    }
    std::memcpy(&header, at, sizeof header);
    return sizeof header + header.json_size;
  }
  struct BlockDeleter {
    void operator()(std::byte* block) const noexcept;
  };
  struct Chunk {
    std::unique_ptr<std::byte[], BlockDeleter> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };

  // Where a leaf's record starts.
  struct Place {
    std::size_t chunk = 0;
    std::size_t offset = 0;
  };
  static constexpr std::uint64_t kMarkEvery = 64;

  // A new chunk of `capacity` bytes: the one allocated ahead when it fits, else a fresh one.
  Chunk next_chunk(std::size_t capacity);

  std::vector<Chunk> chunks_;
  std::vector<Place> marks_;  // leaf i * kMarkEvery's record
  std::uint64_t count_ = 0;
  bool texts_ = true;
  std::unique_ptr<std::byte[], BlockDeleter> ahead_;  // the next huge-page chunk, if allocated
};

}  // namespace halvercott
