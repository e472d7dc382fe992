// Who is signed in to the books' desk. A sign-in is a session: a random id (the browser's
// cookie), the user, and a form token of its own that every change must carry. A session ends
// after an idle hour, or when signed out. Five failed sign-ins in a row lock a name for a
// minute, whether or not it is a user's. The link printed when the desk starts signs in the
// owner who started it, once.
//
// Example:
//   SignIns sign_ins(system_wall_clock(), {"owner", Role::kOwner});
//   std::cout << "/open?token=" << sign_ins.link_token();
//   Result<SignedIn> opened = sign_ins.open_link(token_from_the_browser);
//   std::optional<SignedIn> who = sign_ins.session(cookie);  // each request
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/clock.hpp"
#include "halvercott/common.hpp"
#include "halvercott/store/book_store.hpp"
#include "halvercott/store/book_users.hpp"

namespace halvercott {

// `bytes` random bytes from the operating system, as hexadecimal.
[[nodiscard]] std::string random_hex(std::size_t bytes);

// Whether `given` is `secret`, in time that does not depend on where they differ.
[[nodiscard]] bool same_secret(std::string_view given, std::string_view secret);

struct SignedIn {
  std::string session;     // 64 hexadecimal digits
  std::string form_token;  // 64 hexadecimal digits
  BookUser user;
};

class SignIns {
 public:
  static constexpr std::int64_t kIdleMs = 60 * 60 * 1000;  // a session ends an idle hour on
  static constexpr std::int64_t kLockMs = 60 * 1000;       // a locked name waits a minute
  static constexpr int kTries = 5;                         // failures in a row that lock it

  // Sessions stamped by `clock`; the link signs in `opener`.
  SignIns(WallClock clock, BookUser opener);
  SignIns(const SignIns&) = delete;
  SignIns& operator=(const SignIns&) = delete;
  ~SignIns();

  // The token of the link printed when the desk starts.
  [[nodiscard]] const std::string& link_token() const;

  // A session for the opener, the first time `token` is the link's. Fails with
  // kPermissionDenied, "the desk's link has been used: sign in with your name and password",
  // once it has been, and "not the desk's link" for another token.
  [[nodiscard]] Result<SignedIn> open_link(std::string_view token);

  // A session for the user `name` of `store`, when `password` is theirs. Fails with
  // kUnavailable, "NAME is locked for a minute after five failed sign-ins", while it is, and
  // with the store's kPermissionDenied otherwise (each failure counted).
  [[nodiscard]] Result<SignedIn> sign_in(const BookStore& store, std::string_view name,
                                         std::string_view password);

  // The session of `id`, its idle time begun again; nothing when there is none or it was idle
  // an hour (then it is ended).
  [[nodiscard]] std::optional<SignedIn> session(std::string_view id);

  // Ends the session of `id`, if there is one; and every session of the user `name`.
  void sign_out(std::string_view id);
  void sign_out_user(std::string_view name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace halvercott
