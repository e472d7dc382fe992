#include "halvercott/spine/audit_export.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unordered_set>
#include <utility>

#include "common/string_map.hpp"
#include "halvercott/utf8.hpp"
#include "spine/export_scan.hpp"
#include "spine/json_text.hpp"
#include "spine/merkle_tree.hpp"

namespace halvercott {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} << 10;

// What each line's checks fail with: the input is not an export.
std::unexpected<Error> malformed(std::string what) {
  return fail(ErrorKind::kMalformed, std::move(what));
}

// One JSON value at the top level of a line's object, as much as the checks need of it.
struct Value {
  enum class Kind { kString, kUnsigned, kNegative, kFloat, kOther };
  Kind kind = Kind::kOther;
  std::string text;  // the string, or the number's text for kFloat
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
};

using Json = nlohmann::json;

// Collects the members of a one-level JSON object from nlohmann-json's event parser. Values
// nested deeper are skipped (their member is recorded as kOther); anything that is not an
// object at the top, a repeated member name or a syntax error stops the parse with `error`.
class FlatObject final : public nlohmann::json_sax<Json> {
 public:
  std::vector<std::pair<std::string, Value>> fields;
  std::string error;

  bool null() override { return value(Value{}); }
  bool boolean(bool) override { return value(Value{}); }
  bool number_integer(number_integer_t v) override {
    return value(Value{Value::Kind::kNegative, {}, 0, v});
  }
  bool number_unsigned(number_unsigned_t v) override {
    return value(Value{Value::Kind::kUnsigned, {}, v, 0});
  }
  bool number_float(number_float_t, const string_t& text) override {
    return value(Value{Value::Kind::kFloat, text, 0, 0});
  }
  bool string(string_t& v) override { return value(Value{Value::Kind::kString, std::move(v)}); }
  bool binary(binary_t&) override { return value(Value{}); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return depth_ == 0 ? not_an_object() : open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    // A set keyed with the process's SipHash key: a line of many members costs time linear in
    // its length, however its names were chosen.
    if (!names_.insert(name).second) {
      error = "field \"" + name + "\" appears twice";
      return false;
    }
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& what) override {
    // A number past what the parser holds (past a double's range: 1e400, or 309 digits) is
    // JSON all the same: out of range, like any number past what its field holds.
    constexpr int kNumberOverflow = 406;
    if (what.id == kNumberOverflow) {
      error = depth_ == 1 ? "field \"" + key_ + "\" is out of range" : "a number out of range";
    } else {
      error = "not JSON (syntax error at byte " + std::to_string(position) + ")";
    }
    return false;
  }

 private:
  bool value(Value v) {
    if (depth_ == 0) return not_an_object();
    if (depth_ == 1) fields.emplace_back(std::move(key_), std::move(v));
    return true;
  }
  bool open() {
    if (depth_ == 1) fields.emplace_back(std::move(key_), Value{});
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  bool not_an_object() {
    error = "not a JSON object";
    return false;
  }

  int depth_ = 0;
  std::string key_;
  std::unordered_set<std::string, StringHash, std::equal_to<>> names_;  // the members' names
};

// The members of one line, checked against the names a kind of line must have.
class Fields {
 public:
  explicit Fields(FlatObject object) : fields_(std::move(object.fields)) {}

