/*
 * Turns a business event into a JSON object with one member, named for the event's variant and
 * holding its fields. append_json reserves room by estimated_size, then std::visit picks the write
 * overload for the variant, which adds its fields through an ObjectWriter and ends with finish().
 * to_json does the same into a fresh string.
 */
#include "halvercott/spine/business_event.hpp"

#include <cstdint>
#include <string_view>

#include "spine/event_text.hpp"
#include "spine/json_text.hpp"

namespace halvercott {

namespace {

// Writes one JSON object of a variant's fields, in the order they are added.
class ObjectWriter {
 public:
  // `variant` and the field names are the node's own ASCII names: written without escaping.
  ObjectWriter(std::string& out, std::string_view variant) : out_(out), variant_(variant) {
    out_ += "{\"";
    out_ += variant;
    out_ += "\":{";
  }

  ObjectWriter& text(std::string_view field, std::string_view value) {
    // An empty bad_field_ means no error so far, so the first bad text is the one reported.
    // Amounts and nulls may still be appended after it, but finish() fails all the same.
    if (!bad_field_.empty()) return *this;  // the result is an error already
    name(field);
    if (!string(value)) bad_field_ = field;
    return *this;
  }

  ObjectWriter& optional_text(std::string_view field, const std::optional<std::string>& value) {
    if (value) return text(field, *value);
    name(field);
    out_ += "null";
    return *this;
  }

  ObjectWriter& amount(std::string_view field, Paisa value) {
    name(field);
    append_json_integer(out_, value);
    return *this;
  }

  // Callable only on an rvalue, so the writers end with std::move(w), which marks the last use. A
  // DealWon with a bad customer name fails with "DealWon.customer_name is not valid UTF-8", and
  // the closing braces are then not written.
  Status finish() && {
    if (!bad_field_.empty()) {
      return fail(ErrorKind::kInvalidText,
                  std::string(variant_) + "." + std::string(bad_field_) + " is not valid UTF-8");
    }
    out_ += "}}";
    return {};
  }

 private:
  void name(std::string_view field) {
    out_ += first_ ? "\"" : ",\"";
    first_ = false;
    out_ += field;
    out_ += "\":";
  }

  bool string(std::string_view value) { return append_json_string(out_, value); }

  std::string& out_;
  std::string_view variant_;
  std::string_view bad_field_;
  bool first_ = true;
};

// A first guess at the text's length, so the usual event is written without reallocating.
std::size_t estimated_size(const BusinessEvent& event) {
  return std::visit(
      [](const auto& e) -> std::size_t {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, DealWon>) {
          return 128 + e.deal_id.size() + e.customer_name.size() +
                 (e.customer_gstin ? e.customer_gstin->size() : 0) + e.description.size();
        } else if constexpr (std::is_same_v<E, VoucherCreated>) {
          return 112 + e.voucher_id.size() + e.voucher_type.size() + e.merkle_hash.size();
        } else if constexpr (std::is_same_v<E, FinancialsUpdated>) {
          // No text of varying length here: names and punctuation take 84 characters, leaving 76
          // for the three numbers.
          return 160;
        } else {
          // The payload is written as a JSON string, not as a nested object, so each quote in it
          // gains a backslash: the 7 characters of {"a":1} become 9. Doubling its size leaves room
          // for that.
          return 96 + e.agent_id.size() + e.action_name.size() + e.payload_json.size() * 2;
        }
      },
      event);
}

Status write(std::string& out, const DealWon& e) {
  ObjectWriter w(out, "DealWon");
  w.text("deal_id", e.deal_id)
      .text("customer_name", e.customer_name)
      .optional_text("customer_gstin", e.customer_gstin)
      .amount("amount_paisa", e.amount_paisa)
      .text("description", e.description);
  return std::move(w).finish();
}

Status write(std::string& out, const VoucherCreated& e) {
  ObjectWriter w(out, "VoucherCreated");
  w.text("voucher_id", e.voucher_id)
      .text("voucher_type", e.voucher_type)
      .amount("total_paisa", e.total_paisa)
      .text("merkle_hash", e.merkle_hash);
  return std::move(w).finish();
}

Status write(std::string& out, const FinancialsUpdated& e) {
  ObjectWriter w(out, "FinancialsUpdated");
  w.amount("cash_in_bank_paisa", e.cash_in_bank_paisa)
      .amount("receivables_paisa", e.receivables_paisa)
      .amount("payables_paisa", e.payables_paisa);
  return std::move(w).finish();
}

Status write(std::string& out, const AgentActionDispatched& e) {
  ObjectWriter w(out, "AgentActionDispatched");
  w.text("agent_id", e.agent_id)
      .text("action_name", e.action_name)
      .text("payload_json", e.payload_json);
  return std::move(w).finish();
}

}  // namespace

Status append_json(const BusinessEvent& event, std::string& out) {
  // Counts the text already in the string, since the event is appended after it. On failure that
  // string keeps the part of the event written so far.
  out.reserve(out.size() + estimated_size(event));
  return std::visit([&out](const auto& e) { return write(out, e); }, event);
}

Result<std::string> to_json(const BusinessEvent& event) {
  std::string out;
  // The partly written text is dropped with the local string, so the caller gets either a whole
  // event or the error.
  if (Status written = append_json(event, out); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return out;
}

}  // namespace halvercott
