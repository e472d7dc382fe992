/*
 * Rebuilds a whole set of books from an audit export by replaying its leaves in order.
 * rebuild_books() scans the stream and hands each leaf to a BookReplay, which first restores it on
 * the bus and then lets Replay act on it. Plain events mostly pass through; a record is turned
 * into a value, written again and compared with the leaf's text before it touches the books. A
 * voucher takes two leaves, an event that announces it and a later record that posts it, joined
 * through the map of waiting announcements, which must be empty at the end.
 */
#include "halvercott/books/rebuilt_books.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "books/book_records.hpp"
#include "books/book_replay.hpp"
#include "books/record_reader.hpp"
#include "books/restored_changes.hpp"
#include "halvercott/spine/business_event.hpp"
#include "spine/export_scan.hpp"

namespace halvercott {

namespace {

using records::Json;
using records::RecordKind;

using records::integer;
using records::optional_text;
using records::text;
using records::voucher_of;

// An unknown kind becomes an empty cell instead of failing here. The caller writes the row again,
// and the empty cell's own number then differs from the one read, so the record is refused there.
SheetRow row_of(const Json& record) {
  SheetRow row;
  for (const Json& cell : record.at("cells")) {
    CellValue value;
    switch (integer<int>(cell, "kind")) {
      case 0: value = TextCell{text(cell, "text")}; break;
      case 1: value = AmountCell{integer<BalancePaisa>(cell, "paisa")}; break;
      case 2: value = FormulaCell{text(cell, "text")}; break;
      default: value = EmptyCell{}; break;
    }
    row.emplace(text(cell, "key"), std::move(value));
  }
  return row;
}

// A VoucherCreated leaf waiting for its voucher's record.
struct Announced {
  // Becomes the time the voucher is filed under, in place of the time of the leaf that carries its
  // record.
  std::int64_t timestamp_ms = 0;
  // Needed to make the event again from the voucher, since the event's text includes the previous
  // hash.
  std::string prev_hash;
  // The exact text that the event made from the voucher must equal.
  std::string event_json;
};

// Applies leaves to books it does not own; they must outlive it. Its one piece of state of its own
// is the announcements still waiting for their records.
class Replay {
 public:
  explicit Replay(RebuiltBooks& books) : books_(books) {}

  // Takes in the next leaf of the export, already restored to the books' spine.
  Status leaf(const AuditLeaf& leaf) {
    const std::string where = "leaf " + std::to_string(leaf.index) + ": ";
    const RecordKind kind = records::record_kind(leaf.event_json);
    if (kind == RecordKind::kNone) return event(leaf, where);
    // Parsing is told not to throw, so broken text comes back as a discarded value. The test for
    // exactly one member is what lets front() below stand for the record's object.
    const Json parsed = Json::parse(leaf.event_json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 1)
      return not_a_record(where);
    // The readers used by record() report a missing field or one of the wrong type by throwing.
    // Catching here turns them all into one failure, so no reader needs its own check.
    try {
      return record(kind, parsed.front(), leaf, where);
    } catch (const Json::exception&) {
      return not_a_record(where);
    }
  }

  // After the last leaf: every posting announced has its record.
  Status end() const {
    // The map is ordered by leaf, so the failure names the earliest posting left without a record.
    if (announced_.empty()) return {};
    return inconsistent("leaf " + std::to_string(announced_.begin()->first) +
                        ": a VoucherCreated event without its record");
  }

 private:
  static std::unexpected<Error> inconsistent(std::string what) {
    return std::unexpected(Error(ErrorKind::kInconsistent, std::move(what)));
  }
  static std::unexpected<Error> not_a_record(const std::string& where) {
    return inconsistent(where + "not a record as the books write it");
  }

  Status event(const AuditLeaf& leaf, const std::string& where) {
    // Nothing is posted yet: the event has a total but not the lines, so what is needed to check
    // the record is set aside under the leaf's number.
    if (leaf.event_json.starts_with(R"({"VoucherCreated":)")) {
      announced_.emplace(leaf.index, Announced{leaf.timestamp_ms, leaf.prev_hash, leaf.event_json});
      return {};
    }
    // Other events change nothing in the books. A won deal does, because its record holds the
    // stage it had when recorded and the win is chained as this event alone.
    if (!leaf.event_json.starts_with(R"({"DealWon":)")) return {};
    const Json parsed = Json::parse(leaf.event_json, nullptr, false);
    std::optional<Deal> deal;
    // Each test guards the next: indexing a constant JSON value by a missing key is not allowed,
    // and event() runs outside the try block in leaf(), so a wrong type must be ruled out and not
    // thrown. An event without a usable id ends as one of an unknown deal.
    if (!parsed.is_discarded() && parsed.contains("DealWon") &&
        parsed["DealWon"].contains("deal_id") && parsed["DealWon"]["deal_id"].is_string()) {
      deal = books_.crm.deal(parsed["DealWon"]["deal_id"].get<std::string>());
    }
    if (!deal) return inconsistent(where + "a DealWon event of no deal the books recorded");
    // The deal found is a copy, so changing its stage has no effect until it is handed back to the
    // pipeline.
    deal->stage = DealStage::ClosedWon;
    books_.crm.restore_deal(std::move(*deal));
    return {};
  }

