// Compiled, not run: the clang build checks that its thread-safety analysis refuses shared state
// changed or read without the right lock. As it stands this file compiles cleanly; with
// HALVERCOTT_MISUSE set to one of the numbers below, one function holds the wrong lock (or none)
// and the compilation must fail with the analysis' "requires holding mutex" error.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "common/sync.hpp"

#ifndef HALVERCOTT_MISUSE
#define HALVERCOTT_MISUSE 0
#endif

namespace halvercott {

class Book {
 public:
  // 1: inserts into the guarded map under a read lock.
  void add(const std::string& id) {
#if HALVERCOTT_MISUSE == 1
    ReadLock lock(entries_->mutex());
#else
    WriteLock lock(entries_->mutex());
#endif
    entries_->write().emplace(id, 0);
  }

  // 2: reads the guarded map with no lock held.
  [[nodiscard]] std::size_t size() const {
#if HALVERCOTT_MISUSE != 2
    ReadLock lock(entries_->mutex());
#endif
    return entries_->read().size();
  }

  // 3: a const member changes an entry through the shared pointer under a read lock.
  void reset(const std::string& id) const {
#if HALVERCOTT_MISUSE == 3
    ReadLock lock(entries_->mutex());
#else
    WriteLock lock(entries_->mutex());
#endif
    entries_->write()[id] = 0;
  }

  // 4: assigns a guarded field under a read lock.
  void count() {
#if HALVERCOTT_MISUSE == 4
    ReadLock lock(mutex_);
#else
    WriteLock lock(mutex_);
#endif
    ++counted_;
  }

 private:
  std::shared_ptr<Guarded<std::map<std::string, int>>> entries_ =
      std::make_shared<Guarded<std::map<std::string, int>>>();
  SharedMutex mutex_;
  int counted_ HALVERCOTT_GUARDED_BY(mutex_) = 0;
};

}  // namespace halvercott

int main() {
  halvercott::Book book;
  book.add("cash_01");
  book.reset("cash_01");
  book.count();
  return book.size() == 1 ? 0 : 1;
}
