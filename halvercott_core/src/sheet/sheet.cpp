#include "halvercott/sheet/sheet.hpp"

#include "common/shared_list.hpp"
#include "common/string_map.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

std::size_t SheetKeyHash::operator()(std::string_view key) const noexcept {
  return static_cast<std::size_t>(siphash24(process_sip_key(), key));
}

struct Sheet::Lists {
  SharedList<SheetColumn> columns;
  SharedList<SheetRow> rows;
};

Sheet::Sheet() : lists_(std::make_shared<Lists>()) {}

void Sheet::add_column(std::string_view key, std::string_view header, std::uint32_t width) noexcept
    try {
  lists_->columns.append(SheetColumn{std::string(key), std::string(header), width});
} catch (...) {
  internal::stop_on_exception();
}

void Sheet::add_row(SheetRow row) noexcept { lists_->rows.append(std::move(row)); }

std::uint64_t Sheet::row_count() const { return lists_->rows.size(); }

std::vector<SheetColumn> Sheet::columns() const { return lists_->columns.snapshot(); }

std::vector<SheetRow> Sheet::rows() const { return lists_->rows.snapshot(); }

}  // namespace halvercott
