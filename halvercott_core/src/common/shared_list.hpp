// An append-only ordered list in shared ownership, behind a reader-writer lock: the shape of
// the node's registries (sheet columns and rows, agents, branch peers).
//
// Thread safety: `append` takes the write side of the lock for the append alone; readers take
// the read side only to copy data out, so callers work on their copy with no lock held. The
// handles that own a list share it by holding it in shared ownership.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/sync.hpp"
#include "halvercott/common.hpp"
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

  // Adds `item` at the end once `keep(item, position)` (its position from 0) has succeeded,
  // under the same hold of the lock, so that what keeps the list sees the items in its order.
  // Returns `keep`'s result; on failure nothing is added.
  template <typename Keep>
  Status append_kept(T item, Keep&& keep) noexcept try {
    WriteLock lock(items_.mutex());
    std::vector<T>& items = items_.write();
    if (Status kept = keep(static_cast<const T&>(item), std::uint64_t{items.size()}); !kept) {
      return kept;
    }
    items.push_back(std::move(item));
    return {};
  } catch (...) {
    internal::stop_on_exception();
  }

  // Adds `item`, kept first by `keep(*journal, item, position)` when there is a journal.
  template <typename Journal, typename Keep>
  Status append(T item, const std::shared_ptr<Journal>& journal, Keep&& keep) noexcept {
    if (!journal) {
      append(std::move(item));
      return {};
    }
    return append_kept(std::move(item), [&](const T& kept, std::uint64_t position) {
      return keep(*journal, kept, position);
    });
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
