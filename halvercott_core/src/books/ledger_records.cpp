// The ledger made with the books' records: every change it makes is chained as the record
// book_records.hpp writes of it, in memory as in a store.
#include "books/book_records.hpp"
#include "ledger/change_records.hpp"

namespace halvercott {

namespace {

class BookChangeRecords final : public ChangeRecords {
 public:
  Status write(const BookChange& change, std::string_view retry_key,
               std::string& out) const override {
    return records::write_change_record(change, retry_key, out);
  }
};

const BookChangeRecords kChangeRecords;

}  // namespace

Ledger::Ledger(EventBus bus) : Ledger(std::move(bus), nullptr, kChangeRecords) {}

Ledger::Ledger(EventBus bus, std::shared_ptr<LedgerJournal> journal)
    : Ledger(std::move(bus), std::move(journal), kChangeRecords) {}

}  // namespace halvercott
