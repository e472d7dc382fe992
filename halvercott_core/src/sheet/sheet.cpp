#include "halvercott/sheet/sheet.hpp"

namespace halvercott {

void Sheet::add_column(std::string_view key, std::string_view header, std::uint32_t width) noexcept
    try {
  columns_.append(SheetColumn{std::string(key), std::string(header), width});
} catch (...) {
  internal::stop_on_exception();
}

}  // namespace halvercott
