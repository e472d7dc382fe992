/*
 * Turns the JSON text of ledger records into accounts, vouchers and changes. read_ledger_record
 * picks the fields to read by the record's kind, and voucher_of and line_tax build the nested
 * parts from the parsed object. The field helpers throw on a missing or mistyped field; tax_of and
 * read_ledger_record, which start from raw text, catch that and return kMalformed, while a direct
 * caller of voucher_of must expect the exception.
 */
#include "books/record_reader.hpp"

#include <memory>
#include <utility>

namespace halvercott::records {

namespace {

LineTax line_tax(const Json& tax) {
  // The members are filled by position, so this order has to follow LineTax: the three tax amounts
  // share a type, and a swap among them would still compile.
  LineTax line{text(tax, "hsn_sac"),
               static_cast<GstSupply>(integer<int>(tax, "supply")),
               integer<std::uint32_t>(tax, "rate_bps"),
               integer<std::uint64_t>(tax, "quantity_milli"),
               integer<Paisa>(tax, "cgst_paisa"),
               integer<Paisa>(tax, "sgst_paisa"),
               integer<Paisa>(tax, "igst_paisa"),
               text(tax, "place_of_supply"),
               optional_text(tax, "party_gstin")};
  // item and amends may be left out of the JSON when there are none, whereas party_gstin must be
  // present and is null for none.
  if (const auto item = tax.find("item"); item != tax.end()) {
    line.item = GstItem{text(*item, "unit"), integer<Paisa>(*item, "unit_price_paisa"),
                        integer<Paisa>(*item, "discount_paisa")};
  }
  if (const auto amends = tax.find("amends"); amends != tax.end()) {
    line.amends = GstReference{text(*amends, "number"), integer<std::int64_t>(*amends, "date_ms")};
  }
  return line;
}

}  // namespace

std::string text(const Json& object, const char* key) { return object.at(key).get<std::string>(); }

std::optional<std::string> optional_text(const Json& object, const char* key) {
  const Json& value = object.at(key);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

Voucher voucher_of(const Json& fields) {
  Voucher voucher;
  voucher.voucher_id = text(fields, "voucher_id");
  voucher.voucher_type = static_cast<VoucherType>(integer<int>(fields, "voucher_type"));
  voucher.voucher_number = integer<std::int64_t>(fields, "voucher_number");
  voucher.timestamp_ms = integer<std::int64_t>(fields, "timestamp_ms");
  voucher.narration = text(fields, "narration");
  voucher.hsn_sac = optional_text(fields, "hsn_sac");
  voucher.gst_rate_bps = integer<std::uint32_t>(fields, "gst_rate_bps");
  for (const Json& line : fields.at("lines")) {
    VoucherEntry entry{text(line, "ledger_id"), optional_text(line, "line_narration"),
                       integer<Paisa>(line, "amount_paisa"), line.at("is_debit").get<bool>()};
    // Each line must have a tax key, null for a line without GST detail; leaving it out throws.
    if (const Json& tax = line.at("tax"); !tax.is_null()) {
      entry.tax = std::make_shared<const LineTax>(line_tax(tax));
    }
    voucher.entries.push_back(std::move(entry));
  }
  return voucher;
}

Result<LineTax> tax_of(std::string_view text) {
  // With exceptions turned off, a text that is not JSON comes back as a discarded value, so the
  // try below is only for the fields.
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_discarded() && parsed.is_object()) {
    try {
      return line_tax(parsed);
    } catch (const Json::exception&) {
    }
  }
  return std::unexpected(Error(ErrorKind::kMalformed, "a line's GST detail does not read"));
}

Result<std::optional<LedgerRecord>> read_ledger_record(std::string_view json) {
  const RecordKind kind = record_kind(json);
  if (kind != RecordKind::kAccount && kind != RecordKind::kVoucher &&
      kind != RecordKind::kAltered && kind != RecordKind::kCancelled &&
      kind != RecordKind::kClosed) {
    // An empty optional is a success: it tells the caller that this text is no ledger record. The
    // text has not been parsed at this point.
    return std::optional<LedgerRecord>();
  }
  const Json parsed = Json::parse(json, nullptr, false);
  const auto malformed = [&] {
    return std::unexpected(Error(ErrorKind::kMalformed, "not a " + std::string(record_name(kind)) +
                                                            " record as the books write it"));
  };
  // A record is an object with one key, which holds the fields. The size is checked before front,
  // which is undefined on an empty object.
  if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 1) return malformed();
  const Json& fields = parsed.front();
  LedgerRecord record;
  record.kind = kind;
  try {
    switch (kind) {
      case RecordKind::kAccount:
        record.account =
            LedgerAccount{text(fields, "id"), text(fields, "name"), optional_text(fields, "gstin"),
                          0, static_cast<AccountGroup>(integer<int>(fields, "group"))};
        break;
      case RecordKind::kVoucher:
        record.voucher_leaf = integer<std::uint64_t>(fields, "leaf");
        // A null key reads as an empty string, but a missing one still fails the record.
        record.retry_key = optional_text(fields, "retry_key").value_or("");
        record.voucher = voucher_of(fields);
        break;
      case RecordKind::kAltered:
      case RecordKind::kCancelled:
        record.voucher_leaf = integer<std::uint64_t>(fields, "voucher_leaf");
        record.retry_key = optional_text(fields, "retry_key").value_or("");
        record.user = text(fields, "user");
        // A cancellation has no new version, so its voucher stays empty.
        if (kind == RecordKind::kAltered) record.voucher = voucher_of(fields.at("after"));
        break;
      case RecordKind::kClosed:
        record.user = text(fields, "user");
        record.through = optional_text(fields, "through");
        record.was = optional_text(fields, "was");
        break;
      default: break;
    }
  } catch (const Json::exception&) {
    return malformed();
  }
  return std::optional<LedgerRecord>(std::move(record));
}

}  // namespace halvercott::records
