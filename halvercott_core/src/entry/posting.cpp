/*
 * Carries entered vouchers, alterations and new accounts into a Ledger. post_entered cuts the
 * input into batches, notes which retry keys stand already, posts each batch, then counts each
 * voucher as posted or already there, or lists it as refused. alter_entered copies GST detail over
 * from the filed voucher before the ledger alters it, and open_account checks a GSTIN before the
 * ledger is given it.
 */
#include "halvercott/entry/posting.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "halvercott/gst/gstin.hpp"

namespace halvercott {

namespace {

// The most vouchers in one post_vouchers call: 2,500 entered go as 1,000, 1,000 and 500.
constexpr std::size_t kBatch = 1000;

}  // namespace

PostingReport post_entered(Ledger& ledger, const std::vector<EnteredVoucher>& entered,
                           std::vector<InputFault> faults,
                           const std::function<void(std::size_t, bool)>& posted_one) {
  PostingReport report;
  report.refused = std::move(faults);
  std::unordered_set<std::string> posted_keys;  // by a retry key that stands, from earlier lines
  for (std::size_t at = 0; at < entered.size(); at += kBatch) {
    const std::size_t end = std::min(at + kBatch, entered.size());
    std::vector<Voucher> batch;
    std::vector<std::string> keys;
    std::vector<bool> stood;
    batch.reserve(end - at);
    keys.reserve(end - at);
    for (std::size_t i = at; i < end; ++i) {
      batch.push_back(entered[i].voucher);
      keys.push_back(entered[i].retry_key);
      // Asked before the batch is posted, so the answer tells of keys from before this batch; a
      // key repeated within it is caught by posted_keys.
      stood.push_back(!keys.back().empty() && ledger.retry_key_stands(keys.back()).has_value());
    }
    const Result<std::vector<Result<std::string>>> results =
        ledger.post_vouchers(std::move(batch), keys);
    if (!results) {
      // A batch that fails as a whole ends the run: earlier batches keep their counts, and later
      // ones are not tried.
      report.batch = std::unexpected(results.error());
      break;
    }
    for (std::size_t i = at; i < end; ++i) {
      const Result<std::string>& result = (*results)[i - at];
      const std::string& key = keys[i - at];
      if (!result) {
        report.refused.push_back({entered[i].line, std::string(result.error().message())});
        continue;
      }
      // Two lines share the key "k1", new to the ledger: the first insert succeeds and counts as
      // posted, the second fails and counts as already. An empty key is not compared.
      const bool already = stood[i - at] || (!key.empty() && !posted_keys.insert(key).second);
      ++(already ? report.already : report.posted);
      if (posted_one) posted_one(i, already);
    }
  }
  std::ranges::sort(report.refused, {}, &InputFault::line);  // one fault a unit, each its own line
  return report;
}

Result<std::string> alter_entered(Ledger& ledger, std::uint64_t leaf, EnteredVoucher entered,
                                  const std::string& user) {
  if (const std::optional<FiledVoucher> before = ledger.voucher_at(leaf)) {
    const std::vector<VoucherEntry>& old_lines = before->voucher.entries;
    std::vector<VoucherEntry>& new_lines = entered.voucher.entries;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
      if (!old_lines[i].tax) continue;
      // Lines are matched by position: a taxed line must keep its index, account, side and amount,
      // or the alteration is refused.
      const bool same = i < new_lines.size() && new_lines[i].ledger_id == old_lines[i].ledger_id &&
                        new_lines[i].is_debit == old_lines[i].is_debit &&
                        new_lines[i].amount_paisa == old_lines[i].amount_paisa;
      if (!same) {
        return fail(ErrorKind::kInvalidArgument,
                    "line " + std::to_string(i + 1) + " (" + old_lines[i].ledger_id +
                        ") carries GST detail, which an altered line cannot keep; cancel the "
                        "voucher and post it again");
      }
      new_lines[i].tax = old_lines[i].tax;
      // What the alteration does not give, it keeps: the item's description.
      if (!new_lines[i].line_narration) new_lines[i].line_narration = old_lines[i].line_narration;
    }
  }
  return ledger.alter_voucher(leaf, std::move(entered.voucher), user, entered.retry_key);
}

Status open_account(Ledger& ledger, const std::string& id, const std::string& name,
                    AccountGroup group, std::optional<std::string> gstin) {
  if (gstin) {
    // Put in form before the check, so the text checked is the text stored.
    gstin = gstin_as_typed(*gstin);
    if (Status valid = check_gstin(*gstin); !valid) {
      return fail(ErrorKind::kInvalidArgument,
                  "GSTIN " + *gstin + " is not valid: " + std::string(valid.error().message()));
    }
  }
  return ledger.add_account(id, name, group, std::move(gstin));
}

}  // namespace halvercott
