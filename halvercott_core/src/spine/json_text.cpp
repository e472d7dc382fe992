#include "spine/json_text.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

constexpr std::size_t kBlock = 16;

// Whether a byte must be escaped (the control range, the quotation mark, the backslash) or
// starts or continues a multi-byte character, so that it cannot simply be copied.
constexpr bool needs_attention(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
}

#if defined(__SSE2__) || defined(_M_X64)

// A bit for each of the 16 bytes at `at` that needs escaping or is not ASCII, the first byte in
// the lowest bit.
unsigned attention_bits(const char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // Compared as signed bytes, everything from 0x80 up is negative, so one comparison finds both
  // the control range and the bytes that are not ASCII.
  const __m128i control_or_high = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(control_or_high, _mm_or_si128(quote, backslash))));
}

#else

unsigned attention_bits(const char* at) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    if (needs_attention(static_cast<unsigned char>(at[i]))) bits |= 1U << i;
  }
  return bits;
}

#endif

// How many bytes from `value[from]` on can be copied as they are.
std::size_t clean_run(std::string_view value, std::size_t from) {
  const char* const data = value.data();
  std::size_t at = from;
  for (; value.size() - at >= kBlock; at += kBlock) {
    const unsigned bits = attention_bits(data + at);
    if (bits != 0) return at - from + static_cast<std::size_t>(std::countr_zero(bits));
  }
  const std::size_t left = value.size() - at;
  if (left == 0) return at - from;
  if (value.size() >= kBlock) {  // the last 16 bytes, of which the first were checked already
    const unsigned bits = attention_bits(data + value.size() - kBlock) >> (kBlock - left);
    return at - from + (bits == 0 ? left : static_cast<std::size_t>(std::countr_zero(bits)));
  }
  while (at < value.size() && !needs_attention(static_cast<unsigned char>(data[at]))) {
    ++at;  // a short string, a byte at a time
  }
  return at - from;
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

template <typename Integer>
void append_decimal(std::string& out, Integer value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

}  // namespace

void append_json_integer(std::string& out, std::int64_t value) { append_decimal(out, value); }
void append_json_integer(std::string& out, std::uint64_t value) { append_decimal(out, value); }

// Clean ASCII is found 16 bytes at a time and copied in runs.
bool append_json_string(std::string& out, std::string_view value) {
  out += '"';
  const char* const data = value.data();
  const std::size_t size = value.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (true) {
    i += clean_run(value, i);
    if (i == size) break;
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte >= 0x80) {
      const std::size_t length = decode_utf8(value.substr(i)).length;
      if (length == 0) return false;
      i += length;
    } else {
      out.append(data + run, i - run);
      append_escaped(out, byte);
      run = ++i;
    }
  }
  out.append(data + run, size - run);
  out += '"';
  return true;
}

}  // namespace halvercott
