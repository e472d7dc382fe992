// The locks of the core library, annotated for clang's thread-safety analysis
// (-Wthread-safety). With other compilers the annotations vanish.
//
// The analysis checks a field marked HALVERCOTT_GUARDED_BY(m) only where it is read or assigned
// directly: it does not see a change made by calling a member function (an insert into a guarded
// map) or through a pointer or reference to the field. So shared state that is changed through
// member functions sits in a `Guarded<T>`, whose only way to change the value, `write()`,
// requires the write side of its lock, and whose `read()` hands out a const reference; a
// change under a read lock does not compile. CI compiles such a change and expects it to fail.
//
// Every lock in the library is held through a scoped guard (WriteLock, ReadLock, MutexLock)
// inside one operation, and released when the operation returns.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#if !defined(_WIN32)
#include <pthread.h>
#endif
#include <utility>

#if defined(__clang__)
#define HALVERCOTT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define HALVERCOTT_THREAD_ANNOTATION(x)
#endif

#define HALVERCOTT_CAPABILITY(x) HALVERCOTT_THREAD_ANNOTATION(capability(x))
#define HALVERCOTT_SCOPED_CAPABILITY HALVERCOTT_THREAD_ANNOTATION(scoped_lockable)
#define HALVERCOTT_GUARDED_BY(x) HALVERCOTT_THREAD_ANNOTATION(guarded_by(x))
#define HALVERCOTT_PT_GUARDED_BY(x) HALVERCOTT_THREAD_ANNOTATION(pt_guarded_by(x))
#define HALVERCOTT_REQUIRES(...) HALVERCOTT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define HALVERCOTT_REQUIRES_SHARED(...) \
  HALVERCOTT_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define HALVERCOTT_RETURN_CAPABILITY(x) HALVERCOTT_THREAD_ANNOTATION(lock_returned(x))
#define HALVERCOTT_ACQUIRE(...) HALVERCOTT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define HALVERCOTT_ACQUIRE_SHARED(...) \
  HALVERCOTT_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define HALVERCOTT_RELEASE(...) HALVERCOTT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define HALVERCOTT_RELEASE_SHARED(...) \
  HALVERCOTT_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define HALVERCOTT_TRY_ACQUIRE(...) \
  HALVERCOTT_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))

namespace halvercott {

namespace internal {

// The library's critical sections last well under a microsecond, far less than putting a
// waiting thread to sleep and waking it again costs. So a waiter first retries for a short
// while (a few microseconds at most) and only then blocks. With two threads this gives clearly
// more publications and postings per second than blocking at once (the performance page has the
// figures). Where the processor has no pause instruction, waiters block at once instead of
// spinning hot.
inline constexpr int kLockSpins = 128;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
inline constexpr bool kCanPause = true;
inline void spin_pause() noexcept { __builtin_ia32_pause(); }
#elif defined(__GNUC__) && defined(__aarch64__)
inline constexpr bool kCanPause = true;
inline void spin_pause() noexcept { asm volatile("yield"); }
#else
inline constexpr bool kCanPause = false;
inline void spin_pause() noexcept {}
#endif

// Spins while `busy()` reads true, trying the lock only when it looks free, so waiters share the
// lock's cache line instead of taking it from the holder; blocks after kLockSpins rounds.
template <typename Busy, typename TryLock, typename Lock>
void spin_then_lock(Busy busy, TryLock try_lock, Lock lock) {
  if constexpr (kCanPause) {
    for (int i = 0; i < kLockSpins; ++i) {
      if (!busy() && try_lock()) return;
      spin_pause();
    }
  }
  lock();
}

}  // namespace internal

namespace internal {

#if defined(_WIN32)
// Windows' slim reader-writer lock, behind the interface of std::shared_mutex (defined in
// src/platform/sync_windows.cpp, so this header needs no windows.h). MinGW's own
// std::shared_mutex sits on an emulated POSIX rwlock that is not dependable.
class NativeSharedMutex {
 public:
  NativeSharedMutex() = default;
  NativeSharedMutex(const NativeSharedMutex&) = delete;
  NativeSharedMutex& operator=(const NativeSharedMutex&) = delete;
  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  void* state_ = nullptr;  // an SRWLOCK, which is one pointer, SRWLOCK_INIT being null
};
using PlatformSharedMutex = NativeSharedMutex;
using PlatformMutex = NativeSharedMutex;
#else
// A POSIX reader-writer lock that lets a waiting writer go first: once a writer waits, readers
// that come later wait behind it, so a stream of readers cannot starve it. (std::shared_mutex is
// glibc's reader-preferring lock, which can.)
class WriterFirstSharedMutex {
 public:
  WriterFirstSharedMutex() noexcept {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
#if defined(__GLIBC__)
    pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
    pthread_rwlock_init(&lock_, &attributes);
    pthread_rwlockattr_destroy(&attributes);
  }
  ~WriterFirstSharedMutex() { pthread_rwlock_destroy(&lock_); }
  WriterFirstSharedMutex(const WriterFirstSharedMutex&) = delete;
  WriterFirstSharedMutex& operator=(const WriterFirstSharedMutex&) = delete;

