/*
 * Supplies the node's fixed profile and turns it into report text. The profile's plain values are
 * joined straight into their lines, while the list of pods goes through quoted_list, which quotes
 * one item at a time. Each item is decoded code point by code point, so that escapes apply to
 * whole characters and bytes that do not decode still leave a visible mark.
 */
#include "deployment_profile.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "halvercott/utf8.hpp"

namespace halvercott::app {

namespace {

// Control characters, line and paragraph separators, invisible formatting characters and
// noncharacters: what a reader of the list could not see or that would disturb the line.
bool is_non_printable(char32_t c) {
  // Tab, line feed, carriage return and NUL match here too, but append_quoted tests for them first
  // and gives them their short forms.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x00AD || c == 0x061C || c == 0x180E) return true;
  // The bullet U+2022 lies between these two ranges and stays printable.
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return true;
  if ((c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F)) return true;
  if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) return true;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  // Matches the last two code points of every plane: 0x1FFFE and 0x1FFFF both mask to 0xFFFE.
  // U+FFFD masks to 0xFFFC and is not matched.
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
  // Each pass removes at least one byte from the front, which is what ends the loop.
  while (!item.empty()) {
    const Utf8Sequence d = decode_utf8(item);
    if (d.length == 0) {
      // Only one byte is dropped, so decoding resumes at the very next byte and a valid character
      // after a bad byte is kept.
      append_code_point_escape(out, 0xFFFD);
      item.remove_prefix(1);
      continue;
    }
    if (d.code_point == '"' || d.code_point == '\\') {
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
      // Copies the bytes as they came, so nothing has to be encoded again.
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
  // The second line starts from a std::string because + cannot join two character pointers.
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
  // The separator goes before every item but the first, so an empty list gives [].
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, items[i]);
  }
  out += ']';
  return out;
}

}  // namespace halvercott::app
