#include "desk/desk_checks.hpp"

#if defined(_WIN32)
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

#include <cerrno>

namespace halvercott::tools {

namespace {

constexpr const char* kCookie = "halvercott_desk";

// The value of cookie `name` in the request's Cookie headers, or "".
std::string cookie_of(const httplib::Request& request, std::string_view name) {
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    std::string_view cookies = header;
    while (!cookies.empty()) {
      const std::size_t end = cookies.find(';');
      std::string_view pair = cookies.substr(0, end);
      while (pair.starts_with(' ')) pair.remove_prefix(1);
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

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
#if defined(_WIN32)
  if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(raw.data()), static_cast<ULONG>(bytes),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return {};
  }
#else
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
#endif
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
  }
  return differ == 0;
}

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

DeskChecks::DeskChecks(std::string session_token, std::string form_token, int port)
    : session_(std::move(session_token)),
      form_(std::move(form_token)),
      own_("127.0.0.1:" + std::to_string(port)),
      own_name_("localhost:" + std::to_string(port)) {}

httplib::Server::HandlerResponse DeskChecks::check(const httplib::Request& request,
                                                   httplib::Response& response) const {
  using Handled = httplib::Server::HandlerResponse;
  secure(response);
  const std::string host = request.get_header_value("Host");
  if (request.get_header_value_count("Host") != 1 || (host != own_ && host != own_name_)) {
    refuse(response, 403, "This desk answers at its own address alone.");
    return Handled::Handled;
  }
  if (request.method != "GET" && request.method != "POST") {
    refuse(response, 405, "The desk takes GET and POST alone.");
    return Handled::Handled;
  }
  if (request.path == "/open" && request.method == "GET") {
    if (!same_secret(request.get_param_value("token"), session_)) {
      refuse(response, 403, "Open the desk with the address it printed when it started.");
      return Handled::Handled;
    }
    response.set_header("Set-Cookie", std::string(kCookie) + "=" + session_ +
                                          "; HttpOnly; SameSite=Strict; Path=/");
    response.set_redirect("/", 303);
    return Handled::Handled;
  }
  if (!same_secret(cookie_of(request, kCookie), session_)) {
    refuse(response, 403, "Open the desk with the address it printed when it started.");
    return Handled::Handled;
  }
  // A change's form token is read with its body, by the form's handler (from_own_form).
  const std::string origin = request.get_header_value("Origin");
  if (request.method == "POST" && !origin.empty() && origin != "http://" + host) {
    refuse(response, 403, "A change must come from the desk's own form.");
    return Handled::Handled;
  }
  return Handled::Unhandled;
}

bool DeskChecks::from_own_form(const httplib::Request& request, httplib::Response& response) const {
  if (same_secret(request.get_param_value("csrf"), form_)) return true;
  refuse(response, 403, "A change must come from the desk's own form.");
  return false;
}

}  // namespace halvercott::tools
