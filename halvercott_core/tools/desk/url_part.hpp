// How the desk writes a text into an address: a part of a URL's path or query.
#pragma once

#include <string>
#include <string_view>

namespace halvercott::tools {

// `text` as a part of a URL's path or query: every byte but letters, digits and -._~ written as
// %XX.
inline std::string url_part(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    }
  }
  return out;
}

}  // namespace halvercott::tools
