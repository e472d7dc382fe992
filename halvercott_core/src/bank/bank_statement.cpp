/*
 * Turns the text of an MT940 bank statement file into statements with signed amounts in
 * hundredths, money in above zero and money out below. The text is first cut into tags with their
 * values, then one pass over the tags opens a statement at each :20: and hands balances and lines
 * to parsers of their own. The first malformed part ends the whole read with an error naming the
 * statement, so a caller gets all the statements or none. Whether a statement's lines add up to
 * its closing balance is a separate check, which the reading does not make.
 */
#include "halvercott/bank/bank_statement.hpp"

#include <algorithm>
#include <utility>

#include "halvercott/ledger/rupees.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

// ASCII only and independent of the locale; bytes of 0x80 and up, negative where char is signed,
// are simply neither digit nor letter.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Empty text is not digits, so a missing field fails here instead of reading as 0.
bool digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// Expects text already passed by digits(). Its callers give it one or two digits, so it cannot
// overflow.
int number(std::string_view text) {
  int n = 0;
  for (const char c : text) n = n * 10 + (c - '0');
  return n;
}

// The text as UTF-8: a byte that is not read as U+FFFD.
std::string as_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    const auto c = static_cast<unsigned char>(text[at]);
    // 0xC2 to 0xF4 are the only bytes that can begin a longer sequence. When the sequence does not
    // hold, one byte is replaced and reading resumes at the next, so 0xE9 followed by "t" gives
    // U+FFFD and then "t".
    if (c >= 0xC2 && c <= 0xF4) length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (length > 1 && at + length <= text.size() && is_valid_utf8(text.substr(at, length))) {
      out.append(text.substr(at, length));
      at += length;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++at;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}

// Strips spaces and line feeds at both ends only; tabs stay, and so does spacing inside the text.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
  return std::string(text);
}

// YYMMDD as a day: years 80 to 99 of the last century, the rest of this one.
std::optional<BookDay> day_of_text(std::string_view text) {
  if (text.size() != 6 || !digits(text)) return std::nullopt;
  // 80 gives 1980 and 79 gives 2079. Month and day are left for parse_day to judge.
  const int yy = number(text.substr(0, 2));
  const std::string iso = std::to_string(yy >= 80 ? 1900 + yy : 2000 + yy) + "-" +
                          std::string(text.substr(2, 2)) + "-" + std::string(text.substr(4, 2));
  return parse_day(iso);
}

// An amount with a decimal comma, no sign, perhaps ending in the comma or zero-padded, in
// hundredths; nothing when it is none or has more than two decimals.
std::optional<BalancePaisa> amount_of(std::string_view text) {
  const std::size_t comma = text.find(',');
  // The comma is required, with at least one digit before it and no second comma after it.
  if (comma == std::string_view::npos || comma == 0 || text.find(',', comma + 1) != text.npos) {
    return std::nullopt;
  }
  const std::string_view whole = text.substr(0, comma);
  const std::string_view fraction = text.substr(comma + 1);
  // Fifteen whole digits, padding zeros included, make at most seventeen once in hundredths, which
  // fits 64 bits.
  if (!digits(whole) || (!fraction.empty() && !digits(fraction)) || fraction.size() > 2 ||
      whole.size() > 15) {
    return std::nullopt;
  }
  BalancePaisa value = 0;
  for (const char c : whole) value = value * 10 + (c - '0');
  value *= 100;
  // A single decimal counts tens: "9,5" is 900 + 50 = 950, "3236,28" is 323628, and "9," stays
  // 900.
  if (!fraction.empty()) value += number(fraction) * (fraction.size() == 1 ? 10 : 1);
  return value;
}

// `statement` counts from 1. The bare error converts to whichever Result or Status the caller
// returns.
std::unexpected<Error> malformed(std::size_t statement, const std::string& why) {
  return fail(ErrorKind::kMalformed, "statement " + std::to_string(statement) + ": " + why);
}

// :60F:/:62F: C110522EUR3236,28.
Result<BankBalance> balance_of(std::string_view tag, std::string_view value, std::size_t n) {
  const std::string shown = ":" + std::string(tag) + ": " + std::string(value);
  // Fixed places: the mark at 0, the date at 1 to 6, the currency at 7 to 9 and the amount from
  // 10, hence at least 11 characters.
  if (value.size() < 11 || (value[0] != 'C' && value[0] != 'D')) {
    return malformed(n, shown + ": not C or D, a date, a currency and an amount");
  }
  const std::optional<BookDay> day = day_of_text(value.substr(1, 6));
  if (!day) return malformed(n, shown + ": the date is not YYMMDD");
  const std::optional<BalancePaisa> amount = amount_of(value.substr(10));
  if (!amount) return malformed(n, shown + ": an amount of more than two decimals, or none");
  return BankBalance{*day, std::string(value.substr(7, 3)), value[0] == 'D' ? -*amount : *amount};
}

