/*
 * Turns typed text, JSON or CSV, into vouchers ready to post, with amounts as whole paisa. Both
 * forms share fill_head for the ID, date and type, and entry_of for a line, so they obey the same
 * rules. JSON goes through voucher_of, which takes a whole voucher object; CSV is built up row by
 * row in read_vouchers. Errors come back as kMalformed with a reason, and the faults that
 * read_units gathers are passed on beside the good vouchers.
 */
#include "halvercott/entry/voucher_reader.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace halvercott {

namespace {

using Json = nlohmann::json;

// Read in both directions, by voucher_type_named and voucher_type_name, so each name and each type
// may stand here once.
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

// The order matters: read_vouchers takes fields by position, from voucher_id at 0 to retry_key at
// 7.
constexpr std::string_view kCsvHeader =
    "voucher_id,date,type,narration,account,debit,credit,retry_key";

std::unexpected<Error> bad(std::string reason) {
  return std::unexpected(Error(ErrorKind::kMalformed, std::move(reason)));
}

// The voucher's fields other than its lines, checked: its date and type named as the input
// names them.
Status fill_head(Voucher& voucher, std::string_view id, std::string_view date,
                 std::string_view type) {
  if (id.empty()) return bad("no voucher_id");
  voucher.voucher_id = std::string(id);
  const std::optional<BookDay> day = read_day(date);
  if (!day) return bad("date \"" + std::string(date) + "\" is not a day, YYYY-MM-DD or DD-MM-YYYY");
  // The voucher is stamped with the first millisecond of its day, as the input gives no time.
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
  // Equal emptiness covers both mistakes, a line with a debit and a credit and a line with
  // neither.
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
  // A JSON number is refused too: "debit": "100" passes and "debit": 100 does not, so no amount
  // goes through floating point.
  if (!found->is_string()) return bad(std::string(key) + " is not a text");
  return found->get<std::string>();
}

Result<EnteredVoucher> voucher_of(const Json& object) {
  if (!object.is_object()) return bad("not a voucher object");
  // An unknown field is an error and is not skipped, so a misspelt "narration" cannot be lost
  // unnoticed.
  for (const auto& [key, value] : object.items()) {
    if (key != "voucher_id" && key != "date" && key != "type" && key != "narration" &&
        key != "retry_key" && key != "lines") {
      return bad("unknown field \"" + key + "\"");
    }
  }
  EnteredVoucher entered;
  // fields[i] holds the member names[i]. The first three are required, which the loop to 3 below
  // relies on; the narration and the retry key may be absent and become empty.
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
  // An empty array is refused like a missing one, so a voucher from JSON has at least one line.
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
    // An absent member becomes empty text, which entry_of reads as not given; "debit": ""
    // therefore counts as no debit.
    Result<VoucherEntry> entry =
        entry_of(parts[0].value_or(""), parts[1].value_or(""), parts[2].value_or(""));
    if (!entry) return std::unexpected(std::move(entry.error()));
    entry->line_narration = std::move(parts[3]);
    entered.voucher.entries.push_back(std::move(*entry));
  }
  return entered;
}

}  // namespace

