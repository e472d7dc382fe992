// to_json over arbitrary bytes and amounts: either the invalid-UTF-8 error naming the first bad
// field, or a text that a real JSON parser accepts, whose decoded fields equal the inputs, and
// that the parser writes back byte for byte (the canonical compact form).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "halvercott/spine/business_event.hpp"
#include "halvercott/utf8.hpp"

namespace {

using halvercott::BusinessEvent;
using Json = nlohmann::ordered_json;

using halvercott::fuzz::require;

// One field as the fuzzer built it: a text (or absent optional text) or an amount.
struct Field {
  std::string name;
  std::optional<std::string> text;
  std::uint64_t amount = 0;
  bool is_amount = false;
};

struct Built {
  BusinessEvent event;
  std::string variant;
  std::vector<Field> fields;
};

Built build(FuzzedDataProvider& in) {
  const auto text = [&in] { return in.ConsumeRandomLengthString(64); };
  const auto amount = [&in] { return in.ConsumeIntegral<std::uint64_t>(); };
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      halvercott::DealWon e{text(), text(), std::nullopt, 0, ""};
      if (in.ConsumeBool()) e.customer_gstin = text();
      e.amount_paisa = amount();
      e.description = text();
      return {e,
              "DealWon",
              {{"deal_id", e.deal_id},
               {"customer_name", e.customer_name},
               {"customer_gstin", e.customer_gstin},
               {"amount_paisa", std::nullopt, e.amount_paisa, true},
               {"description", e.description}}};
    }
    case 1: {
      halvercott::VoucherCreated e{text(), text(), amount(), text()};
      return {e,
              "VoucherCreated",
              {{"voucher_id", e.voucher_id},
               {"voucher_type", e.voucher_type},
               {"total_paisa", std::nullopt, e.total_paisa, true},
               {"merkle_hash", e.merkle_hash}}};
    }
    case 2: {
      halvercott::FinancialsUpdated e{amount(), amount(), amount()};
      return {e,
              "FinancialsUpdated",
              {{"cash_in_bank_paisa", std::nullopt, e.cash_in_bank_paisa, true},
               {"receivables_paisa", std::nullopt, e.receivables_paisa, true},
               {"payables_paisa", std::nullopt, e.payables_paisa, true}}};
    }
    default: {
      halvercott::AgentActionDispatched e{text(), text(), text()};
      return {e,
              "AgentActionDispatched",
              {{"agent_id", e.agent_id},
               {"action_name", e.action_name},
               {"payload_json", e.payload_json}}};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Built built = build(in);
  const halvercott::Result<std::string> json = halvercott::to_json(built.event);

  const Field* first_bad = nullptr;
  for (const Field& f : built.fields) {
    if (!f.is_amount && f.text && !halvercott::is_valid_utf8(*f.text)) {
      first_bad = &f;
      break;
    }
  }
  if (first_bad != nullptr) {
    require(!json.has_value());
    require(json.error() ==
            halvercott::Error(halvercott::ErrorKind::kInvalidText,
                              built.variant + "." + first_bad->name + " is not valid UTF-8"));
    return 0;
  }
  require(json.has_value());

  const Json parsed = Json::parse(*json, nullptr, /*allow_exceptions=*/false);
  require(!parsed.is_discarded());
  require(parsed.is_object() && parsed.size() == 1 && parsed.contains(built.variant));
  const Json& object = parsed.at(built.variant);
  require(object.is_object() && object.size() == built.fields.size());
  std::size_t i = 0;
  for (const auto& [name, value] : object.items()) {
    const Field& f = built.fields[i++];
    require(name == f.name);
    if (f.is_amount) {
      require(value.is_number_unsigned() && value.get<std::uint64_t>() == f.amount);
    } else if (!f.text) {
      require(value.is_null());
    } else {
      require(value.is_string() && value.get<std::string>() == *f.text);
    }
  }
  // The parser's own compact writer uses the same escaping, so the text round-trips exactly.
  require(parsed.dump() == *json);
  return 0;
}
