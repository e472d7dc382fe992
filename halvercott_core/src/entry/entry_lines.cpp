#include "halvercott/entry/entry_lines.hpp"

namespace halvercott {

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
  // A text written so that a spreadsheet does not run it reads back as it was typed.
  for (std::string& field : fields) field = csv_text_as_typed(std::move(field));
  return split;
}

}  // namespace halvercott
