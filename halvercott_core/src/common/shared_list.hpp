// An append-only ordered list in shared ownership, behind a reader-writer lock: the shape of
// the node's registries (sheet columns and rows, agents, branch peers).
//
// Thread safety: `append` takes the write side of the lock for the append alone; readers take
// the read side only to copy data out, so callers work on their copy with no lock held. The
// handles that own a list share it by holding it in shared ownership.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "common/sync.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

template <typename T>
class SharedList {
 public:
  // Adds `item` at the end. Items are never changed or removed afterwards.
  void append(T item) noexcept try {
    WriteLock lock(items_.mutex());
    items_.write().push_back(std::move(item));
  } catch (...) {
    internal::stop_on_exception();
  }

  [[nodiscard]] std::size_t size() const {
    ReadLock lock(items_.mutex());
    return items_.read().size();
  }

  // A complete copy of the list, in order.
  [[nodiscard]] std::vector<T> snapshot() const {
    ReadLock lock(items_.mutex());
    return items_.read();
  }

 private:
  Guarded<std::vector<T>> items_;
};

}  // namespace halvercott
