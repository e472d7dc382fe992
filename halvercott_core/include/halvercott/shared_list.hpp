// An append-only ordered list in shared ownership, behind a reader-writer lock: the shape of
// the node's registries (sheet columns and rows, agents, branch peers).
//
// Thread safety: copies of a `SharedList` share one list. `append` takes the write side of the
// lock for the append alone; readers take the read side only to copy data out, so callers work
// on their copy with no lock held.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/sync.hpp"

namespace halvercott {

template <typename T>
class SharedList {
 public:
  // Adds `item` at the end. Items are never changed or removed afterwards.
  void append(T item) noexcept try {
    WriteLock lock(state_->mutex());
    state_->write().push_back(std::move(item));
  } catch (...) {
    internal::stop_on_exception();
  }

  [[nodiscard]] std::size_t size() const {
    ReadLock lock(state_->mutex());
    return state_->read().size();
  }

  // A complete copy of the list, in order.
  [[nodiscard]] std::vector<T> snapshot() const {
    ReadLock lock(state_->mutex());
    return state_->read();
  }

 private:
  std::shared_ptr<Guarded<std::vector<T>>> state_ = std::make_shared<Guarded<std::vector<T>>>();
};

}  // namespace halvercott
