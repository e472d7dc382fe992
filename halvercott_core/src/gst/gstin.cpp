#include "halvercott/gst/gstin.hpp"

#include <algorithm>
#include <string>

namespace halvercott {

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::unexpected<Error> bad(std::string why) {
  return fail(ErrorKind::kInvalidArgument, std::move(why));
}

bool is_pan(std::string_view pan) {
  return pan.size() == 10 && std::all_of(pan.begin(), pan.begin() + 5, is_upper) &&
         std::all_of(pan.begin() + 5, pan.begin() + 9, is_digit) && is_upper(pan[9]);
}

}  // namespace

std::string_view gst_state_name(std::string_view code) noexcept {
  for (const GstState& state : kGstStates) {
    if (state.code == code) return state.name;
  }
  return {};
}

std::optional<char> gstin_check_character(std::string_view first_fourteen) noexcept {
  if (first_fourteen.size() != 14) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 0; i < first_fourteen.size(); ++i) {
    const std::size_t value = kDigits.find(first_fourteen[i]);
    if (value == std::string_view::npos) return std::nullopt;
    const unsigned product = static_cast<unsigned>(value) * (i % 2 == 0 ? 1u : 2u);
    sum += product / 36 + product % 36;
  }
  return kDigits[(36 - sum % 36) % 36];
}

Status check_gstin(std::string_view gstin) {
  if (gstin.size() != 15) {
    return bad("a GSTIN is 15 characters, not " + std::to_string(gstin.size()));
  }
  const std::string text(gstin);
  if (gst_state_name(gstin.substr(0, 2)).empty()) {
    return bad("characters 1-2, " + text.substr(0, 2) + ", are not a GST state code");
  }
  if (!is_pan(gstin.substr(2, 10))) {
    return bad("characters 3-12, " + text.substr(2, 10) +
               ", are not a PAN (five letters, four digits, a letter)");
  }
  if (gstin[12] == '0' || (!is_digit(gstin[12]) && !is_upper(gstin[12]))) {
    return bad("character 13, " + text.substr(12, 1) + ", is not an entity number (1-9 or A-Z)");
  }
  if (gstin[13] != 'Z') return bad("character 14 is " + text.substr(13, 1) + ", not Z");
  const std::optional<char> check = gstin_check_character(gstin.substr(0, 14));
  if (!check || *check != gstin[14]) {
    // Which character would match is not said: copying it would "mend" a typo made elsewhere.
    return bad("the check character " + text.substr(14, 1) +
               " does not match the other fourteen: a character is mistyped");
  }
  return {};
}

std::string gstin_as_typed(std::string_view typed) {
  std::string gstin(typed);
  for (char& c : gstin) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return gstin;
}

}  // namespace halvercott