  void lock() noexcept { pthread_rwlock_wrlock(&lock_); }
  bool try_lock() noexcept { return pthread_rwlock_trywrlock(&lock_) == 0; }
  void unlock() noexcept { pthread_rwlock_unlock(&lock_); }
  void lock_shared() noexcept { pthread_rwlock_rdlock(&lock_); }
  bool try_lock_shared() noexcept { return pthread_rwlock_tryrdlock(&lock_) == 0; }
  void unlock_shared() noexcept { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};
using PlatformSharedMutex = WriterFirstSharedMutex;
using PlatformMutex = std::mutex;
#endif

}  // namespace internal

// A reader-writer lock without poisoning. A waiting writer goes before readers that come after
// it, both while they spin and once they block.
class HALVERCOTT_CAPABILITY("mutex") SharedMutex {
 public:
  void lock() HALVERCOTT_ACQUIRE() {
    writers_waiting_.fetch_add(1, std::memory_order_relaxed);
    internal::spin_then_lock([this] { return writer_.load(std::memory_order_relaxed); },
                             [this] { return mutex_.try_lock(); }, [this] { mutex_.lock(); });
    writers_waiting_.fetch_sub(1, std::memory_order_relaxed);
    writer_.store(true, std::memory_order_relaxed);
  }
  // Takes the write side if it is free now, without waiting.
  bool try_lock() HALVERCOTT_TRY_ACQUIRE(true) {
    if (writer_.load(std::memory_order_relaxed) || !mutex_.try_lock()) return false;
    writer_.store(true, std::memory_order_relaxed);
    return true;
  }
  void unlock() HALVERCOTT_RELEASE() {
    writer_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
  }
  void lock_shared() HALVERCOTT_ACQUIRE_SHARED() {
    internal::spin_then_lock(
        [this] {
          return writer_.load(std::memory_order_relaxed) ||
                 writers_waiting_.load(std::memory_order_relaxed) != 0;
        },
        [this] { return mutex_.try_lock_shared(); }, [this] { mutex_.lock_shared(); });
  }
  void unlock_shared() HALVERCOTT_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  internal::PlatformSharedMutex mutex_;
  std::atomic<bool> writer_{false};      // hints for spinning waiters: a writer holds the lock,
  std::atomic<int> writers_waiting_{0};  // and how many writers wait for it
};

// An exclusive lock.
class HALVERCOTT_CAPABILITY("mutex") Mutex {
 public:
  void lock() HALVERCOTT_ACQUIRE() {
    internal::spin_then_lock([this] { return held_.load(std::memory_order_relaxed); },
                             [this] { return mutex_.try_lock(); }, [this] { mutex_.lock(); });
    held_.store(true, std::memory_order_relaxed);
  }
  void unlock() HALVERCOTT_RELEASE() {
    held_.store(false, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  internal::PlatformMutex mutex_;
  std::atomic<bool> held_{false};  // a hint for spinning waiters
};

// Holds the write side of a SharedMutex for its lifetime.
class HALVERCOTT_SCOPED_CAPABILITY WriteLock {
 public:
  explicit WriteLock(SharedMutex& mutex) HALVERCOTT_ACQUIRE(mutex) : mutex_(mutex) {
    mutex_.lock();
  }
  ~WriteLock() HALVERCOTT_RELEASE() { mutex_.unlock(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds the read side of a SharedMutex for its lifetime.
class HALVERCOTT_SCOPED_CAPABILITY ReadLock {
 public:
  explicit ReadLock(SharedMutex& mutex) HALVERCOTT_ACQUIRE_SHARED(mutex) : mutex_(mutex) {
    mutex_.lock_shared();
  }
  ~ReadLock() HALVERCOTT_RELEASE() { mutex_.unlock_shared(); }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds a Mutex for its lifetime.
class HALVERCOTT_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) HALVERCOTT_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() HALVERCOTT_RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// A value and the reader-writer lock that guards it. Hold `mutex()` through a WriteLock to call
// `write()`, through either lock to call `read()`; clang's analysis checks both.
//
// Example:
//   Guarded<std::vector<int>> numbers;
//   { WriteLock lock(numbers.mutex()); numbers.write().push_back(1); }
//   { ReadLock lock(numbers.mutex()); return numbers.read().size(); }
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] SharedMutex& mutex() const HALVERCOTT_RETURN_CAPABILITY(mutex_) { return mutex_; }
  [[nodiscard]] const T& read() const HALVERCOTT_REQUIRES_SHARED(mutex_) { return value_; }
  [[nodiscard]] T& write() HALVERCOTT_REQUIRES(mutex_) { return value_; }

 private:
  mutable SharedMutex mutex_;
  T value_ HALVERCOTT_GUARDED_BY(mutex_);
};

}  // namespace halvercott
