/*
 * Turns audit proofs into a line of JSON and back, checks them, and makes them from an export of
 * the chain. Reading runs in stages: the text is parsed with repeated names refused, the format,
 * version and type are settled, and only then are the members for that type required and
 * converted. Checking uses nothing but what the proof carries, recomputing the leaf or handing
 * both tree heads to the Merkle verifier. Proving scans a whole export into an in-memory tree
 * first, then takes the roots and the path from it. Chain leaves count from 1 and tree leaves from
 * 0, so an index drops by one where it enters the tree.
 */
#include "halvercott/spine/audit_proof.hpp"

#include <algorithm>
#include <istream>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "halvercott/spine/audit_spine.hpp"
#include "halvercott/utf8.hpp"
#include "spine/export_scan.hpp"
#include "spine/json_text.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

namespace {

using Json = nlohmann::json;

std::unexpected<Error> malformed(std::string what) {
  return fail(ErrorKind::kMalformed, std::move(what));
}

// ---- Writing ----

void add_name(std::string& out, std::string_view name) {
  // The comma comes first, so this only works after header() has written the opening members. The
  // name is not escaped and must be plain text.
  out += ",\"";
  out += name;
  out += "\":";
}

void add_hash(std::string& out, std::string_view name, const MerkleHash& hash) {
  add_name(out, name);
  out += '"';
  out += merkle_hash_text(hash);
  out += '"';
}

// Also closes the object and ends the line, so it has to be the last member written. An empty path
// gives "path":[] and is still written, because the reader requires the field.
void add_path(std::string& out, const std::vector<MerkleHash>& path) {
  add_name(out, "path");
  out += '[';
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += merkle_hash_text(path[i]);
    out += '"';
  }
  out += "]}\n";
}

// Leaves the object open right after the type, without a comma, since add_name brings its own.
std::string header(std::string_view type) {
  std::string out = "{\"format\":\"";
  out += kAuditProofFormat;
  out += "\",\"version\":";
  append_json_integer(out, kAuditProofVersion);
  out += ",\"type\":\"";
  out += type;
  out += '"';
  return out;
}

Result<std::string> write(const InclusionProof& proof) {
  std::string out = header("inclusion");
  add_name(out, "index");
  append_json_integer(out, proof.index);
  add_name(out, "timestamp_ms");
  append_json_integer(out, proof.timestamp_ms);
  // These two are the members with free text, so they are escaped and can fail. The event goes in
  // as a JSON string, not as a nested object, so that reading gives back the exact bytes the
  // leaf's hash covers; re-serialised JSON could differ in spacing or member order.
  for (const auto& [name, text] :
       {std::pair{"prev_hash", &proof.prev_hash}, std::pair{"event_json", &proof.event_json}}) {
    add_name(out, name);
    if (!append_json_string(out, *text)) {
      return fail(ErrorKind::kInvalidText, std::string(name) + " is not valid UTF-8");
    }
  }
  add_name(out, "tree_size");
  append_json_integer(out, proof.tree.tree_size);
  add_hash(out, "tree_root", proof.tree.root);
  add_path(out, proof.path);
  return out;
}

// Has no free text and no failure of its own; it returns a Result because std::visit needs the
// same return type from both overloads.
Result<std::string> write(const ConsistencyProof& proof) {
  std::string out = header("consistency");
  add_name(out, "first_size");
  append_json_integer(out, proof.first.tree_size);
  add_hash(out, "first_root", proof.first.root);
  add_name(out, "second_size");
  append_json_integer(out, proof.second.tree_size);
  add_hash(out, "second_root", proof.second.root);
  add_path(out, proof.path);
  return out;
}

// ---- Reading ----

// Parses `text` into a JSON value, refusing a member name given twice in one object (which
// readers would otherwise take differently: the first, the last or both).
Result<Json> parse_strictly(std::string_view text) {
  std::vector<std::set<std::string>> names;  // the member names seen, one set per open object
  std::string twice;
  // Runs during the parse and keeps a stack of name sets, so {"a":{"a":1}} passes while
  // {"a":1,"a":2} is refused. A repeat is only noted here and reported after the parse, so a
  // syntax error further on takes precedence.
  const Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: names.emplace_back(); break;
      case Json::parse_event_t::object_end: names.pop_back(); break;
      case Json::parse_event_t::key:
        // The insert comes first in the condition so that every name is recorded, even after a
        // repeat has been found; the second test keeps the first repeat for the message.
        if (!names.back().insert(parsed.get<std::string>()).second && twice.empty()) {
          twice = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    // Returning false would make the parser drop the value.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), note);
  } catch (const Json::parse_error& error) {
    return malformed("not JSON (syntax error at byte " + std::to_string(error.byte) + ")");
  } catch (const Json::out_of_range&) {  // a number past what a double holds, such as 1e400
    return malformed("not JSON (a number out of range)");
  }
  if (!twice.empty()) return malformed("field \"" + twice + "\" appears twice");
  // Members looks its values up by name, which throws on a value that is not an object.
  if (!value.is_object()) return malformed("not a JSON object");
  return value;
}

