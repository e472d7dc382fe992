// The GST files the books tool writes and the desk hands out alike.
#pragma once

#include <ostream>

#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::tools {

// Writes to `out` the GSTR-1 JSON of `month` of `year` for the shop the settings name, and names
// on `err` the month's sales it leaves out (their tax posted by hand). 0, or 1 when the shop's
// GSTIN is not set or the return cannot be made (the reason on `err`).
int write_gstr1(std::ostream& out, std::ostream& err, const Ledger& ledger,
                const SettingReader& settings, int year, int month);

}  // namespace halvercott::tools
