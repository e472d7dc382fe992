// The desk's pages of its people: signing in, a refusal for want of a role, the owner's page of
// users, and the question a change asks before it is made.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvercott/store/book_store.hpp"
#include "halvercott/store/book_users.hpp"

namespace halvercott::tools {

// The sign-in form, with `message` (a refusal) when there is one.
[[nodiscard]] std::string sign_in_page(std::string_view message);

// The clear page a request gets when its user's role does not allow it.
[[nodiscard]] std::string not_for_role_page(Role needed);

// The users and their roles, a form to add one, with `notice` or `refusal` said first.
[[nodiscard]] std::string users_page(const BookStore& store, std::string_view notice,
                                     std::string_view refusal);

// What a role may do, in a few words.
[[nodiscard]] std::string_view role_may(Role role);

// A question before a change: `question`, a button `yes` posting `fields` (and confirmed=yes)
// to `action`, and a link `no` back to `back`.
struct Confirmation {
  std::string title, question, action, yes, no, back;
  std::vector<std::pair<std::string, std::string>> fields;
};
[[nodiscard]] std::string confirm_page(const Confirmation& asked);

}  // namespace halvercott::tools
