// The desk's routes of vouchers and documents: a voucher's page and its tax invoice, the forms
// to enter, alter and cancel a voucher, and the GST document's form, its tax worked out as it is
// typed. Every change goes through document entry, as the tool's do.
#include "desk/desk_context.hpp"
#include "desk/page.hpp"
#include "desk/page_values.hpp"
#include "desk/pages_gst_form.hpp"
#include "desk/pages_tax_invoice.hpp"
#include "desk/pages_users.hpp"
#include "desk/pages_vouchers.hpp"
#include "desk/signed_in.hpp"
#include "halvercott/entry/duplicates.hpp"
#include "halvercott/entry/gst_documents.hpp"
#include "text/book_text.hpp"
#include "text/entry_text.hpp"

namespace halvercott::tools {

namespace {

// The leaf of the voucher filed last under `id`, just posted; 0 for none.
std::uint64_t posted_leaf(const Ledger& ledger, const std::string& id) {
  const std::vector<FiledVoucher> filed = ledger.vouchers_with_id(id);
  return filed.empty() ? 0 : filed.back().leaf.index;
}

// Where a saved entry goes: the day book of its day, which says what was saved.
std::string saved_at(const std::string& date, std::uint64_t leaf) {
  return "/day-book?from=" + date + "&to=" + date + "&saved=" + std::to_string(leaf);
}

// What a voucher that looks like `entered` posted twice is, for its form to ask about; "" when
// there is none, or the form says to save it all the same.
std::string duplicate_of(const Desk& desk, const httplib::Request& request,
                         const Voucher& entered) {
  if (request.get_param_value("duplicate_ok") == "yes") return "";
  const std::optional<FiledVoucher> twice = likely_duplicate(desk.ledger, entered);
  if (!twice) return "";
  return "This looks like " + twice->voucher.voucher_id + " of " +
         desk_day(twice->voucher.timestamp_ms) + " entered again: the same party and amount. " +
         "Save again to enter it all the same.";
}

// Whether the signed-in user may enter a voucher of `type` (a counter its sales and receipts);
// the refusal written when not.
bool may_enter(std::string_view type, httplib::Response& response) {
  const bool counter_may = type == "sales" || type == "receipt" || type == "sale";
  if (now_allowed(counter_may ? Role::kCounter : Role::kAccountant)) return true;
  html_page(response, not_for_role_page(Role::kAccountant), 403);
  return false;
}

// The document the GST form gives, its place of supply, when left to the books, the shop's own
// state for a consumer at the counter.
Result<EnteredInvoice> counter_document(const Desk& desk, const InvoiceForm& form) {
  Result<EnteredInvoice> entered = document_of(form);
  if (entered && !entered->place_of_supply) {
    entered->place_of_supply = counter_place_of_supply(desk.ledger, desk.settings, *entered);
  }
  return entered;
}

// The tax of the GST form as the books would post it, as `invoice` prints its figures; or why
// they would refuse it.
Result<std::string> preview_of(const Desk& desk, const InvoiceForm& form,
                               std::uint64_t altering = 0) {
  Result<EnteredInvoice> entered = counter_document(desk, form);
  if (!entered) return fail(ErrorKind::kInvalidArgument, std::string(entered.error().message()));
  const Result<TaxedInvoice> taxed =
      preview_document(desk.ledger, desk.settings, std::move(*entered), altering);
  if (!taxed) return std::unexpected(taxed.error());
  return document_figures(*taxed);
}

// The GST form posted: the document saved, or the form again with the refusal, the books' one
// sentence.
void save_document(Desk& desk, const httplib::Request& request, httplib::Response& response) {
  const InvoiceForm form = invoice_form_of(request);
  Result<EnteredInvoice> entered = counter_document(desk, form);
  std::string refusal;
  if (!entered) {
    refusal = entered.error().message();
  } else {
    const Result<ResolvedDocument> resolved =
        resolve_document(desk.ledger, gst_books(desk.settings), *entered);
    if (resolved) {
      if (std::string twice = duplicate_of(desk, request, resolved->voucher); !twice.empty()) {
        InvoiceForm asked = form;
        asked.duplicate = std::move(twice);
        html_page(response,
                  invoice_form_page(asked, "", "", desk.checks.form_token(), desk.closed_day()));
        return;
      }
    }
    std::vector<std::pair<std::size_t, EnteredInvoice>> units;
    units.emplace_back(1, std::move(*entered));
    const PostingReport done = post_documents(desk.ledger, desk.settings, std::move(units));
    if (!done.batch) refusal = done.batch.error().message();
    if (!done.refused.empty()) refusal = done.refused.front().reason;
  }
  if (!refusal.empty()) {
    html_page(response,
              invoice_form_page(form, "", refusal, desk.checks.form_token(), desk.closed_day()),
              422);
    return;
  }
  response.set_redirect(saved_at(form.date, posted_leaf(desk.ledger, form.number)), 303);
}

// A GST document's alteration posted: altered through the document's own path, or the form
// again with the refusal.
void alter_document_form(Desk& desk, std::uint64_t leaf, const httplib::Request& request,
                         httplib::Response& response) {
  const InvoiceForm form = invoice_form_of(request);
  if (request.get_param_value("action") != "save") {
    const Result<std::string> figures = preview_of(desk, form, leaf);
    html_page(response,
              invoice_form_page(form, figures ? *figures : "",
                                figures ? "" : std::string(figures.error().message()),
                                desk.checks.form_token(), desk.closed_day(), leaf),
              figures ? 200 : 422);
    return;
  }
  Result<EnteredInvoice> entered = counter_document(desk, form);
  Result<std::string> altered =
      entered ? alter_document(desk.ledger, desk.settings, leaf, std::move(*entered),
                               signed_in_now()->user.name)
              : Result<std::string>(std::unexpected(entered.error()));
  if (!altered) {
    html_page(response,
              invoice_form_page(form, "", altered.error().message(), desk.checks.form_token(),
                                desk.closed_day(), leaf),
              422);
    return;
  }
  response.set_redirect("/vouchers/" + std::to_string(leaf) + "?saved=altered", 303);
}

}  // namespace

void add_voucher_routes(httplib::Server& server, Desk& desk) {
  Ledger& ledger = desk.ledger;
  server.Get(R"(/vouchers/(\d+))", [&](const httplib::Request& request,
                                       httplib::Response& response) {
    note_saved(desk, request, leaf_of(request));
    std::optional<std::string> shown =
        voucher_page(ledger, desk.store.bus().spine(), leaf_of(request), desk.checks.form_token(),
                     e_way_bill_text(desk.settings, leaf_of(request)));
    if (!shown) {
      html_page(response,
                message_page("No such voucher", "No voucher was posted at that leaf.", false), 404);
      return;
    }
    html_page(response, std::move(*shown));
  });
  server.Get(R"(/vouchers/(\d+)/invoice)", [&](const httplib::Request& request,
                                               httplib::Response& response) {
    Result<std::string> shown = tax_invoice_page(ledger, desk.settings, leaf_of(request),
                                                 request.get_param_value("paper") == "roll");
    if (!shown) {
      html_page(response, message_page("No tax invoice", shown.error().message(), true),
                shown.error().kind() == ErrorKind::kNotFound ? 404 : 422);
      return;
    }
    html_page(response, std::move(*shown));
  });
  server.Get("/vouchers/new", [&](const httplib::Request& request, httplib::Response& response) {
    VoucherForm blank;
    blank.date = desk_day(now_ms());
    // ?type= from a voucher type's key.
    if (voucher_type_named(request.get_param_value("type"))) {
      blank.type = request.get_param_value("type");
    }
    html_page(response, voucher_form_page(ledger, blank, "", desk.checks.form_token()));
  });
  server.Post("/vouchers/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    VoucherForm form = voucher_form_of(request);
    if (!may_enter(form.type, response)) return;
    Result<Voucher> voucher = voucher_of(form);
    if (voucher) {
      if (std::string twice = duplicate_of(desk, request, *voucher); !twice.empty()) {
        form.duplicate = std::move(twice);
        html_page(response, voucher_form_page(ledger, form, "", desk.checks.form_token()));
        return;
      }
    }
    Result<std::string> posted = voucher ? ledger.post_voucher(std::move(*voucher))
                                         : Result<std::string>(std::unexpected(voucher.error()));
    if (!posted) {
      html_page(response,
                voucher_form_page(ledger, form, posted.error().message(), desk.checks.form_token()),
                422);
      return;
    }
    response.set_redirect(saved_at(form.date, posted_leaf(ledger, form.voucher_id)), 303);
  });
  // A GST document is altered on its own form, so that its items keep their GST detail; any
  // other voucher on the voucher form.
  server.Get(R"(/vouchers/(\d+)/alter)", [&](const httplib::Request& request,
                                             httplib::Response& response) {
    const std::uint64_t leaf = leaf_of(request);
    const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
    if (!filed) {
      html_page(response,
                message_page("No such voucher", "No voucher was posted at that leaf.", false), 404);
      return;
    }
    if (const std::optional<InvoiceForm> document = form_of_document(*filed)) {
      html_page(response, invoice_form_page(*document, "", "", desk.checks.form_token(),
                                            desk.closed_day(), leaf));
      return;
    }
    html_page(response, voucher_form_page(ledger, form_of_voucher(*filed), "",
                                          desk.checks.form_token(), leaf));
  });
  server.Post(R"(/vouchers/(\d+)/alter)", [&](const httplib::Request& request,
                                              httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::uint64_t leaf = leaf_of(request);
    if (request.has_param("document")) {
      alter_document_form(desk, leaf, request, response);
      return;
    }
    const VoucherForm form = voucher_form_of(request);
    Result<Voucher> voucher = voucher_of(form);
    Result<std::string> altered =
        voucher ? ledger.alter_voucher(leaf, std::move(*voucher), signed_in_now()->user.name)
                : Result<std::string>(std::unexpected(voucher.error()));
    if (!altered) {
      html_page(response,
                voucher_form_page(ledger, form, altered.error().message(), desk.checks.form_token(),
                                  leaf),
                422);
      return;
    }
    response.set_redirect("/vouchers/" + std::to_string(leaf) + "?saved=altered", 303);
  });
  server.Post(R"(/vouchers/(\d+)/cancel)", [&](const httplib::Request& request,
                                               httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    const std::uint64_t leaf = leaf_of(request);
    if (request.get_param_value("confirmed") != "yes") {
      const std::optional<FiledVoucher> filed = ledger.voucher_at(leaf);
      const std::string what =
          filed ? filed->voucher.voucher_id + " of " + desk_day(filed->voucher.timestamp_ms)
                : "this voucher";
      html_page(response, confirm_page({"Cancel " + what,
                                        "Cancel " + what +
                                            "? It stays in the books, marked cancelled, "
                                            "and moves no balance from then on.",
                                        "/vouchers/" + std::to_string(leaf) + "/cancel",
                                        "Cancel " + what,
                                        "Keep it",
                                        "/vouchers/" + std::to_string(leaf),
                                        {}}));
      return;
    }
    const Result<std::string> cancelled = ledger.cancel_voucher(leaf, signed_in_now()->user.name);
    if (!cancelled) {
      html_page(response, message_page("Not cancelled", cancelled.error().message(), true, true),
                422);
      return;
    }
    response.set_redirect("/vouchers/" + std::to_string(leaf) + "?saved=cancelled", 303);
  });
  server.Get("/invoices/new", [&](const httplib::Request& request, httplib::Response& response) {
    InvoiceForm blank;
    blank.date = desk_day(now_ms());
    for (const char* document : {"sale", "purchase", "credit_note", "debit_note"}) {
      if (request.get_param_value("document") == document) blank.document = document;
    }
    html_page(response,
              invoice_form_page(blank, "", "", desk.checks.form_token(), desk.closed_day()));
  });
  // The tax of the GST form as it is typed: the figures, or why the tool would refuse it.
  server.Post("/invoices/preview",
              [&](const httplib::Request& request, httplib::Response& response) {
                if (!desk.checks.from_own_form(request, response)) return;
                const Result<std::string> figures =
                    preview_of(desk, invoice_form_of(request), number_param(request, "altering"));
                response.status = figures ? 200 : 422;
                response.set_content(figures ? *figures : std::string(figures.error().message()),
                                     "text/plain; charset=utf-8");
              });
  server.Post("/invoices/new", [&](const httplib::Request& request, httplib::Response& response) {
    if (!desk.checks.from_own_form(request, response)) return;
    if (!may_enter(request.get_param_value("document"), response)) return;
    if (request.get_param_value("action") == "save") {
      save_document(desk, request, response);
      return;
    }
    const InvoiceForm form = invoice_form_of(request);
    const Result<std::string> figures = preview_of(desk, form);
    html_page(response,
              invoice_form_page(form, figures ? *figures : "",
                                figures ? "" : std::string(figures.error().message()),
                                desk.checks.form_token(), desk.closed_day()),
              figures ? 200 : 422);
  });
}

}  // namespace halvercott::tools
