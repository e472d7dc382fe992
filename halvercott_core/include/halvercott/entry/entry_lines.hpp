// Document entry's reading of text: what is entered without code comes one unit to a line of
// JSON Lines, or as CSV rows under a header, a unit's rows together (the rows that follow one
// another with the same first field). Each unit is read whole or refused whole, once, naming the
// line it starts on or the row that is wrong: a row that cannot be read still belongs to the unit
// its first field names. Blank lines are skipped, a UTF-8 byte-order mark before the first line is
// passed over, and a line that is not UTF-8 refuses its unit alone.
//
// Thread safety: the functions are pure; read_units reads the stream it is given.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/utf8.hpp"

namespace halvercott {

struct InputFault {
  std::size_t line = 0;
  std::string reason;
};

// One CSV record on one line, split into its fields as RFC 4180 quotes them; `open` when a
// quoted field runs past the end of the line (its fields are then what the line gives).
struct CsvSplit {
  std::vector<std::string> fields;
  bool open = false;
};
[[nodiscard]] CsvSplit split_csv(std::string_view line);

// Whether a CSV text field is written after an apostrophe, so that a spreadsheet shows it as
// text rather than run it: it begins, after any apostrophes, with =, +, -, @, a tab or a
// carriage return.
[[nodiscard]] inline bool csv_text_is_escaped(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

// A CSV text field as it was typed: one apostrophe taken off one written so
// (csv_text_is_escaped of what follows it).
[[nodiscard]] inline std::string csv_text_as_typed(std::string field) {
  if (field.starts_with('\'') && csv_text_is_escaped(std::string_view(field).substr(1))) {
    field.erase(0, 1);
  }
  return field;
}

inline constexpr std::string_view kNotUtf8 =
    "the line is not UTF-8 text (save the file as UTF-8, CSV UTF-8 in a spreadsheet)";

template <typename Unit>
struct EnteredUnits {
  std::vector<std::pair<std::size_t, Unit>> units;  // with the line each starts on, in order
  std::vector<InputFault> faults;                   // one per unit refused, in order
};

// Reads every line of `in`. JSON Lines: `from_json(text)` reads a line's unit. CSV: the first
// line must be one of `headers` (a later one a longer form of the first), each row has as many
// fields as it; `start(fields)` begins a unit from its first row, and `add(unit, fields)` takes
// each of its rows (the first one too). Their errors' messages are the faults' reasons. Fails
// with kIoError when `in` cannot be read, and kMalformed when a CSV input lacks its header (an
// empty one included), naming the first of `headers`.
template <typename Unit, typename FromJson, typename Start, typename Add>
Result<EnteredUnits<Unit>> read_units(std::istream& in, bool as_csv,
                                      std::initializer_list<std::string_view> headers,
                                      FromJson&& from_json, Start&& start, Add&& add) {
  const std::string_view header = *headers.begin();
  std::size_t columns = 0;
  EnteredUnits<Unit> read;
  std::string text;
  std::size_t number = 0;
  // CSV: the unit whose rows are being read, or a fault that refuses all its rows.
  std::optional<std::pair<std::size_t, Unit>> open;
  std::optional<InputFault> open_fault;
  std::string open_id;
  bool opened = false;
  const auto close = [&] {
    if (open_fault) {
      read.faults.push_back(std::move(*open_fault));
    } else if (open) {
      read.units.push_back(std::move(*open));
    }
    open.reset();
    open_fault.reset();
    opened = false;
  };
  const auto refuse = [&](std::size_t line, std::string_view reason) {
    if (!open_fault) open_fault = InputFault{line, std::string(reason)};
  };
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A spreadsheet saves UTF-8 with a byte-order mark before its first line.
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (as_csv && number == 1) {
      for (const std::string_view each : headers) {
        if (text == each) columns = static_cast<std::size_t>(std::ranges::count(each, ',')) + 1;
      }
      if (columns == 0) {
        return fail(ErrorKind::kMalformed,
                    "the CSV input's first line is not its header, " + std::string(header));
      }
      continue;
    }
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    const bool utf8 = is_valid_utf8(text);
    if (!as_csv) {
      if (!utf8) {
        read.faults.push_back({number, std::string(kNotUtf8)});
        continue;
      }
      Result<Unit> unit = from_json(std::string_view(text));
      if (!unit) {
        read.faults.push_back({number, std::string(unit.error().message())});
        continue;
      }
      read.units.emplace_back(number, std::move(*unit));
      continue;
    }
    CsvSplit split = split_csv(text);
    std::optional<std::string> wrong;
    if (split.open) {
      wrong = "a quoted field runs past the end of its line";
    } else if (split.fields.size() != columns) {
      wrong = "a row has " + std::to_string(split.fields.size()) + " fields, not " +
              std::to_string(columns);
    } else if (!utf8) {
      wrong = std::string(kNotUtf8);
    }
    if (split.fields[0] != open_id || !opened) {
      close();
      open_id = split.fields[0];
      opened = true;
      if (wrong) {
        refuse(number, *wrong);
        continue;
      }
      Result<Unit> unit = start(std::as_const(split.fields));
      if (!unit) {
        refuse(number, unit.error().message());
        continue;
      }
      open.emplace(number, std::move(*unit));
    }
    if (wrong) refuse(number, *wrong);
    if (open_fault) continue;
    if (Status taken = add(open->second, std::as_const(split.fields)); !taken) {
      refuse(number, taken.error().message());
    }
  }
  close();
  if (in.bad()) return fail(ErrorKind::kIoError, "cannot read the input");
  if (as_csv && number == 0) {
    return fail(
        ErrorKind::kMalformed,
        "the CSV input is empty: its first line must be its header, " + std::string(header));
  }
  return read;
}

}  // namespace halvercott
