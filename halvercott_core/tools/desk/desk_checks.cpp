/*
 * Screens a request before its route runs, and settles who is asking and whether their role allows
 * the path. The checks go in a fixed order: the address asked for, the method, the origin, the
 * owner's link, the paths open without a session, then the session and its role. The first to fail
 * writes its answer and ends the request there. A request for a page behind the sign-in goes on
 * with its session set as the current one, and form_token and from_own_form later read the token
 * from that session.
 */
#include "desk/desk_checks.hpp"

#include "desk/pages_users.hpp"
#include "desk/signed_in.hpp"

namespace halvercott::tools {

namespace {

// The value of cookie `name` in the request's Cookie headers, or "".
std::string cookie_of(const httplib::Request& request, std::string_view name) {
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    // The views below point into `header`, so the value found is copied into a string before it is
    // returned.
    std::string_view cookies = header;
    while (!cookies.empty()) {
      const std::size_t end = cookies.find(';');
      std::string_view pair = cookies.substr(0, end);
      while (pair.starts_with(' ')) pair.remove_prefix(1);
      // The '=' must follow the name directly: "halvercott_desk2=x" does not match
      // "halvercott_desk", as '2' stands where '=' should. The size test comes first, so that the
      // index stays inside the pair.
      if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
        return std::string(pair.substr(name.size() + 1));
      }
      if (end == std::string_view::npos) break;
      cookies.remove_prefix(end + 1);
    }
  }
  return {};
}

}  // namespace

void secure(httplib::Response& response) {
  response.set_header(
      "Content-Security-Policy",
      "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self'; "
      "img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  response.set_header("X-Frame-Options", "DENY");
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Referrer-Policy", "same-origin");
  response.set_header("Cache-Control", "no-store");
}

void refuse(httplib::Response& response, int status, std::string_view why) {
  response.status = status;
  response.set_content(std::string(why) + "\n", "text/plain; charset=utf-8");
}

std::string session_cookie(std::string_view session) {
  // With neither Expires nor Max-Age given, the browser treats it as a session cookie. HttpOnly
  // keeps page scripts from reading it.
  return std::string(kSessionCookie) + "=" + std::string(session) +
         "; HttpOnly; SameSite=Strict; Path=/";
}

Role role_needed(std::string_view method, std::string_view path) {
  // Matches whole path segments: "/users", "/users/3" and "/users.csv" are under "/users", but
  // "/usersx" is not.
  const auto under = [&path](std::string_view root) {
    return path == root || (path.starts_with(root) && path.size() > root.size() &&
                            (path[root.size()] == '/' || path[root.size()] == '.'));
  };
  if (under("/users") || under("/backup")) return Role::kOwner;
  if (under("/trial-balance") || under("/reports") || under("/audit") || under("/e-way-bills")) {
    return Role::kAccountant;
  }
  // An account's statement is a report; the list of accounts the counter reads to find a party.
  if (path.starts_with("/accounts/") || path.starts_with("/parties/")) return Role::kAccountant;
  // "/vouchers/12/alter" needs an accountant, while "/vouchers/12" falls through to the counter's
  // role.
  if (path.starts_with("/vouchers/") && (path.ends_with("/alter") || path.ends_with("/cancel"))) {
    return Role::kAccountant;
  }
  (void)method;
  // A path not named above lands here, so a new route that needs a higher role must be added to
  // the tests above.
  return Role::kCounter;
}

DeskChecks::DeskChecks(SignIns& sign_ins, int port)
    : sign_ins_(sign_ins),
      own_("127.0.0.1:" + std::to_string(port)),
      own_name_("localhost:" + std::to_string(port)) {}

httplib::Server::HandlerResponse DeskChecks::check(const httplib::Request& request,
                                                   httplib::Response& response) const {
  using Handled = httplib::Server::HandlerResponse;
  // Cleared before the first return, so that a refused request or an open path leaves no earlier
  // session or notice set.
  set_signed_in_now(std::nullopt);
  set_notice_now(std::nullopt);
  secure(response);
  const std::string host = request.get_header_value("Host");
  // The count matters because get_header_value gives one value: a second Host header would
  // otherwise go unnoticed. A missing one counts 0 and is refused too.
  if (request.get_header_value_count("Host") != 1 || (host != own_ && host != own_name_)) {
    refuse(response, 403, "This desk answers at its own address alone.");
    return Handled::Handled;
  }
  if (request.method != "GET" && request.method != "POST") {
    refuse(response, 405, "The desk takes GET and POST alone.");
    return Handled::Handled;
  }
  // A change's form token is read with its body, by the form's handler (from_own_form).
  const std::string origin = request.get_header_value("Origin");
  if (request.method == "POST" && !origin.empty() && origin != "http://" + host) {
    refuse(response, 403, "A change must come from the desk's own form.");
    return Handled::Handled;
  }
  // Comes before the session lookup, since whoever follows the link has no session yet.
  if (request.path == "/open" && request.method == "GET") {
    const Result<SignedIn> opened = sign_ins_.open_link(request.get_param_value("token"));
    if (!opened) {
      response.status = 403;
      response.set_content(sign_in_page(std::string(opened.error().message()) + "."),
                           "text/html; charset=utf-8");
      return Handled::Handled;
    }
    response.set_header("Set-Cookie", session_cookie(opened->session));
    response.set_redirect("/", 303);
    return Handled::Handled;
  }
  // Without this the redirect to /sign-in below would lead back to itself.
  if (request.path == "/sign-in" || request.path == "/desk.css" || request.path == "/desk.js") {
    return Handled::Unhandled;
  }
  std::optional<SignedIn> who = sign_ins_.session(cookie_of(request, kSessionCookie));
  if (!who) {
    if (request.method == "GET") {
      response.set_redirect("/sign-in", 303);
    } else {
      response.status = 403;
      response.set_content(sign_in_page("Sign in first: the desk does not know who sent that."),
                           "text/html; charset=utf-8");
    }
    return Handled::Handled;
  }
  // Must come before the role test, which reads the current session through now_allowed.
  set_signed_in_now(std::move(who));
  if (const Role needed = role_needed(request.method, request.path); !now_allowed(needed)) {
    response.status = 403;
    response.set_content(not_for_role_page(needed), "text/html; charset=utf-8");
    return Handled::Handled;
  }
  return Handled::Unhandled;
}

bool DeskChecks::from_own_form(const httplib::Request& request, httplib::Response& response) const {
  // Without a session the token is empty, and a request with no csrf parameter would compare equal
  // to it, so an empty token is turned down first.
  if (!form_token().empty() && same_secret(request.get_param_value("csrf"), form_token())) {
    return true;
  }
  refuse(response, 403, "A change must come from the desk's own form.");
  return false;
}

const std::string& DeskChecks::form_token() const {
  // Static, so that the reference returned outlives the call.
  static const std::string kNone;
  return signed_in_now() ? signed_in_now()->form_token : kNone;
}

}  // namespace halvercott::tools
