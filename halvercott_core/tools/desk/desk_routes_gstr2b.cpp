// The desk's routes of GSTR-2B: the month's matching with the purchase register, the portal's
// file kept, and two documents paired by hand.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "desk/desk_context.hpp"
#include "desk/pages_gstr2b.hpp"
#include "desk/signed_in.hpp"
#include "halvercott/entry/gstr2b.hpp"

namespace halvercott::tools {

void add_gstr2b_routes(httplib::Server& server, Desk& desk) {
  Ledger& ledger = desk.ledger;
  // Matches the month anew each time it is called, so a page shown after a file is kept or a pair
  // is made reflects it. `refusal` is empty when there is nothing to report.
  const auto page = [&](int year, int month, std::string_view refusal) {
    return gstr2b_page(reconcile_gstr2b(ledger, desk.settings, year, month), year, month,
                       desk.checks.form_token(), refusal);
  };
  // A maker of writers: each post calls it to get a callback holding a copy of that request's user
  // name. The name can't be read out here, since this runs once, before anyone's request, and the
  // changes must carry the name of whoever posted.
  const auto writer = [&desk] {
    return [&desk, user = signed_in_now()->user.name](const std::string& name,
                                                      const std::string& value) {
      return desk.store.change_setting(name, value, user);
    };
  };
  server.Get("/reports/gstr2b",
             [&, page](const httplib::Request& request, httplib::Response& response) {
               const auto [year, month] = month_asked(request);
               html_page(response, page(year, month, ""));
             });
  server.Post("/reports/gstr2b", [&, page, writer](const httplib::Request& request,
                                                   httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::optional<std::string> gstin = desk.settings("gst.gstin");
    // Without the shop's GSTIN nothing is read or kept. The failure is given the same type as a
    // refused file, so one branch below answers both.
    const Result<Gstr2b> kept =
        gstin ? keep_gstr2b(desk.settings, writer(), *gstin, request.get_param_value("json"))
              : Result<Gstr2b>(
                    fail(ErrorKind::kNotFound, "gst.gstin is not set (the shop's own GSTIN)"));
    if (!kept) {
      // A refused file yields no month, so the page falls back to the month the request names. A
      // kept file is shown under its own month, whatever page it was sent from.
      const auto [year, month] = month_asked(request);
      html_page(response, page(year, month, kept.error().message()), 422);
      return;
    }
    // The period in the link is the setting's key without its first seven characters, so the shape
    // of the key and this count must change together.
    response.set_redirect(
        "/reports/gstr2b?period=" + gstr2b_setting(kept->year, kept->month).substr(7), 303);
  });
  server.Post("/reports/gstr2b/pair", [&, page, writer](const httplib::Request& request,
                                                        httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const auto [year, month] = month_asked(request);
    // The voucher by its number: the one standing voucher filed under it.
    std::vector<std::uint64_t> standing;
    // A number can bring back several filed vouchers. Cancelled ones are passed over, so one
    // cancelled and one standing still gives a single match.
    for (const FiledVoucher& filed : ledger.vouchers_with_id(request.get_param_value("voucher"))) {
      if (!filed.cancelled) standing.push_back(filed.leaf.index);
    }
    // Pairs only when exactly one voucher stands: with none, or with two under the same number, it
    // refuses rather than choose. `front()` is reached only in the case of one.
    const Status paired = standing.size() == 1
                              ? pair_gstr2b(ledger, desk.settings, writer(), year, month,
                                            request.get_param_value("gstin"),
                                            request.get_param_value("number"), standing.front())
                              : fail(ErrorKind::kNotFound, "no one voucher stands under " +
                                                               request.get_param_value("voucher"));
    // Both kinds of failure, no single voucher and a pair refused, end here, with the month's page
    // shown again.
    if (!paired) {
      html_page(response, page(year, month, paired.error().message()), 422);
      return;
    }
    response.set_redirect("/reports/gstr2b?period=" + request.get_param_value("period"), 303);
  });
}

}  // namespace halvercott::tools
