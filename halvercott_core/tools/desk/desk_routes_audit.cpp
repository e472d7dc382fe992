// The desk's routes of the audit: what the chain holds, the file's chain checked on demand, and
// the books closed and reopened.
#include "desk/desk_context.hpp"
#include "desk/pages_audit.hpp"
#include "desk/pages_users.hpp"
#include "desk/signed_in.hpp"

namespace halvercott::tools {

namespace {

// Every answer of these routes but the question before reopening goes through here, so the page is
// read afresh after a check or a change. If the checkpoints cannot be read, the page is still
// shown, with an empty list of them.
void show_audit(Desk& desk, httplib::Response& response, std::string_view notice, int status) {
  const Result<std::vector<std::string>> signed_notes = desk.store.checkpoints();
  html_page(response,
            audit_page(desk.ledger, desk.store.bus().spine(),
                       signed_notes ? *signed_notes : std::vector<std::string>{}, notice,
                       desk.checks.form_token()),
            status);
}

}  // namespace

// The handlers keep references to the desk and run long after this returns, so the desk must
// outlive the server.
void add_audit_routes(httplib::Server& server, Desk& desk) {
  server.Get("/audit", [&](const httplib::Request&, httplib::Response& response) {
    show_audit(desk, response, "", 200);
  });
  server.Post("/audit/check", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    // Every leaf's text read back from the file and checked against the digest the books hold.
    const Result<std::vector<AuditLeaf>> leaves = desk.store.bus().spine().read_leaves();
    // A chain that does not hold is answered with 500, being a fault of the file and not of the
    // request; what a person typed wrongly gets 422 below.
    if (!leaves) {
      show_audit(desk, response,
                 "The file's chain does not hold: " + std::string(leaves.error().message()), 500);
      return;
    }
    show_audit(desk, response,
               "The file's chain holds: " + std::to_string(leaves->size()) +
                   " leaves read back, each the leaf the books hold.",
               200);
  });
  server.Post("/audit/close", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::string through = request.get_param_value("through");
    const std::optional<BookDay> day = read_day(through);
    // An empty date is a request to open the books altogether. A date that cannot be read must be
    // refused here, or a slip of typing would leave `day` empty and be taken for that request.
    if (!through.empty() && !day) {
      show_audit(desk, response, "Not closed: the date is a day, DD-MM-YYYY.", 422);
      return;
    }
    // Reopening days lets their vouchers change again: asked first.
    const std::optional<BookDay> closed_now = desk.ledger.closed_through();
    // Only moving the closed day back, or removing it, needs the answer. With the books closed
    // through 31-03-2025, asking for 28-02-2025 or for no day brings up the question, while
    // 30-04-2025, or the same day again, goes straight on.
    if (closed_now && (!day || *day < *closed_now) &&
        request.get_param_value("confirmed") != "yes") {
      // Nothing has changed yet. The typed date goes along with the question, so that the
      // confirmed post names the same day and runs through the same checks again.
      html_page(response,
                confirm_page({"Reopen the books",
                              "Reopen the days after " + (day ? indian_day_text(*day) : "none") +
                                  " up to " + indian_day_text(*closed_now) +
                                  "? Their vouchers may be posted, altered and cancelled again.",
                              "/audit/close",
                              "Reopen them",
                              "Keep them closed",
                              "/audit",
                              {{"through", through}}}));
      return;
    }
    // One call both closes and reopens: a day closes the books through it, and no day opens them.
    // It is made under the name of whoever is signed in, so this route needs someone signed in.
    if (Status closed = desk.ledger.close_books(day, signed_in_now()->user.name); !closed) {
      show_audit(desk, response, "Not closed: " + std::string(closed.error().message()), 422);
      return;
    }
    show_audit(desk, response,
               day ? "The books are closed through " + indian_day_text(*day) + "."
                   : std::string("The books are open."),
               200);
  });
}

}  // namespace halvercott::tools