// Reads an unsigned decimal as a whole number of its smallest unit, with `places` digits after the
// point. It works on digits alone, so nothing is rounded: text with more digits than `places` is
// refused.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::size_t places) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
  // Refuses ".5", "5." and, for two places, "1.234". A sign, a space or a second point is caught
  // as a non-digit in the loop, if not already here.
  if (whole.empty() || part.size() > places || (point != std::string_view::npos && part.empty())) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Runs over the whole digits, then the fraction, then zeros up to `places`. "12.5" with two
  // places goes 1, 12, 125, 1250.
  for (std::size_t i = 0; i < whole.size() + places; ++i) {
    const char c = i < whole.size()                 ? whole[i]
                   : i - whole.size() < part.size() ? part[i - whole.size()]
                                                    : '0';
    // The limit leaves room for any next digit: at most (kMax - 9) / 10 before the step, value *
    // 10 + 9 still fits. It turns away a few of the very largest numbers that would fit.
    if (c < '0' || c > '9' || value > (kMax - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<Paisa> parse_rupees(std::string_view text) {
  // The Indian grouping as the books print it: the last three digits, then pairs.
  std::string plain;
  if (text.find(',') != std::string_view::npos) {
    const std::string_view whole = text.substr(0, text.find('.'));
    std::size_t digits_since_comma = 0;
    bool first_group = true;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (whole[i] != ',') {
        ++digits_since_comma;
        continue;
      }
      // In "1,23,456.50" the first group has one digit, the next two and the last three, which
      // gives 12345650 paisa. "123,456" fails here, as its first group has three.
      const bool shaped = first_group ? digits_since_comma >= 1 && digits_since_comma <= 2
                                      : digits_since_comma == 2;
      if (!shaped) return std::nullopt;
      first_group = false;
      digits_since_comma = 0;
    }
    // The digits after the last comma are counted once the loop ends, since no comma follows to
    // check them.
    if (digits_since_comma != 3) return std::nullopt;
    for (const char c : text) {
      if (c != ',') plain += c;
    }
    // text now views plain, which is declared outside this block so that it outlives the view's
    // use below.
    text = plain;
  }
  const std::optional<std::uint64_t> paisa = parse_decimal(text, 2);
  // Zero is refused like unreadable text, so a line's amount is at least one paisa.
  if (!paisa || *paisa == 0) return std::nullopt;
  return *paisa;
}

// The match is exact: "Sales" or "credit note" finds nothing.
std::optional<VoucherType> voucher_type_named(std::string_view name) {
  for (const auto& [each, type] : kTypeNames) {
    if (each == name) return type;
  }
  return std::nullopt;
}

std::string_view voucher_type_name(VoucherType type) {
  for (const auto& [name, each] : kTypeNames) {
    if (each == type) return name;
  }
  // A type without a name in the table gives empty text.
  return {};
}

// Takes the group's text exactly as it stands, or its title with ASCII capitals and small letters
// alike.
std::optional<AccountGroup> account_group_named(std::string_view name) {
  for (const AccountGroup group : kAccountGroups) {
    if (account_group_text(group) == name) return group;
    const std::string_view title = account_group_title(group);
    if (title.size() == name.size() && std::ranges::equal(title, name, [](char a, char b) {
          const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
          return lower(a) == lower(b);
        })) {
      return group;
    }
  }
  return std::nullopt;
}

Result<EnteredVoucher> parse_voucher_json(std::string_view text) {
  // With exceptions turned off, broken JSON comes back as a discarded value, tested on the next
  // line.
  const Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return bad("not JSON");
  return voucher_of(parsed);
}

Result<EnteredVouchers> read_vouchers(std::istream& in, bool as_csv) {
  using Fields = std::vector<std::string>;
  // read_units is given three callbacks: one reads a JSON text whole, one starts a voucher from a
  // CSV row, and one adds a row's line to it. The starting one adds no entry itself.
  Result<EnteredUnits<EnteredVoucher>> read = read_units<EnteredVoucher>(
      in, as_csv, {kCsvHeader}, [](std::string_view text) { return parse_voucher_json(text); },
      // A voucher's date, type, narration and retry key are its first row's.
      [](const Fields& fields) -> Result<EnteredVoucher> {
        // The line number is 0 for now; the loop at the end fills it in from the unit.
        EnteredVoucher entered{0, Voucher{}, fields[7]};
        if (Status head = fill_head(entered.voucher, fields[0], fields[1], fields[2]); !head) {
          return std::unexpected(std::move(head.error()));
        }
        entered.voucher.narration = fields[3];
        return entered;
      },
      [](EnteredVoucher& entered, const Fields& fields) -> Status {
        Result<VoucherEntry> entry = entry_of(fields[4], fields[5], fields[6]);
        if (!entry) return std::unexpected(std::move(entry.error()));
        entered.voucher.entries.push_back(std::move(*entry));
        return {};
      });
  if (!read) return std::unexpected(std::move(read.error()));
  EnteredVouchers vouchers{{}, std::move(read->faults)};
  // Bound by reference and not const, so that each voucher can be moved out.
  for (auto& [line, entered] : read->units) {
    entered.line = line;
    vouchers.vouchers.push_back(std::move(entered));
  }
  return vouchers;
}

}  // namespace halvercott
