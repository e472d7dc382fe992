// How the desk writes its pages: each page a template, pages/NAME.mustache, filled with the
// values its page function makes from the library's answers. The template library escapes every
// value as HTML where it is put ({{name}}); the one place raw HTML goes in ({{{body}}}) is the
// frame, which takes the page's body rendered from its own template. The partials
// pages/_NAME.mustache are there for every page as {{>_NAME}}.
#pragma once

#include <kainjow/mustache.hpp>

#include <string>
#include <string_view>

namespace halvercott::tools {

using Values = kainjow::mustache::data;

// An empty list of values, to push_back each item onto.
[[nodiscard]] inline Values value_list() { return Values(Values::type::list); }

// Page `name`'s template (pages/NAME.mustache) filled with `values`.
[[nodiscard]] std::string render(std::string_view name, const Values& values);

// A whole page: the desk's menu, `title` as its heading, and `body`, a page's template rendered.
[[nodiscard]] std::string framed(std::string_view title, const std::string& body);

// A page of one message: `refusal` as a refusal (with `alert`, said to assistive technology at
// once), or else `text` as a paragraph.
[[nodiscard]] std::string message_page(std::string_view title, std::string_view text, bool refusal,
                                       bool alert = false);

}  // namespace halvercott::tools
