#include "books/book_entry.hpp"

#include <charconv>
#include <iostream>
#include <iterator>
#include <vector>

#include "halvercott/entry/gst_documents.hpp"
#include "halvercott/entry/posting.hpp"
#include "halvercott/entry/voucher_reader.hpp"
#include "text/entry_text.hpp"

namespace halvercott::tools {

namespace {

int refused(const Error& error) {
  std::cout << "refused: " << error.message() << "\n";
  return kFailed;
}

}  // namespace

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

int run_create(BookArgs& args) {
  std::cout << "new books in " << args.path << "\n";
  return 0;
}

int run_accounts(BookArgs& args) {
  const std::string& group = args.words[3];
  const std::optional<AccountGroup> named = account_group_named(group);
  if (!named) {
    std::cerr << "halvercott-books: " << group << " is not an account group\n";
    return kUsageError;
  }
  const std::string& id = args.words[1];
  if (Status added =
          open_account(args.store.ledger(), id, args.words[2], *named, std::move(args.gstin));
      !added) {
    return refused(added.error());
  }
  std::cout << "added account " << id << "\n";
  return 0;
}

int run_post(BookArgs& args) {
  Result<EnteredVouchers> read = read_vouchers(std::cin, args.as_csv);
  if (!read) {
    std::cerr << "halvercott-books: " << read.error().message() << "\n";
    return kUsageError;
  }
  const PostingReport done =
      post_entered(args.store.ledger(), read->vouchers, std::move(read->faults));
  return print_posting(std::cout, "vouchers", done);
}

int run_alter(BookArgs& args) {
  const std::string text{std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>()};
  Result<EnteredVoucher> entered = parse_voucher_json(text);
  if (!entered) {
    // A GST document is altered as the document it is (its items), through the document's own
    // path; what is neither reads as a voucher's fault.
    if (Result<EnteredInvoice> document = parse_document_json(text)) {
      BookStore& store = args.store;
      const Result<std::string> altered = alter_document(
          store.ledger(), [&store](std::string_view name) { return store.setting(name); },
          *args.leaf, std::move(*document), *args.user);
      if (!altered) return refused(altered.error());
      std::cout << "altered document " << *altered << " (leaf " << *args.leaf << ")\n";
      return 0;
    }
    std::cerr << "halvercott-books: the altered voucher: " << entered.error().message() << "\n";
    return kUsageError;
  }
  const Result<std::string> altered =
      alter_entered(args.store.ledger(), *args.leaf, std::move(*entered), *args.user);
  if (!altered) return refused(altered.error());
  std::cout << "altered voucher " << *altered << " (leaf " << *args.leaf << ")\n";
  return 0;
}

int run_cancel(BookArgs& args) {
  const Result<std::string> cancelled = args.store.ledger().cancel_voucher(*args.leaf, *args.user);
  if (!cancelled) return refused(cancelled.error());
  std::cout << "cancelled voucher " << *cancelled << " (leaf " << *args.leaf << ")\n";
  return 0;
}

int run_close(BookArgs& args) {
  if (Status closed = args.store.ledger().close_books(args.through, *args.user); !closed) {
    return refused(closed.error());
  }
  if (args.through) {
    std::cout << "the books are closed through " << day_text(*args.through) << "\n";
  } else {
    std::cout << "the books are open\n";
  }
  return 0;
}

}  // namespace halvercott::tools
