// JSON string text as the node writes it, for the canonical event text and the audit export:
// the quotation mark, the backslash and the control range escaped (the named escapes where JSON
// has them, \u00xx in lower-case hexadecimal otherwise), every other byte copied unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvercott {

// Appends `value` as a quoted JSON string to `out`. Returns false, leaving `out` unfinished,
// when `value` is not well-formed UTF-8.
[[nodiscard]] bool append_json_string(std::string& out, std::string_view value);

// Appends `value` in plain decimal, as JSON writes an integer.
void append_json_integer(std::string& out, std::int64_t value);
void append_json_integer(std::string& out, std::uint64_t value);

}  // namespace halvercott
