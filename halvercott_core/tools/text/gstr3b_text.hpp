// GSTR-3B as the books tool writes it and the desk hands it out: the portal's JSON, or the same
// figures table by table for a person to read before filing.
#pragma once

#include <ostream>

#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/gst/gstr3b.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// The month's figures for the shop the settings name; fails with the reason when its GSTIN is
// not set or the return cannot be made.
[[nodiscard]] Result<Gstr3b> gstr3b_of(const Ledger& ledger, const SettingReader& settings,
                                       int year, int month);

// Writes to `out` the GSTR-3B of `month` of `year`, its JSON or (`as_text`) its tables and the
// tax payable after set-off, and names on `err` what it leaves out or files at zero. 0, or 1
// with the reason on `err`.
int write_gstr3b(std::ostream& out, std::ostream& err, const Ledger& ledger,
                 const SettingReader& settings, int year, int month, bool as_text);

}  // namespace halvercott::tools
