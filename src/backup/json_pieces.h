// Finding the pieces of a JSON text without parsing it: where a value
// ends, told by its strings and brackets alone, and how many values it
// holds, so that a large text can be read one small piece at a time and a
// piece that would cost too much refused before any tree is built. No
// memory is taken. Nothing here checks that a piece is well-formed JSON:
// parse it, or ask isJson, for that.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace norvane::backup {

// text[from, to): one value, and the values in it, itself included (an
// upper bound: every comma, colon and opening bracket counts one).
struct JsonPiece {
  std::size_t from = 0, to = 0;
  std::size_t values = 0;
  std::string_view in(std::string_view text) const { return text.substr(from, to - from); }
};

// The first position from `at` that is not JSON white space.
std::size_t skipJsonSpace(std::string_view text, std::size_t at);

// The value that starts at text[at]; nullopt when nothing starts there
// that could be one, or the text ends first.
std::optional<JsonPiece> scanJsonValue(std::string_view text, std::size_t at);

// Whether text is exactly one well-formed JSON value nested at most
// maxDepth deep, checked without building it.
bool isJson(std::string_view text, int maxDepth);

}  // namespace norvane::backup
