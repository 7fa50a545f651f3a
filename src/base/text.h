// Text rules shared by records: white space, length cuts that respect
// characters, and comparison without regard to letter case. Texts are
// UTF-8; a byte that is not part of a valid sequence counts as one
// character of its own. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvane {

// Without white space (Unicode's) at either end.
std::string trimSpace(std::string_view s);

// The words of s joined by single spaces (trims both ends too).
std::string collapseSpaces(std::string_view s);

// The longest prefix of s of at most maxBytes bytes that ends on a
// character boundary, so a cut never leaves half a character.
std::string cutUtf8(std::string_view s, std::size_t maxBytes);

// Equal after simple case folding (ASCII, Latin-1 and Latin Extended-A,
// Greek, Cyrillic; scripts without case, such as Arabic, compare as is).
bool equalFold(std::string_view a, std::string_view b);

// Lower case (the same simple mapping as equalFold), for searching.
std::string lowerText(std::string_view s);

// The form both sides of a text search are compared in: lower case as
// lowerText, then Latin letters without their accents ("É" and "é" give "e",
// "ç" gives "c", "œ" gives "oe", "ß" gives "ss"), combining accents
// (U+0300-U+036F), Arabic harakat (U+064B-U+065F, U+0670) and tatweel
// (U+0640) left out; Arabic أ إ آ ٱ as ا, ى as ي, ة as ه. Other characters,
// and invalid bytes, stay as they are.
std::string foldSearch(std::string_view s);

// A phone as stored and searched: digits only; "00213..." and 12-digit
// "213..." become the national form with a leading "0".
std::string normalizePhone(std::string_view text);

}  // namespace norvane
