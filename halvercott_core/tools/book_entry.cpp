#include "book_entry.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iostream>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "halvercott/gst/gstin.hpp"
#include "voucher_input.hpp"

namespace halvercott::tools {

namespace {

constexpr std::size_t kBatch = 1000;

int refused(std::ostream& out, const Error& error) {
  out << "refused: " << error.message() << "\n";
  return 1;
}

}  // namespace

int add_account(std::ostream& out, Ledger& ledger, const std::string& id, const std::string& name,
                const std::string& group, std::optional<std::string> gstin) {
  const std::optional<AccountGroup> named = account_group_named(group);
  if (!named) {
    std::cerr << "halvercott-books: " << group << " is not an account group\n";
    return 2;
  }
  if (Status added = open_account(ledger, id, name, *named, std::move(gstin)); !added) {
    return refused(out, added.error());
  }
  out << "added account " << id << "\n";
  return 0;
}

Status open_account(Ledger& ledger, const std::string& id, const std::string& name,
                    AccountGroup group, std::optional<std::string> gstin) {
  // A GSTIN is checked where it enters; books that hold a bad one already keep it, and the GST
  // reports go on marking it.
  if (gstin) {
    if (Status valid = check_gstin(*gstin); !valid) {
      return fail(ErrorKind::kInvalidArgument,
                  "GSTIN " + *gstin + " is not valid: " + std::string(valid.error().message()));
    }
  }
  return ledger.add_account(id, name, group, std::move(gstin));
}

Status post_units(Ledger& ledger, const std::vector<EnteredVoucher>& entered,
                  std::vector<InputFault>& faults, PostCounts& counts,
                  const std::function<void(std::size_t, bool)>& posted_one) {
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
      stood.push_back(!keys.back().empty() && ledger.retry_key_stands(keys.back()).has_value());
    }
    const Result<std::vector<Result<std::string>>> results =
        ledger.post_vouchers(std::move(batch), keys);
    if (!results) return std::unexpected(results.error());
    for (std::size_t i = at; i < end; ++i) {
      const Result<std::string>& result = (*results)[i - at];
      const std::string& key = keys[i - at];
      if (!result) {
        faults.push_back({entered[i].line, std::string(result.error().message())});
        continue;
      }
      const bool already = stood[i - at] || (!key.empty() && !posted_keys.insert(key).second);
      ++(already ? counts.already : counts.posted);
      if (posted_one) posted_one(i, already);
    }
  }
  std::ranges::sort(faults, {}, &InputFault::line);  // one fault a unit, each its own line
  return {};
}

int report_posting(std::ostream& out, std::string_view units, const Status& done,
                   const PostCounts& counts, const std::vector<InputFault>& faults) {
  const auto summary = [&] {
    out << "posted " << counts.posted << " " << units << ", already posted " << counts.already;
  };
  if (!done) {
    summary();
    out << "; then the books refused the rest: " << done.error().message() << "\n";
    return 2;
  }
  for (const InputFault& fault : faults) {
    out << "line " << fault.line << ": refused: " << fault.reason << "\n";
  }
  summary();
  out << ", refused " << faults.size() << "\n";
  return faults.empty() ? 0 : 1;
}

int post_entered(std::ostream& out, Ledger& ledger, std::istream& in, bool as_csv) {
  Result<EnteredVouchers> read = read_vouchers(in, as_csv);
  if (!read) {
    std::cerr << "halvercott-books: " << read.error().message() << "\n";
    return 2;
  }
  std::vector<InputFault> faults = std::move(read->faults);
  PostCounts counts;
  const Status done = post_units(ledger, read->vouchers, faults, counts, {});
  return report_posting(out, "vouchers", done, counts, faults);
}

