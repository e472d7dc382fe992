/*
 * Checks GST settings one at a time by name and gathers the stored ones into a GstBooks.
 * check_gst_setting picks the rule for a value: names of the form party.acme.pin are recognised by
 * party_of_setting, and the rest must stand in the kGstSettings table. gst_books reads through the
 * caller's SettingReader and fails at the first needed setting that is missing. GstBooks::accounts
 * then picks the accounts for one document from the loaded books.
 */
#include "halvercott/gst/gst_settings.hpp"

#include <algorithm>

#include "halvercott/gst/gstin.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

std::unexpected<Error> bad(std::string why) {
  return fail(ErrorKind::kInvalidArgument, std::move(why));
}

// Refuses bad UTF-8 before counting, since the limits are in characters, not bytes. Both limits
// are inclusive. The cast to unsigned char keeps bytes of 0x80 and above, which may be negative as
// char, from looking like control characters.
Status check_text(std::string_view name, std::string_view value, std::size_t least,
                  std::size_t most) {
  if (!is_valid_utf8(value)) return bad(std::string(name) + ": not UTF-8 text");
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return bad(std::string(name) + ": a control character");
  }
  const std::size_t length = utf8_length(value);
  if (length < least || length > most) {
    return bad(std::string(name) + ": " + std::to_string(length) + " characters, not " +
               std::to_string(least) + " to " + std::to_string(most));
  }
  return {};
}

Status check_pin(std::string_view name, std::string_view value) {
  // The size is tested first, so value[0] is not read from an empty value.
  const bool digits =
      value.size() == 6 && value[0] != '0' &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return bad(std::string(name) + ": " + std::string(value) + " is not six digits");
  return {};
}

}  // namespace

const GstSettingName* gst_setting(std::string_view name) noexcept {
  for (const GstSettingName& setting : kGstSettings) {
    if (setting.name == name) return &setting;
  }
  return nullptr;
}

// Takes the party out of a name by its last dot, so a party may hold dots itself. For
// party.acme.pin the dot is at 10 and the result is the 4 characters from 6, acme; party..pin has
// its dot at 6 and gives nothing. The result is a view into name.
std::optional<std::string_view> party_of_setting(std::string_view name) noexcept {
  if (!name.starts_with("party.")) return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot <= 6) return std::nullopt;
  const std::string_view field = name.substr(dot + 1);
  if (std::find(kPartyFields.begin(), kPartyFields.end(), field) == kPartyFields.end()) {
    return std::nullopt;
  }
  return name.substr(6, dot - 6);
}

Status check_gst_setting(std::string_view name, std::string_view value) {
  const GstSettingName* setting = gst_setting(name);
  // Tested before the table result, as a party's settings need no entry there.
  if (const std::optional<std::string_view> party = party_of_setting(name)) {
    if (name.ends_with(".pin")) return check_pin(name, value);
    if (name.ends_with(".place")) return check_text(name, value, 3, 50);
    return check_text(name, value, 3, 100);
  }
  // Past this line setting is not null, which the read of setting->account below relies on.
  if (setting == nullptr) return bad(std::string(name) + " is not a GST setting");
  if (name == "gst.gstin") {
    if (Status good = check_gstin(value); !good) {
      return bad(std::string(name) + ": " + std::string(good.error().message()));
    }
    return {};
  }
  if (name == "gst.pin") return check_pin(name, value);
  if (name == "gst.match_days" || name == "gst.match_rupees") {
    // Three digits at most keep the value within 0 to 999; 007 passes, an empty value does not.
    if (value.empty() || value.size() > 3 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return bad(std::string(name) + ": " + std::string(value) + " is not a whole number to 999");
    }
    return {};
  }
  if (name == "gst.place") return check_text(name, value, 3, 50);
  if (setting->account) return check_text(name, value, 1, 1000);
  return check_text(name, value, 3, 100);
}

// Sales and credit notes use the output tax accounts, any other document the input ones; round_off
// serves both.
GstAccounts GstBooks::accounts(GstDocument document, std::string party) const {
  const bool outward = document == GstDocument::kSale || document == GstDocument::kCreditNote;
  return outward ? GstAccounts{std::move(party), sales,       output_cgst,
                               output_sgst,      output_igst, round_off}
                 : GstAccounts{std::move(party), purchases,  input_cgst,
                               input_sgst,       input_igst, round_off};
}

Result<GstBooks> gst_books(const SettingReader& setting) {
  GstBooks books;
  const std::pair<std::string_view, std::string*> needed[] = {
      {"gst.gstin", &books.seller.gstin},      {"gst.sales", &books.sales},
      {"gst.purchases", &books.purchases},     {"gst.output_cgst", &books.output_cgst},
      {"gst.output_sgst", &books.output_sgst}, {"gst.output_igst", &books.output_igst},
      {"gst.input_cgst", &books.input_cgst},   {"gst.input_sgst", &books.input_sgst},
      {"gst.input_igst", &books.input_igst},   {"gst.round_off", &books.round_off}};
  for (const auto& [name, field] : needed) {
    std::optional<std::string> value = setting(name);
    if (!value) {
      // gst_setting(name) is read without a null test, so each name in needed must also be in
      // kGstSettings.
      return fail(ErrorKind::kNotFound, std::string(name) + " is not set (" +
                                            std::string(gst_setting(name)->holds) + ")");
    }
    *field = std::move(*value);
  }
  const std::pair<std::string_view, std::string*> described[] = {
      {"gst.legal_name", &books.seller.legal_name},
      {"gst.trade_name", &books.seller.trade_name},
      {"gst.address", &books.seller.address},
      {"gst.place", &books.seller.place},
      {"gst.pin", &books.seller.pin}};
  // A missing description becomes empty text instead of a failure.
  for (const auto& [name, field] : described) *field = setting(name).value_or("");
  return books;
}

}  // namespace halvercott
