#include "store/acknowledged.hpp"

#include <charconv>
#include <string_view>
#include <utility>

#include "platform/sha256.hpp"
#include "spine/chain_links.hpp"

namespace halvercott::store {

namespace {

std::string check_of(std::string_view text) { return chain_links::hex(platform::Sha256::of(text)); }

// "COUNT:HASH" as a head, or nothing when it is not one.
std::optional<SpineAnchor> parse_head(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  SpineAnchor head;
  const char* const end = text.data() + colon;
  const auto [stop, error] = std::from_chars(text.data(), end, head.leaf_count);
  if (error != std::errc() || stop != end || (text[0] == '0' && colon > 1)) return std::nullopt;
  head.head_hash = std::string(text.substr(colon + 1));
  const bool empty = head.leaf_count == 0 && head.head_hash == kEmptyHead;
  if (!empty && (head.leaf_count == 0 || !is_hash_text(head.head_hash))) return std::nullopt;
  return head;
}

struct Slot {
  std::uint64_t sequence = 0;
  SpineAnchor head;
};

// The head in the slot at `offset`, or nothing when its text does not check or its sequence
// belongs in the other slot (odd ones at 4096).
std::optional<Slot> parse_slot(std::string_view file, std::size_t offset) {
  std::string_view slot = file.substr(offset, AcknowledgedHead::kSlotBytes);
  if (slot.size() != AcknowledgedHead::kSlotBytes || slot.back() != '\n') return std::nullopt;
  slot.remove_suffix(1);
  while (!slot.empty() && slot.back() == ' ') slot.remove_suffix(1);
  const std::size_t last = slot.rfind(' ');
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view text = slot.substr(0, last);
  if (slot.substr(last + 1) != check_of(text)) return std::nullopt;
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  Slot read;
  const char* const end = text.data() + space;
  const auto [stop, error] = std::from_chars(text.data(), end, read.sequence);
  if (error != std::errc() || stop != end) return std::nullopt;
  std::optional<SpineAnchor> head = parse_head(text.substr(space + 1));
  if (!head) return std::nullopt;
  if ((read.sequence % 2 == 1) != (offset == AcknowledgedHead::kSecondSlot)) return std::nullopt;
  read.head = std::move(*head);
  return read;
}

}  // namespace

std::string AcknowledgedHead::slot_text(std::uint64_t sequence, const SpineAnchor& head) {
  std::string text =
      std::to_string(sequence) + " " + std::to_string(head.leaf_count) + ":" + head.head_hash;
  text += " " + check_of(text);
  text.resize(kSlotBytes - 1, ' ');
  text += '\n';
  return text;
}

Result<AcknowledgedHead> AcknowledgedHead::read(std::string path) {
  AcknowledgedHead acknowledged(std::move(path));
  const std::string& at = acknowledged.path_;
  Result<std::string> text = platform::read_small_file(at, kFileBytes);
  if (!text) {
    if (text.error().kind() == ErrorKind::kNotFound) return acknowledged;
    return std::unexpected(std::move(text.error()));
  }
  const std::string_view bytes = *text;
  if (bytes.size() == kFileBytes) {
    const std::optional<Slot> first = parse_slot(bytes, 0);
    const std::optional<Slot> second = parse_slot(bytes, kSecondSlot);
    if (!first && !second) {
      return fail(ErrorKind::kMalformed,
                  at + ": neither slot of the books' acknowledged head checks");
    }
    const bool later = !first || (second && second->sequence > first->sequence);
    const Slot& slot = later ? *second : *first;
    acknowledged.head_ = slot.head;
    acknowledged.sequence_ = slot.sequence;
    acknowledged.slotted_ = true;
    return acknowledged;
  }
  std::string_view line = bytes;
  std::optional<SpineAnchor> head;
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    head = parse_head(line);
  }
  if (!head) {
    return fail(ErrorKind::kMalformed,
                at + ": not the line COUNT:HASH of the books' acknowledged head");
  }
  acknowledged.head_ = std::move(head);
  return acknowledged;
}

Status AcknowledgedHead::keep(const SpineAnchor& head) {
  const std::uint64_t sequence = sequence_ + 1;
  if (slotted_ && !file_) {  // opened at the first change: a reader leaves the file alone
    Result<platform::FileInPlace> file = platform::FileInPlace::open(path_);
    if (!file) return std::unexpected(std::move(file.error()));
    file_.emplace(std::move(*file));
  }
  if (file_) {
    const std::uint64_t offset = sequence % 2 == 0 ? 0 : kSecondSlot;
    if (Status kept = file_->write_synced(offset, slot_text(sequence, head)); !kept) return kept;
  } else {
    // Both slots at once, atomically: the head in the second, and as the one before in the first.
    std::string whole = slot_text(sequence - 1, head);
    whole.resize(kSecondSlot, '\0');
    whole += slot_text(sequence, head);
    if (Status kept = platform::replace_file(path_, whole); !kept) return kept;
    Result<platform::FileInPlace> file = platform::FileInPlace::open(path_);
    if (!file) return std::unexpected(std::move(file.error()));
    file_.emplace(std::move(*file));
    slotted_ = true;
  }
  sequence_ = sequence;
  head_ = head;
  return {};
}

}  // namespace halvercott::store
