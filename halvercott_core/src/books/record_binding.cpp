/*
 * Matches restored table rows to the record texts that a chain of leaves carries. The leaves go
 * through note first, in order: it files each record in scope by kind and marks its leaf pending.
 * A row method then looks up the record for its row, by id, position or leaf, and hands it to
 * bind, which writes the row out as a record, compares the two texts and clears the mark.
 * all_matched comes last and reports the first mark still set. Where the chain carries no records,
 * bind collects the texts it writes or does nothing.
 */
#include "books/record_binding.hpp"

#include <charconv>

#include "spine/json_text.hpp"

namespace halvercott::books {

using records::first_field;
using records::record_kind;
using records::record_name;
using records::write_account_record;
using records::write_agent_record;
using records::write_branch_record;
using records::write_column_record;
using records::write_deal_record;
using records::write_row_record;
using records::write_voucher_record;

namespace {

std::unexpected<Error> inconsistent(std::string what) {
  return std::unexpected(Error(ErrorKind::kInconsistent, std::move(what)));
}

// "a DealRecorded record", "an AccountOpened record".
std::string a_record(RecordKind kind) {
  const std::string_view name = record_name(kind);
  const bool vowel = name.find_first_of("AEIOU") == 0;
  return (vowel ? "an " : "a ") + std::string(name) + " record";
}

// The JSON text of `id`, as a record's first field writes it; empty when it cannot be written.
std::string json_text_of(std::string_view id) {
  // note keys its maps by the raw text of a record's first field, so a lookup needs the JSON form
  // of an id, not the plain id.
  std::string text;
  if (!append_json_string(text, id)) text.clear();
  return text;
}

}  // namespace

// Every leaf that passes the mode check adds one entry to pending_, whatever its kind, because
// matched finds a leaf at position leaf - 1. A leaf skipped or given out of order would shift the
// marks of those after it.
Status RecordBinding::note(std::uint64_t index, std::string_view json) {
  // Only a fault names the leaf: nothing is built for the leaves that hold.
  const auto where = [index] { return "leaves: leaf " + std::to_string(index) + ": "; };
  const RecordKind kind = record_kind(json);
  if (mode_ != Mode::kCheck && kind != RecordKind::kNone) {
    // Only stores of this version chain records: an older version number is a forgery that
    // would have the rows go unchecked.
    return inconsistent(where() + a_record(kind) +
                        " in a store whose schema version says it keeps none");
  }
  const bool outside_scope =
      scope_ == Scope::kLedger &&
      (kind == RecordKind::kDeal || kind == RecordKind::kColumn || kind == RecordKind::kRow ||
       kind == RecordKind::kAgent || kind == RecordKind::kBranch || kind == RecordKind::kSetting);
  if (outside_scope) {
    // An entry without a mark keeps the positions in line, and all_matched does not wait for a
    // row.
    pending_.push_back(RecordKind::kNone);
    return {};
  }
  pending_.push_back(kind);
  if (kind == RecordKind::kNone) {
    // A DealWon event is no record and needs no row, but deal needs its leaf. A later win
    // overwrites an earlier one.
    if (json.starts_with(R"({"DealWon":)")) {
      if (const std::optional<std::string_view> id = first_field(json)) {
        last_win_[std::string(*id)] = index;
      }
    }
    return {};
  }
  Noted noted{index, std::string(json)};
  if (kind == RecordKind::kAltered || kind == RecordKind::kCancelled ||
      kind == RecordKind::kClosed) {
    // Found by its own leaf, as the changes are read back.
    changes_.emplace(index, std::move(noted));
    return {};
  }
  const std::optional<std::string_view> first = first_field(json);
  if (!first) return inconsistent(where() + "a record without its first field");
  switch (kind) {
    case RecordKind::kAccount:
      if (!accounts_.try_emplace(std::string(*first), std::move(noted)).second) {
        return inconsistent(where() + "opens the account " + std::string(*first) + " again");
      }
      return {};
    case RecordKind::kVoucher: {
      std::uint64_t leaf = 0;
      const auto [end, error] = std::from_chars(first->data(), first->data() + first->size(), leaf);
      // The whole field must be a number from 1 to index - 1. For a record at leaf 8, 7 passes,
      // while 0, 8 and 12x fail, the last because from_chars stops at the x.
      if (error != std::errc() || end != first->data() + first->size() || leaf == 0 ||
          leaf >= index) {
        return inconsistent(where() + "a voucher's record names leaf " + std::string(*first) +
                            ", not an earlier one");
      }
      // Only the record's leaf is kept here, not its text, which the caller hands to voucher.
      if (!voucher_records_.try_emplace(leaf, index).second) {
        return inconsistent(where() + "records the voucher of leaf " + std::to_string(leaf) +
                            " again");
      }
      return {};
    }
    case RecordKind::kDeal: deals_[std::string(*first)].push_back(std::move(noted)); return {};
    // Columns, rows, agents and branches are found later by position, so the first record of a
    // kind goes with position 0.
    case RecordKind::kColumn: columns_.push_back(std::move(noted)); return {};
    case RecordKind::kRow: rows_.push_back(std::move(noted)); return {};
    case RecordKind::kAgent: agents_.push_back(std::move(noted)); return {};
    case RecordKind::kBranch: branches_.push_back(std::move(noted)); return {};
    case RecordKind::kSetting: {
      // Only a name's last record has a row, and a cleared setting none.
      Noted& last = settings_[std::string(*first)];
      if (last.leaf != 0) matched(last.leaf);
      last = std::move(noted);
      // Quotes inside a JSON string are escaped, so a value that merely contains this text does
      // not match.
      if (json.find(R"(,"value":null,)") != std::string_view::npos) matched(index);
      return {};
    }
    case RecordKind::kAltered:
    case RecordKind::kCancelled:
    case RecordKind::kClosed:
    case RecordKind::kNone: break;
  }
  return {};
}

std::optional<std::uint64_t> RecordBinding::voucher_record(std::uint64_t leaf) const {
  const auto found = voucher_records_.find(leaf);
  if (found == voucher_records_.end()) return std::nullopt;
  return found->second;
}

// noted may be null and is looked at only in kCheck, so in the other modes the row methods can
// pass whatever their lookup gave. Whole texts are compared, byte for byte, and the leaf is
// cleared only when they agree.
template <typename Write>
Status RecordBinding::bind(const Noted* noted, RecordKind kind, const std::string& where,
                           Write&& write) {
  if (mode_ == Mode::kIgnore) return {};
  std::string text;
  if (Status written = write(text); !written) {
    return inconsistent(where + std::string(written.error().message()));
  }
  if (mode_ == Mode::kCollect) {
    collected_.push_back(std::move(text));
    return {};
  }
  if (noted == nullptr) {
    return inconsistent(where + "no " + std::string(record_name(kind)) + " leaf records it");
  }
  if (noted->text != text) {
    return inconsistent(where + "differs from leaf " + std::to_string(noted->leaf) +
                        ", which records it");
  }
  matched(noted->leaf);
  return {};
}

Status RecordBinding::account(const LedgerAccount& account, const std::string& where) {
  const auto found = accounts_.find(json_text_of(account.id));
  return bind(found != accounts_.end() ? &found->second : nullptr, RecordKind::kAccount, where,
              [&](std::string& text) { return write_account_record(account, text); });
}

Status RecordBinding::voucher(const Voucher& voucher, std::uint64_t leaf,
                              std::string_view retry_key, std::optional<std::string_view> record,
                              const std::string& where) {
  std::optional<Noted> noted;
  // record may be given only when voucher_record(leaf) has a value, because that value is
  // dereferenced here.
  if (record) noted = Noted{*voucher_record(leaf), std::string(*record)};
  return bind(noted ? &*noted : nullptr, RecordKind::kVoucher, where, [&](std::string& text) {
    return write_voucher_record(voucher, leaf, retry_key, text);
  });
}

// A win changes a deal's stage without a new record, so the row cannot always be compared as it
// is. For a deal recorded at leaf 5 and won at leaf 9, the row must say ClosedWon, and it is
// compared with leaf 5 under the stage recorded there. With a record after the win, the row is
// compared unchanged.
Status RecordBinding::deal(const Deal& deal, const std::string& where) {
  const auto found = deals_.find(json_text_of(deal.id));
  const Noted* last =
      found != deals_.end() && !found->second.empty() ? &found->second.back() : nullptr;
  Deal recorded = deal;
  if (mode_ == Mode::kCheck && last != nullptr) {
    // A win after the deal's last record moved it to ClosedWon from the stage recorded.
    const auto win = last_win_.find(found->first);
    if (win != last_win_.end() && win->second > last->leaf) {
      if (deal.stage != DealStage::ClosedWon) {
        return inconsistent(where + "stage " + std::to_string(static_cast<int>(deal.stage)) +
                            " is not ClosedWon, which leaf " + std::to_string(win->second) +
                            " made it");
      }
      // The row no longer tells the stage before the win, so stages are tried until the text
      // agrees. If none does, the last one tried stays and bind reports the difference.
      for (int stage = 0; stage <= static_cast<int>(DealStage::ClosedLost); ++stage) {
        recorded.stage = static_cast<DealStage>(stage);
        std::string text;
        if (write_deal_record(recorded, text) && text == last->text) break;
      }
    }
    // This clears the last record too, so the next line marks it again for bind. With records at
    // leaves 3, 8 and 12, only 12 is left pending.
    for (const Noted& earlier : found->second) matched(earlier.leaf);  // replaced since
    pending_[last->leaf - 1] = RecordKind::kDeal;                      // matched by bind
  }
  return bind(last, RecordKind::kDeal, where,
              [&](std::string& text) { return write_deal_record(recorded, text); });
}

namespace {

// A template because Noted is private to RecordBinding and cannot be named here. A position past
// the last record gives null, which bind reports as a row that no leaf records.
template <typename Noted>
const Noted* at_position(const std::vector<Noted>& noted, std::uint64_t position) {
  return position < noted.size() ? &noted[position] : nullptr;
}

}  // namespace

Status RecordBinding::column(const SheetColumn& column, std::uint64_t position,
                             const std::string& where) {
  return bind(at_position(columns_, position), RecordKind::kColumn, where,
              [&](std::string& text) { return write_column_record(column, position, text); });
}

Status RecordBinding::row(const SheetRow& row, std::uint64_t position, const std::string& where) {
  return bind(at_position(rows_, position), RecordKind::kRow, where,
              [&](std::string& text) { return write_row_record(row, position, text); });
}

Status RecordBinding::agent(const Agent& agent, std::uint64_t position, const std::string& where) {
  return bind(at_position(agents_, position), RecordKind::kAgent, where,
              [&](std::string& text) { return write_agent_record(agent, position, text); });
}

Status RecordBinding::branch(const BranchPeer& peer, std::uint64_t position,
                             const std::string& where) {
  return bind(at_position(branches_, position), RecordKind::kBranch, where,
              [&](std::string& text) { return write_branch_record(peer, position, text); });
}

Status RecordBinding::setting(std::string_view name, const std::string& value,
                              std::string_view user, std::uint64_t leaf, const std::string& where) {
  const auto found = settings_.find(json_text_of(name));
  const Noted* last = found != settings_.end() ? &found->second : nullptr;
  // Compared here because the leaf is not passed to the writer, so bind's text comparison would
  // not notice a wrong one.
  if (mode_ == Mode::kCheck && last != nullptr && last->leaf != leaf) {
    return inconsistent(where + "leaf_index " + std::to_string(leaf) + " is not leaf " +
                        std::to_string(last->leaf) + ", which set it last");
  }
  return bind(last, RecordKind::kSetting, where, [&](std::string& text) {
    return records::write_setting_record(name, value, user, text);
  });
}

Status RecordBinding::change(const BookChange& change, std::string_view retry_key,
                             const std::string& where) {
  // The lookup is by the change's own leaf, so the same text at another leaf does not count.
  const auto found = changes_.find(change.leaf.index);
  const RecordKind kind = change.kind == BookChange::Kind::kAltered     ? RecordKind::kAltered
                          : change.kind == BookChange::Kind::kCancelled ? RecordKind::kCancelled
                                                                        : RecordKind::kClosed;
  return bind(
      found != changes_.end() ? &found->second : nullptr, kind, where,
      [&](std::string& text) { return records::write_change_record(change, retry_key, text); });
}

Status RecordBinding::all_matched() const {
  // The lowest leaf is reported first, and i + 1 turns a position back into its leaf number. In
  // the modes without records no mark is set, so this succeeds.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] == RecordKind::kNone) continue;
    return inconsistent("leaves: leaf " + std::to_string(i + 1) + ": " + a_record(pending_[i]) +
                        " whose row is missing");
  }
  return {};
}

}  // namespace halvercott::books
