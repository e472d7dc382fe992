// Business events: the one message type of the event bus, and its canonical JSON text.
//
// The JSON text of an event is hashed into the audit spine, so its bytes are fixed: compact form,
// fields in declaration order, integers in plain decimal, strings escaped byte by byte with
// lower-case hexadecimal, the slash, 0x7F and non-ASCII UTF-8 copied unchanged.
//
// Events are plain values; they are safe to move between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "halvercott/common.hpp"

namespace halvercott {

// A deal moved to Closed-Won.
struct DealWon {
  std::string deal_id;
  std::string customer_name;
  std::optional<std::string> customer_gstin;  // written as null when absent
  Paisa amount_paisa = 0;
  std::string description;
};

// A voucher posted to the ledger.
struct VoucherCreated {
  std::string voucher_id;
  std::string voucher_type;  // the voucher type's code text, for example "F8"
  Paisa total_paisa = 0;
  std::string merkle_hash;  // the spine's head hash when the event was built
};

// A summary of the cash, receivable and payable positions.
struct FinancialsUpdated {
  Paisa cash_in_bank_paisa = 0;
  Paisa receivables_paisa = 0;
  Paisa payables_paisa = 0;
};

// An action handed to an agent. `payload_json` is opaque text, written as a JSON string.
struct AgentActionDispatched {
  std::string agent_id;
  std::string action_name;
  std::string payload_json;
};

using BusinessEvent =
    std::variant<DealWon, VoucherCreated, FinancialsUpdated, AgentActionDispatched>;

// Returns the canonical JSON text of `event`, for example
//   {"FinancialsUpdated":{"cash_in_bank_paisa":150000,"receivables_paisa":0,"payables_paisa":2500}}
// Fails with kInvalidText when a text field is not valid UTF-8, with a message naming the
// variant and the field:
// "DealWon.customer_name is not valid UTF-8". Valid JSON is never produced from invalid text.
[[nodiscard]] Result<std::string> to_json(const BusinessEvent& event);

}  // namespace halvercott
