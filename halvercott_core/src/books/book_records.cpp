/*
 * Turns accounts, vouchers, changes and the other kept things into the JSON text a chain's leaf
 * carries, and recognises such text again by its opening characters without parsing it. Each
 * writer appends to the caller's string through a JsonWriter, which places commas and brackets and
 * holds back a bad-text failure until done(). The two voucher helpers serve both a voucher's own
 * record and the before and after versions in a change's record, so the two spell a voucher alike.
 * The name table is read in both directions, for writing and for recognising.
 */
#include "books/book_records.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "spine/json_text.hpp"

namespace halvercott::records {

namespace {

// A new kind needs a row here: record_name() gives an empty name for a kind not listed, and
// record_kind() then cannot recognise what was written. Renaming an entry makes leaves already
// chained under the old name read as kNone, that is, as events.
constexpr std::array<std::pair<RecordKind, std::string_view>, 11> kNames{{
    {RecordKind::kAccount, "AccountOpened"},
    {RecordKind::kVoucher, "VoucherRecorded"},
    {RecordKind::kDeal, "DealRecorded"},
    {RecordKind::kColumn, "SheetColumnAdded"},
    {RecordKind::kRow, "SheetRowAdded"},
    {RecordKind::kAgent, "AgentRegistered"},
    {RecordKind::kBranch, "BranchRegistered"},
    {RecordKind::kAltered, "VoucherAltered"},
    {RecordKind::kCancelled, "VoucherCancelled"},
    {RecordKind::kClosed, "BooksClosed"},
    {RecordKind::kSetting, "SettingChanged"},
}};

// Writes a record's JSON object: members in the order given, commas between them.
class JsonWriter {
 public:
  // Opens two objects, as in {"DealRecorded":{ for a deal. The outer one is written by hand
  // because it holds one member and needs no comma tracking; done() writes both closing braces.
  JsonWriter(std::string& out, RecordKind kind) : out_(out) {
    out_ += "{\"";
    out_ += record_name(kind);
    out_ += "\":";
    open('{');
  }

