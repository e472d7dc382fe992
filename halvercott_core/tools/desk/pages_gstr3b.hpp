// The desk's page of a month's GSTR-3B: its tables as the return has them and the tax payable
// after the credit is set off, with its JSON to download for the portal's offline utility.
#pragma once

#include <string>

#include "halvercott/gst/gstr3b.hpp"

namespace halvercott::tools {

// GSTR-3B of `month` of `year`: `figures` table by table, or the refusal they were made with.
[[nodiscard]] std::string gstr3b_page(const Result<Gstr3b>& figures, int year, int month);

}  // namespace halvercott::tools
