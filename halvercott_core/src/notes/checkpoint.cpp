// Checkpoints: their note text, signing and opening them, and comparing two of one log.

#include "halvercott/notes/checkpoint.hpp"

#include <charconv>

#include "text/base64.hpp"

namespace halvercott {

namespace {

std::unexpected<Error> malformed(std::string what) {
  return fail(ErrorKind::kMalformed, std::move(what));
}

// Refuses every byte below 0x20, line feed and tab among them. The cast keeps bytes from 0x80 up,
// negative where char is signed, from counting as control characters. An empty line passes, so
// callers test for that themselves.
bool is_line(std::string_view line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

std::string head_text(const TreeHead& tree) {
  return "the tree of " + std::to_string(tree.tree_size) + " leaves with root " +
         merkle_hash_text(tree.root);
}

}  // namespace

// Both checks keep the line structure readable: an origin of "log\n9" would put its 9 on the
// second line, where parse_checkpoint_text() looks for the tree size.
Result<std::string> checkpoint_text(const Checkpoint& checkpoint) {
  if (checkpoint.origin.empty() || !is_line(checkpoint.origin)) {
    return fail(ErrorKind::kInvalidArgument,
                "a checkpoint's origin must be one line, not empty, without control characters");
  }
  std::string text = checkpoint.origin + "\n" + std::to_string(checkpoint.tree.tree_size) + "\n" +
                     base64_encode(checkpoint.tree.root) + "\n";
  for (const std::string& extension : checkpoint.extensions) {
    if (extension.empty() || !is_line(extension)) {
      return fail(ErrorKind::kInvalidArgument,
                  "a checkpoint's extension line must not be empty nor hold a control character");
    }
    text += extension + "\n";
  }
  return text;
}

Result<Checkpoint> parse_checkpoint_text(std::string_view text) {
  std::vector<std::string_view> lines;
  // Each line must end with a line feed, the last one too: "a\n5\n" gives two lines, while "a\n5"
  // is refused. The lines are views into the caller's text, and what is kept of them is copied
  // below.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
      return malformed("the last line does not end with a line feed");
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_line(lines[i]))
      return malformed("line " + std::to_string(i + 1) + " holds a control character");
  }
  if (lines.empty() || lines[0].empty()) return malformed("the origin is empty");
  if (lines.size() < 2) return malformed("no tree size");
  if (lines.size() < 3) return malformed("no root");
  Checkpoint checkpoint;
  checkpoint.origin = std::string(lines[0]);
  const std::string_view size = lines[1];
  const auto [end, ec] =
      std::from_chars(size.data(), size.data() + size.size(), checkpoint.tree.tree_size);
  // Leaves each size a single spelling. "0" passes and "007" does not; "12x" fails because reading
  // stops before the end, and a number too large for the field fails through `ec`.
  if (size.empty() || ec != std::errc() || end != size.data() + size.size() ||
      (size.size() > 1 && size[0] == '0') || size[0] == '+' || size[0] == '-') {
    return malformed("the tree size is not a decimal number without leading zeros");
  }
  const std::optional<std::vector<std::uint8_t>> root = base64_decode(lines[2]);
  if (!root) return malformed("the root is not base64");
  // The length must be settled before the copy, which writes as many bytes as were decoded into a
  // root of fixed size.
  if (root->size() != checkpoint.tree.root.size()) {
    return malformed("the root is not 32 bytes but " + std::to_string(root->size()));
  }
  std::copy(root->begin(), root->end(), checkpoint.tree.root.begin());
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty()) return malformed("an extension line is empty");
    checkpoint.extensions.emplace_back(lines[i]);
  }
  return checkpoint;
}

// The note is opened with the given keys before its text is parsed, so a failure there is returned
// and nothing of the text is read. An empty trust.origin accepts any origin.
Result<Checkpoint> open_checkpoint(std::string_view note, std::span<const NoteVerifier> trusted,
                                   const CheckpointTrust& trust) {
  Result<OpenedNote> opened = open_signed_note(note, trusted, trust.required);
  if (!opened) return std::unexpected(std::move(opened.error()));
  Result<Checkpoint> checkpoint = parse_checkpoint_text(opened->text);
  if (!checkpoint) return checkpoint;
  if (!trust.origin.empty() && checkpoint->origin != trust.origin) {
    return fail(ErrorKind::kUntrusted,
                "a checkpoint of " + checkpoint->origin + ", not of " + trust.origin);
  }
  return checkpoint;
}

Result<std::string> sign_checkpoint(const Checkpoint& checkpoint, const NoteSigner& signer) {
  // Building the text first means that a checkpoint with a refused origin or extension is never
  // signed.
  Result<std::string> text = checkpoint_text(checkpoint);
  if (!text) return text;
  return sign_note(*text, signer);
}

