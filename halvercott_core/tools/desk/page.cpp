#include "desk/page.hpp"

#include "desk/desk_files.hpp"

namespace halvercott::tools {

std::string render(std::string_view name, const Values& values) {
  kainjow::mustache::mustache page{
      std::string(desk_file("pages/" + std::string(name) + ".mustache"))};
  if (!page.is_valid())
    return "The page " + std::string(name) + " is broken: " + page.error_message();
  Values with_partials = values;
  for (std::size_t i = 0; i < kDeskFileCount; ++i) {
    const std::string_view file = kDeskFiles[i].name;
    if (!file.starts_with("pages/_") || !file.ends_with(".mustache")) continue;
    // "pages/_lines.mustache" is {{>_lines}}: no value's name starts with "_".
    const std::string_view partial_name = file.substr(6, file.size() - 6 - 9);
    with_partials.set(std::string(partial_name), std::string(kDeskFiles[i].text));
  }
  return page.render(with_partials);
}

std::string framed(std::string_view title, const std::string& body) {
  Values values;
  values.set("title", std::string(title));
  values.set("body", body);
  return render("frame", values);
}

std::string message_page(std::string_view title, std::string_view text, bool refusal, bool alert) {
  Values values;
  values.set(refusal ? "refusal" : "text", std::string(text));
  if (alert) values.set("alert", true);
  return framed(title, render("message", values));
}

}  // namespace halvercott::tools
