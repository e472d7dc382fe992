// The locks of the core library, annotated for clang's thread-safety analysis
// (-Wthread-safety): a field marked HALVERCOTT_GUARDED_BY(m) may only be touched while `m` is
// held, and the compiler checks it. With other compilers the annotations vanish.
//
// Every lock in the library is held through a scoped guard (WriteLock, ReadLock, MutexLock)
// inside one operation, and released when the operation returns.
#pragma once

#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define HALVERCOTT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define HALVERCOTT_THREAD_ANNOTATION(x)
#endif

#define HALVERCOTT_CAPABILITY(x) HALVERCOTT_THREAD_ANNOTATION(capability(x))
#define HALVERCOTT_SCOPED_CAPABILITY HALVERCOTT_THREAD_ANNOTATION(scoped_lockable)
#define HALVERCOTT_GUARDED_BY(x) HALVERCOTT_THREAD_ANNOTATION(guarded_by(x))
#define HALVERCOTT_ACQUIRE(...) HALVERCOTT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define HALVERCOTT_ACQUIRE_SHARED(...) \
  HALVERCOTT_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define HALVERCOTT_RELEASE(...) HALVERCOTT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define HALVERCOTT_RELEASE_SHARED(...) \
  HALVERCOTT_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))

namespace halvercott {

// A reader-writer lock without poisoning.
class HALVERCOTT_CAPABILITY("mutex") SharedMutex {
 public:
  void lock() HALVERCOTT_ACQUIRE() { mutex_.lock(); }
  void unlock() HALVERCOTT_RELEASE() { mutex_.unlock(); }
  void lock_shared() HALVERCOTT_ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() HALVERCOTT_RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// An exclusive lock.
class HALVERCOTT_CAPABILITY("mutex") Mutex {
 public:
  void lock() HALVERCOTT_ACQUIRE() { mutex_.lock(); }
  void unlock() HALVERCOTT_RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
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

}  // namespace halvercott
