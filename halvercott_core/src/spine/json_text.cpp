#include "spine/json_text.hpp"

#include <cstdint>
#include <cstring>

#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

// Bytes that need escaping: the control range, the quotation mark and the backslash.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether any of the 8 bytes in `word` needs escaping or is not ASCII. Exact for the word as a
// whole: a zero result means all 8 bytes can be copied as they are.
constexpr std::uint64_t needs_attention(std::uint64_t word) {
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return below_space | has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) |
         (word & kHighBits);
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case 0x08: out += "\\b"; return;
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

// Clean ASCII is skipped 8 bytes at a time and copied in runs.
bool append_json_string(std::string& out, std::string_view value) {
  out += '"';
  const char* const data = value.data();
  const std::size_t size = value.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && needs_attention(load_word(data + i)) == 0) {
      i += 8;
      continue;
    }
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x80) {
      const std::size_t length = decode_utf8(value.substr(i)).length;
      if (length == 0) return false;
      i += length;
    } else if (needs_escape(byte)) {
      out.append(data + run, i - run);
      append_escaped(out, byte);
      run = ++i;
    } else {
      ++i;
    }
  }
  out.append(data + run, size - run);
  out += '"';
  return true;
}

}  // namespace halvercott
