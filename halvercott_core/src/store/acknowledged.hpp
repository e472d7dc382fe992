// The head a store last acknowledged, kept in a small file beside it, `{path}.anchor`, and
// written after every commit, before the change is reported done. A write-ahead log that is
// removed, cut or damaged takes commits out of the store file but not out of this file, so
// opening notices the loss instead of opening an older state.
//
// The file holds two slots, at bytes 0 and 4096 (so that no disk sector holds both), each one
// line of 192 bytes: "SEQUENCE COUNT:HASH CHECK", padded with spaces to its newline, where COUNT
// and HASH are the leaf count and the last leaf's hash ("0:EMPTY" for none), SEQUENCE counts the
// heads written, and CHECK is the SHA-256 of the text before it, in hexadecimal. A head is
// written over the older slot in place and synced: one sync a commit, and a write cut short by a
// crash spoils only the slot it was writing, leaving the head before it in the other. Reading
// takes the slot with the higher sequence of the two that check.
//
// Files written before the slots hold one line "COUNT:HASH"; they are read as they are, and
// written whole in slots (replaced atomically) at their first change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"
#include "platform/files.hpp"

namespace halvercott::store {

class AcknowledgedHead {
 public:
  inline constexpr static std::size_t kSlotBytes = 192;
  inline constexpr static std::size_t kSecondSlot = 4096;
  inline constexpr static std::size_t kFileBytes = kSecondSlot + kSlotBytes;

  // Reads the file at `path`: no head when there is none. Fails with kMalformed when it is
  // neither two slots of which one checks nor one line "COUNT:HASH", and with kIoError when it
  // cannot be read.
  [[nodiscard]] static Result<AcknowledgedHead> read(std::string path);

  AcknowledgedHead(AcknowledgedHead&&) noexcept = default;
  AcknowledgedHead& operator=(AcknowledgedHead&&) noexcept = default;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::optional<SpineAnchor>& head() const { return head_; }

  // Keeps `head` in the file, synced before it returns: in the older slot, or the whole file
  // replaced when it has no slots yet. Fails with kIoError naming the cause.
  [[nodiscard]] Status keep(const SpineAnchor& head);

  // The slot's 192 bytes for `head` as the `sequence`th written.
  [[nodiscard]] static std::string slot_text(std::uint64_t sequence, const SpineAnchor& head);

 private:
  explicit AcknowledgedHead(std::string path) : path_(std::move(path)) {}

  std::string path_;
  std::optional<SpineAnchor> head_;
  std::uint64_t sequence_ = 0;                 // of the head read or written last
  bool slotted_ = false;                       // whether the file has its slots
  std::optional<platform::FileInPlace> file_;  // open from the first change on
};

}  // namespace halvercott::store