// The entry day MMDD of a line whose value day is `value`: of the year that puts it nearest.
BookDay entry_day_of(std::string_view mmdd, BookDay value) {
  BookDay best = value;
  std::int64_t nearest = -1;
  // The tag gives no year, and the two days may straddle New Year: value day 2012-01-02 with entry
  // 1230 gives 2011-12-30, three days off, rather than 2012-12-30. A year for which parse_day
  // finds no day is skipped; if all three are, the value day stands.
  for (const int year : {value.year - 1, value.year, value.year + 1}) {
    const std::optional<BookDay> day =
        parse_day(std::to_string(year) + "-" + std::string(mmdd.substr(0, 2)) + "-" +
                  std::string(mmdd.substr(2, 2)));
    if (!day) continue;
    const std::int64_t apart = first_ms(*day) > first_ms(value) ? first_ms(*day) - first_ms(value)
                                                                : first_ms(value) - first_ms(*day);
    if (nearest < 0 || apart < nearest) {
      nearest = apart;
      best = *day;
    }
  }
  return best;
}

// :61: 1105240524D9,N192NONREF//BANKREF, then perhaps a second line.
Result<BankStatementLine> line_of(std::string_view value, std::size_t n) {
  const std::size_t end = value.find('\n');
  const std::string_view first = value.substr(0, end);
  const std::string shown = ":61: " + std::string(first);
  BankStatementLine line;
  const std::optional<BookDay> value_day = day_of_text(first.substr(0, 6));
  if (!value_day) return malformed(n, shown + ": the value date is not YYMMDD");
  // The entry day is optional, so the value day serves until one is found.
  line.value_day = line.entry_day = *value_day;
  std::size_t at = 6;
  // Four digits here can only be the entry day, since a mark begins with a letter. Four blanks in
  // its place are stepped over.
  if (first.size() >= at + 4 && digits(first.substr(at, 4))) {
    line.entry_day = entry_day_of(first.substr(at, 4), *value_day);
    at += 4;
  } else if (first.size() >= at + 4 && first.substr(at, 4) == "    ") {
    at += 4;
  }
  const std::string_view rest = first.substr(std::min(at, first.size()));
  bool credit = false;
  // The two-letter marks are tried first. In the example above, D makes the amount -900, the type
  // is N192, and the references are NONREF and BANKREF.
  if (rest.starts_with("RC") || rest.starts_with("RD")) {
    line.reversal = true;
    credit = rest[1] == 'D';  // a reversal of a debit brings the money back
    at += 2;
  } else if (rest.starts_with("C") || rest.starts_with("D")) {
    credit = rest[0] == 'C';
    at += 1;
  } else {
    return malformed(n, shown + ": the mark is not C, D, RC or RD");
  }
  if (at < first.size() && is_letter(first[at])) ++at;  // the funds code
  std::size_t amount_end = at;
  while (amount_end < first.size() && (is_digit(first[amount_end]) || first[amount_end] == ',')) {
    ++amount_end;
  }
  const std::optional<BalancePaisa> amount = amount_of(first.substr(at, amount_end - at));
  if (!amount) return malformed(n, shown + ": an amount of more than two decimals, or none");
  line.amount_paisa = credit ? *amount : -*amount;
  // The four characters of the type must all be there; the reference after them may be empty.
  if (amount_end + 4 > first.size()) return malformed(n, shown + ": no transaction type");
  line.type = std::string(first.substr(amount_end, 4));
  const std::string_view references = first.substr(amount_end + 4);
  const std::size_t bank = references.find("//");
  line.reference = trimmed(references.substr(0, bank));
  if (bank != std::string_view::npos) line.bank_reference = trimmed(references.substr(bank + 2));
  if (end != std::string_view::npos) line.details = as_utf8(trimmed(value.substr(end + 1)));
  return line;
}

// The file's tags in order, each with its value (continuation lines joined by a line feed),
// from the first :20: on; envelopes, headers and control bytes left out.
std::vector<std::pair<std::string, std::string>> tags_of(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> tags;
  std::string line;
  bool outside = true;  // between messages: what is there is no part of a tag
  // Files one line under the tags. A line is appended to the last tag only while `outside` is
  // false, and only a stored tag makes it so, which keeps tags.back() valid.
  const auto take = [&tags, &outside](std::string_view l) {
    // A tag: a line beginning ":NN:" or ":NNA:" (a letter after the digits).
    if (l.size() >= 4 && l[0] == ':' && is_digit(l[1]) && is_digit(l[2])) {
      // The second colon must be at 3 (":20:") or at 4 after a letter (":60F:"). A narration line
      // such as ":12 MAY" therefore stays a continuation.
      const std::size_t close = l.find(':', 3);
      if (close == 3 || (close == 4 && is_letter(l[3]))) {
        tags.emplace_back(std::string(l.substr(1, close - 1)), std::string(l.substr(close + 1)));
        outside = false;
        return;
      }
    }
    // The end of a message, and what follows it to the next tag (a bank's header, "940").
    if (l == "-" || l.starts_with("-}") || l.starts_with("-XXX")) outside = true;
    if (outside || l.starts_with("{")) return;
    tags.back().second += "\n";
    tags.back().second += l;
  };
  for (const char c : text) {
    // CR and LF each end a line, so CRLF yields an extra empty one; read_mt940 drops the blank
    // lines this leaves in a value.
    if (c == '\n' || c == '\r') {
      take(line);
      line.clear();
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      line += c;
    }
  }
  // The last line may have no line end.
  take(line);
  // From the first :20:; an envelope's {4: may start the line the first tag is on.
  const auto first =
      std::ranges::find(tags, std::string("20"), &std::pair<std::string, std::string>::first);
  // With no :20: at all this empties the list, which read_mt940 reports as no statement.
  tags.erase(tags.begin(), first);
  return tags;
}

}  // namespace