// The members of a document, checked against the names its type must have.
class Members {
 public:
  explicit Members(const Json& object) : object_(object) {}

  // Refuses extra names first, then missing ones. As parse_strictly has already refused repeats,
  // success means that the object's members and `names` match one to one.
  Status expect_exactly(std::initializer_list<std::string_view> names) const {
    for (const auto& [name, value] : object_.items()) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        return malformed("unknown field \"" + name + "\"");
      }
    }
    for (const std::string_view name : names) {
      if (!object_.contains(name)) return malformed("missing field \"" + std::string(name) + "\"");
    }
    return {};
  }

  // Like the other accessors, this uses at(), which throws on an absent name. Presence must be
  // settled beforehand: read_audit_proof does so for the format, version and type, and
  // expect_exactly for the rest.
  Result<std::string> text(std::string_view name) const {
    const Json& value = object_.at(name);
    if (!value.is_string()) return malformed("field \"" + std::string(name) + "\" is not a string");
    return value.get<std::string>();
  }

  // The parser stores an integer without a minus sign as unsigned, so 7 is accepted, -1 is
  // reported as out of range, and 7.0, a floating-point value, as not an integer.
  Result<std::uint64_t> unsigned_integer(std::string_view name) const {
    const Json& value = object_.at(name);
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    return integer_error(name, value);
  }

  Result<std::int64_t> signed_integer(std::string_view name) const {
    const Json& value = object_.at(name);
    // is_number_integer is also true of unsigned values, so those above INT64_MAX are kept out:
    // 9223372036854775808 would otherwise wrap to a negative time.
    if (value.is_number_integer() &&
        (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t{INT64_MAX})) {
      return value.get<std::int64_t>();
    }
    return integer_error(name, value);
  }

  Result<MerkleHash> hash(std::string_view name) const {
    Result<std::string> text_value = text(name);
    if (!text_value) return std::unexpected(std::move(text_value.error()));
    // Upper-case digits are refused too, so a hash has one accepted spelling. The check also lets
    // the parse below be unwrapped without a test.
    if (!is_hash_text(*text_value)) {
      return malformed("field \"" + std::string(name) +
                       "\" is not 64 lower-case hexadecimal digits");
    }
    return *parse_merkle_hash(*text_value);
  }

  // Takes an array of any length, an empty one included; whether the path fits the tree is left to
  // the checking step.
  Result<std::vector<MerkleHash>> path() const {
    const Json& value = object_.at("path");
    const auto not_hashes = [] {
      return malformed("field \"path\" is not an array of hash texts");
    };
    if (!value.is_array()) return not_hashes();
    std::vector<MerkleHash> hashes;
    for (const Json& element : value) {
      if (!element.is_string() || !is_hash_text(element.get_ref<const std::string&>())) {
        return not_hashes();
      }
      hashes.push_back(*parse_merkle_hash(element.get_ref<const std::string&>()));
    }
    return hashes;
  }

 private:
  static std::unexpected<Error> integer_error(std::string_view name, const Json& value) {
    if (value.is_number_integer() ||
        (value.is_number_float() && value.dump().find_first_of(".eE") == std::string::npos)) {
      return malformed("field \"" + std::string(name) + "\" is out of range");
    }
    return malformed("field \"" + std::string(name) + "\" is not an integer");
  }

  // Borrowed, so the parsed JSON must outlive this object; read_audit_proof holds both for the
  // length of the call.
  const Json& object_;
};

// Unwraps a member's value into `out`, or returns its error from the enclosing function.
#define HALVERCOTT_READ(out, expression)                          \
  do {                                                            \
    auto read_ = (expression);                                    \
    if (!read_) return std::unexpected(std::move(read_.error())); \
    (out) = std::move(*read_);                                    \
  } while (false)

Result<AuditProof> read_inclusion(const Members& members) {
  // Must come before the reads below, which assume that their fields are present.
  if (Status names =
          members.expect_exactly({"format", "version", "type", "index", "timestamp_ms", "prev_hash",
                                  "event_json", "tree_size", "tree_root", "path"});
      !names) {
    return std::unexpected(std::move(names.error()));
  }
  InclusionProof proof;
  HALVERCOTT_READ(proof.index, members.unsigned_integer("index"));
  // Chain leaves count from 1. The upper bound, which depends on the tree's size, is left to
  // check().
  if (proof.index == 0) return malformed("field \"index\" is out of range");
  HALVERCOTT_READ(proof.timestamp_ms, members.signed_integer("timestamp_ms"));
  HALVERCOTT_READ(proof.prev_hash, members.text("prev_hash"));
  HALVERCOTT_READ(proof.event_json, members.text("event_json"));
  HALVERCOTT_READ(proof.tree.tree_size, members.unsigned_integer("tree_size"));
  HALVERCOTT_READ(proof.tree.root, members.hash("tree_root"));
  HALVERCOTT_READ(proof.path, members.path());
  return proof;
}

