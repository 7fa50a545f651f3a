// A record's members described once, as a table (a std::tuple of the
// descriptors below, in the order the members are written), from which the
// codec writes the record (encode) and reads it back (decode). Readers
// that walk a stored text member by member (json/row_walk.h) walk the same
// table, so a member added to it reaches every writer and reader at once.
//
// Reading follows the codec's rules (codec.h): a member that is present
// with the right type replaces the record's default; absent, null or of
// another type leaves the default, except where a descriptor says
// otherwise. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace norvane::json {

// A member's name, kept also in the form it takes inside a compact record
// (`,"name":`), so readers of stored text match it in one comparison.
template <std::size_t N>
struct Key {
  char text[N + 3]{};
  constexpr Key(const char (&name)[N]) {
    text[0] = ',';
    text[1] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) text[i + 2] = name[i];
    text[N + 1] = '"';
    text[N + 2] = ':';
  }
  constexpr std::string_view name() const { return {text + 2, N - 1}; }
  // `,"name":`; without its comma for the first member of a record.
  constexpr std::string_view member() const { return {text, N + 3}; }
};

// Whether a member is always written, or left out when it is empty (an
// empty text or list, a false flag, an absent number).
enum class Write { kAlways, kUnlessEmpty };

// How an absent optional number is written.
enum class Absent { kNull, kLeftOut };

template <class R, std::size_t N>
struct Text {
  constexpr Text(const char (&name)[N], std::string R::* m, Write w = Write::kAlways) : key(name), member(m), write(w) {}
  Key<N> key;
  std::string R::* member;
  Write write;
};

// A whole number; one `accept` refuses reads as absent.
template <class R, std::size_t N>
struct Integer {
  constexpr Integer(const char (&name)[N], std::int64_t R::* m, bool (*ok)(std::int64_t) = nullptr)
      : key(name), member(m), accept(ok) {}
  Key<N> key;
  std::int64_t R::* member;
  bool (*accept)(std::int64_t);
};

template <class R, std::size_t N>
struct OptionalInteger {
  constexpr OptionalInteger(const char (&name)[N], std::optional<std::int64_t> R::* m, Absent a,
                            bool (*ok)(std::int64_t) = nullptr)
      : key(name), member(m), absent(a), accept(ok) {}
  Key<N> key;
  std::optional<std::int64_t> R::* member;
  Absent absent;
  bool (*accept)(std::int64_t);
};

template <class R, std::size_t N>
struct Flag {
  constexpr Flag(const char (&name)[N], bool R::* m, Write w = Write::kAlways) : key(name), member(m), write(w) {}
  Key<N> key;
  bool R::* member;
  Write write;
};

// A list of texts; `clean`, when given, is applied to what is read.
template <class R, std::size_t N>
struct TextList {
  using List = std::vector<std::string>;
  constexpr TextList(const char (&name)[N], List R::* m, Write w = Write::kAlways, List (*c)(const List&) = nullptr)
      : key(name), member(m), write(w), clean(c) {}
  Key<N> key;
  List R::* member;
  Write write;
  List (*clean)(const List&);
};

// A list of texts that may be null: written as null when absent, and read
// as absent from null.
template <class R, std::size_t N>
struct NullableTextList {
  using List = std::optional<std::vector<std::string>>;
  constexpr NullableTextList(const char (&name)[N], List R::* m) : key(name), member(m) {}
  Key<N> key;
  List R::* member;
};

// A list of records of their own table, always written (an empty array,
// never null); read as empty unless an array, each element decoded alone.
template <class R, std::size_t N, class Line, class LineFields>
struct Lines {
  constexpr Lines(const char (&name)[N], std::vector<Line> R::* m, LineFields f) : key(name), member(m), fields(f) {}
  Key<N> key;
  std::vector<Line> R::* member;
  LineFields fields;
};

// A member with a shape of its own: `write` gives its value, `read` takes
// the member's value (null when absent) and gives what the record holds.
template <class R, std::size_t N, class T>
struct Custom {
  constexpr Custom(const char (&name)[N], T R::* m, Object (*w)(const T&), T (*r)(const Value*))
      : key(name), member(m), write(w), read(r) {}
  Key<N> key;
  T R::* member;
  Object (*write)(const T&);
  T (*read)(const Value*);
};

// ---- writing

template <class R, class Fields>
Object encode(const R& r, const Fields& fields);

