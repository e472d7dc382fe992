// Reading the ledger's records (book_records.hpp) back into what they carry, for whoever takes
// a chain's records apart: the rebuild from an export, and head office taking a branch's books.
// Reading is not checking: a caller that must know a record is written as the books write it
// writes it again and compares (the rebuild does; head office's check does, through its rows).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "books/book_records.hpp"
#include "halvercott/common.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott::records {

using Json = nlohmann::json;

// A record's fields: a missing field or one of another type throws nlohmann's exception.
[[nodiscard]] std::string text(const Json& object, const char* key);
[[nodiscard]] std::optional<std::string> optional_text(const Json& object, const char* key);
template <typename Integer>
[[nodiscard]] Integer integer(const Json& object, const char* key) {
  const Json& value = object.at(key);
  if (!value.is_number_integer()) throw Json::type_error::create(302, "not an integer", &value);
  return value.get<Integer>();
}

// A voucher's fields as VoucherRecorded writes them (and a change's VERSION).
[[nodiscard]] Voucher voucher_of(const Json& fields);

// A line's GST detail read back from the JSON object a record writes it in (fails with
// kMalformed).
[[nodiscard]] Result<LineTax> tax_of(std::string_view text);

// What one record of the ledger carries, read without the books it applies to.
struct LedgerRecord {
  RecordKind kind = RecordKind::kNone;
  LedgerAccount account{};               // kAccount
  std::uint64_t voucher_leaf = 0;        // kVoucher: the leaf it names; a change's voucher
  std::optional<Voucher> voucher{};      // kVoucher, and kAltered's new version
  std::string retry_key{};               // "" for none
  std::string user{};                    // the changes
  std::optional<std::string> through{};  // kClosed: the day closed through after it
  std::optional<std::string> was{};      // kClosed: and before it
};

// Reads `json` when it is a record of the ledger (an account, a voucher, a change); nothing
// when it is another record or an event. Fails with kMalformed when a ledger record's fields
// cannot be read.
[[nodiscard]] Result<std::optional<LedgerRecord>> read_ledger_record(std::string_view json);

}  // namespace halvercott::records