// The two sizes are not compared here and 0 is accepted: a document with a first size of 9 and a
// second of 4 reads without error and goes to verify_consistency as it is.
Result<AuditProof> read_consistency(const Members& members) {
  if (Status names = members.expect_exactly({"format", "version", "type", "first_size",
                                             "first_root", "second_size", "second_root", "path"});
      !names) {
    return std::unexpected(std::move(names.error()));
  }
  ConsistencyProof proof;
  HALVERCOTT_READ(proof.first.tree_size, members.unsigned_integer("first_size"));
  HALVERCOTT_READ(proof.first.root, members.hash("first_root"));
  HALVERCOTT_READ(proof.second.tree_size, members.unsigned_integer("second_size"));
  HALVERCOTT_READ(proof.second.root, members.hash("second_root"));
  HALVERCOTT_READ(proof.path, members.path());
  return proof;
}

#undef HALVERCOTT_READ

// ---- Checking ----

std::unexpected<Error> does_not_hold(std::string_view why) {
  // A kind apart from kMalformed, so that callers can tell a readable proof that fails from text
  // that could not be read.
  return fail(ErrorKind::kProofRejected, "the proof does not hold: " + std::string(why));
}

std::string tree_text(const TreeHead& tree) {
  return "the tree of " + std::to_string(tree.tree_size) + " leaves with root " +
         merkle_hash_text(tree.root);
}

Result<std::string> check(const InclusionProof& proof) {
  // Repeated here because a proof may be built in code without passing through the reader.
  // Refusing 0 also keeps `index - 1` below from wrapping to the largest 64-bit value.
  if (proof.index == 0 || proof.index > proof.tree.tree_size) {
    return does_not_hold("leaf " + std::to_string(proof.index) + " cannot be in a tree of " +
                         std::to_string(proof.tree.tree_size) + " leaves");
  }
  // The proof has no leaf hash of its own. The chain hash is recomputed from the four leaf fields
  // and then turned into the tree's leaf hash, so a change to any of them gives a different leaf
  // and the path no longer leads to the root.
  const MerkleHash tree_leaf = tree_leaf_of_chain_hash(
      leaf_hash_of(proof.prev_hash, proof.index, proof.timestamp_ms, proof.event_json));
  if (Status held = verify_inclusion(tree_leaf, proof.index - 1, proof.tree.tree_size, proof.path,
                                     proof.tree.root);
      !held) {
    return does_not_hold(held.error().message());
  }
  return "leaf " + std::to_string(proof.index) + " is in " + tree_text(proof.tree);
}

Result<std::string> check(const ConsistencyProof& proof) {
  if (Status held = verify_consistency(proof.first.tree_size, proof.second.tree_size,
                                       proof.first.root, proof.second.root, proof.path);
      !held) {
    return does_not_hold(held.error().message());
  }
  return tree_text(proof.first) + " is a prefix of " + tree_text(proof.second);
}

// ---- Proving from an export ----

// Every tree leaf of an export, and its nodes, once the export has checked out.
struct ExportTree {
  // Tree leaf i, which is chain leaf i + 1. Kept beside the nodes because their root and path
  // calls ask for leaf hashes through leaf_at.
  std::vector<MerkleHash> leaves;
  MerkleNodes nodes;
  std::optional<AuditLeaf> wanted;  // the chain leaf asked for, if any

  // The callable points at this object, so it must not be used after the tree is moved or
  // destroyed. The callers below take it only once read_tree has returned the tree to them.
  [[nodiscard]] auto leaf_at() const {
    return [this](std::uint64_t i) { return leaves[i]; };
  }
};

// Scans to the end even after the wanted leaf is found, since the root covers every leaf. When the
// scan fails, the partly filled tree is dropped and only the error is returned. A `wanted_index`
// of 0 asks for no leaf.
Result<ExportTree> read_tree(std::istream& in, std::uint64_t wanted_index) {
  ExportTree tree;
  const Result<ExportSummary> checked =
      scan_audit_export(in, std::nullopt, [&](const AuditLeaf& leaf, const MerkleHash& tree_leaf) {
        tree.leaves.push_back(tree_leaf);
        tree.nodes.append(tree_leaf);
        if (leaf.index == wanted_index) tree.wanted = leaf;
      });
  if (!checked) return std::unexpected(checked.error());
  return tree;
}

}  // namespace

