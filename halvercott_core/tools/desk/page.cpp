/*
 * Fills the desk's built-in templates and wraps the results in the shared frame. message_page
 * renders its own small template and hands it to framed, which adds the notice and the signed-in
 * user and calls render once more. The notice and user come from notice_now and signed_in_now, not
 * from arguments, so they need to be in place before framed is called.
 */
#include "desk/page.hpp"

#include "desk/desk_files.hpp"
#include "desk/signed_in.hpp"

namespace halvercott::tools {

std::string render(std::string_view name, const Values& values) {
  kainjow::mustache::mustache page{
      std::string(desk_file("pages/" + std::string(name) + ".mustache"))};
  if (!page.is_valid())
    return "The page " + std::string(name) + " is broken: " + page.error_message();
  // Partials go into a copy, so the caller's values stay as they were.
  Values with_partials = values;
  for (std::size_t i = 0; i < kDeskFileCount; ++i) {
    const std::string_view file = kDeskFiles[i].name;
    if (!file.starts_with("pages/_") || !file.ends_with(".mustache")) continue;
    // "pages/_lines.mustache" is {{>_lines}}: no value's name starts with "_".
    const std::string_view partial_name = file.substr(6, file.size() - 6 - 9);
    // For pages/_lines.mustache, 21 characters less 6 for the folder and 9 for the ending leave
    // the 6 of _lines.
    with_partials.set(std::string(partial_name), std::string(kDeskFiles[i].text));
  }
  return page.render(with_partials);
}

std::string framed(std::string_view title, const std::string& body) {
  Values values;
  values.set("title", std::string(title));
  values.set("body", body);
  if (const std::optional<Notice>& notice = notice_now()) {
    Values said;
    said.set("text", notice->text);
    said.set("href", notice->href);
    said.set("link", notice->link);
    values.set("notice", said);
  }
  // The menu is for those signed in, what their role may reach.
  if (const std::optional<SignedIn>& who = signed_in_now()) {
    Values user;
    user.set("name", who->user.name);
    user.set("role", std::string(role_text(who->user.role)));
    user.set("csrf", who->form_token);
    // Left unset when the role falls short, since a mustache section on a missing name shows
    // nothing.
    if (role_allows(who->user.role, Role::kAccountant)) user.set("accountant", true);
    if (role_allows(who->user.role, Role::kOwner)) user.set("owner", true);
    values.set("user", user);
  }
  return render("frame", values);
}

std::string message_page(std::string_view title, std::string_view text, bool refusal, bool alert) {
  Values values;
  values.set(refusal ? "refusal" : "text", std::string(text));
  if (alert) values.set("alert", true);
  return framed(title, render("message", values));
}

}  // namespace halvercott::tools
