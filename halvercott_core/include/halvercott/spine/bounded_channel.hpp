// A bounded first-in first-out channel for many senders and many receivers.
//
// The channel's storage for all of its capacity is reserved when it is created; sending moves a
// value into that storage and allocates nothing. Sending never waits: it reports a full queue
// and a queue without receivers as distinct errors. The channel is shared by its ends
// (`ChannelSender`, `ChannelReceiver`), which count themselves as they are copied and released;
// once every receiver is gone the channel is disconnected for senders, and when the last end of
// either kind is gone the channel and every value still queued are released unread.
//
// Thread safety: every operation takes and releases the channel's one mutex; the ends may be
// copied to and used from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace halvercott {

enum class SendError {
  kFull,          // the queue holds `capacity` values
  kDisconnected,  // every receiving end has been released
};

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;

namespace internal {

template <typename T>
class ChannelCore {
 public:
  explicit ChannelCore(std::size_t capacity) : slots_(capacity) {}

  std::optional<SendError> try_send(T&& value) {
    std::lock_guard lock(mutex_);
    if (receivers_ == 0) return SendError::kDisconnected;
    if (size_ == slots_.size()) return SendError::kFull;
    slots_[(head_ + size_) % slots_.size()].emplace(std::move(value));
    ++size_;
    return std::nullopt;
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (size_ == 0) return std::nullopt;
    std::optional<T> value = std::move(slots_[head_]);
    slots_[head_].reset();
    head_ = (head_ + 1) % slots_.size();
    --size_;
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }

  std::size_t capacity() const { return slots_.size(); }

  void add_sender() { adjust(senders_, +1); }
  void remove_sender() { adjust(senders_, -1); }
  void add_receiver() { adjust(receivers_, +1); }
  void remove_receiver() { adjust(receivers_, -1); }

 private:
  void adjust(std::size_t& count, int delta) {
    std::lock_guard lock(mutex_);
    count = delta > 0 ? count + 1 : count - 1;
  }

  mutable std::mutex mutex_;
  std::vector<std::optional<T>> slots_;  // ring buffer; guarded by mutex_
  std::size_t head_ = 0;                 // guarded by mutex_
  std::size_t size_ = 0;                 // guarded by mutex_
  std::size_t senders_ = 0;              // guarded by mutex_
  std::size_t receivers_ = 0;            // guarded by mutex_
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
};

// Creates a channel of `capacity` values (at least 1) and returns its first two ends.
template <typename T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_bounded_channel(std::size_t capacity) {
  auto core = std::make_shared<internal::ChannelCore<T>>(capacity == 0 ? 1 : capacity);
  return {ChannelSender<T>(core), ChannelReceiver<T>(core)};
}

}  // namespace halvercott
