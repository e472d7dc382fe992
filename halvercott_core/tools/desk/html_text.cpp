/*
 * Builds a whole page by joining the fixed head, menu and heading with the caller's title and
 * body.
 */
#include "desk/html_text.hpp"

#include <string>

namespace halvercott::tools {

std::string page(std::string_view title, std::string_view body) {
  std::string out =
      "<!DOCTYPE html><html lang=\"en-IN\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width\"><title>";
  out += html(title);
  out +=
      " - Halvercott desk</title><link rel=\"stylesheet\" href=\"/desk.css\"><script "
      "src=\"/desk.js\" defer></script></head><body><nav>"
      "<a href=\"/\">Overview</a> <a href=\"/day-book\">Day book</a> <a "
      "href=\"/vouchers/new\">New voucher</a> <a href=\"/invoices/new\">New GST document</a> <a "
      "href=\"/accounts\">Accounts</a> <a "
      "href=\"/trial-balance\">Trial balance</a> <a href=\"/reports\">Reports</a> <a "
      "href=\"/audit\">Audit</a></nav><main><h1>";
  out += html(title);
  out += "</h1>";
  // The title is escaped in both places, but the body goes in as it is, since it holds markup; a
  // caller has to pass the books' text through html() first.
  out += body;
  out += "</main></body></html>";
  return out;
}

}  // namespace halvercott::tools