namespace detail {

template <class R, std::size_t N>
void put(Object& o, const R& r, const Text<R, N>& f) {
  const std::string& v = r.*f.member;
  if (f.write == Write::kUnlessEmpty && v.empty()) return;
  o[std::string(f.key.name())] = v;
}

template <class R, std::size_t N>
void put(Object& o, const R& r, const Integer<R, N>& f) {
  o[std::string(f.key.name())] = r.*f.member;
}

template <class R, std::size_t N>
void put(Object& o, const R& r, const OptionalInteger<R, N>& f) {
  const std::optional<std::int64_t>& v = r.*f.member;
  if (v) o[std::string(f.key.name())] = *v;
  else if (f.absent == Absent::kNull) o[std::string(f.key.name())] = nullptr;
}

template <class R, std::size_t N>
void put(Object& o, const R& r, const Flag<R, N>& f) {
  const bool v = r.*f.member;
  if (f.write == Write::kUnlessEmpty && !v) return;
  o[std::string(f.key.name())] = v;
}

template <class R, std::size_t N>
void put(Object& o, const R& r, const TextList<R, N>& f) {
  const std::vector<std::string>& v = r.*f.member;
  if (f.write == Write::kUnlessEmpty && v.empty()) return;
  o[std::string(f.key.name())] = v;
}

template <class R, std::size_t N>
void put(Object& o, const R& r, const NullableTextList<R, N>& f) {
  const auto& v = r.*f.member;
  o[std::string(f.key.name())] = v ? Object(*v) : Object(nullptr);
}

template <class R, std::size_t N, class Line, class LineFields>
void put(Object& o, const R& r, const Lines<R, N, Line, LineFields>& f) {
  Object a = Object::array();
  for (const Line& line : r.*f.member) a.push_back(encode(line, f.fields));
  o[std::string(f.key.name())] = std::move(a);
}

template <class R, std::size_t N, class T>
void put(Object& o, const R& r, const Custom<R, N, T>& f) {
  o[std::string(f.key.name())] = f.write(r.*f.member);
}

// ---- reading

template <class R, std::size_t N>
void get(const Reader& in, R& r, const Text<R, N>& f) {
  if (auto v = in.text(f.key.name())) r.*f.member = std::move(*v);
}

template <class R, std::size_t N>
void get(const Reader& in, R& r, const Integer<R, N>& f) {
  if (auto v = in.integer(f.key.name()); v && (!f.accept || f.accept(*v))) r.*f.member = *v;
}

template <class R, std::size_t N>
void get(const Reader& in, R& r, const OptionalInteger<R, N>& f) {
  if (auto v = in.integer(f.key.name()); v && (!f.accept || f.accept(*v))) r.*f.member = *v;
}

template <class R, std::size_t N>
void get(const Reader& in, R& r, const Flag<R, N>& f) {
  if (auto v = in.boolean(f.key.name())) r.*f.member = *v;
}

template <class R, std::size_t N>
void get(const Reader& in, R& r, const TextList<R, N>& f) {
  if (auto v = in.textList(f.key.name())) r.*f.member = f.clean ? f.clean(*v) : std::move(*v);
}

template <class R, std::size_t N>
void get(const Reader& in, R& r, const NullableTextList<R, N>& f) {
  if (in.isNull(f.key.name())) r.*f.member = std::nullopt;
  else if (auto v = in.textList(f.key.name())) r.*f.member = std::move(*v);
}

template <class R, std::size_t N, class Line, class LineFields>
void get(const Reader& in, R& r, const Lines<R, N, Line, LineFields>& f);

template <class R, std::size_t N, class T>
void get(const Reader& in, R& r, const Custom<R, N, T>& f) {
  r.*f.member = f.read(in.find(f.key.name()));
}

}  // namespace detail

// The record's members in the table's order, as compact JSON writes them.
template <class R, class Fields>
Object encode(const R& r, const Fields& fields) {
  Object o = Object::object();
  std::apply([&](const auto&... f) { (detail::put(o, r, f), ...); }, fields);
  return o;
}

// The record read from one value over R's defaults (a value that is not an
// object gives the defaults).
template <class R, class Fields>
R decode(const Value& v, const Fields& fields) {
  R r{};
  const Reader in(&v);
  std::apply([&](const auto&... f) { (detail::get(in, r, f), ...); }, fields);
  return r;
}

// The record read from a stored text: decode of the one value the whole
// text holds, or R's defaults when it is not one well-formed value.
template <class R, class Fields>
R decodeText(std::string_view text, const Fields& fields) {
  const std::optional<Value> doc = parseWhole(text);
  return doc ? decode<R>(*doc, fields) : R{};
}

template <class R, std::size_t N, class Line, class LineFields>
void detail::get(const Reader& in, R& r, const Lines<R, N, Line, LineFields>& f) {
  const Value* v = in.find(f.key.name());
  if (!v || !v->is_array()) return;
  std::vector<Line>& out = r.*f.member;
  out.reserve(v->size());
  for (const Value& e : *v) out.push_back(decode<Line>(e, f.fields));
}

}  // namespace norvane::json
