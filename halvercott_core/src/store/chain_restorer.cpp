/*
 * Restores leaves into the event bus on a second thread while the caller goes on reading. Leaves
 * are packed into batches and queued, the thread unpacks and restores them in order, and finish
 * closes the queue, joins the thread and returns the first fault. The queue and its flags are
 * shared under one mutex, while the batch being filled belongs to the caller's side alone.
 */
#include "store/chain_restorer.hpp"

#include <string>
#include <utility>

namespace halvercott::store {

ChainRestorer::ChainRestorer(EventBus& bus) : bus_(bus), thread_([this] { run(); }) {
  filling_.leaves.reserve(kBatch);
}

ChainRestorer::~ChainRestorer() { (void)finish(); }

void ChainRestorer::add(std::uint64_t index, std::int64_t timestamp_ms, std::string_view prev_hash,
                        std::string_view leaf_hash, std::string_view event_json) {
  // Sizes are kept and not views, because the joined text may move in memory as it grows.
  filling_.leaves.push_back(
      {index, timestamp_ms, prev_hash.size(), leaf_hash.size(), event_json.size()});
  filling_.texts.append(prev_hash).append(leaf_hash).append(event_json);
  if (filling_.leaves.size() == kBatch) hand_over();
}

void ChainRestorer::hand_over() {
  std::unique_lock lock(mutex_);
  // Holds the reader back when the checking falls behind, which bounds the batches in memory.
  changed_.wait(lock, [this] { return waiting_.size() < kWaitingBatches; });
  const std::size_t bytes = filling_.texts.size();
  waiting_.push_back(std::move(filling_));
  filling_ = Batch{};
  filling_.leaves.reserve(kBatch);
  filling_.texts.reserve(bytes);
  changed_.notify_all();
}

void ChainRestorer::run() {
  AuditLeaf leaf;  // its texts' room reused from leaf to leaf
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || closed_; });
      // Being closed does not end the loop by itself: batches still waiting are taken first.
      if (waiting_.empty()) return;
      batch = std::move(waiting_.front());
      waiting_.pop_front();
      changed_.notify_all();
      // The queue is still emptied after a fault, or hand_over would wait for room forever.
      if (failed_) continue;  // nothing after a broken link is restored
    }
    std::optional<Error> fault;
    std::string_view texts = batch.texts;
    for (const Batch::Leaf& packed : batch.leaves) {
      leaf.index = packed.index;
      leaf.timestamp_ms = packed.timestamp_ms;
      leaf.prev_hash.assign(texts.substr(0, packed.prev_size));
      texts.remove_prefix(packed.prev_size);
      leaf.leaf_hash.assign(texts.substr(0, packed.hash_size));
      texts.remove_prefix(packed.hash_size);
      leaf.event_json.assign(texts.substr(0, packed.json_size));
      texts.remove_prefix(packed.json_size);
      if (Status restored = bus_.restore_leaf(leaf); !restored) {
        fault = Error(ErrorKind::kChainBroken, "leaves: leaf " + std::to_string(leaf.index) + ": " +
                                                   std::string(restored.error().message()));
        break;
      }
    }
    std::unique_lock lock(mutex_);
    if (fault && !failed_) failed_ = std::move(fault);
  }
}

Status ChainRestorer::finish() {
  // A second call, such as the destructor's, finds nothing left to hand over and the thread
  // already joined, and returns the same result.
  if (!filling_.leaves.empty()) hand_over();
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::unique_lock lock(mutex_);
  if (failed_) return std::unexpected(*failed_);
  return {};
}

}  // namespace halvercott::store