  JsonWriter& text(std::string_view key, std::string_view value) {
    member(key);
    // The append stands before the && so that it still runs after an earlier text has failed; the
    // other way round, later values would be dropped from the output. Once false, utf8_ stays
    // false.
    utf8_ = append_json_string(out_, value) && utf8_;
    return *this;
  }
  JsonWriter& optional_text(std::string_view key, const std::optional<std::string>& value) {
    if (value) return text(key, *value);
    member(key);
    out_ += "null";
    return *this;
  }
  template <typename Integer>
  JsonWriter& integer(std::string_view key, Integer value) {
    member(key);
    // Widening by signedness keeps both ends of the range: a negative amount keeps its sign, and
    // an unsigned value above the signed 64-bit maximum is not turned negative.
    if constexpr (std::is_signed_v<Integer>) {
      append_json_integer(out_, static_cast<std::int64_t>(value));
    } else {
      append_json_integer(out_, static_cast<std::uint64_t>(value));
    }
    return *this;
  }
  JsonWriter& boolean(std::string_view key, bool value) {
    member(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  JsonWriter& null(std::string_view key) {
    member(key);
    out_ += "null";
    return *this;
  }
  // An array member, or an object member (of the object open) or element (of the array open).
  JsonWriter& array(std::string_view key) {
    member(key);
    return open('[');
  }
  JsonWriter& object(std::string_view key) {
    member(key);
    return open('{');
  }
  // Starts an object inside the open array: the comma belongs to the array, so its flag is settled
  // before open() moves on to the new object.
  JsonWriter& element() {
    if (!first_[depth_]) out_ += ',';
    first_[depth_] = false;
    return open('{');
  }
  // The caller must name the bracket that matches what was opened. The enclosing level's flag was
  // cleared when this value was added, so the next member there gets its comma.
  JsonWriter& close(char bracket) {
    out_ += bracket;
    --depth_;
    return *this;
  }

  // Must come last, with every nested object and array closed. Invalid text is reported here and
  // not where it was met, so on failure the string already holds the written record.
  Status done() {
    close('}');
    out_ += '}';
    if (!utf8_) return fail(ErrorKind::kInvalidText, "a text of the books is not valid UTF-8");
    return {};
  }

 private:
  JsonWriter& open(char bracket) {
    out_ += bracket;
    first_[++depth_] = true;
    return *this;
  }
  // The key goes out unescaped, so it must be plain text, as the literals passed in this code are;
  // anything that comes from the books goes out as a value.
  void member(std::string_view key) {
    if (!first_[depth_]) out_ += ',';
    first_[depth_] = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  // Whether each object or array open has no member yet; a record nests four deep at most.
  std::array<bool, 6> first_{};
  std::size_t depth_ = 0;
  bool utf8_ = true;
};

}  // namespace

// Looks at the opening characters alone: {"DealRecorded":{ is enough for kDeal, whatever follows,
// so a caller that needs sound JSON must still parse it. {"VoucherCreated":{ is not in the table
// and gives kNone.
RecordKind record_kind(std::string_view json) noexcept {
  if (!json.starts_with("{\"")) return RecordKind::kNone;
  json.remove_prefix(2);
  for (const auto& [kind, name] : kNames) {
    // Requiring the closing quote, colon and brace straight after the name makes the match a whole
    // one, so a longer name that begins with a listed one is not taken for it.
    if (json.starts_with(name) && json.substr(name.size()).starts_with("\":{")) return kind;
  }
  return RecordKind::kNone;
}

std::string_view record_name(RecordKind kind) noexcept {
  for (const auto& [each, name] : kNames) {
    if (each == kind) return name;
  }
  return {};
}

// Finds the end of the record's name, then the end of the first key, and cuts out the value. In
// {"VoucherRecorded":{"leaf":7, the first search stops at 17, the key starts at 21, the second
// search stops at 25 and the value starts at 27, giving 7. The result views the caller's text and
// lives no longer than it.
std::optional<std::string_view> first_field(std::string_view json) noexcept {
  // {"Name":{"field":VALUE
  std::size_t at = json.find("\":{\"");
  if (at == std::string_view::npos) return std::nullopt;
  at = json.find("\":", at + 4);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + 2;
  if (start >= json.size()) return std::nullopt;
  std::size_t end = start;
  if (json[start] == '"') {
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    // Text that runs out before the closing quote gives nothing.
    for (end = start + 1; end < json.size() && json[end] != '"'; ++end) {
      if (json[end] == '\\') ++end;
    }
    if (end >= json.size()) return std::nullopt;
    ++end;
  } else {
    while (end < json.size() && json[end] >= '0' && json[end] <= '9') ++end;
    // No digit was found, so the value is something else, such as null, a boolean or a negative
    // number.
    if (end == start) return std::nullopt;
  }
  return json.substr(start, end - start);
}

// The order of these calls is the order of the fields in the text. A replay writes the record
// again and compares it byte for byte, so moving, adding or dropping a field makes leaves already
// chained fail; the same holds for the writers below.
Status write_account_record(const LedgerAccount& account, std::string& out) {
  return JsonWriter(out, RecordKind::kAccount)
      .text("id", account.id)
      .text("name", account.name)
      .integer("group", static_cast<int>(account.group))
      .optional_text("gstin", account.gstin)
      .done();
}

// A voucher's fields from its id to its GST rate, then (voucher_lines) its lines.
void voucher_head(JsonWriter& json, const Voucher& voucher) {
  // Leaves out the leaf and the retry key because the callers place them differently: a voucher's
  // record has the leaf before this head and the key after it, while a change's record has both
  // ahead of its versions.
  json.text("voucher_id", voucher.voucher_id)
      .integer("voucher_type", static_cast<int>(voucher.voucher_type))
      .integer("voucher_number", voucher.voucher_number)
      .integer("timestamp_ms", voucher.timestamp_ms)
      .text("narration", voucher.narration)
      .optional_text("hsn_sac", voucher.hsn_sac)
      .integer("gst_rate_bps", voucher.gst_rate_bps);
}

void voucher_lines(JsonWriter& json, const Voucher& voucher) {
  json.array("lines");
  // Lines keep the voucher's own order and are not sorted, so that reading them back and writing
  // them again gives the same text.
  for (const VoucherEntry& entry : voucher.entries) {
    json.element()
        .text("ledger_id", entry.ledger_id)
        .integer("amount_paisa", entry.amount_paisa)
        .boolean("is_debit", entry.is_debit)
        .optional_text("line_narration", entry.line_narration);
    if (const LineTax* tax = entry.tax.get()) {
      json.object("tax")
          .text("hsn_sac", tax->hsn_sac)
          .integer("supply", static_cast<int>(tax->supply))
          .integer("rate_bps", tax->rate_bps)
          .integer("quantity_milli", tax->quantity_milli)
          .integer("cgst_paisa", tax->cgst_paisa)
          .integer("sgst_paisa", tax->sgst_paisa)
          .integer("igst_paisa", tax->igst_paisa)
          .text("place_of_supply", tax->place_of_supply)
          .optional_text("party_gstin", tax->party_gstin);
      // Written only when there: lines kept before items and notes' invoices were are unchanged.
      if (const std::optional<GstItem>& item = tax->item) {
        json.object("item")
            .text("unit", item->unit)
            .integer("unit_price_paisa", item->unit_price_paisa)
            .integer("discount_paisa", item->discount_paisa)
            .close('}');
      }
      if (const std::optional<GstReference>& amends = tax->amends) {
        json.object("amends")
            .text("number", amends->number)
            .integer("date_ms", amends->date_ms)
            .close('}');
      }
      json.close('}');
    } else {
      json.null("tax");
    }
    json.close('}');
  }
  json.close(']');
}

// An empty key and no key are the same thing here, both written as null. A record holding ""
// instead would be read as an empty key, written again as null, and so not match its leaf.
void retry_key_field(JsonWriter& json, std::string_view retry_key) {
  if (retry_key.empty()) {
    json.null("retry_key");
  } else {
    json.text("retry_key", retry_key);
  }
}

void day_field(JsonWriter& json, std::string_view key, const std::optional<BookDay>& day) {
  if (day) {
    json.text(key, day_text(*day));
  } else {
    json.null(key);
  }
}

// The leaf given is the one that announced the voucher, not the one this record will become; a
// replay uses it to pair the two.
Status write_voucher_record(const Voucher& voucher, std::uint64_t leaf, std::string_view retry_key,
                            std::string& out) {
  // A rough size to save regrowth: a voucher of two lines reserves 512 bytes beyond what the
  // string holds. Longer texts still grow it as needed.
  out.reserve(out.size() + 256 + 128 * voucher.entries.size());
  JsonWriter json(out, RecordKind::kVoucher);
  json.integer("leaf", leaf);
  voucher_head(json, voucher);
  retry_key_field(json, retry_key);
  voucher_lines(json, voucher);
  return json.done();
}

Status write_change_record(const BookChange& change, std::string_view retry_key, std::string& out) {
  using Kind = BookChange::Kind;
  // Closing the books concerns no voucher, so this record has neither a version nor the retry key,
  // which is ignored here.
  if (change.kind == Kind::kClosed) {
    JsonWriter json(out, RecordKind::kClosed);
    day_field(json, "through", change.closed_through);
    day_field(json, "was", change.was_closed_through);
    return json.text("user", change.user).done();
  }
  // A change needs the version it replaced, and an "after" exactly when it is an alteration: an
  // alteration without one and a cancellation with one both fail. The test comes before the writer
  // is made, so nothing has been appended on this failure.
  if (!change.before || (change.kind == Kind::kAltered) != change.after.has_value()) {
    return fail(ErrorKind::kInvalidArgument, "a change of a voucher without its versions");
  }
  JsonWriter json(out,
                  change.kind == Kind::kAltered ? RecordKind::kAltered : RecordKind::kCancelled);
  json.integer("voucher_leaf", change.voucher_leaf).text("user", change.user);
  retry_key_field(json, retry_key);
  // Pairs of key and pointer avoid copying the vouchers and fix the order, "before" ahead of
  // "after". A cancellation has no second version, and its key is left out instead of written as
  // null.
  for (const auto& [key, version] :
       {std::pair{"before", &change.before}, {"after", &change.after}}) {
    if (!*version) continue;
    json.object(key);
    voucher_head(json, **version);
    voucher_lines(json, **version);
    json.close('}');
  }
  return json.done();
}

Status write_deal_record(const Deal& deal, std::string& out) {
  return JsonWriter(out, RecordKind::kDeal)
      .text("id", deal.id)
      .text("title", deal.title)
      .text("customer_name", deal.customer_name)
      .text("contact_email", deal.contact_email)
      .text("contact_phone", deal.contact_phone)
      .optional_text("customer_gstin", deal.customer_gstin)
      .integer("amount_paisa", deal.amount_paisa)
      .integer("created_at_ms", deal.created_at_ms)
      .integer("stage", static_cast<int>(deal.stage))
      .done();
}

// The position is the number of columns already there when this one was added, counted from 0; a
// replay refuses any other number.
Status write_column_record(const SheetColumn& column, std::uint64_t position, std::string& out) {
  return JsonWriter(out, RecordKind::kColumn)
      .integer("position", position)
      .text("key", column.key)
      .text("header", column.header)
      .integer("width", column.width)
      .done();
}

Status write_row_record(const SheetRow& row, std::uint64_t position, std::string& out) {
  // In the order of their keys, byte for byte, as the store's table keeps them.
  std::vector<const SheetRow::value_type*> cells;
  // Pointers are sorted in place of the cells, so no cell value is copied; they stay valid because
  // the row is not changed here.
  cells.reserve(row.size());
  for (const auto& cell : row) cells.push_back(&cell);
  std::ranges::sort(
      cells, {}, [](const SheetRow::value_type* cell) -> std::string_view { return cell->first; });
  JsonWriter json(out, RecordKind::kRow);
  json.integer("position", position).array("cells");
  for (const SheetRow::value_type* cell : cells) {
    // The kind is the index of the variant's alternative, so reordering the alternatives changes
    // what the number means. Both "text" and "paisa" follow for each cell, with null for what that
    // kind does not use; an empty cell has null for both.
    json.element().text("key", cell->first).integer("kind", cell->second.index());
    if (const auto* text = std::get_if<TextCell>(&cell->second)) {
      json.text("text", text->text).null("paisa");
    } else if (const auto* formula = std::get_if<FormulaCell>(&cell->second)) {
      json.text("text", formula->expression).null("paisa");
    } else if (const auto* amount = std::get_if<AmountCell>(&cell->second)) {
      json.null("text").integer("paisa", amount->paisa);
    } else {
      json.null("text").null("paisa");
    }
    json.close('}');
  }
  json.close(']');
  return json.done();
}

Status write_agent_record(const Agent& agent, std::uint64_t position, std::string& out) {
  return JsonWriter(out, RecordKind::kAgent)
      .integer("position", position)
      .text("id", agent.id)
      .text("name", agent.name)
      .text("status", agent.status)
      .integer("memory_bytes", agent.memory_bytes)
      .integer("kind", static_cast<int>(agent.kind))
      .done();
}

Status write_branch_record(const BranchPeer& peer, std::uint64_t position, std::string& out) {
  return JsonWriter(out, RecordKind::kBranch)
      .integer("position", position)
      .text("id", peer.id)
      .text("name", peer.name)
      .text("address", peer.address)
      .integer("sync_marker", peer.sync_marker)
      .boolean("active", peer.active)
      .done();
}

// A missing value is written as null and means the setting was cleared, which differs from a
// setting given an empty text.
Status write_setting_record(std::string_view name, const std::optional<std::string>& value,
                            std::string_view user, std::string& out) {
  return JsonWriter(out, RecordKind::kSetting)
      .text("name", name)
      .optional_text("value", value)
      .text("user", user)
      .done();
}

}  // namespace halvercott::records
