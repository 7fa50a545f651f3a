/*
 * Writing serialises to compact text and then escapes the finished string in a second pass.
 * Parsing runs the library's stream extraction and turns its exceptions into nullopt, so malformed
 * text does not throw to the caller. Reader borrows a pointer into a parsed Value and its getters
 * go through find, so that Value must stay alive and unchanged while a Reader, or one nested from
 * it, is in use.
 */
#include "json/codec.h"

#include <sstream>

namespace norvane::json {
namespace {

// The three characters are safe in JSON text only inside strings, so an
// escape pass over the finished text never touches the syntax.
std::string escapeHtmlChars(std::string s) {
  std::string out;
  // Only a starting size: an escaped character grows from one byte to six, so "a<b" ends up as 8
  // bytes.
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
    // Only A to Z fold; bytes of multi-byte UTF-8 letters must match exactly, so "É" and "é"
    // differ.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Parses one value from the start of text; `end` receives how far it read.
std::optional<Value> parseValue(std::string_view text, bool whole) {
  // nlohmann's stream reader takes the first value and stops after it.
  std::string owned(text);
  std::istringstream in(owned);
  Value v;
  try {
    in >> v;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  // With "{} {}" the first object is returned when whole is false; when it is true, the second
  // brace pair is left over and gives nullopt.
  if (whole) {
    in >> std::ws;
    if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  }
  return v;
}

}  // namespace

std::string dump(const Object& v) {
  // The replace handler matters: the library's default one throws on invalid UTF-8.
  return escapeHtmlChars(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string dump(const Map& v) {
  return escapeHtmlChars(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<Value> parseFirst(std::string_view text) { return parseValue(text, false); }
std::optional<Value> parseWhole(std::string_view text) { return parseValue(text, true); }

const Value* Reader::find(std::string_view name) const {
  if (!v_) return nullptr;
  if (auto it = v_->find(std::string(name)); it != v_->end()) return &*it;
  // No break on a match, so the last one wins: looking up "id" in {"ID":1,"Id":2} gives 2.
  const Value* found = nullptr;
  for (auto it = v_->begin(); it != v_->end(); ++it)
    if (asciiEqualFold(it.key(), name)) found = &it.value();
  return found;
}

std::optional<std::string> Reader::text(std::string_view name) const {
  const Value* v = find(name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<std::int64_t> asInteger(const Value& v) {
  // is_number_integer is also true for unsigned values, which need the range check below:
  // 9223372036854775808 is one above INT64_MAX and gives nullopt.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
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
  // Positions are kept: ["a",5,"b"] gives "a", "", "b".
  for (const Value& e : *v) out.push_back(e.is_string() ? e.get<std::string>() : std::string());
  return out;
}

bool Reader::isNull(std::string_view name) const {
  const Value* v = find(name);
  return v && v->is_null();
}

// A missing or non-object member gives an empty Reader, so lookups can be chained without checks.
Reader Reader::object(std::string_view name) const { return Reader(find(name)); }

}  // namespace norvane::json
