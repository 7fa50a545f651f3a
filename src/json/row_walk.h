// A stored record read straight from its text by walking its member table
// (json/record_fields.h) as encode and json::dump write it: the members in
// the table's order, optional ones left out or not, no white space. A text
// that does not follow that shape exactly fails the walk, which only sends
// the caller to the document reader.
//
// The mode (json/row_cursor.h) says which texts pass:
// - kAsWritten: only the encoder's own bytes, so decoding the text and
//   encoding it again gives them back. Nothing is stored; besides the
//   cursor's rules, an optional member present but empty fails, and so do
//   a number the table refuses and a list its cleaning would change.
// - kAsRead: any text the document reader reads to the same record; what
//   is read goes into the record, cleaned and filtered as decode does.
//
// Keep chooses, per member pointer, which members are stored (the others
// are only checked). Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/record_fields.h"
#include "json/row_cursor.h"

namespace norvane::json {

// Stores every member.
struct KeepAll {
  template <class M, class R>
  constexpr bool operator()(M R::*) const { return true; }
};

namespace row_walk {

template <RowMode M>
inline constexpr bool kExact = M == RowMode::kAsWritten;

// Where a member read goes: into the record, or null when only checked.
template <RowMode M, class Keep, class R, class T>
T* into(R* r, T R::* m) {
  if constexpr (kExact<M>) {
    return nullptr;
  } else {
    return r && Keep{}(m) ? &(r->*m) : nullptr;
  }
}

// A member's key, with its comma but for the first member of an object.
template <bool First, RowMode M, std::size_t N>
bool key(RowCursor<M>& c, const Key<N>& k) {
  return c.lit(First ? k.member().substr(1) : k.member());
}

template <RowMode M, class Keep, class R, class Fields>
bool object(RowCursor<M>& c, R* r, const Fields& fields);

template <RowMode M, class Keep, bool First, class R, std::size_t N>
bool member(RowCursor<M>& c, R* r, const Text<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == Write::kUnlessEmpty;  // the encoder leaves empty texts out
  const std::size_t at = c.position();
  if (!c.str(into<M, Keep>(r, f.member))) return false;
  // An escape is never empty, so two bytes are "".
  return !(kExact<M> && f.write == Write::kUnlessEmpty && c.position() == at + 2);
}

template <RowMode M, class Keep, bool First, class R, std::size_t N>
bool member(RowCursor<M>& c, R* r, const Integer<R, N>& f) {
  std::int64_t v = 0;
  if (!key<First>(c, f.key) || !c.integer(v)) return false;
  const bool accepted = !f.accept || f.accept(v);
  if (std::int64_t* out = into<M, Keep>(r, f.member); out && accepted) *out = v;
  return accepted || !kExact<M>;
}

template <RowMode M, class Keep, bool First, class R, std::size_t N>
bool member(RowCursor<M>& c, R* r, const OptionalInteger<R, N>& f) {
  if (!key<First>(c, f.key)) return f.absent == Absent::kLeftOut;
  std::optional<std::int64_t>* out = into<M, Keep>(r, f.member);
  if (f.absent == Absent::kNull && c.lit("null")) {
    if (out) out->reset();
    return true;
  }
  std::int64_t v = 0;
  if (!c.integer(v)) return false;
  const bool accepted = !f.accept || f.accept(v);
  if (out && accepted) *out = v;
  return accepted || !kExact<M>;
}

template <RowMode M, class Keep, bool First, class R, std::size_t N>
bool member(RowCursor<M>& c, R* r, const Flag<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == Write::kUnlessEmpty;
  // Left out when false, the flag is only ever written true.
  const bool v = c.lit("true");
  if (!v && (f.write == Write::kUnlessEmpty || !c.lit("false"))) return false;
  if (bool* out = into<M, Keep>(r, f.member)) *out = v;
  return true;
}

// Texts carrying escapes are never what cleaning keeps, so the exact walk's
// raw texts serve its comparison.
template <RowMode M, class Keep, bool First, class R, std::size_t N>
bool member(RowCursor<M>& c, R* r, const TextList<R, N>& f) {
  if (!key<First>(c, f.key)) return f.write == Write::kUnlessEmpty;
  std::vector<std::string> texts;
  if (!c.list([&](RowCursor<M>& e) { return e.str(&texts.emplace_back()); })) return false;
  if constexpr (kExact<M>) {
    if (texts.empty() && f.write == Write::kUnlessEmpty) return false;
    return !f.clean || f.clean(texts) == texts;
  } else {
    if (auto* out = into<M, Keep>(r, f.member)) *out = f.clean ? f.clean(texts) : std::move(texts);
    return true;
  }
}

template <RowMode M, class Keep, bool First, class R, std::size_t N, class Line, class LineFields>
bool member(RowCursor<M>& c, R* r, const Lines<R, N, Line, LineFields>& f) {
  if (!key<First>(c, f.key)) return false;
  std::vector<Line>* out = into<M, Keep>(r, f.member);
  return c.list([&](RowCursor<M>& e) {
    return object<M, Keep>(e, out ? &out->emplace_back() : static_cast<Line*>(nullptr), f.fields);
  });
}

template <RowMode M, class Keep, class R, class Fields, std::size_t... I>
bool members(RowCursor<M>& c, R* r, const Fields& fields, std::index_sequence<I...>) {
  return (member<M, Keep, I == 0>(c, r, std::get<I>(fields)) && ...);
}

template <RowMode M, class Keep, class R, class Fields>
bool object(RowCursor<M>& c, R* r, const Fields& fields) {
  return c.lit("{") &&
         members<M, Keep>(c, r, fields, std::make_index_sequence<std::tuple_size_v<Fields>>{}) && c.lit("}");
}

}  // namespace row_walk

// Whether text is one record of the table's shape under mode M, read into
// *r (which may be null: only checked; kAsWritten never stores). On false,
// *r holds part of the text's members.
template <RowMode M, class Keep = KeepAll, class R, class Fields>
bool walkRow(std::string_view text, R* r, const Fields& fields) {
  RowCursor<M> c(text);
  return row_walk::object<M, Keep>(c, r, fields) && c.atEnd();
}

}  // namespace norvane::json