Result<std::string> write_audit_proof(const AuditProof& proof) {
  return std::visit([](const auto& p) { return write(p); }, proof);
}

Result<AuditProof> read_audit_proof(std::string_view text) {
  // Takes off one line end, "\n" or "\r\n". The order matters: the "\r" is last only once the "\n"
  // is gone.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  // Done before parsing, so that bad bytes are named as such and not as a JSON syntax error.
  if (!is_valid_utf8(text)) return malformed("text is not UTF-8");
  Result<Json> parsed = parse_strictly(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const Members members(*parsed);
  // Only these three can be required yet, as the other names depend on the type.
  for (const char* name : {"format", "version", "type"}) {
    if (!parsed->contains(name)) return malformed("missing field \"" + std::string(name) + "\"");
  }
  Result<std::string> format = members.text("format");
  if (!format) return std::unexpected(std::move(format.error()));
  if (*format != kAuditProofFormat) {
    // Shown as an escaped JSON string, so that control characters in the document do not reach the
    // message raw.
    std::string shown;
    (void)append_json_string(shown, *format);  // valid UTF-8, so this cannot fail
    return malformed("not a " + std::string(kAuditProofFormat) + " (format " + shown + ")");
  }
  Result<std::uint64_t> version = members.unsigned_integer("version");
  if (!version) return std::unexpected(std::move(version.error()));
  // Tested before the type and the exact names, so that a document of another version is reported
  // as unsupported, not as having unknown fields.
  if (*version != kAuditProofVersion) {
    return fail(ErrorKind::kUnsupportedVersion,
                "version " + std::to_string(*version) +
                    " is not supported (this reader reads version " +
                    std::to_string(kAuditProofVersion) + ")");
  }
  Result<std::string> type = members.text("type");
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type == "inclusion") return read_inclusion(members);
  if (*type == "consistency") return read_consistency(members);
  std::string shown;
  (void)append_json_string(shown, *type);
  return malformed("type " + shown + " is neither \"inclusion\" nor \"consistency\"");
}

// The root comes from the proof itself: success means that the proof agrees with that root, and
// the sentence returned names it for the caller to compare.
Result<std::string> check_audit_proof(const AuditProof& proof) {
  return std::visit([](const auto& p) { return check(p); }, proof);
}

Result<InclusionProof> prove_inclusion(std::istream& export_in, std::uint64_t index) {
  Result<ExportTree> tree = read_tree(export_in, index);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const std::uint64_t size = tree->nodes.size();
  // Covers an index of 0 and one past the end. Past this point the tree has at least one leaf, so
  // the root's range is not empty and `index - 1` cannot wrap.
  if (!tree->wanted) {
    return fail(ErrorKind::kInvalidArgument, "leaf " + std::to_string(index) +
                                                 " is not in the export of " +
                                                 std::to_string(size) + " leaves");
  }
  const AuditLeaf& leaf = *tree->wanted;
  // The proof is for the tree of the whole export: chain leaf 5 of 8 gets a tree size of 8 and the
  // path of tree leaf 4.
  return InclusionProof{leaf.index,
                        leaf.timestamp_ms,
                        leaf.prev_hash,
                        leaf.event_json,
                        TreeHead{size, tree->nodes.root(0, size, tree->leaf_at())},
                        tree->nodes.inclusion_path(index - 1, size, tree->leaf_at())};
}

Result<ConsistencyProof> prove_consistency(std::istream& export_in, std::uint64_t first_size) {
  Result<ExportTree> tree = read_tree(export_in, 0);
  if (!tree) return std::unexpected(std::move(tree.error()));
  const std::uint64_t size = tree->nodes.size();
  // A first size equal to the export's is allowed, and so is 0.
  if (first_size > size) {
    return fail(ErrorKind::kInvalidArgument, "size " + std::to_string(first_size) +
                                                 " is past the export's " + std::to_string(size) +
                                                 " leaves");
  }
  // An empty tree has no nodes to combine, so its root is a fixed value. With a first size of 0
  // and an export of 3 leaves, the first head is size 0 with that root; an empty export gives it
  // to both heads.
  const auto root_of = [&](std::uint64_t n) {
    return n == 0 ? merkle_empty_root() : tree->nodes.root(0, n, tree->leaf_at());
  };
  // Both roots come from the same nodes, the first over just the first `first_size` leaves, which
  // is the root the tree had at that size.
  return ConsistencyProof{TreeHead{first_size, root_of(first_size)}, TreeHead{size, root_of(size)},
                          tree->nodes.consistency_path(first_size, size, tree->leaf_at())};
}

}  // namespace halvercott
