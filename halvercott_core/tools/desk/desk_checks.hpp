// The desk's own rules for every request, before any page is written:
//
// - the Host header must name the desk's own address, and be given once, so that a page elsewhere
// cannot
//   reach it through a name made to point at 127.0.0.1;
// - every request but the sign-in page's (and the stylesheet and script) belongs to a session
//   (sign_ins.hpp), whose cookie (HttpOnly, SameSite=Strict) it brings: the address printed
//   opens the owner's session once, at /open; anyone else signs in with a name and password;
// - the session's role allows the page (role_needed); a change's own rule is its route's;
// - a change comes only by POST, with the session's form token, and from the desk's own origin;
// - every answer forbids framing, sniffing, caching and referrers to other sites, and its
//   Content-Security-Policy allows the desk's own script and stylesheet alone (no inline script,
//   nothing from elsewhere); no CORS header is ever sent;
// - nothing of the books is written to a log.
#pragma once

#include <httplib.h>  // on Windows, before anything of the system's: it brings winsock2.h first

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/store/sign_ins.hpp"

namespace halvercott::tools {

// The name of the desk's cookie, which carries the session's id.
inline constexpr std::string_view kSessionCookie = "halvercott_desk";

// The role a request's path needs, before its route's own rule: the users page and backups the
// owner's; entering accounts, altering and cancelling, statements, the trial balance, the
// reports and the audit an accountant's; the rest (the day book, vouchers and tax invoices, the
// forms of new vouchers and documents) a counter's.
[[nodiscard]] Role role_needed(std::string_view method, std::string_view path);

// The desk's sign-ins and address, and the checks made with them.
class DeskChecks {
 public:
  DeskChecks(SignIns& sign_ins, int port);

  // "127.0.0.1:PORT": the address the desk answers at.
  [[nodiscard]] const std::string& own_address() const { return own_; }

  // The checks of every request, as the server's pre-routing handler: Handled (with the
  // refusal, or /open's cookie and redirect written) or Unhandled to go on to its route, the
  // request's session set as signed_in_now(). Every answer gets the headers of `secure`.
  httplib::Server::HandlerResponse check(const httplib::Request& request,
                                         httplib::Response& response) const;

  // Whether a POST carries its session's form token; refused (403) otherwise.
  bool from_own_form(const httplib::Request& request, httplib::Response& response) const;

  // The form token of the request's session ("" for none), for its page's forms.
  [[nodiscard]] const std::string& form_token() const;

 private:
  SignIns& sign_ins_;
  std::string own_;
  std::string own_name_;
};

// The cookie that keeps `session`.
[[nodiscard]] std::string session_cookie(std::string_view session);

// The headers every answer carries.
void secure(httplib::Response& response);

// A refusal in plain text with `status`.
void refuse(httplib::Response& response, int status, std::string_view why);

}  // namespace halvercott::tools