  // Whether `write` writes the record exactly as the leaf holds it.
  template <typename Write>
  static bool as_written(const AuditLeaf& leaf, Write&& write) {
    // Starts from an empty string because the writers append. Comparing whole texts catches what
    // parsing forgives: white space between members, fields in another order, or extra fields,
    // which the readers would ignore. A writer's failure counts as a mismatch.
    std::string text;
    return write(text) && text == leaf.event_json;
  }

  // Replays `fields`, the record's object, once it is shown to be written as the books write it.
  Status record(RecordKind kind, const Json& fields, const AuditLeaf& leaf,
                const std::string& where) {
    switch (kind) {
      case RecordKind::kAccount: {
        // The 0 fills a member that the record has no field for.
        const LedgerAccount account{text(fields, "id"), text(fields, "name"),
                                    optional_text(fields, "gstin"), 0,
                                    static_cast<AccountGroup>(integer<int>(fields, "group"))};
        if (!as_written(leaf, [&](std::string& out) {
              return records::write_account_record(account, out);
            })) {
          return not_a_record(where);
        }
        // An account may be opened once in a chain; a second record for it is refused and does not
        // overwrite the first.
        if (!books_.ledger.restore_account(account)) {
          return inconsistent(where + "opens the account " + account.id + " again");
        }
        return {};
      }
      case RecordKind::kVoucher: return voucher(fields, leaf, where);
      case RecordKind::kDeal: {
        const Deal deal{text(fields, "id"),
                        text(fields, "title"),
                        text(fields, "customer_name"),
                        text(fields, "contact_email"),
                        text(fields, "contact_phone"),
                        optional_text(fields, "customer_gstin"),
                        integer<Paisa>(fields, "amount_paisa"),
                        integer<std::int64_t>(fields, "created_at_ms"),
                        static_cast<DealStage>(integer<int>(fields, "stage"))};
        if (!as_written(leaf,
                        [&](std::string& out) { return records::write_deal_record(deal, out); })) {
          return not_a_record(where);
        }
        books_.crm.restore_deal(deal);
        return {};
      }
      case RecordKind::kColumn:
        // The count is taken before the column is added, so it is also the position the column
        // must carry. The cases for rows, agents and branches work the same way.
        return place(fields, leaf, where, "column", books_.sheet.columns().size(),
                     SheetColumn{text(fields, "key"), text(fields, "header"),
                                 integer<std::uint32_t>(fields, "width")},
                     records::write_column_record,
                     [&](SheetColumn column) { books_.sheet.restore_column(std::move(column)); });
      case RecordKind::kRow:
        return place(fields, leaf, where, "row", books_.sheet.row_count(), row_of(fields),
                     records::write_row_record,
                     [&](SheetRow row) { books_.sheet.restore_row(std::move(row)); });
      case RecordKind::kAgent:
        return place(fields, leaf, where, "agent", books_.fleet.list_agents().size(),
                     Agent{text(fields, "id"), text(fields, "name"), text(fields, "status"),
                           integer<std::uint64_t>(fields, "memory_bytes"),
                           static_cast<AgentKind>(integer<int>(fields, "kind"))},
                     records::write_agent_record,
                     [&](Agent agent) { books_.fleet.restore_agent(std::move(agent)); });
      case RecordKind::kBranch:
        return place(fields, leaf, where, "branch", books_.mesh.peers().size(),
                     BranchPeer{text(fields, "id"), text(fields, "name"), text(fields, "address"),
                                integer<std::uint64_t>(fields, "sync_marker"),
                                fields.at("active").get<bool>()},
                     records::write_branch_record,
                     [&](BranchPeer peer) { books_.mesh.restore_branch(std::move(peer)); });
      case RecordKind::kSetting: {
        const std::string name = text(fields, "name");
        const std::optional<std::string> value = optional_text(fields, "value");
        if (!as_written(leaf, [&](std::string& out) {
              // The user is read just to write the record again; the settings themselves keep the
              // name and value.
              return records::write_setting_record(name, value, text(fields, "user"), out);
            })) {
          return not_a_record(where);
        }
        // A null value removes the setting, so a cleared one looks the same as one that was not
        // set at all.
        if (value) {
          books_.settings.insert_or_assign(name, *value);
        } else {
          books_.settings.erase(name);
        }
        return {};
      }
      case RecordKind::kAltered:
      case RecordKind::kCancelled:
      case RecordKind::kClosed: return change(kind, fields, leaf, where);
      case RecordKind::kNone: break;
    }
    return {};
  }