// The order of the arguments matters here, unlike in compare_checkpoints(): an `earlier` of 8
// leaves and a `later` of 5 is rejected before the proof is looked at. Equal sizes go on to
// verify_consistency().
Status verify_checkpoint_extends(const Checkpoint& earlier, const Checkpoint& later,
                                 std::span<const MerkleHash> proof) {
  if (earlier.origin != later.origin) {
    return fail(ErrorKind::kUntrusted,
                "checkpoints of two logs: " + earlier.origin + " and " + later.origin);
  }
  if (later.tree.tree_size < earlier.tree.tree_size) {
    return fail(ErrorKind::kProofRejected, "the tree of " + std::to_string(later.tree.tree_size) +
                                               " leaves is smaller than the tree of " +
                                               std::to_string(earlier.tree.tree_size) +
                                               " leaves it should extend");
  }
  return verify_consistency(earlier.tree.tree_size, later.tree.tree_size, earlier.tree.root,
                            later.tree.root, proof);
}

// The flag in the result is true when the two checkpoints contradict each other, and the text says
// how. An error means instead that no comparison could be made: two logs, or a proof that is
// absent, does not fit or does not hold.
Result<CheckpointComparison> compare_checkpoints(const Checkpoint& a, const Checkpoint& b,
                                                 const std::optional<ConsistencyProof>& proof) {
  if (a.origin != b.origin) {
    return fail(ErrorKind::kUntrusted, "checkpoints of two logs: " + a.origin + " and " + b.origin);
  }
  // Lets the caller give the two in either order. On equal sizes `a` counts as the smaller and `b`
  // as the larger.
  const TreeHead& smaller = a.tree.tree_size <= b.tree.tree_size ? a.tree : b.tree;
  const TreeHead& larger = a.tree.tree_size <= b.tree.tree_size ? b.tree : a.tree;
  // Must come before the answer for an empty tree further down, which would otherwise call a size
  // of 0 with a wrong root a prefix of every tree. If both sizes are 0 and only b's root is wrong,
  // the comparison of equal sizes finds it.
  if (smaller.tree_size == 0 && smaller.root != merkle_empty_root()) {
    return CheckpointComparison{true, head_text(smaller) +
                                          " cannot hold: the empty tree's root is " +
                                          merkle_hash_text(merkle_empty_root())};
  }
  if (smaller.tree_size == larger.tree_size) {
    if (smaller.root == larger.root)
      return CheckpointComparison{false, "the same tree: " + head_text(smaller)};
    return CheckpointComparison{true, "two trees of " + std::to_string(smaller.tree_size) +
                                          " leaves: roots " + merkle_hash_text(a.tree.root) +
                                          " and " + merkle_hash_text(b.tree.root)};
  }
  if (smaller.tree_size == 0) {
    return CheckpointComparison{false, "the empty tree is a prefix of every tree"};
  }
  if (!proof) {
    return fail(ErrorKind::kInvalidArgument,
                "checkpoints of " + std::to_string(smaller.tree_size) + " and " +
                    std::to_string(larger.tree_size) +
                    " leaves are compared with the consistency proof between them");
  }
  // The proof must run from the smaller tree to the larger: for checkpoints of 8 and 5 leaves,
  // `first` has 5 and `second` has 8.
  if (proof->first.tree_size != smaller.tree_size || proof->second.tree_size != larger.tree_size) {
    return fail(ErrorKind::kInvalidArgument,
                "the proof is between trees of " + std::to_string(proof->first.tree_size) +
                    " and " + std::to_string(proof->second.tree_size) + " leaves, not " +
                    std::to_string(smaller.tree_size) + " and " + std::to_string(larger.tree_size));
  }
  // Ties the proof to the root in the larger checkpoint; a proof about some other tree of that
  // size would tell nothing about this one.
  if (proof->second.root != larger.root) {
    return fail(ErrorKind::kInvalidArgument,
                "the proof leads to another root than the checkpoint of " +
                    std::to_string(larger.tree_size) + " leaves signed");
  }
  // Checks the proof against its own first root, not the smaller checkpoint's. A proof that does
  // not hold thus stays an error, apart from a proof that holds but shows a different earlier
  // tree.
  if (Status holds = verify_consistency(smaller.tree_size, larger.tree_size, proof->first.root,
                                        larger.root, proof->path);
      !holds) {
    return std::unexpected(std::move(holds.error()));
  }
  // The proof has held by now, so its first root is the one the larger tree had at the smaller
  // size. If the 8-leaf tree had root X at 5 leaves and the 5-leaf checkpoint says Y, the two
  // contradict each other.
  if (proof->first.root == smaller.root) {
    return CheckpointComparison{false, head_text(smaller) + " is a prefix of " + head_text(larger)};
  }
  return CheckpointComparison{true, head_text(larger) + " has, at " +
                                        std::to_string(smaller.tree_size) + " leaves, the root " +
                                        merkle_hash_text(proof->first.root) + ", not the root " +
                                        merkle_hash_text(smaller.root) + " signed for that size"};
}

}  // namespace halvercott
