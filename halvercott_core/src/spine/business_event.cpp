#include "halvercott/spine/business_event.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "halvercott/utf8.hpp"

namespace halvercott {

namespace {

// Bytes that need escaping: the control range, the quotation mark and the backslash.
constexpr bool needs_escape(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\';
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// Whether any of the 8 bytes in `word` needs escaping or is not ASCII. Exact for the word as a
// whole: a zero result means all 8 bytes can be copied as they are.
constexpr std::uint64_t needs_attention(std::uint64_t word) {
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
  return below_space | has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) |
         (word & kHighBits);
}

std::uint64_t load_word(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case 0x08: out += "\\b"; return;
    case 0x09: out += "\\t"; return;
    case 0x0A: out += "\\n"; return;
    case 0x0C: out += "\\f"; return;
    case 0x0D: out += "\\r"; return;
    default: {
      const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
      out.append(escape, sizeof escape);
    }
  }
}

// Writes one JSON object of a variant's fields, in the order they are added.
class ObjectWriter {
 public:
  ObjectWriter(std::string& out, std::string_view variant) : out_(out), variant_(variant) {
    out_ += "{";
    string(variant);
    out_ += ":{";
  }

  ObjectWriter& text(std::string_view field, std::string_view value) {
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
    std::array<char, 20> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out_.append(digits.data(), end);
    return *this;
  }

  Result<std::string> finish() && {
    if (!bad_field_.empty()) {
      return Error(std::string(variant_) + "." + std::string(bad_field_) + " is not valid UTF-8");
    }
    out_ += "}}";
    return std::move(out_);
  }

 private:
  void name(std::string_view field) {
    if (!first_) out_ += ',';
    first_ = false;
    string(field);
    out_ += ':';
  }

  // Writes `value` as a JSON string; returns false, leaving `out_` unfinished, when it is not
  // UTF-8. Clean ASCII is skipped 8 bytes at a time and copied in runs.
  bool string(std::string_view value) {
    out_ += '"';
    const char* const data = value.data();
    const std::size_t size = value.size();
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < size) {
      if (size - i >= 8 && needs_attention(load_word(data + i)) == 0) {
        i += 8;
        continue;
      }
      const auto byte = static_cast<unsigned char>(data[i]);
      if (byte >= 0x80) {
        const std::size_t length = decode_utf8(value.substr(i)).length;
        if (length == 0) return false;
        i += length;
      } else if (needs_escape(byte)) {
        out_.append(data + run, i - run);
        append_escaped(out_, byte);
        run = ++i;
      } else {
        ++i;
      }
    }
    out_.append(data + run, size - run);
    out_ += '"';
    return true;
  }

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
          return 160;
        } else {
          return 96 + e.agent_id.size() + e.action_name.size() + e.payload_json.size() * 2;
        }
      },
      event);
}

Result<std::string> write(std::string out, const DealWon& e) {
  ObjectWriter w(out, "DealWon");
  w.text("deal_id", e.deal_id)
      .text("customer_name", e.customer_name)
      .optional_text("customer_gstin", e.customer_gstin)
      .amount("amount_paisa", e.amount_paisa)
      .text("description", e.description);
  return std::move(w).finish();
}

Result<std::string> write(std::string out, const VoucherCreated& e) {
  ObjectWriter w(out, "VoucherCreated");
  w.text("voucher_id", e.voucher_id)
      .text("voucher_type", e.voucher_type)
      .amount("total_paisa", e.total_paisa)
      .text("merkle_hash", e.merkle_hash);
  return std::move(w).finish();
}

Result<std::string> write(std::string out, const FinancialsUpdated& e) {
  ObjectWriter w(out, "FinancialsUpdated");
  w.amount("cash_in_bank_paisa", e.cash_in_bank_paisa)
      .amount("receivables_paisa", e.receivables_paisa)
      .amount("payables_paisa", e.payables_paisa);
  return std::move(w).finish();
}

Result<std::string> write(std::string out, const AgentActionDispatched& e) {
  ObjectWriter w(out, "AgentActionDispatched");
  w.text("agent_id", e.agent_id)
      .text("action_name", e.action_name)
      .text("payload_json", e.payload_json);
  return std::move(w).finish();
}

}  // namespace

Result<std::string> to_json(const BusinessEvent& event) {
  std::string out;
  out.reserve(estimated_size(event));
  return std::visit([&out](const auto& e) { return write(std::move(out), e); }, event);
}

}  // namespace halvercott
