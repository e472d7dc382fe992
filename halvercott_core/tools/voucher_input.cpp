#include "voucher_input.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "halvercott/utf8.hpp"

namespace halvercott::tools {

namespace {

using Json = nlohmann::json;

constexpr std::array<std::pair<std::string_view, VoucherType>, 8> kTypeNames{{
    {"receipt", VoucherType::Receipt},
    {"payment", VoucherType::Payment},
    {"journal", VoucherType::Journal},
    {"sales", VoucherType::Sales},
    {"contra", VoucherType::Contra},
    {"purchase", VoucherType::Purchase},
    {"credit_note", VoucherType::CreditNote},
    {"debit_note", VoucherType::DebitNote},
}};

constexpr std::string_view kCsvHeader =
    "voucher_id,date,type,narration,account,debit,credit,retry_key";

constexpr std::string_view kNotUtf8 =
    "the line is not UTF-8 text (save the file as UTF-8, CSV UTF-8 in a spreadsheet)";

std::unexpected<Error> bad(std::string reason) {
  return std::unexpected(Error(ErrorKind::kMalformed, std::move(reason)));
}

// The voucher's fields other than its lines, checked: its date and type named as the input
// names them.
Status fill_head(Voucher& voucher, std::string_view id, std::string_view date,
                 std::string_view type) {
  if (id.empty()) return bad("no voucher_id");
  voucher.voucher_id = std::string(id);
  const std::optional<BookDay> day = parse_day(date);
  if (!day) return bad("date \"" + std::string(date) + "\" is not a day, YYYY-MM-DD");
  voucher.timestamp_ms = first_ms(*day);
  const std::optional<VoucherType> named = voucher_type_named(type);
  if (!named) return bad("type \"" + std::string(type) + "\" is not a voucher type");
  voucher.voucher_type = *named;
  return {};
}

// A line of a voucher from its account and the debit or the credit (exactly one given).
Result<VoucherEntry> entry_of(std::string_view account, std::string_view debit,
                              std::string_view credit) {
  if (account.empty()) return bad("a line without its account");
  if (debit.empty() == credit.empty()) {
    return bad("line on " + std::string(account) + ": give a debit or a credit, not both");
  }
  const std::string_view amount = debit.empty() ? credit : debit;
  const std::optional<Paisa> paisa = parse_rupees(amount);
  if (!paisa) {
    return bad("amount \"" + std::string(amount) +
               "\" is not rupees (digits, a point and at most two more)");
  }
  return VoucherEntry{std::string(account), std::nullopt, *paisa, !debit.empty()};
}

// The text of member `key` of `object`, or nothing when absent; fails for another type.
Result<std::optional<std::string>> text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) return bad(std::string(key) + " is not a text");
  return found->get<std::string>();
}

Result<EnteredVoucher> voucher_of(const Json& object) {
  if (!object.is_object()) return bad("not a voucher object");
  for (const auto& [key, value] : object.items()) {
    if (key != "voucher_id" && key != "date" && key != "type" && key != "narration" &&
        key != "retry_key" && key != "lines") {
      return bad("unknown field \"" + key + "\"");
    }
  }
  EnteredVoucher entered;
  std::optional<std::string> fields[5];
  const char* names[5] = {"voucher_id", "date", "type", "narration", "retry_key"};
  for (int i = 0; i < 5; ++i) {
    Result<std::optional<std::string>> text = text_member(object, names[i]);
    if (!text) return std::unexpected(std::move(text.error()));
    fields[i] = std::move(*text);
  }
  for (int i = 0; i < 3; ++i) {
    if (!fields[i]) return bad(std::string("no ") + names[i]);
  }
  if (Status head = fill_head(entered.voucher, *fields[0], *fields[1], *fields[2]); !head) {
    return std::unexpected(std::move(head.error()));
  }
  entered.voucher.narration = fields[3].value_or("");
  entered.retry_key = fields[4].value_or("");
  const auto lines = object.find("lines");
  if (lines == object.end() || !lines->is_array() || lines->empty()) {
    return bad("no lines: \"lines\" is an array of {\"account\", \"debit\" or \"credit\"}");
  }
  for (const Json& line : *lines) {
    if (!line.is_object()) return bad("a line that is not an object");
    std::optional<std::string> parts[4];
    const char* keys[4] = {"account", "debit", "credit", "narration"};
    for (int i = 0; i < 4; ++i) {
      Result<std::optional<std::string>> text = text_member(line, keys[i]);
      if (!text) return std::unexpected(std::move(text.error()));
      parts[i] = std::move(*text);
    }
    for (const auto& [key, value] : line.items()) {
      if (key != "account" && key != "debit" && key != "credit" && key != "narration") {
        return bad("unknown field \"" + key + "\" in a line");
      }
    }
    Result<VoucherEntry> entry =
        entry_of(parts[0].value_or(""), parts[1].value_or(""), parts[2].value_or(""));
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->line_narration = std::move(parts[3]);
    entered.voucher.entries.push_back(std::move(*entry));
  }
  return entered;
}

