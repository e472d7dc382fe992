/*
 * Lays out a month's return as lists of titled rows for the gstr3b template, one list for each
 * table. The figures arrive worked out; this code arranges them, writes them in rupees and adds
 * notes on what the tables alone do not tell. A failed result gives a page with the period and the
 * refusal, and no tables. Cells have no names and go by position, so the order in each call must
 * agree with the columns of the template.
 */
#include "desk/pages_gstr3b.hpp"

#include <string>

#include "desk/page.hpp"
#include "halvercott/gst/gstin.hpp"
#include "text/book_text.hpp"
#include "text/gst_report.hpp"

namespace halvercott::tools {

namespace {

// A row of figures: its title and the cells asked for, in the table's column order.
Values row(const std::string& title, std::initializer_list<BalancePaisa> cells) {
  Values values;
  values.set("title", title);
  Values list = value_list();
  for (const BalancePaisa cell : cells) list.push_back(Values(signed_rupees(cell)));
  values.set("cells", list);
  return values;
}

}  // namespace

std::string gstr3b_page(const Result<Gstr3b>& figures, int year, int month) {
  const std::string period = month_period_text(year, month);
  const std::string title =
      "GSTR-3B of " + std::string(month_name(month)) + " " + std::to_string(year);
  Values values;
  values.set("period", period);
  // The return inside this branch is what allows the figures to be dereferenced below.
  if (!figures) {
    values.set("refusal", std::string(figures.error().message()));
    return framed(title, render("gstr3b", values));
  }
  const Gstr3b& f = *figures;
  const GstAmounts& a = f.outward_taxable;
  Values outward = value_list();
  // The cells of this table are taxable value, IGST, CGST and SGST. A row that has no figure for a
  // column must still pass a zero, or its later cells would move to the left.
  outward.push_back(row("(a) Outward taxable supplies",
                        {a.taxable_paisa, a.igst_paisa, a.cgst_paisa, a.sgst_paisa}));
  // Exports count as inter-state supplies, which bear IGST and not CGST or SGST, so the last two
  // cells are constant zeros.
  outward.push_back(
      row("(b) Zero rated (exports)", {f.zero_rated.taxable_paisa, f.zero_rated.igst_paisa, 0, 0}));
  outward.push_back(row("(c) Nil rated and exempt", {f.nil_exempt_paisa, 0, 0, 0}));
  outward.push_back(row("(d) Inward supplies on reverse charge", {0, 0, 0, 0}));
  outward.push_back(row("(e) Non-GST outward supplies", {0, 0, 0, 0}));
  values.set("outward", outward);
  Values places = value_list();
  for (const Gstr3bPlaceRow& place : f.to_consumers) {
    places.push_back(row(std::string(gst_state_name(place.place_of_supply)),
                         {place.taxable_paisa, place.igst_paisa}));
  }
  values.set("places", places);
  values.set("no_places", f.to_consumers.empty());
  Values credit = value_list();
  // The first element spells out std::pair because the type of the whole list is deduced from it;
  // the braces after it could not be deduced by themselves. The pairs hold pointers into the
  // figures, which outlive the loop.
  for (const auto& [name, c] : {std::pair{"(A)(5) All other ITC", &f.credit_available},
                                {"(B)(2) Reversed, others", &f.credit_reversed},
                                {"(C) Net ITC available", &f.credit_net}}) {
    credit.push_back(row(name, {c->igst_paisa, c->cgst_paisa, c->sgst_paisa}));
  }
  credit.push_back(row("(D) Ineligible", {0, 0, 0}));
  values.set("credit", credit);
  Values inward = value_list();
  inward.push_back(row("Nil rated and exempt",
                       {f.inward_nil_exempt_inter_paisa, f.inward_nil_exempt_intra_paisa}));
  inward.push_back(row("Non-GST", {0, 0}));
  values.set("inward", inward);
  Values heads = value_list();
  // For each tax the cells are the output tax, the credit, the part paid by credit, the amount
  // payable and the credit carried forward.
  for (const auto& [name, h] : {std::pair{"IGST", &f.igst}, {"CGST", &f.cgst}, {"SGST", &f.sgst}}) {
    heads.push_back(row(name, {h->output_paisa, h->credit_paisa, h->paid_by_credit_paisa,
                               h->payable_paisa, h->carried_forward_paisa}));
  }
  values.set("heads", heads);
  Values notes = value_list();
  // The table shows zero where the notes were larger than the supplies, so the excess would be
  // invisible without this note. Its tax figure is IGST, CGST and SGST added together.
  for (const auto& [table, excess] : f.notes_exceed) {
    notes.push_back(
        Values("In " + table + " the notes exceed the supplies by " +
               signed_rupees(excess.taxable_paisa) + " of value and " +
               signed_rupees(excess.igst_paisa + excess.cgst_paisa + excess.sgst_paisa) +
               " of tax: filed at zero, the excess set off as the tax below has it."));
  }
  // An absent value means there is nothing to say about matching. A value of zero held back is
  // still written, as it tells that the credit came from the match.
  if (f.held_back) {
    notes.push_back(Values("4(A)(5) is the credit matched with GSTR-2B; held back: " +
                           credit_text(*f.held_back) + "."));
  }
  if (!f.without_detail.empty()) {
    std::string ids;
    for (const std::string& id : f.without_detail) ids += (ids.empty() ? "" : ", ") + id;
    notes.push_back(Values("Left out, their tax posted by hand without GST detail: " + ids + "."));
  }
  values.set("notes", notes);
  return framed(title, render("gstr3b", values));
}

}  // namespace halvercott::tools
