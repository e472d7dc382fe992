/*
 * Keeps a sheet's columns and rows in two lists that share one optional journal. Adding hands the
 * entry, the journal and a callback to the list's append; the callback writes the kept entry to
 * the journal with its position. Reads go straight to the lists.
 */
#include "halvercott/sheet/sheet.hpp"

#include "common/shared_list.hpp"
#include "common/string_map.hpp"
#include "halvercott/sheet/journal.hpp"
#include "platform/fatal.hpp"

namespace halvercott {

// The hash depends on the process's key, so it is unfit for storing or for comparing between
// processes.
std::size_t SheetKeyHash::operator()(std::string_view key) const noexcept {
  return static_cast<std::size_t>(siphash24(process_sip_key(), key));
}

struct Sheet::Lists {
  SharedList<SheetColumn> columns;
  SharedList<SheetRow> rows;
  std::shared_ptr<SheetJournal> journal;  // or null: the sheet lives in memory alone
};

Sheet::Sheet() : lists_(std::make_shared<Lists>()) {}

Sheet::Sheet(std::shared_ptr<SheetJournal> journal) : lists_(std::make_shared<Lists>()) {
  lists_->journal = std::move(journal);
}

// The try covers the whole body, since building the two strings can throw before append is
// reached.
Status Sheet::add_column(std::string_view key, std::string_view header,
                         std::uint32_t width) noexcept try {
  SheetColumn column{std::string(key), std::string(header), width};
  return lists_->columns.append(
      std::move(column), lists_->journal,
      [](SheetJournal& journal, const SheetColumn& kept, std::uint64_t position) {
        return journal.add_column(kept, position);
      });
} catch (...) {
  internal::stop_on_exception();
}

// The row comes by value, so any copy is made by the caller, before this noexcept body starts.
Status Sheet::add_row(SheetRow row) noexcept {
  return lists_->rows.append(
      std::move(row), lists_->journal,
      [](SheetJournal& journal, const SheetRow& kept, std::uint64_t position) {
        return journal.add_row(kept, position);
      });
}

// Passes neither journal nor callback, so a restored entry is not written to the journal.
void Sheet::restore_column(SheetColumn column) { lists_->columns.append(std::move(column)); }

void Sheet::restore_row(SheetRow row) { lists_->rows.append(std::move(row)); }

std::uint64_t Sheet::row_count() const { return lists_->rows.size(); }

std::vector<SheetColumn> Sheet::columns() const { return lists_->columns.snapshot(); }

std::vector<SheetRow> Sheet::rows() const { return lists_->rows.snapshot(); }

}  // namespace halvercott
