// The records a store chains of its books: one leaf per change, carrying the change's every
// field as canonical JSON, so that the chain binds the books and not only their totals. The
// store's tables are an index over these leaves, which opening checks against them.
//
// A record is one JSON object with one member, named for its kind, whose value is an object of
// the fields in a fixed order, written as the events are (no white space, strings escaped as
// the event text escapes them, integers in plain decimal, null for a missing optional text):
//   {"AccountOpened":{"id":…,"name":…,"group":…,"gstin":…}}
//   {"VoucherRecorded":{"leaf":…,"voucher_id":…,"voucher_type":…,"voucher_number":…,
//     "timestamp_ms":…,"narration":…,"hsn_sac":…,"gst_rate_bps":…,"retry_key":…,
//     "lines":[{"ledger_id":…,"amount_paisa":…,"is_debit":…,"line_narration":…,"tax":…},…]}}
//   {"DealRecorded":{"id":…,"title":…,…,"stage":…}}
//   {"SheetColumnAdded":{"position":…,"key":…,"header":…,"width":…}}
//   {"SheetRowAdded":{"position":…,"cells":[{"key":…,"kind":…,"text":…,"paisa":…},…]}}
//   {"AgentRegistered":{"position":…,"id":…,"name":…,"status":…,"memory_bytes":…,"kind":…}}
//   {"BranchRegistered":{"position":…,"id":…,"name":…,"address":…,"sync_marker":…,
//     "active":…}}
//   {"VoucherAltered":{"voucher_leaf":…,"user":…,"retry_key":…,"before":VERSION,"after":VERSION}}
//   {"VoucherCancelled":{"voucher_leaf":…,"user":…,"retry_key":…,"before":VERSION}}
//   {"BooksClosed":{"through":"YYYY-MM-DD" or null,"was":"YYYY-MM-DD" or null,"user":…}}
//   {"SettingChanged":{"name":…,"value":… or null (cleared),"user":…}}
// where VERSION is a voucher's fields as VoucherRecorded writes them, without its leaf and key:
//   {"voucher_id":…,"voucher_type":…,…,"gst_rate_bps":…,"lines":[…]}
// and a line's "tax" is null or its GST detail, the item and the amended invoice only when the
// line has them:
//   {"hsn_sac":…,"supply":…,"rate_bps":…,"quantity_milli":…,"cgst_paisa":…,"sgst_paisa":…,
//    "igst_paisa":…,"place_of_supply":…,"party_gstin":…,
//    "item":{"unit":…,"unit_price_paisa":…,"discount_paisa":…},
//    "amends":{"number":…,"date_ms":…}}
// Enumerations are written as the numbers the tables keep. Every writer fails with
// kInvalidText when a text is not UTF-8, leaving `out` unfinished.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/common.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"

namespace halvercott::records {

enum class RecordKind : std::uint8_t {
  kNone,  // not a record: an event, or other text
  kAccount,
  kVoucher,
  kDeal,
  kColumn,
  kRow,
  kAgent,
  kBranch,
  kAltered,
  kCancelled,
  kClosed,
  kSetting,
};

// The kind of record `json` is, by the name of its one member.
[[nodiscard]] RecordKind record_kind(std::string_view json) noexcept;

// The name a kind of record is written under ("AccountOpened", ...).
[[nodiscard]] std::string_view record_name(RecordKind kind) noexcept;

// The JSON text of the first field of a record or event (its id, or the leaf a voucher's
// record names), as written: a quoted string with its escapes, or digits. Nothing when there
// is no such field.
[[nodiscard]] std::optional<std::string_view> first_field(std::string_view json) noexcept;

[[nodiscard]] Status write_account_record(const LedgerAccount& account, std::string& out);
[[nodiscard]] Status write_voucher_record(const Voucher& voucher, std::uint64_t leaf,
                                          std::string_view retry_key, std::string& out);
// The record of a change; its `leaf` is not written (the record is that leaf).
[[nodiscard]] Status write_change_record(const BookChange& change, std::string_view retry_key,
                                         std::string& out);
[[nodiscard]] Status write_deal_record(const Deal& deal, std::string& out);
[[nodiscard]] Status write_column_record(const SheetColumn& column, std::uint64_t position,
                                         std::string& out);
[[nodiscard]] Status write_row_record(const SheetRow& row, std::uint64_t position,
                                      std::string& out);
[[nodiscard]] Status write_agent_record(const Agent& agent, std::uint64_t position,
                                        std::string& out);
[[nodiscard]] Status write_branch_record(const BranchPeer& peer, std::uint64_t position,
                                         std::string& out);
// A setting of the books set to `value`, or cleared, by `user`.
[[nodiscard]] Status write_setting_record(std::string_view name,
                                          const std::optional<std::string>& value,
                                          std::string_view user, std::string& out);

}  // namespace halvercott::records
