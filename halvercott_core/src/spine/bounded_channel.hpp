// A bounded first-in first-out channel for many senders and many receivers.
//
// The channel's storage for all of its capacity is reserved when it is created, but not touched:
// a slot's memory is first written when a value is sent into it, so a channel that holds few
// values costs little more than their own size. Sending moves a value into that storage and
// allocates nothing. Sending never waits: it reports a full queue
// and a queue without receivers as distinct errors. The channel is shared by its ends
// (`ChannelSender`, `ChannelReceiver`), which count themselves as they are copied and released;
// once every receiver is gone the channel is disconnected for senders, and when the last end of
// either kind is gone the channel and every value still queued are released unread.
//
// Thread safety: every operation takes and releases the channel's one mutex, except a send that
// finds the queue full: it is refused after reading two flags, so senders facing a full queue do
// not take the lock from the receivers that make room. The ends may be copied to and used from
// any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/sync.hpp"

namespace halvercott {

// Why a send was refused. A queue that is full and has no receiver left reports kDisconnected:
// nothing will ever make room in it, so waiting for room is pointless.
enum class SendError {
  kFull,          // the queue holds `capacity` values, and a receiver may still take some
  kDisconnected,  // every receiving end has been released, whether or not the queue is full
};

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;

namespace internal {

template <typename T>
class ChannelCore {
 public:
  explicit ChannelCore(std::size_t capacity)
      : capacity_(capacity), slots_(std::allocator<T>().allocate(capacity)) {}

  ~ChannelCore() {
    MutexLock lock(mutex_);
    for (; size_ > 0; --size_, head_ = (head_ + 1) % capacity_) std::destroy_at(slots_ + head_);
    std::allocator<T>().deallocate(slots_, capacity_);
  }
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  std::optional<SendError> try_send(T&& value) {
    // Full and still connected when read: a refusal for a full queue is the answer at that
    // moment. (A channel without receivers never gets one again, so the second flag read later
    // than the first still tells how things stood when the first was read.)
    if (full_.load(std::memory_order_acquire) && !disconnected_.load(std::memory_order_acquire)) {
      return SendError::kFull;
    }
    MutexLock lock(mutex_);
    if (receivers_ == 0) return SendError::kDisconnected;
    if (size_ == capacity_) return SendError::kFull;
    std::construct_at(slots_ + (head_ + size_) % capacity_, std::move(value));
    ++size_;
    if (size_ == capacity_) full_.store(true, std::memory_order_release);
    return std::nullopt;
  }

  std::optional<T> try_receive() {
    MutexLock lock(mutex_);
    if (size_ == 0) return std::nullopt;
    std::optional<T> value(std::move(slots_[head_]));
    std::destroy_at(slots_ + head_);
    head_ = (head_ + 1) % capacity_;
    if (size_-- == capacity_) full_.store(false, std::memory_order_release);
    return value;
  }

  std::size_t size() const {
    MutexLock lock(mutex_);
    return size_;
  }

  std::size_t capacity() const { return capacity_; }

  void add_sender() {
    MutexLock lock(mutex_);
    ++senders_;
  }
  void remove_sender() {
    MutexLock lock(mutex_);
    --senders_;
  }
  void add_receiver() {
    MutexLock lock(mutex_);
    ++receivers_;
    disconnected_.store(false, std::memory_order_release);
  }
  void remove_receiver() {
    MutexLock lock(mutex_);
    if (--receivers_ == 0) disconnected_.store(true, std::memory_order_release);
  }
  std::pair<std::size_t, std::size_t> ends() const {
    MutexLock lock(mutex_);
    return {senders_, receivers_};
  }

 private:
  const std::size_t capacity_;
  mutable Mutex mutex_;
  T* const slots_
      HALVERCOTT_PT_GUARDED_BY(mutex_);  // a ring buffer: `size_` live values from `head_`
  std::size_t head_ HALVERCOTT_GUARDED_BY(mutex_) = 0;
  std::size_t size_ HALVERCOTT_GUARDED_BY(mutex_) = 0;
  std::size_t senders_ HALVERCOTT_GUARDED_BY(mutex_) = 0;
  std::size_t receivers_ HALVERCOTT_GUARDED_BY(mutex_) = 0;
  // Written under the lock, read without it: size_ == capacity_, and receivers_ == 0.
  std::atomic<bool> full_{false};
  std::atomic<bool> disconnected_{true};
};

// One counted end of a channel: copying adds one, releasing takes one away.
template <typename T, void (ChannelCore<T>::*kAdd)(), void (ChannelCore<T>::*kRemove)()>
class ChannelEnd {
 public:
  explicit ChannelEnd(std::shared_ptr<ChannelCore<T>> core) : core_(std::move(core)) {
    if (core_) (core_.get()->*kAdd)();
  }
  ChannelEnd(const ChannelEnd& other) : ChannelEnd(other.core_) {}
  ChannelEnd(ChannelEnd&& other) noexcept = default;
  ChannelEnd& operator=(ChannelEnd other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~ChannelEnd() {
    if (core_) (core_.get()->*kRemove)();
  }

 protected:
  std::shared_ptr<ChannelCore<T>> core_;
};

}  // namespace internal

template <typename T>
class ChannelSender : public internal::ChannelEnd<T, &internal::ChannelCore<T>::add_sender,
                                                  &internal::ChannelCore<T>::remove_sender> {
 public:
  using ChannelSender::ChannelEnd::ChannelEnd;

  // Places `value` at the tail without waiting. On an error the value is released.
  // REQUIRES: this end has not been moved from.
  std::optional<SendError> try_send(T value) { return this->core_->try_send(std::move(value)); }
};

template <typename T>
class ChannelReceiver : public internal::ChannelEnd<T, &internal::ChannelCore<T>::add_receiver,
                                                    &internal::ChannelCore<T>::remove_receiver> {
 public:
  using ChannelReceiver::ChannelEnd::ChannelEnd;

  // Takes the value at the head, or nothing when the queue is empty.
  // REQUIRES: this end has not been moved from.
  std::optional<T> try_receive() { return this->core_->try_receive(); }

  // How many values are queued now.
  std::size_t size() const { return this->core_->size(); }
  std::size_t capacity() const { return this->core_->capacity(); }

  // How many sending and receiving ends the channel has now.
  std::pair<std::size_t, std::size_t> ends() const { return this->core_->ends(); }
};

// Creates a channel of `capacity` values (at least 1) and returns its first two ends.
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto core = std::make_shared<internal::ChannelCore<T>>(capacity == 0 ? 1 : capacity);
  return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

}  // namespace halvercott
