// The printable tax invoice of a GST sale or credit note: what the invoice rules ask a
// registered supplier to show, laid out for the browser's printing ("Print to PDF" is the PDF).
#pragma once

#include <cstdint>
#include <string>

#include "halvercott/common.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// An amount in words, the Indian way: "Rupees One Lakh Eighteen Thousand Only", "Rupees Ten and
// Fifty Paise Only", "Rupees Zero Only".
[[nodiscard]] std::string rupees_in_words(Paisa paisa);

// The tax invoice (or credit note) of the voucher posted at `leaf`: the supplier's name, address
// and GSTIN, the serial number and date, the customer's name, address and GSTIN, the place of
// supply, each item's description, HSN or SAC, quantity and unit, unit price, discount, rate
// and taxable value, each tax's rate and amount, the totals in figures and in words, and a line
// for the signature; laid out for A4, or with `roll` for an 80 mm roll. Fails with kNotFound
// when no voucher was posted there, and kInvalidArgument for a voucher that is no GST sale or
// credit note, or when the shop's GST settings, or its legal name, address, town and PIN, are
// not set.
[[nodiscard]] Result<std::string> tax_invoice_page(const Ledger& ledger,
                                                   const SettingReader& settings,
                                                   std::uint64_t leaf, bool roll = false);

}  // namespace halvercott::tools
