// The head a store last acknowledged, kept in a small file beside it, `{path}.anchor`: one line
// "COUNT:HASH" (the leaf count and the last leaf's hash, "0:EMPTY" for none), replaced
// atomically after every commit and before the change is reported done. A write-ahead log that
// is removed, cut or damaged takes commits out of the store file but not out of this file, so
// opening notices the loss instead of opening an older state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott::store {

// Replaces the file at `anchor_path` with `count:hash`. Fails with kIoError naming the cause.
[[nodiscard]] Status write_acknowledged(const std::string& anchor_path, const SpineAnchor& head);

// Reads the file at `anchor_path`: nothing when there is none. Fails with kMalformed when it is
// not one line "COUNT:HASH" as written above, and with kIoError when it cannot be read.
[[nodiscard]] Result<std::optional<SpineAnchor>> read_acknowledged(const std::string& anchor_path);

}  // namespace halvercott::store