// One CSV record on one line, split into its fields; `open` when a quoted field runs past the
// end of the line (its fields are then what the line gives, the last one unfinished).
struct CsvSplit {
  std::vector<std::string> fields;
  bool open = false;
};

CsvSplit split_csv(std::string_view line) {
  CsvSplit split{std::vector<std::string>(1), false};
  std::vector<std::string>& fields = split.fields;
  bool& quoted = split.open;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return split;
}

}  // namespace

std::optional<Paisa> parse_rupees(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() || part.size() > 2 || (point != std::string_view::npos && part.empty())) {
    return std::nullopt;
  }
  Paisa paisa = 0;
  constexpr Paisa kMax = std::numeric_limits<Paisa>::max();
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    if (paisa > (kMax - 9) / 10) return std::nullopt;
    paisa = paisa * 10 + static_cast<Paisa>(c - '0');
  }
  if (paisa > kMax / 100) return std::nullopt;
  paisa *= 100;
  Paisa hundredths = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const char c = i < part.size() ? part[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    hundredths = hundredths * 10 + static_cast<Paisa>(c - '0');
  }
  if (hundredths > kMax - paisa) return std::nullopt;
  paisa += hundredths;
  if (paisa == 0) return std::nullopt;
  return paisa;
}

std::optional<VoucherType> voucher_type_named(std::string_view name) {
  for (const auto& [each, type] : kTypeNames) {
    if (each == name) return type;
  }
  return std::nullopt;
}

std::optional<AccountGroup> account_group_named(std::string_view name) {
  for (const AccountGroup group : kAccountGroups) {
    if (account_group_text(group) == name) return group;
  }
  return std::nullopt;
}

Result<EnteredVoucher> parse_voucher_json(std::string_view text) {
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return bad("not JSON");
  return voucher_of(parsed);
}

Result<EnteredVouchers> read_vouchers(std::istream& in, bool as_csv) {
  EnteredVouchers read;
  std::string text;
  std::size_t number = 0;
  // CSV: the voucher whose rows are being read, or a fault that refuses all its rows.
  std::optional<EnteredVoucher> open;
  std::optional<InputFault> open_fault;
  std::string open_id;
  const auto close = [&] {
    if (open_fault) {
      read.faults.push_back(std::move(*open_fault));
    } else if (open) {
      read.vouchers.push_back(std::move(*open));
    }
    open.reset();
    open_fault.reset();
  };
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A spreadsheet saves UTF-8 with a byte-order mark before its first line.
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (as_csv && number == 1) {
      if (text != kCsvHeader) {
        return fail(ErrorKind::kMalformed,
                    "the CSV input's first line is not its header, " + std::string(kCsvHeader));
      }
      continue;
    }
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    // Text of another encoding (a spreadsheet saved as Windows-1252) refuses its voucher alone.
    const bool utf8 = is_valid_utf8(text);
    if (!as_csv) {
      if (!utf8) {
        read.faults.push_back({number, std::string(kNotUtf8)});
        continue;
      }
      Result<EnteredVoucher> voucher = parse_voucher_json(text);
      if (!voucher) {
        read.faults.push_back({number, std::string(voucher.error().message())});
        continue;
      }
      voucher->line = number;
      read.vouchers.push_back(std::move(*voucher));
      continue;
    }
    CsvSplit split = split_csv(text);
    // The voucher a row belongs to: its first field, even when the row cannot be read whole (a
    // comma left unquoted in a narration), so that one bad row refuses its voucher, once.
    const std::string id = split.fields[0];
    Result<std::vector<std::string>> fields =
        split.open ? bad("a quoted field runs past the end of its line")
                   : Result<std::vector<std::string>>(std::move(split.fields));
    if (fields && fields->size() != 8) {
      fields = bad("a row has " + std::to_string(fields->size()) + " fields, not 8");
    }
    if (fields && !utf8) fields = bad(std::string(kNotUtf8));
    if (id != open_id || (!open && !open_fault)) {
      close();
      open_id = id;
      open = EnteredVoucher{number, Voucher{}, fields ? (*fields)[7] : std::string()};
      if (!fields) {
        open_fault = InputFault{number, std::string(fields.error().message())};
        continue;
      }
      if (Status head = fill_head(open->voucher, id, (*fields)[1], (*fields)[2]); !head) {
        open_fault = InputFault{number, std::string(head.error().message())};
        continue;
      }
      open->voucher.narration = (*fields)[3];
    }
    if (!fields) {
      if (!open_fault) open_fault = InputFault{number, std::string(fields.error().message())};
      continue;
    }
    if (open_fault) continue;
    Result<VoucherEntry> entry = entry_of((*fields)[4], (*fields)[5], (*fields)[6]);
    if (!entry) {
      open_fault = InputFault{number, std::string(entry.error().message())};
      continue;
    }
    open->voucher.entries.push_back(std::move(*entry));
  }
  close();
  if (in.bad()) return fail(ErrorKind::kIoError, "cannot read the input");
  if (as_csv && number == 0) {
    return fail(
        ErrorKind::kMalformed,
        "the CSV input is empty: its first line must be its header, " + std::string(kCsvHeader));
  }
  return read;
}

}  // namespace halvercott::tools
