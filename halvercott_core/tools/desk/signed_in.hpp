// Who made the request being answered: set by the desk's checks before its route, on the thread
// that answers it, and read by the pages (the frame names the user) and the routes (a change
// names its user, a form carries the session's token).
#pragma once

#include <optional>
#include <string>

#include "halvercott/store/sign_ins.hpp"

namespace halvercott::tools {

// The session of the request this thread is answering; nothing for one signed in to no session
// (the sign-in page, the stylesheet).
[[nodiscard]] const std::optional<SignedIn>& signed_in_now();
void set_signed_in_now(std::optional<SignedIn> who);

// What the page answering this request says was just done, with a link to it (set by the
// route, shown by the frame): nothing for most pages.
struct Notice {
  std::string text;
  std::string href;
  std::string link;
};
[[nodiscard]] const std::optional<Notice>& notice_now();
void set_notice_now(std::optional<Notice> notice);

// Whether the request's user may do what `needed` may.
[[nodiscard]] inline bool now_allowed(Role needed) {
  return signed_in_now() && role_allows(signed_in_now()->user.role, needed);
}

}  // namespace halvercott::tools