  // A change of the books, made again on them: the version it replaced must be the voucher's
  // version there, so that its record, written again, is the leaf's text.
  Status change(RecordKind kind, const Json& fields, const AuditLeaf& leaf,
                const std::string& where) {
    BookChange change;
    // A change is filed under its own leaf, unlike a voucher, which is filed under the leaf that
    // announced it.
    change.leaf = LeafStamp{leaf.index, leaf.timestamp_ms};
    change.user = text(fields, "user");
    std::string key;
    if (kind == RecordKind::kClosed) {
      change.kind = BookChange::Kind::kClosed;
      // A null day leaves the member empty, which is how books with no closed day are written. A
      // text that does not parse as a day is refused.
      for (const auto& [name, day] : {std::pair{"through", &change.closed_through},
                                      std::pair{"was", &change.was_closed_through}}) {
        if (const std::optional<std::string> given = optional_text(fields, name)) {
          *day = parse_day(*given);
          if (!*day) return not_a_record(where);
        }
      }
      // The record must start from where the books stand now. If they are closed through
      // 2024-03-31, a record whose "was" is null or another day is refused, even though it is well
      // formed.
      if (change.was_closed_through != books_.ledger.closed_through()) {
        return inconsistent(where + "reopens or closes books closed through another day");
      }
    } else {
      change.kind =
          kind == RecordKind::kAltered ? BookChange::Kind::kAltered : BookChange::Kind::kCancelled;
      change.voucher_leaf = integer<std::uint64_t>(fields, "voucher_leaf");
      key = optional_text(fields, "retry_key").value_or("");
      // The replaced version comes from the ledger and not from the record. When the record is
      // written again below, a "before" that differs from what the ledger holds shows up as a text
      // that does not match.
      Result<Voucher> before = books::standing_before(books_.ledger, change.voucher_leaf, where);
      if (!before) return std::unexpected(std::move(before.error()));
      change.before = std::move(*before);
      // A missing "after" throws and so ends as a malformed record. A cancellation that carries
      // one is caught by the comparison below, since the member stays empty and is not written.
      if (kind == RecordKind::kAltered) change.after = voucher_of(fields.at("after"));
    }
    // This has to come before restore_change(), which takes the change by move and alters the
    // books.
    if (!as_written(leaf, [&](std::string& out) {
          return records::write_change_record(change, key, out);
        })) {
      return not_a_record(where);
    }
    // The ledger can still refuse a well-formed change; its message is passed on behind the leaf's
    // number.
    if (Status made = books_.ledger.restore_change(std::move(change), key); !made) {
      return inconsistent(where +
                          "the change cannot be made: " + std::string(made.error().message()));
    }
    return {};
  }

  // Adds `item`, recorded at its position among `count` of its kind (a sheet's columns or rows,
  // the agents, the branches), which must come next.
  template <typename Item, typename Write, typename Restore>
  static Status place(const Json& fields, const AuditLeaf& leaf, const std::string& where,
                      const char* what, std::size_t count, Item item, Write&& write,
                      Restore&& restore) {
    const auto position = integer<std::uint64_t>(fields, "position");
    // The position is written back as it was read, so this proves the form of the record but not
    // its place; the count below does that.
    if (!as_written(leaf, [&](std::string& out) { return write(item, position, out); })) {
      return not_a_record(where);
    }
    // With two rows in the sheet the next must be at position 2. Position 3 would leave a gap and
    // position 1 would repeat one, and either is refused, as in "adds row 3 where there are 2".
    if (position != count) {
      return inconsistent(where + "adds " + what + " " + std::to_string(position) +
                          " where there " + (count == 1 ? "is 1" : "are " + std::to_string(count)));
    }
    restore(std::move(item));
    return {};
  }

