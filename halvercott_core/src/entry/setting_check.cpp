/*
 * Decides whether a typed setting may be kept and in what form, without writing it. The name is
 * settled first, then the value by the GST rules, then any account the value names. Success
 * without a value means that none was typed.
 */
#include "halvercott/entry/setting_check.hpp"

#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gstin.hpp"

namespace halvercott {

Result<std::optional<std::string>> check_setting(const Ledger& ledger, const std::string& name,
                                                 const std::optional<std::string>& typed) {
  const GstSettingName* setting = gst_setting(name);
  const std::optional<std::string_view> party = party_of_setting(name);
  if (setting == nullptr && !party) return fail(ErrorKind::kNotFound, name + " is not a setting");
  const auto refused = [&](std::string why) {
    return fail(ErrorKind::kInvalidArgument, name + ": " + std::move(why));
  };
  if (party && !ledger.account(*party)) {
    return refused(std::string(*party) + " is not an account of the books");
  }
  if (!typed) return std::nullopt;
  // Of the settings, gst.gstin alone is changed here; the others come back as typed.
  const std::optional<std::string> value = name == "gst.gstin" ? gstin_as_typed(*typed) : *typed;
  if (Status good = check_gst_setting(name, *value); !good) {
    return std::unexpected(std::move(good.error()));
  }
  if (setting != nullptr && setting->account) {
    const std::optional<LedgerAccount> account = ledger.account(*value);
    if (!account) return refused(*value + " is not an account of the books");
    // The name decides the group: gst.output_cgst contains "cgst", so its account must be of
    // DutiesAndTaxes, while gst.sales has no such demand.
    const bool tax = name.find("cgst") != std::string::npos ||
                     name.find("sgst") != std::string::npos ||
                     name.find("igst") != std::string::npos;
    if (tax && account->group != AccountGroup::DutiesAndTaxes) {
      return refused(*value + " is not of duties_and_taxes");
    }
  }
  return value;
}

}  // namespace halvercott
