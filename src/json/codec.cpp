/*
 * Writes JSON values as compact text and reads text back into values whose members are fetched by
 * name and type. Writing serializes first, then escapes the finished text. Reading drives
 * nlohmann's SAX parser through a depth-counting wrapper around its DOM builder, and a failure
 * comes back as nullopt. Reader points into the parsed value without copying it, so that value
 * must outlive the Reader and the pointers find returns.
 */
#include "json/codec.h"


namespace norvane::json {
namespace {

// The three characters are safe in JSON text only inside strings, so an
// escape pass over the finished text never touches the syntax.
std::string escapeHtmlChars(std::string s) {
  std::string out;
  // Enough when nothing is escaped; an escaped character grows from one byte to six, so "<b>"
  // takes 13.
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

bool asciiEqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only ASCII letters fold ('A' 65 becomes 'a' 97); other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Builds the value as nlohmann's own DOM reader does, but gives up on a
// value nested deeper than kMaxDepth, before it holds any memory for it.
class DepthLimitedReader {
 public:
  explicit DepthLimitedReader(Value& into) : dom_(into, false) {}
  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Value::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Value::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Value::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Value::binary_t& v) { return dom_.binary(v); }
  // The count rises before the test: level 64 reaches dom_, level 65 returns false, which ends the
  // parse before dom_ opens a container.
  bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { --depth_; return dom_.end_object(); }
  bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && dom_.start_array(n); }
  bool end_array() { --depth_; return dom_.end_array(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed_ = true;
    return false;
  }
  bool failed() const { return failed_; }

 private:
  nlohmann::detail::json_sax_dom_parser<Value> dom_;
  int depth_ = 0;
  bool failed_ = false;
};

// One value from the start of text, read in place; whole: nothing but
// white space may follow it.
std::optional<Value> parseValue(std::string_view text, bool whole) {
  Value v;
  DepthLimitedReader reader(v);
  const bool ok = Value::sax_parse(text.begin(), text.end(), &reader, nlohmann::json::input_format_t::json, whole);
  // A callback's false also makes ok false, so a depth stop lands here like malformed text, and
  // the partly built v is dropped.
  if (!ok || reader.failed() || v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace

std::string dump(const Object& v) {
  // The replace handler keeps dump from throwing on invalid UTF-8, as the default strict one
  // would.
  return escapeHtmlChars(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string dump(const Map& v) {
  return escapeHtmlChars(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool deeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character, so an escaped quote does not end the string and brackets
      // after it stay uncounted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Measures nesting, not the number of containers: with limit 2, [[1],[2]] peaks at 2 and
      // passes, while [[[ returns true at its third bracket.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<Value> parseFirst(std::string_view text) { return parseValue(text, false); }
std::optional<Value> parseWhole(std::string_view text) { return parseValue(text, true); }

const Value* Reader::find(std::string_view name) const {
  if (!v_) return nullptr;
  // One pass: member names are unique, so an exact match is the answer
  // wherever it stands; else the last match without regard to case.
  const Value* folded = nullptr;
  // get_ref throws on a value that is not an object; the constructor lets only objects into v_.
  for (const auto& [key, value] : v_->get_ref<const Value::object_t&>()) {
    if (key.size() != name.size()) continue;
    if (key == name) return &value;
    // Keeps scanning, since an exact match may follow: looking up "id" among "ID", "id", "Id"
    // gives the second, among "ID", "Id" the last.
    if (asciiEqualFold(key, name)) folded = &value;
  }
  return folded;
}

std::optional<std::string> Reader::text(std::string_view name) const {
  const Value* v = find(name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::int64_t> asInteger(const Value& v) {
  // is_number_integer is true for unsigned numbers too, hence the second test. The parser stores
  // -5 as signed and 5 as unsigned.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // 9223372036854775807 passes; one more would not fit the signed type and gives nullopt, as
    // does 1.0, which is parsed as a float.
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::optional<std::int64_t> Reader::integer(std::string_view name) const {
  const Value* v = find(name);
  if (!v) return std::nullopt;
  return asInteger(*v);
}

std::optional<bool> Reader::boolean(std::string_view name) const {
  const Value* v = find(name);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::vector<std::string>> Reader::textList(std::string_view name) const {
  const Value* v = find(name);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  // Keeping a place for a wrong element preserves positions: ["a",5,"b"] gives "a", "", "b".
  for (const Value& e : *v) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
  return out;
}

bool Reader::isNull(std::string_view name) const {
  const Value* v = find(name);
  return v && v->is_null();
}

// A missing or non-object member becomes an empty Reader, so nested lookups can be chained without
// checks.
Reader Reader::object(std::string_view name) const { return Reader(find(name)); }

}  // namespace norvane::json
