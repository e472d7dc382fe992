// UTF-8: decoding one sequence at a time, validating whole texts and converting to UTF-16.
//
// Well-formed means what the Unicode standard allows: no overlong forms, no surrogates
// (U+D800 to U+DFFF) and nothing past U+10FFFF. Every function here is pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvercott {

// One decoded sequence: its code point and its length in bytes (1 to 4). A length of 0 means
// the bytes at the start were not a well-formed sequence (or the text was empty).
struct Utf8Sequence {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// Decodes the sequence at the start of `text`.
[[nodiscard]] Utf8Sequence decode_utf8(std::string_view text) noexcept;

// Whether all of `text` is well-formed UTF-8. The empty text is.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// How many characters (code points) well-formed `text` holds: its bytes that begin a sequence.
[[nodiscard]] std::size_t utf8_length(std::string_view text) noexcept;

// `text` as UTF-16 (code points past U+FFFF become surrogate pairs). Each byte that does not
// belong to a well-formed sequence becomes one U+FFFD.
[[nodiscard]] std::u16string utf8_to_utf16(std::string_view text);

}  // namespace halvercott
