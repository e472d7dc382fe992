// The desk's routes of e-way bills: the period's consignments, a sale's file for the portal, and
// the number the portal gave it kept.
#include <charconv>
#include <string>

#include "desk/desk_context.hpp"
#include "desk/pages_e_way.hpp"
#include "desk/pages_users.hpp"
#include "desk/signed_in.hpp"
#include "halvercott/entry/e_way_bills.hpp"
#include "halvercott/gst/e_way_bill.hpp"

namespace halvercott::tools {

namespace {

// The days asked, this month to today by default.
std::pair<std::int64_t, std::int64_t> days_of(const httplib::Request& request) {
  // Today is read once, so both defaults come from the same day. Each end falls back by itself:
  // asked on the 17th with neither parameter, the span runs from the first millisecond of the 1st
  // to the last of the 17th.
  const BookDay today = day_of(now_ms());
  return {first_ms(day_param(request, "from", BookDay{today.year, today.month, 1})),
          last_ms(day_param(request, "to", today))};
}

}  // namespace

// The handlers run after this call has returned. `page`, a local, is therefore copied into each of
// them, while the desk and its ledger are held by reference and must outlive the serving.
void add_e_way_routes(httplib::Server& server, Desk& desk) {
  Ledger& ledger = desk.ledger;
  // Builds the list afresh for the request's own period. The refusals below use it too, so a
  // refused bill shows its reason over the consignments, not on a bare page.
  const auto page = [&](const httplib::Request& request, std::string_view refusal) {
    const auto [from_ms, to_ms] = days_of(request);
    return e_way_bills_page(e_way_consignments(ledger, desk.settings, from_ms, to_ms), from_ms,
                            to_ms, desk.checks.form_token(), refusal);
  };
  server.Get("/e-way-bills",
             [&, page](const httplib::Request& request, httplib::Response& response) {
               html_page(response, page(request, ""));
             });
  server.Get(R"(/e-way-bills/(\d+)\.json)", [&, page](const httplib::Request& request,
                                                      httplib::Response& response) {
    EWayTransport transport;
    const std::string distance = request.get_param_value("distance");
    // The result isn't looked at: text that doesn't begin with a number, or is empty, leaves the
    // distance as EWayTransport sets it.
    std::from_chars(distance.data(), distance.data() + distance.size(), transport.distance_km);
    transport.vehicle = request.get_param_value("vehicle");
    // A mode missing or not known counts as road.
    transport.mode =
        transport_mode_named(request.get_param_value("mode")).value_or(TransportMode::kRoad);
    // The maker takes a list of leaves; this route names one, so the list holds one.
    const std::uint64_t leaves[] = {leaf_of(request)};
    const Result<std::vector<EWayBill>> bills =
        make_e_way_bills(ledger, desk.settings, leaves, transport);
    if (!bills) {
      html_page(response, page(request, bills.error().message()), 422);
      return;
    }
    // The name is built from the parsed number, not the request's text: leaf 42 gives
    // e-way-bill-42.json.
    response.set_header("Content-Disposition", "attachment; filename=\"e-way-bill-" +
                                                   std::to_string(leaves[0]) + ".json\"");
    response.set_content(e_way_bill_file({bills->front().json}) + "\n", "application/json");
  });
  server.Post(R"(/e-way-bills/(\d+))", [&, page](const httplib::Request& request,
                                                 httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::string user = signed_in_now()->user.name;
    const std::optional<BookDay> until = read_day(request.get_param_value("valid_until"));
    // `until` is read only once it holds a day, so an unreadable date records nothing and its
    // refusal takes the same path as one from the books. The number is kept through the callback,
    // which puts the user's name to each setting written.
    const Status kept =
        until ? record_e_way_bill(
                    ledger,
                    [&](const std::string& name, const std::string& value) {
                      return desk.store.change_setting(name, value, user);
                    },
                    leaf_of(request), request.get_param_value("number"), *until)
              : fail(ErrorKind::kInvalidArgument, "the bill's last day is not a date (DD-MM-YYYY)");
    if (!kept) {
      html_page(response, page(request, kept.error().message()), 422);
      return;
    }
    // A 303 makes the browser fetch the voucher with GET, so reloading that page doesn't post the
    // number again.
    response.set_redirect("/vouchers/" + std::to_string(leaf_of(request)), 303);
  });
}

}  // namespace halvercott::tools