std::optional<std::uint64_t> voucher_leaf(const Ledger& ledger, const std::string& which) {
  std::uint64_t leaf = 0;
  const auto [end, error] = std::from_chars(which.data(), which.data() + which.size(), leaf);
  if (error == std::errc() && end == which.data() + which.size()) return leaf;
  std::vector<FiledVoucher> standing = ledger.vouchers_with_id(which);
  std::erase_if(standing, [](const FiledVoucher& f) { return f.cancelled; });
  if (standing.size() == 1) return standing.front().leaf.index;
  if (standing.empty()) {
    std::cerr << "halvercott-books: no voucher stands under " << which << "\n";
  } else {
    std::cerr << "halvercott-books: " << standing.size() << " vouchers stand under " << which
              << "; name one by its leaf:";
    for (const FiledVoucher& f : standing) std::cerr << ' ' << f.leaf.index;
    std::cerr << "\n";
  }
  return std::nullopt;
}

int alter_entered(std::ostream& out, Ledger& ledger, std::uint64_t leaf, std::istream& in,
                  const std::string& user) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Result<EnteredVoucher> entered = parse_voucher_json(text);
  if (!entered) {
    std::cerr << "halvercott-books: the altered voucher: " << entered.error().message() << "\n";
    return 2;
  }
  // The input carries no GST detail: a line kept as it was keeps the detail it had, and a
  // taxed line changed cannot drop it unseen.
  if (const std::optional<FiledVoucher> before = ledger.voucher_at(leaf)) {
    const std::vector<VoucherEntry>& old_lines = before->voucher.entries;
    std::vector<VoucherEntry>& new_lines = entered->voucher.entries;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
      if (!old_lines[i].tax) continue;
      const bool same = i < new_lines.size() && new_lines[i].ledger_id == old_lines[i].ledger_id &&
                        new_lines[i].is_debit == old_lines[i].is_debit &&
                        new_lines[i].amount_paisa == old_lines[i].amount_paisa;
      if (!same) {
        out << "refused: line " << i + 1 << " (" << old_lines[i].ledger_id
            << ") carries GST detail, which an altered line cannot keep; cancel the voucher and "
               "post it again\n";
        return 1;
      }
      new_lines[i].tax = old_lines[i].tax;
    }
  }
  const Result<std::string> altered =
      ledger.alter_voucher(leaf, std::move(entered->voucher), user, entered->retry_key);
  if (!altered) return refused(out, altered.error());
  out << "altered voucher " << *altered << " (leaf " << leaf << ")\n";
  return 0;
}

int cancel(std::ostream& out, Ledger& ledger, std::uint64_t leaf, const std::string& user) {
  const Result<std::string> cancelled = ledger.cancel_voucher(leaf, user);
  if (!cancelled) return refused(out, cancelled.error());
  out << "cancelled voucher " << *cancelled << " (leaf " << leaf << ")\n";
  return 0;
}

int close(std::ostream& out, Ledger& ledger, std::optional<BookDay> through,
          const std::string& user) {
  if (Status closed = ledger.close_books(through, user); !closed) {
    return refused(out, closed.error());
  }
  if (through) {
    out << "the books are closed through " << day_text(*through) << "\n";
  } else {
    out << "the books are open\n";
  }
  return 0;
}

int run_create(BookArgs& args) {
  std::cout << "new books in " << args.path << "\n";
  return 0;
}

int run_accounts(BookArgs& args) {
  return add_account(std::cout, args.store.ledger(), args.words[1], args.words[2], args.words[3],
                     std::move(args.gstin));
}

int run_post(BookArgs& args) {
  return post_entered(std::cout, args.store.ledger(), std::cin, args.as_csv);
}

int run_alter(BookArgs& args) {
  return alter_entered(std::cout, args.store.ledger(), *args.leaf, std::cin, *args.user);
}

int run_cancel(BookArgs& args) {
  return cancel(std::cout, args.store.ledger(), *args.leaf, *args.user);
}

int run_close(BookArgs& args) {
  return close(std::cout, args.store.ledger(), args.through, *args.user);
}

}  // namespace halvercott::tools
