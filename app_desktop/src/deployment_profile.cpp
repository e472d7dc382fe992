#include "deployment_profile.hpp"

#include <array>
#include <charconv>
#include <cstdint>

namespace halvercott::app {

namespace {

// Decodes one UTF-8 sequence at the start of `text`. Returns the code point and its length, or
// the length 1 and no code point for a byte that does not begin a well-formed sequence.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

Decoded decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return {0, 1, false};
  }
  if (text.size() < length) return {0, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 1, false};
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {0, 1, false};
  }
  return {value, length, true};
}

// Control characters, line and paragraph separators, invisible formatting characters and
// noncharacters: what a reader of the list could not see or that would disturb the line.
bool is_non_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x00AD || c == 0x061C || c == 0x180E) return true;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return true;
  if ((c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F)) return true;
  if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return true;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  return (c & 0xFFFE) == 0xFFFE;
}

void append_code_point_escape(std::string& out, char32_t c) {
  std::array<char, 8> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                       static_cast<std::uint32_t>(c), 16);
  out += "\\u{";
  out.append(digits.data(), end);
  out += '}';
}

void append_quoted(std::string& out, std::string_view item) {
  out += '"';
  while (!item.empty()) {
    const Decoded d = decode(item);
    if (!d.valid) {
      append_code_point_escape(out, 0xFFFD);
    } else if (d.code_point == '"' || d.code_point == '\\') {
      out += '\\';
      out += static_cast<char>(d.code_point);
    } else if (d.code_point == 0) {
      out += "\\0";
    } else if (d.code_point == '\t') {
      out += "\\t";
    } else if (d.code_point == '\r') {
      out += "\\r";
    } else if (d.code_point == '\n') {
      out += "\\n";
    } else if (is_non_printable(d.code_point)) {
      append_code_point_escape(out, d.code_point);
    } else {
      out.append(item.substr(0, d.length));
    }
    item.remove_prefix(d.length);
  }
  out += '"';
}

}  // namespace

DeploymentProfile build_deployment_profile() {
  return DeploymentProfile{
      .mode = "Scale 2: 4-Showroom Retail (P2P Mesh Sync & Sales Pipeline)",
      .allows_p2p_mesh_sync = true,
      .max_sheet_rows = 2'000'000,
      .active_role_pods = {"Inventory Sentinel (Multi-store stock balancing)",
                           "Sales & CRM Closer (Lead nurturing)",
                           "BRS Bank Reconciler (Auto-matching books)",
                           "GST Invoicer (Multi-branch e-Way bills)"},
  };
}

std::vector<std::string> profile_lines(const DeploymentProfile& profile) {
  return {
      "\n[PROFILE] Active Mode: " + profile.mode + "\n",
      std::string("[PROFILE] Allows P2P Mesh Sync: ") +
          (profile.allows_p2p_mesh_sync ? "true" : "false") + "\n",
      "[PROFILE] Max Sheet Rows: " + std::to_string(profile.max_sheet_rows) + "\n",
      "[PROFILE] Active Role Pods: " + quoted_list(profile.active_role_pods) + "\n",
  };
}

std::string quoted_list(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, items[i]);
  }
  out += ']';
  return out;
}

}  // namespace halvercott::app
