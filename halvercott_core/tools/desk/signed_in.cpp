#include "desk/signed_in.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace halvercott::tools {

namespace {

// What a thread keeps of the request it answers. Each thread's slot lives in a list that lasts
// as long as the program, and the thread holds a plain pointer to it: a thread-local object
// with a destructor to run at the thread's end is not safe in every C++ runtime the desk is
// built for (MinGW's among them).
struct Slot {
  std::optional<SignedIn> signed_in;
  std::optional<Notice> notice;
};

Slot& this_threads_slot() {
  static std::mutex mutex;
  static std::deque<Slot> slots;
  thread_local Slot* slot = nullptr;
  if (slot == nullptr) {
    const std::lock_guard<std::mutex> lock(mutex);
    slot = &slots.emplace_back();
  }
  return *slot;
}

}  // namespace

const std::optional<SignedIn>& signed_in_now() { return this_threads_slot().signed_in; }

void set_signed_in_now(std::optional<SignedIn> who) {
  this_threads_slot().signed_in = std::move(who);
}

const std::optional<Notice>& notice_now() { return this_threads_slot().notice; }

void set_notice_now(std::optional<Notice> notice) {
  this_threads_slot().notice = std::move(notice);
}

}  // namespace halvercott::tools
