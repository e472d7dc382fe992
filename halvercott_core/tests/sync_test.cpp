#include "common/sync.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace halvercott {
namespace {

// A reader holds the lock; a writer comes and waits; a second reader comes after it. The second
// reader must wait behind the writer instead of joining the first, or a stream of readers could
// keep the writer out for ever.
TEST(SharedMutex, AWaitingWriterGoesBeforeReadersThatComeAfterIt) {
  SharedMutex mutex;
  std::atomic<int> order{0};
  std::atomic<int> writer_turn{0};
  std::atomic<int> late_reader_turn{0};
  constexpr auto kSettle = std::chrono::milliseconds(100);  // far longer than any spin

  mutex.lock_shared();  // the first reader
  std::thread writer([&] {
    mutex.lock();
    writer_turn = ++order;
    mutex.unlock();
  });
  std::this_thread::sleep_for(kSettle);
  std::thread late_reader([&] {
    mutex.lock_shared();
    late_reader_turn = ++order;
    mutex.unlock_shared();
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(late_reader_turn.load(), 0) << "a later reader joined while a writer waited";
  EXPECT_EQ(writer_turn.load(), 0);
  mutex.unlock_shared();
  writer.join();
  late_reader.join();
  EXPECT_EQ(writer_turn.load(), 1);
  EXPECT_EQ(late_reader_turn.load(), 2);
}

}  // namespace
}  // namespace halvercott
