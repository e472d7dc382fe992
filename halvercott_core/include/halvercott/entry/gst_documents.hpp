// Document entry for GST: invoices, purchase bills and notes entered as values, resolved against
// the books (the shop's GSTIN and accounts from its settings, the party's GSTIN from its
// account, the place of supply), taxed, numbered and posted as units with their retry keys; the
// same path for an alteration of a GST document, whichever program makes it.
//
// Numbering: the shop's own documents (its sales and credit notes, cancelled ones too) take a
// number once in each financial year (April to March) and series, as the law has it; a purchase
// or debit note carries its supplier's number and is not checked.
//
// Example:
//   Result<EnteredUnits<EnteredInvoice>> read = read_invoices(in, false);
//   PostingReport done = post_documents(ledger, settings, std::move(read->units),
//                                       std::move(read->faults));
//
// Thread safety: as the ledger's operations it calls; nothing is kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/entry/document_reader.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/gst/gst_invoice.hpp"
#include "halvercott/gst/gst_settings.hpp"
#include "halvercott/ledger/ledger.hpp"

namespace halvercott {

// A GST document made ready to post: its tax worked out, and the voucher that posts it.
struct ResolvedDocument {
  TaxedInvoice taxed;
  Voucher voucher;
};

// Resolves `entered` against the books: its GSTINs (the seller's from `books`, the party's as
// given, "" for a consumer, or else its account's) and its place of supply (as given; else the
// shop's state for a purchase or debit note, the customer's state for a sale or credit note to a
// registered customer), then taxes it and makes its voucher. Fails with `books`' error when the
// settings are not made, kInvalidArgument naming what is wrong ("the party x is not an account of
// the books", "a note names the invoice it amends: its number and date", "only a note amends an
// invoice", "a purchase or a debit note needs its supplier's GSTIN", "a supply to a consumer
// needs its place_of_supply"), or as tax_invoice and gst_voucher do.
[[nodiscard]] Result<ResolvedDocument> resolve_document(const Ledger& ledger,
                                                        const Result<GstBooks>& books,
                                                        EnteredInvoice entered);

// The place of supply of a document entered at the counter without one: for a sale or credit
// note to a party with no GSTIN (a consumer), the shop's own state, the first two characters of
// its GSTIN; nothing otherwise (a registered party's GSTIN gives it, and a purchase's is the
// shop's).
[[nodiscard]] std::optional<std::string> counter_place_of_supply(const Ledger& ledger,
                                                                 const SettingReader& settings,
                                                                 const EnteredInvoice& entered);

// Resolves, numbers and posts `units` (each with the line it starts on) in order, each with its
// retry key; `faults` (those that could not be read) go into the report's refusals. A document
// whose retry key stands, or was used earlier in `units`, is not numbered again: it is posted
// once, by its key. Calls `posted_one(taxed, already)` for each document posted or posted
// before. A number used already is refused: "the invoice number INV-1 is used already in the
// financial year 2026-27 (leaf 12)"; so is a credit note whose invoice is not one of the shop's
// sales standing, in the books or earlier in `units`, as it was dated: "the invoice INV-9 that
// the note amends is no sale in the books", "the invoice INV-1 that the note amends is dated
// 2026-12-03, not 2026-12-04".
[[nodiscard]] PostingReport post_documents(
    Ledger& ledger, const SettingReader& settings,
    std::vector<std::pair<std::size_t, EnteredInvoice>> units, std::vector<InputFault> faults = {},
    const std::function<void(const TaxedInvoice&, bool)>& posted_one = {});

// What `entered` would be posted with, nothing posted; fails as post_documents would refuse it
// (a number used already with kAlreadyExists). With `altering`, the leaf of the voucher it would
// alter, as alter_document would take it: its own number is its own.
[[nodiscard]] Result<TaxedInvoice> preview_document(const Ledger& ledger,
                                                    const SettingReader& settings,
                                                    EnteredInvoice entered,
                                                    std::uint64_t altering = 0);

// Alters the voucher posted at `leaf` to the GST document `entered`, for `user`, resolved and
// taxed as its entry would be: each line carries the new document's GST detail, never none.
// The voucher keeps its own number in its year (its number may be its own); another number is
// checked as a new document's. Fails as resolve_document and Ledger::alter_voucher do.
// Returns the voucher id.
[[nodiscard]] Result<std::string> alter_document(Ledger& ledger, const SettingReader& settings,
                                                 std::uint64_t leaf, EnteredInvoice entered,
                                                 const std::string& user);

}  // namespace halvercott