Result<std::vector<BankStatement>> read_mt940(std::string_view text) {
  std::vector<BankStatement> statements;
  std::optional<BankStatement> open;
  bool opened = false, closed = false;
  // Checks and stores the open statement, or does nothing when there is none. The flags record
  // that the balance tags were seen, so a balance of zero is not taken for a missing one.
  const auto finish = [&]() -> Status {
    if (!open) return {};
    const std::size_t n = statements.size() + 1;
    if (!opened) return malformed(n, "no :60F: or :60M: opening balance");
    if (!closed) return malformed(n, "no :62F: or :62M: closing balance");
    statements.push_back(std::move(*open));
    open.reset();
    return {};
  };
  for (auto& [tag, raw] : tags_of(text)) {
    const std::size_t n = statements.size() + 1;
    if (tag == "20") {
      // A new :20: is what ends the statement before it. Pages with :60M: and :62M: balances under
      // their own :20: thus stay separate statements.
      if (Status done = finish(); !done) return std::unexpected(done.error());
      open.emplace();
      open->reference = trimmed(raw);
      opened = closed = false;
      continue;
    }
    if (!open) continue;
    // A blank line inside a field is no part of it.
    std::string value;
    for (std::size_t at = 0; at < raw.size(); ++at) {
      // A line feed followed by another, or ending the value, is dropped: "A\n\nB\n" becomes
      // "A\nB".
      if (raw[at] == '\n' && (at + 1 == raw.size() || raw[at + 1] == '\n')) continue;
      value += raw[at];
    }
    if (tag == "25") {
      open->account = trimmed(value);
    } else if (tag == "28" || tag == "28C") {
      open->number = trimmed(value);
    } else if (tag == "60F" || tag == "60M") {
      Result<BankBalance> balance = balance_of(tag, trimmed(value.substr(0, value.find('\n'))), n);
      if (!balance) return std::unexpected(balance.error());
      open->opening = *balance;
      opened = true;
    } else if (tag == "62F" || tag == "62M") {
      Result<BankBalance> balance = balance_of(tag, trimmed(value.substr(0, value.find('\n'))), n);
      if (!balance) return std::unexpected(balance.error());
      open->closing = *balance;
      closed = true;
    } else if (tag == "61") {
      if (!opened) return malformed(n, "a :61: line before the opening balance");
      Result<BankStatementLine> line = line_of(value, n);
      if (!line) return std::unexpected(line.error());
      open->lines.push_back(std::move(*line));
    } else if (tag == "86" && !closed && !open->lines.empty()) {
      // The line's narration, its lines cut at 65 characters joined as they were.
      std::string joined;
      // Cut lines are joined without a space: "RENT FOR AP" and "RIL" give "RENT FOR APRIL". A
      // :86: after the closing balance concerns the whole statement and does not get here.
      for (const char c : value) {
        if (c != '\n') joined += c;
      }
      std::string& narration = open->lines.back().narration;
      // Converting after the join keeps a character whole when the line cut fell between its
      // bytes. A further :86: for the same line is added after a space.
      narration += (narration.empty() ? "" : " ") + as_utf8(trimmed(joined));
    }
  }
  // No :20: follows the last statement, so it is finished here.
  if (Status done = finish(); !done) return std::unexpected(done.error());
  if (statements.empty()) return fail(ErrorKind::kMalformed, "no statement (no :20:)");
  return statements;
}

Status check_balances(const BankStatement& statement) {
  BalancePaisa lines = 0;
  for (const BankStatementLine& line : statement.lines) lines += line.amount_paisa;
  // Amounts are signed, so a plain sum is enough: 323628 with one line of -900 must close at
  // 322728. Without lines the two balances must be equal.
  if (statement.opening.amount_paisa + lines == statement.closing.amount_paisa) return {};
  const auto shown = indian_rupees_signed;
  const std::string name = statement.number.empty() ? statement.reference : statement.number;
  return fail(ErrorKind::kInconsistent,
              "statement " + name + ": the opening balance " +
                  shown(statement.opening.amount_paisa) + " and its lines " + shown(lines) +
                  " make " + shown(statement.opening.amount_paisa + lines) +
                  ", not the closing balance " + shown(statement.closing.amount_paisa));
}

}  // namespace halvercott
