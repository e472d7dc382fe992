// Text the desk writes into its pages: every text of the books escaped where it is shown, and
// the parts every page shares.
#pragma once

#include <string>
#include <string_view>

namespace halvercott::tools {

// `text` as HTML text or an attribute's value: &, <, >, " and ' written as references.
inline std::string html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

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

// What a form with a date carries for the desk's script to check the date as it is typed
// against the day the books are closed through (none when `through` is empty), and where the
// script says so.
inline std::string closed_through_attribute(std::string_view through) {
  return through.empty() ? std::string() : " data-closed-through=\"" + html(through) + "\"";
}
inline constexpr const char* kDateCheck = "<p class=\"date-check\" role=\"alert\" hidden></p>";

// A whole page: the desk's menu, `title` as its heading, and `body`.
std::string page(std::string_view title, std::string_view body);

}  // namespace halvercott::tools
