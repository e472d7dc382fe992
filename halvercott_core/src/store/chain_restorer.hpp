// The chain restored on a thread of its own while the rest of a store is read: each leaf's link
// and digest checked and the leaf appended to the books' spine, in order, so that opening uses
// both of a machine's cores.
//
// Errors come out in the order the leaves were handed over: `finish` waits for every leaf
// handed over and reports the first that did not hold, so that a fault found elsewhere at a
// later leaf gives way to the broken chain before it, as it would if the chain were checked
// first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/spine/event_bus.hpp"

namespace halvercott::store {

class ChainRestorer {
 public:
  explicit ChainRestorer(EventBus& bus);
  ChainRestorer(const ChainRestorer&) = delete;
  ChainRestorer& operator=(const ChainRestorer&) = delete;
  ~ChainRestorer();  // finishes

  // Hands a leaf over, the next after the last, copying its texts; waits when too many are
  // waiting already.
  void add(std::uint64_t index, std::int64_t timestamp_ms, std::string_view prev_hash,
           std::string_view leaf_hash, std::string_view event_json);

  // Waits for every leaf handed over to be restored: kChainBroken "leaves: leaf N: reason" for
  // the first that did not hold, when one did not (and none after it is restored).
  [[nodiscard]] Status finish();

 private:
  void run();
  void hand_over();  // the batch being filled, to the thread

  static constexpr std::size_t kBatch = 4096;
  static constexpr std::size_t kWaitingBatches = 8;

  // Leaves packed in one buffer: their numbers, and their texts one after another, so that a
  // batch costs an allocation or two, not three a leaf.
  struct Batch {
    struct Leaf {
      std::uint64_t index;
      std::int64_t timestamp_ms;
      std::size_t prev_size, hash_size, json_size;
    };
    std::vector<Leaf> leaves;
    std::string texts;
  };

  EventBus& bus_;
  Batch filling_;  // the caller's alone
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> waiting_;    // guarded by mutex_
  bool closed_ = false;          // no more leaves; by mutex_
  std::optional<Error> failed_;  // the first fault; by mutex_
  std::thread thread_;
};

}  // namespace halvercott::store
