// The desk's routes of its people: signing in and out, the owner's page of users, and the
// owner's backup of the books, downloaded while they are in use.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "desk/desk_context.hpp"
#include "desk/page.hpp"
#include "desk/pages_users.hpp"
#include "desk/signed_in.hpp"
#include "halvercott/ledger/book_dates.hpp"

namespace halvercott::tools {

void add_people_routes(httplib::Server& server, Desk& desk) {
  server.Get("/sign-in", [](const httplib::Request&, httplib::Response& response) {
    html_page(response, sign_in_page(""));
  });
  server.Post("/sign-in", [&desk](const httplib::Request& request, httplib::Response& response) {
    // A failed sign-in returns before any cookie is set and shows the form again with the reason.
    const Result<SignedIn> signed_in = desk.sign_ins.sign_in(
        desk.store, request.get_param_value("name"), request.get_param_value("password"));
    if (!signed_in) {
      html_page(response, sign_in_page(std::string(signed_in.error().message()) + "."), 403);
      return;
    }
    // The browser is handed the new session here and sends it back with later requests, beginning
    // with the redirect to the front page.
    response.set_header("Set-Cookie", session_cookie(signed_in->session));
    response.set_redirect("/", 303);
  });
  server.Post("/sign-out", [&desk](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    // The session is ended on the desk's side first; dropping the cookie alone would leave it open
    // to whoever still held its value.
    desk.sign_ins.sign_out(signed_in_now()->session);
    // An empty value with Max-Age=0 tells the browser to discard the cookie at once.
    response.set_header("Set-Cookie", session_cookie("") + "; Max-Age=0");
    response.set_redirect("/sign-in", 303);
  });
  server.Get("/users", [&desk](const httplib::Request&, httplib::Response& response) {
    html_page(response, users_page(desk.store, "", ""));
  });
  server.Post("/users/new", [&desk](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::string name = request.get_param_value("name");
    const std::optional<Role> role = role_named(request.get_param_value("role"));
    // An unknown or missing role stops here without calling the store. It also means that a user
    // who was added had a role, which the message below relies on when it reads `*role`.
    const Status added = role
                             ? desk.store.add_user(name, *role, request.get_param_value("password"))
                             : Status(fail(ErrorKind::kInvalidArgument, "choose a role"));
    if (!added) {
      html_page(
          response,
          users_page(desk.store, "", "Not added: " + std::string(added.error().message()) + "."),
          422);
      return;
    }
    html_page(
        response,
        users_page(desk.store, "Added " + name + ", " + std::string(role_text(*role)) + ".", ""));
  });
  server.Post(
      "/users/remove", [&desk](const httplib::Request& request, httplib::Response& response) {
        if (!desk.checks.from_own_form(request, response)) return;
        const std::string name = request.get_param_value("name");
        // Removal takes two posts. Until one says "yes", nothing changes and the answer is a
        // question, which carries the name along so that the second post removes the same user.
        if (request.get_param_value("confirmed") != "yes") {
          html_page(response, confirm_page({"Remove a user",
                                            "Remove " + name + "? They can no longer sign in.",
                                            "/users/remove",
                                            "Remove " + name,
                                            "Keep " + name,
                                            "/users",
                                            {{"name", name}}}));
          return;
        }
        if (Status removed = desk.store.remove_user(name); !removed) {
          html_page(response,
                    users_page(desk.store, "",
                               "Not removed: " + std::string(removed.error().message()) + "."),
                    422);
          return;
        }
        // Only after the store has let the user go. Sessions are held apart from the store's
        // users, so one already open has to be ended too; ending it before the removal would leave
        // a moment to sign in again.
        desk.sign_ins.sign_out_user(name);
        html_page(response, users_page(desk.store, "Removed " + name + ".", ""));
      });
  // The books as they stand, through the store's online backup, to a file of the desk's own
  // beside the books, then sent and removed.
  server.Get("/backup", [&desk](const httplib::Request&, httplib::Response& response) {
    const std::string name = "books-" + day_text(day_of(now_ms())) + ".backup";
    // The random part keeps two downloads made at once from writing to the same file.
    const std::string at = desk.path + ".download-" + random_hex(8);
    const Result<BackupManifest> taken = desk.store.back_up(at);
    if (!taken) {
      html_page(response, message_page("No backup", taken.error().message(), true, true), 500);
      return;
    }
    // The inner block closes the stream before the file is removed, since Windows does not
    // ordinarily delete a file that is still open. The whole backup is held in memory from here
    // until it is sent.
    std::string bytes;
    {
      // Binary, so that Windows doesn't translate line ends and spoil the database.
      std::ifstream in(at, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // With an error code given, `remove` reports a failure instead of throwing, so a file that
    // can't be deleted doesn't cost the user the download.
    std::error_code ignored;
    std::filesystem::remove(at, ignored);
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    response.set_content(std::move(bytes), "application/vnd.sqlite3");
  });
}

}  // namespace halvercott::tools