  // Fails on the first member that is not in `names`, then on the first name with no member.
  Status expect_exactly(std::initializer_list<std::string_view> names) const {
    for (const auto& [name, value] : fields_) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        return malformed("unknown field \"" + name + "\"");
      }
    }
    for (const std::string_view name : names) {
      if (find(name) == nullptr) return malformed("missing field \"" + std::string(name) + "\"");
    }
    return {};
  }

  [[nodiscard]] bool has(std::string_view name) const { return find(name) != nullptr; }

  // REQUIRES: expect_exactly succeeded with `name` among the names.
  Result<std::string> text(std::string_view name) {
    Value& v = *find(name);
    if (v.kind != Value::Kind::kString) return type_error(name, "a string");
    return std::move(v.text);
  }

  Result<std::uint64_t> unsigned_integer(std::string_view name) const {
    const Value& v = *find(name);
    if (v.kind == Value::Kind::kUnsigned) return v.unsigned_value;
    if (v.kind == Value::Kind::kNegative && v.negative_value == 0) return 0;  // "-0" is zero
    return integer_error(name, v);
  }

  Result<std::int64_t> signed_integer(std::string_view name) const {
    const Value& v = *find(name);
    if (v.kind == Value::Kind::kNegative) return v.negative_value;
    if (v.kind == Value::Kind::kUnsigned &&
        v.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(v.unsigned_value);
    }
    return integer_error(name, v);
  }

 private:
  Value* find(std::string_view name) {
    for (auto& [n, v] : fields_) {
      if (n == name) return &v;
    }
    return nullptr;
  }
  const Value* find(std::string_view name) const { return const_cast<Fields*>(this)->find(name); }

  static std::unexpected<Error> type_error(std::string_view name, std::string_view type) {
    return malformed("field \"" + std::string(name) + "\" is not " + std::string(type));
  }

  // An integer of the wrong sign or size is out of range; anything else is the wrong type. (The
  // parser hands over integers too large for 64 bits as floating-point numbers.)
  static std::unexpected<Error> integer_error(std::string_view name, const Value& v) {
    const bool integer_text =
        v.kind == Value::Kind::kFloat && v.text.find_first_of(".eE") == std::string::npos;
    if (v.kind == Value::Kind::kNegative || v.kind == Value::Kind::kUnsigned || integer_text) {
      return malformed("field \"" + std::string(name) + "\" is out of range");
    }
    return type_error(name, "an integer");
  }

  std::vector<std::pair<std::string, Value>> fields_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Parses one line into its members, or says why it is not a one-level JSON object. A byte-order
// mark, which the JSON parser would skip, is refused: only the export's first line may start
// with one, and the header's reader takes it off before.
Result<Fields> parse_line(std::string_view line) {
  if (!is_valid_utf8(line)) return malformed("text is not UTF-8");
  if (line.starts_with(kByteOrderMark)) {
    return malformed("not JSON (a byte-order mark, allowed only before the header)");
  }
  FlatObject object;
  const bool parsed = Json::sax_parse(line, &object);
  if (!object.error.empty()) return malformed(std::move(object.error));
  if (!parsed) return malformed("not JSON");
  return Fields(std::move(object));
}

Result<AuditLeaf> leaf_from(Fields fields) {
  if (Status names =
          fields.expect_exactly({"index", "timestamp_ms", "prev_hash", "leaf_hash", "event_json"});
      !names) {
    return std::unexpected(std::move(names.error()));
  }
  AuditLeaf leaf;
  Result<std::uint64_t> index = fields.unsigned_integer("index");
  if (!index) return std::unexpected(std::move(index.error()));
  Result<std::int64_t> timestamp_ms = fields.signed_integer("timestamp_ms");
  if (!timestamp_ms) return std::unexpected(std::move(timestamp_ms.error()));
  for (auto [name, into] :
       {std::pair{"prev_hash", &leaf.prev_hash}, std::pair{"leaf_hash", &leaf.leaf_hash},
        std::pair{"event_json", &leaf.event_json}}) {
    Result<std::string> text = fields.text(name);
    if (!text) return std::unexpected(std::move(text.error()));
    *into = std::move(*text);
  }
  leaf.index = *index;
  leaf.timestamp_ms = *timestamp_ms;
  return leaf;
}

// Reads the parts of a leaf line written exactly as the writer writes it (no white space, the
// members in order, integers without sign or leading zeros but a time's minus, strings without
// \u escapes of surrogates), where the general parser's work is not needed.
class LeafLineScanner {
 public:
  explicit LeafLineScanner(std::string_view line) : rest_(line) {}

  bool literal(std::string_view text) {
    if (!rest_.starts_with(text)) return false;
    rest_.remove_prefix(text.size());
    return true;
  }

  bool unsigned_integer(std::uint64_t& out) {
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    if (ec != std::errc()) return false;  // no digit, or past 64 bits
    const auto digits = static_cast<std::size_t>(end - rest_.data());
    if (rest_[0] == '0' && digits > 1) return false;  // a leading zero, which JSON refuses
    rest_.remove_prefix(digits);
    return true;
  }