  // Posts a voucher in three steps: the record must match its leaf's text, the event made from it
  // must match the announcing leaf, and the ledger must accept the posting.
  Status voucher(const Json& fields, const AuditLeaf& leaf, const std::string& where) {
    const auto announced_at = integer<std::uint64_t>(fields, "leaf");
    const std::optional<std::string> key = optional_text(fields, "retry_key");
    Voucher voucher = voucher_of(fields);
    if (!as_written(leaf, [&](std::string& out) {
          return records::write_voucher_record(voucher, announced_at, key.value_or(""), out);
        })) {
      return not_a_record(where);
    }
    // An announcement is removed once matched, so a second record naming the same leaf finds
    // nothing and is refused, as is one naming a leaf that was no VoucherCreated event.
    const auto found = announced_.find(announced_at);
    if (found == announced_.end()) {
      return inconsistent(where + "names leaf " + std::to_string(announced_at) +
                          ", which announced no voucher waiting for its record");
    }
    Paisa debits = 0;
    for (const VoucherEntry& entry : voucher.entries) {
      if (entry.is_debit) debits += entry.amount_paisa;  // an overflow fails the posting below
    }
    // Makes the event the voucher should have been announced with. Debit lines of 300 and 200
    // against a credit of 500 give a total of 500. For leaf 1 the hash is kEmptyHead, not the one
    // kept from the leaf.
    const Result<std::string> event = to_json(VoucherCreated{
        voucher.voucher_id, std::string(voucher_type_text(voucher.voucher_type)), debits,
        announced_at == 1 ? std::string(kEmptyHead) : found->second.prev_hash});
    if (!event || *event != found->second.event_json) {
      return inconsistent(where + "its voucher is not the one leaf " +
                          std::to_string(announced_at) + " announced");
    }
    // Copied out before the erase, which leaves the iterator invalid.
    const LeafStamp stamp{announced_at, found->second.timestamp_ms};
    announced_.erase(found);
    if (Status posted = books_.ledger.restore_voucher(FiledVoucher{std::move(voucher), stamp},
                                                      key.value_or(""));
        !posted) {
      return inconsistent(where +
                          "the voucher does not post: " + std::string(posted.error().message()));
    }
    return {};
  }

  RebuiltBooks& books_;
  std::map<std::uint64_t, Announced> announced_;  // by leaf
};

}  // namespace

// Kept behind a pointer, so the books stay at one address while Replay holds a reference to them.
struct BookReplay::State {
  // The bus goes to each part that takes one and into the result itself; the sheet is made without
  // a bus, and the settings start empty.
  static RebuiltBooks books_on(EventBus bus) {
    return RebuiltBooks{
        bus, Ledger(bus), CrmPipeline(bus), Sheet(), AgentFleet(bus), BranchMesh(bus), {}};
  }
  RebuiltBooks books = books_on(EventBus::create());
  // Must be declared after the books, since members are initialised in the order of declaration
  // and this one binds to them.
  Replay replay{books};
};

BookReplay::BookReplay() : state_(std::make_unique<State>()) {}
BookReplay::~BookReplay() = default;

Status BookReplay::leaf(const AuditLeaf& leaf) {
  // The chain is checked first, so a leaf that does not fit it is not replayed and its failure is
  // returned as it stands.
  if (Status restored = state_->books.bus.restore_leaf(leaf); !restored) return restored;
  return state_->replay.leaf(leaf);
}

Status BookReplay::end() const { return state_->replay.end(); }

RebuiltBooks& BookReplay::books() { return state_->books; }

// Gives back books only when the scan, the replay of each leaf and the final check for waiting
// postings have all succeeded; otherwise the caller gets one error and no partial books.
Result<RebuiltBooks> rebuild_books(std::istream& in) {
  BookReplay replay;
  // The export is checked as check_audit_export checks it; each leaf that holds is replayed,
  // until one cannot be. Leaves pass in order, so a replay's fault comes before the check's.
  std::optional<Error> fault;
  const Result<ExportSummary> checked =
      scan_audit_export(in, std::nullopt, [&](const AuditLeaf& leaf, const MerkleHash&) {
        // The callback cannot stop the scan, so after the first fault the remaining leaves are
        // passed over and that fault is the one kept.
        if (fault) return;
        if (Status replayed = replay.leaf(leaf); !replayed) fault = std::move(replayed.error());
      });
  if (fault) return std::unexpected(std::move(*fault));
  if (!checked) return std::unexpected(checked.error());
  // Asked only after the whole export has held: earlier, a voucher still waiting for its record
  // would be normal.
  if (Status ended = replay.end(); !ended) return std::unexpected(std::move(ended.error()));
  // Moves the books out of the replay's state, which must not be used for another leaf afterwards;
  // it is destroyed on return.
  return std::move(replay.books());
}

}  // namespace halvercott
