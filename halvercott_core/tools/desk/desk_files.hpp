// The desk's files, made part of the program when it is built (cmake/embed_files.cmake writes
// them into a source): its page templates under pages/, its script desk.js and its stylesheet
// desk.css. Nothing is read from disk at run time.
#pragma once

#include <cstddef>
#include <string_view>

namespace halvercott::tools {

struct DeskFile {
  std::string_view name;  // its path under tools/desk/: "desk.css", "pages/overview.mustache"
  std::string_view text;
};

extern const DeskFile kDeskFiles[];
extern const std::size_t kDeskFileCount;

// The text of the desk's file `name`; empty when there is none.
[[nodiscard]] inline std::string_view desk_file(std::string_view name) {
  for (std::size_t i = 0; i < kDeskFileCount; ++i) {
    if (kDeskFiles[i].name == name) return kDeskFiles[i].text;
  }
  return {};
}

}  // namespace halvercott::tools
