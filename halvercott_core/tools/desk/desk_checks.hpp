// The desk's own rules for every request, before any page is written:
//
// - the Host header must name the desk's own address, and be given once, so that a page elsewhere
// cannot
//   reach it through a name made to point at 127.0.0.1;
// - the address printed carries a random session token, exchanged at /open for a cookie
//   (HttpOnly, SameSite=Strict) that every other request must bring;
// - a change comes only by POST, with the form's CSRF token, and from the desk's own origin;
// - every answer forbids framing, sniffing, caching and referrers to other sites, and its
//   Content-Security-Policy allows the desk's own script and stylesheet alone (no inline script,
//   nothing from elsewhere); no CORS header is ever sent;
// - nothing of the books is written to a log.
#pragma once

#include <httplib.h>  // on Windows, before anything of the system's: it brings winsock2.h first

#include <cstddef>
#include <string>
#include <string_view>

namespace halvercott::tools {

// `bytes` random bytes from the system, as hexadecimal; empty when the system gives none.
[[nodiscard]] std::string random_hex(std::size_t bytes);

// Whether `given` is `secret`, in time that does not depend on where they differ.
[[nodiscard]] bool same_secret(std::string_view given, std::string_view secret);

// The desk's secrets and address, and the checks made with them.
class DeskChecks {
 public:
  DeskChecks(std::string session_token, std::string form_token, int port);

  [[nodiscard]] const std::string& session_token() const { return session_; }
  [[nodiscard]] const std::string& form_token() const { return form_; }
  // "127.0.0.1:PORT": the address the desk answers at.
  [[nodiscard]] const std::string& own_address() const { return own_; }

  // The checks of every request, as the server's pre-routing handler: Handled (with the
  // refusal, or /open's cookie and redirect written) or Unhandled to go on to its route. Every
  // answer gets the headers of `secure`.
  httplib::Server::HandlerResponse check(const httplib::Request& request,
                                         httplib::Response& response) const;

  // Whether a POST carries the form token its page was given; refused (403) otherwise.
  bool from_own_form(const httplib::Request& request, httplib::Response& response) const;

 private:
  std::string session_;
  std::string form_;
  std::string own_;
  std::string own_name_;
};

// The headers every answer carries.
void secure(httplib::Response& response);

// A refusal in plain text with `status`.
void refuse(httplib::Response& response, int status, std::string_view why);

}  // namespace halvercott::tools
