#include "store/acknowledged.hpp"

#include <charconv>

#include "platform/files.hpp"

namespace halvercott::store {

Status write_acknowledged(const std::string& anchor_path, const SpineAnchor& head) {
  return platform::replace_file(anchor_path,
                                std::to_string(head.leaf_count) + ":" + head.head_hash + "\n");
}

Result<std::optional<SpineAnchor>> read_acknowledged(const std::string& anchor_path) {
  Result<std::string> text = platform::read_small_file(anchor_path, 256);
  if (!text) {
    if (text.error().kind() == ErrorKind::kNotFound) return std::nullopt;
    return std::unexpected(std::move(text.error()));
  }
  const auto malformed = [&] {
    return fail(ErrorKind::kMalformed,
                anchor_path + ": not the line COUNT:HASH of the books' acknowledged head");
  };
  std::string_view line = *text;
  if (!line.ends_with('\n')) return malformed();
  line.remove_suffix(1);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return malformed();
  SpineAnchor head;
  const char* const end = line.data() + colon;
  const auto [stop, error] = std::from_chars(line.data(), end, head.leaf_count);
  if (error != std::errc() || stop != end || (line[0] == '0' && colon > 1)) return malformed();
  head.head_hash = std::string(line.substr(colon + 1));
  const bool empty = head.leaf_count == 0 && head.head_hash == kEmptyHead;
  if (!empty && (head.leaf_count == 0 || !is_hash_text(head.head_hash))) return malformed();
  return head;
}

}  // namespace halvercott::store