  bool signed_integer(std::int64_t& out) {
    const bool negative = literal("-");
    std::uint64_t magnitude = 0;
    if (!unsigned_integer(magnitude)) return false;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
      if (magnitude == 0 || magnitude > kMax + 1) return false;  // "-0" is left to the parser
      out = static_cast<std::int64_t>(0 - magnitude);
    } else {
      if (magnitude > kMax) return false;
      out = static_cast<std::int64_t>(magnitude);
    }
    return true;
  }

  // The rest of a string whose opening quotation mark has been read, through its closing one.
  bool string(std::string& out) {
    out.clear();
    for (;;) {
      std::size_t special = 0;
      for (; special < rest_.size(); ++special) {
        const auto c = static_cast<unsigned char>(rest_[special]);
        if (c == '"' || c == '\\') break;
        if (c < 0x20) return false;  // a control character the parser refuses
      }
      if (special == rest_.size()) return false;
      out.append(rest_.substr(0, special));
      const char found = rest_[special];
      rest_.remove_prefix(special + 1);
      if (found == '"') return true;
      if (!escape(out)) return false;
    }
  }

  [[nodiscard]] bool done() const { return rest_.empty(); }

 private:
  bool escape(std::string& out) {
    if (rest_.empty()) return false;
    const char kind = rest_[0];
    rest_.remove_prefix(1);
    switch (kind) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    unsigned code = 0;
    if (rest_.size() < 4) return false;
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + 4, code, 16);
    if (ec != std::errc() || end != rest_.data() + 4) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;  // surrogates: left to the parser
    rest_.remove_prefix(4);
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
  }

  std::string_view rest_;
};

// The version the header names, if this reader reads it.
Result<std::uint64_t> check_header(Fields fields) {
  if (Status names = fields.expect_exactly({"format", "version"}); !names) {
    return std::unexpected(std::move(names.error()));
  }
  Result<std::string> format = fields.text("format");
  if (!format) return std::unexpected(std::move(format.error()));
  if (*format != kAuditExportFormat) {
    std::string shown;
    (void)append_json_string(shown, *format);  // the line is UTF-8, so this cannot fail
    return malformed("not a " + std::string(kAuditExportFormat) + " (format " + shown + ")");
  }
  Result<std::uint64_t> version = fields.unsigned_integer("version");
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version == 0 || *version > kAuditExportVersion) {
    return fail(ErrorKind::kUnsupportedVersion,
                "version " + std::to_string(*version) +
                    " is not supported (this reader reads versions 1 to " +
                    std::to_string(kAuditExportVersion) + ")");
  }
  return *version;
}

}  // namespace

std::optional<AuditLeaf> read_leaf_line_as_written(std::string_view line) {
  LeafLineScanner scan(line);
  AuditLeaf leaf;
  if (scan.literal("{\"index\":") && scan.unsigned_integer(leaf.index) &&
      scan.literal(",\"timestamp_ms\":") && scan.signed_integer(leaf.timestamp_ms) &&
      scan.literal(",\"prev_hash\":\"") && scan.string(leaf.prev_hash) &&
      scan.literal(",\"leaf_hash\":\"") && scan.string(leaf.leaf_hash) &&
      scan.literal(",\"event_json\":\"") && scan.string(leaf.event_json) && scan.literal("}") &&
      scan.done()) {
    return leaf;
  }
  return std::nullopt;
}

Result<AuditLeaf> read_leaf_line(std::string_view line) {
  Result<Fields> fields = parse_line(line);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return leaf_from(std::move(*fields));
}

namespace {

// The tree head that ends a version 2 export.
Result<TreeHead> tree_head_from(Fields fields) {
  if (Status names = fields.expect_exactly({"tree_size", "tree_root"}); !names) {
    return std::unexpected(std::move(names.error()));
  }
  Result<std::uint64_t> size = fields.unsigned_integer("tree_size");
  if (!size) return std::unexpected(std::move(size.error()));
  Result<std::string> root = fields.text("tree_root");
  if (!root) return std::unexpected(std::move(root.error()));
  if (!is_hash_text(*root)) {
    return malformed("field \"tree_root\" is not 64 lower-case hexadecimal digits");
  }
  return TreeHead{*size, *parse_merkle_hash(*root)};
}

}  // namespace

class AuditExportReader::Impl {
 public:
  explicit Impl(std::istream& in) : in_(in), buffer_(kReadBlock) {}
  Result<std::optional<AuditLeaf>> next();
  std::uint64_t line_number() const { return line_number_; }
  std::uint64_t version() const { return version_; }
  const std::optional<TreeHead>& tree_head() const { return tree_head_; }

 private:
  Result<bool> read_line();  // false at the end of the input
  Status read_header();
  // Remembers `what`, prefixed with "line {n}: ", as the reader's error and returns it.
  std::unexpected<Error> fail_at_line(Error what);

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t buffered_begin_ = 0;
  std::size_t buffered_end_ = 0;
  bool input_ended_ = false;
  std::string line_;
  std::uint64_t line_number_ = 0;
  bool header_read_ = false;
  std::uint64_t version_ = 0;
  std::optional<TreeHead> tree_head_;  // read from the last line of a version 2 export
  std::optional<Error> error_;
};

