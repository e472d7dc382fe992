// `halvercott-books FILE serve [--port N]`: the desk, served on 127.0.0.1 alone while the store is
// held open. The HTTP server is the kept library's; every request passes the desk's checks
// (desk_checks.hpp) before its route (desk_routes_*.cpp) writes a page.
#include "desk/desk_connections.hpp"  // first: on Windows, httplib brings winsock2.h first

#if !defined(_WIN32)
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "desk/browser.hpp"
#include "desk/desk.hpp"
#include "desk/desk_checks.hpp"
#include "desk/desk_context.hpp"
#include "desk/desk_files.hpp"

namespace halvercott::tools {

namespace {

#if defined(_WIN32)
// The desk being served, for the console's handler to stop.
std::atomic<httplib::Server*> serving_desk{nullptr};

BOOL WINAPI stop_serving(DWORD) {
  if (httplib::Server* server = serving_desk.load()) server->stop();
  return TRUE;
}
#endif

// Serves `server` until it is stopped by an interrupt or a termination (Ctrl-C, Ctrl-Break or
// the console closed on Windows), saying first where the desk is open. Whether it served.
bool serve_until_stopped(DeskServer& server, const std::function<void()>& say_open) {
#if defined(_WIN32)
  serving_desk.store(&server);
  ::SetConsoleCtrlHandler(stop_serving, TRUE);
  say_open();
  const bool served = server.serve();
  ::SetConsoleCtrlHandler(stop_serving, FALSE);
  serving_desk.store(nullptr);
#else
  // The signals wait for a thread of their own, which stops the server.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread stopper([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.stop();
  });
  say_open();
  const bool served = server.serve();
  pthread_kill(stopper.native_handle(), SIGTERM);  // when the server stopped of its own accord
  stopper.join();
#endif
  return served;
}

}  // namespace

int serve_desk(BookStore& store, const std::string& path, std::optional<int> port_asked,
               const std::optional<std::string>& owner, bool open_link) {
  // The link printed signs in the owner who started the desk: a user of the books named so, or
  // the file's owner, as the command-line tool is trusted.
  BookUser opener{owner.value_or("owner"), Role::kOwner};
  const std::vector<BookUser> users = store.users().value_or(std::vector<BookUser>());
  if (!owner) {
    // Not named: the books' first owner, when they have users.
    const auto first = std::ranges::find(users, Role::kOwner, &BookUser::role);
    if (first != users.end()) opener = *first;
  } else {
    const auto named = std::ranges::find(users, *owner, &BookUser::name);
    if (!users.empty() && (named == users.end() || named->role != Role::kOwner)) {
      std::cerr << "halvercott-books: the desk is started by an owner; " << *owner
                << " is not one of these books' owners\n";
      return 2;
    }
  }
  SignIns sign_ins(system_wall_clock(), opener);
  DeskServer server(std::size_t{1} << 20);
  int port = port_asked.value_or(0);
  const bool bound = port == 0 ? (port = server.bind_to_any_port("127.0.0.1")) > 0
                               : server.bind_to_port("127.0.0.1", port);
  if (!bound) {
    std::cerr << "halvercott-books: cannot serve the desk on 127.0.0.1"
              << (port_asked ? ":" + std::to_string(*port_asked) : std::string()) << "\n";
    return 1;
  }
  const DeskChecks checks(sign_ins, port);
  GstSummaries gst(store);
  Desk desk{store,
            path,
            sign_ins,
            store.ledger(),
            [&store](std::string_view name) { return store.setting(name); },
            checks,
            gst};
  server.set_pre_routing_handler(
      [&checks](const httplib::Request& request, httplib::Response& response) {
        return checks.check(request, response);
      });
  server.Get("/desk.css", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(desk_file("desk.css")), "text/css; charset=utf-8");
  });
  server.Get("/desk.js", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(desk_file("desk.js")), "text/javascript; charset=utf-8");
  });
  add_book_routes(server, desk);
  add_voucher_routes(server, desk);
  add_report_routes(server, desk);
  add_audit_routes(server, desk);
  add_people_routes(server, desk);
  add_e_way_routes(server, desk);
  add_gstr2b_routes(server, desk);

  const bool served = serve_until_stopped(server, [&] {
    const std::string link =
        "http://" + checks.own_address() + "/open?token=" + sign_ins.link_token();
    std::cout << "The desk for " << path << " is open at " << link << "\n"
              << "The link signs in " << opener.name
              << ", the owner, once; everyone else signs in with their name and password.\n"
              << "While the desk holds the books, other commands on " << path
              << " are refused as open in another process; stop the desk (Ctrl-C) to run them.\n"
              << std::flush;
    if (open_link && !open_in_browser(link)) {
      std::cout << "No browser could be asked to open the link; open it in one.\n" << std::flush;
    }
  });
  if (served) std::cout << "The desk for " << path << " has stopped.\n" << std::flush;
  return served ? 0 : 1;
}

}  // namespace halvercott::tools
