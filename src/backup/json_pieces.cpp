/*
 * Walks JSON text by its quotes and brackets, handing back offsets into the caller's text. A scan
 * says only where a piece ends and roughly what it would cost; well-formedness is left to the
 * separate check at the end.
 */
#include "backup/json_pieces.h"

#include "json/codec.h"

namespace norvane::backup {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsScalar(char c) {
  return isSpace(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '[' || c == '{' || c == '"';
}

// From the opening quote: the position after the closing one.
std::optional<std::size_t> stringEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return std::nullopt;
}

}  // namespace

std::size_t skipJsonSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

std::optional<JsonPiece> scanJsonValue(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const char first = text[at];
  if (first == '"') {
    auto end = stringEnd(text, at);
    if (!end) return std::nullopt;
    return JsonPiece{at, *end, 1};
  }
  if (first == '[' || first == '{') {
    // In [1,{"a":2}] values ends at 4: one to start with for the outer bracket, then the comma,
    // the inner brace and the colon.
    std::size_t depth = 0, values = 1;
    for (std::size_t i = at; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        auto end = stringEnd(text, i);
        if (!end) return std::nullopt;
        // The loop's own step then passes the closing quote; brackets and commas inside a string
        // are thus not counted.
        i = *end - 1;
      } else if (c == '[' || c == '{') {
        if (i != at) ++values;
        ++depth;
      } else if (c == ']' || c == '}') {
        // Kinds of bracket are not matched, so [1} still gives a piece. The depth cannot wrap: the
        // first character raises it to 1, and reaching 0 returns.
        if (--depth == 0) return JsonPiece{at, i + 1, values};
      } else if (c == ',' || c == ':') {
        ++values;
      }
    }
    return std::nullopt;
  }
  if (endsScalar(first)) return std::nullopt;
  std::size_t end = at;
  while (end < text.size() && !endsScalar(text[end])) ++end;
  return JsonPiece{at, end, 1};
}

bool isJson(std::string_view text, int maxDepth) {
  return !json::deeperThan(text, maxDepth) && json::Value::accept(text);
}

}  // namespace norvane::backup