std::unexpected<Error> AuditExportReader::Impl::fail_at_line(Error what) {
  error_ = Error(what.kind(),
                 "line " + std::to_string(line_number_) + ": " + std::string(what.message()));
  return std::unexpected(*error_);
}

Result<bool> AuditExportReader::Impl::read_line() {
  line_.clear();
  const std::uint64_t number = line_number_ + 1;
  for (;;) {
    if (buffered_begin_ == buffered_end_) {
      if (input_ended_) {
        if (line_.empty()) return false;
        line_number_ = number;  // a last line without its line feed
        return true;
      }
      in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      const auto got = static_cast<std::size_t>(in_.gcount());
      if (in_.bad()) {
        line_number_ = number;
        return fail_at_line(Error(ErrorKind::kIoError, "cannot read the input"));
      }
      input_ended_ = got < buffer_.size();
      buffered_begin_ = 0;
      buffered_end_ = got;
      continue;
    }
    const char* const start = buffer_.data() + buffered_begin_;
    const std::size_t available = buffered_end_ - buffered_begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t take = feed != nullptr ? static_cast<std::size_t>(feed - start) : available;
    if (line_.size() + take > kAuditExportMaxLine) {
      line_number_ = number;
      return fail_at_line(Error(ErrorKind::kMalformed,
                                "longer than " + std::to_string(kAuditExportMaxLine) + " bytes"));
    }
    line_.append(start, take);
    buffered_begin_ += take + (feed != nullptr ? 1 : 0);
    if (feed != nullptr) {
      line_number_ = number;
      return true;
    }
  }
}

Status AuditExportReader::Impl::read_header() {
  Result<bool> got = read_line();
  if (!got) return std::unexpected(std::move(got.error()));
  if (!*got) {
    line_number_ = 1;
    return fail_at_line(Error(ErrorKind::kMalformed, "no header: the input is empty"));
  }
  std::string_view header = line_;
  if (header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
  Result<Fields> fields = parse_line(header);
  if (!fields) return fail_at_line(std::move(fields.error()));
  Result<std::uint64_t> version = check_header(std::move(*fields));
  if (!version) return fail_at_line(std::move(version.error()));
  version_ = *version;
  header_read_ = true;
  return {};
}

Result<std::optional<AuditLeaf>> AuditExportReader::Impl::next() {
  if (error_) return std::unexpected(*error_);
  if (!header_read_) {
    if (Status header = read_header(); !header) return std::unexpected(std::move(header.error()));
  }
  if (tree_head_) return std::optional<AuditLeaf>();
  Result<bool> got = read_line();
  if (!got) return std::unexpected(std::move(got.error()));
  if (!*got) {
    if (version_ >= 2) {
      return fail_at_line(Error(ErrorKind::kMalformed, "the export ends without its tree head"));
    }
    return std::optional<AuditLeaf>();
  }
  // Most lines are leaves as the writer wrote them; the general parser reads the rest.
  if (is_valid_utf8(line_)) {
    if (std::optional<AuditLeaf> leaf = read_leaf_line_as_written(line_)) return leaf;
  }
  Result<Fields> fields = parse_line(line_);
  if (!fields) return fail_at_line(std::move(fields.error()));
  if (version_ >= 2 && fields->has("tree_size")) {
    Result<TreeHead> head = tree_head_from(std::move(*fields));
    if (!head) return fail_at_line(std::move(head.error()));
    Result<bool> after = read_line();
    if (!after) return std::unexpected(std::move(after.error()));
    if (*after) return fail_at_line(Error(ErrorKind::kMalformed, "a line after the tree head"));
    tree_head_ = *head;
    return std::optional<AuditLeaf>();
  }
  Result<AuditLeaf> leaf = leaf_from(std::move(*fields));
  if (!leaf) return fail_at_line(std::move(leaf.error()));
  return std::optional<AuditLeaf>(std::move(*leaf));
}

AuditExportReader::AuditExportReader(std::istream& in) : impl_(std::make_unique<Impl>(in)) {}

AuditExportReader::~AuditExportReader() = default;

Result<std::optional<AuditLeaf>> AuditExportReader::next() { return impl_->next(); }

std::uint64_t AuditExportReader::line_number() const { return impl_->line_number(); }

std::uint64_t AuditExportReader::version() const { return impl_->version(); }

std::optional<TreeHead> AuditExportReader::tree_head() const { return impl_->tree_head(); }

}  // namespace halvercott
