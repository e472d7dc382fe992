/*
 * Builds the pages about who is using the desk: sign-in, the refusal for a role, the list of users
 * and the question before a change. Each function fills a Values tree for its template and wraps
 * the result in the common frame, except the refusal, which is a plain message page. The signed-in
 * user is not passed in but read through signed_in_now, so the pages that use it depend on the
 * request being served. Role names and their descriptions come from role_text and role_may.
 */
#include "desk/pages_users.hpp"

#include "desk/page.hpp"
#include "desk/signed_in.hpp"

namespace halvercott::tools {

namespace {

// Empty when nobody is signed in, so callers needn't test for that first.
std::string form_token_now() { return signed_in_now() ? signed_in_now()->form_token : ""; }

// Names everyone who meets the need, not just the role asked for: a page for accountants is open
// to the owner as well.
std::string a_role(Role needed) {
  switch (needed) {
    case Role::kOwner: return "the owner";
    case Role::kAccountant: return "an accountant or the owner";
    case Role::kCounter: return "anyone signed in";
  }
  // Reached only by a value outside the listed roles. Without a default case, a compiler can warn
  // when a new role is left out of the switch.
  return "";
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view role_may(Role role) {
  switch (role) {
    case Role::kCounter: return "sales, receipts, printing invoices, reading the day book";
    case Role::kAccountant: return "every entry, alteration, cancellation, closing and report";
    case Role::kOwner: return "everything: users, settings and backups too";
  }
  return "";
}

std::string sign_in_page(std::string_view message) {
  Values values;
  if (!message.empty()) values.set("message", std::string(message));
  return framed("Sign in", render("sign_in", values));
}

std::string not_for_role_page(Role needed) {
  const std::optional<SignedIn>& who = signed_in_now();
  // With nobody signed in this sentence is left out, and the page says only whom it is for and
  // what to do.
  const std::string by = who ? who->user.name + " signs in as " +
                                   std::string(role_text(who->user.role)) + ", who may do " +
                                   std::string(role_may(who->user.role)) + "."
                             : std::string();
  return message_page("Not for this role",
                      "This is for " + a_role(needed) + ". " + by +
                          " Ask the owner, or sign in as someone who may.",
                      true, true);
}

std::string users_page(const BookStore& store, std::string_view notice, std::string_view refusal) {
  Values values;
  const std::string csrf = form_token_now();
  values.set("csrf", csrf);
  if (!notice.empty()) values.set("notice", std::string(notice));
  if (!refusal.empty()) values.set("refusal", std::string(refusal));
  Values users = value_list();
  // A failed read and an empty store both leave "users" unset; the roles and the token are set
  // either way.
  if (const Result<std::vector<BookUser>> all = store.users()) {
    for (const BookUser& user : *all) {
      Values row;
      row.set("name", user.name);
      row.set("role", std::string(role_text(user.role)));
      row.set("may", std::string(role_may(user.role)));
      row.set("csrf", csrf);
      users.push_back(row);
    }
  }
  if (!users.is_empty_list()) values.set("users", users);
  Values roles = value_list();
  // Written out by hand, so a new role must be added here before the form can offer it. The code
  // is the bare role text, while the title adds what the role may do.
  for (const Role role : {Role::kCounter, Role::kAccountant, Role::kOwner}) {
    Values option;
    option.set("code", std::string(role_text(role)));
    option.set("title", std::string(role_text(role)) + ": " + std::string(role_may(role)));
    roles.push_back(option);
  }
  values.set("roles", roles);
  return framed("Users", render("users", values));
}

std::string confirm_page(const Confirmation& asked) {
  Values values;
  values.set("question", asked.question);
  values.set("action", asked.action);
  values.set("yes", asked.yes);
  values.set("no", asked.no);
  values.set("back", asked.back);
  values.set("csrf", form_token_now());
  Values fields = value_list();
  // Fields keep the caller's order, and a name may occur twice, since they are a list of pairs and
  // not a map.
  for (const auto& [name, value] : asked.fields) {
    Values field;
    field.set("name", name);
    field.set("value", value);
    fields.push_back(field);
  }
  values.set("fields", fields);
  return framed(asked.title, render("confirm", values));
}

}  // namespace halvercott::tools
