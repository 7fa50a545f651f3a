// Rules for the texts the service stores from operators and PCs. Pure
// functions; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvane::cloud {

// Whether s is well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool validUtf8(std::string_view s);
// The number of code points of well-formed s.
std::size_t codePoints(std::string_view s);
// Whether s holds a C0 control character or DEL (U+0000 included, which
// PostgreSQL's text cannot hold).
bool hasControl(std::string_view s);
// s without ASCII white space at either end.
std::string_view trimmed(std::string_view s);
// The longest start of well-formed s of at most max bytes that ends between
// two code points.
std::string_view cutUtf8(std::string_view s, std::size_t max);

}  // namespace norvane::cloud
