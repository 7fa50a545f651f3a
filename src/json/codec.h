// The one JSON codec of the program: how replies, records, outbox payloads
// and backups are written, and how request bodies and stored rows are read.
//
// Writing: records are built as Object (members kept in the order they are
// added, which is their declaration order), maps as Map (keys ascending);
// "<", ">" and "&" are written as \u003c, \u003e, \u0026; bytes that are not
// UTF-8 are written as U+FFFD.
//
// Reading: the first JSON value of a text is taken and the rest ignored
// (parseFirst), or the whole text must be one value (parseWhole). A text
// whose value is not well-formed, or that is empty, reads as nothing, which
// decodes to the all-zero record. Members are found by name, an exact match
// first, else without regard to letter case; a member of the wrong type
// reads as absent while the others are still taken; integers are accepted
// only when whole and within 64 bits.
//
// Pure functions; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::json {

using Object = nlohmann::ordered_json;  // members in insertion order
using Map = nlohmann::json;             // keys in ascending order
using Value = nlohmann::ordered_json;   // what the reader hands out

// Compact JSON text of v, escaped as above.
std::string dump(const Object& v);
std::string dump(const Map& v);

// Values nested deeper than this read as malformed: no client of the API
// nests beyond a few levels, and each level costs memory.
inline constexpr int kMaxDepth = 64;

// Whether text opens more than limit arrays or objects inside one another
// (outside strings), by a scan that holds no memory; for refusing such a
// body before reading it.
bool deeperThan(std::string_view text, int limit = kMaxDepth);

// The first value of text, or nullopt when it is missing or malformed.
std::optional<Value> parseFirst(std::string_view text);
// The whole text as one value (white space around it allowed), or nullopt.
std::optional<Value> parseWhole(std::string_view text);

// Looks members of one object up by name. Any other value (or nothing)
// behaves as an object without members.
class Reader {
 public:
  Reader() = default;
  explicit Reader(const Value* v) : v_(v && v->is_object() ? v : nullptr) {}

  // The member, or null when absent. JSON null counts as present.
  const Value* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }

  // Each getter returns the value when the member is present with the right
  // type, else nullopt (absent, null or wrong type).
  std::optional<std::string> text(std::string_view name) const;
  std::optional<std::int64_t> integer(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;

  // A list of texts: nullopt when absent or of another type; an array gives
  // its texts, elements of another type read as empty texts.
  std::optional<std::vector<std::string>> textList(std::string_view name) const;
  // True when the member is present and JSON null.
  bool isNull(std::string_view name) const;
  // A nested object.
  Reader object(std::string_view name) const;

 private:
  const Value* v_ = nullptr;
};

// Integer value of a JSON number when it is whole and fits 64 bits.
std::optional<std::int64_t> asInteger(const Value& v);

}  // namespace norvane::json
