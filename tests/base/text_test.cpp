/*
 * Runs the text helpers over tables of input and expected output: white space cleanup, cutting at
 * a byte limit, comparison without case, and folding for search. Each row is checked on its own
 * with a non-fatal EXPECT, so one bad row does not hide the next. Accented and Arabic text stands
 * here both as byte escapes and as plain letters, so the source has to stay UTF-8.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

TEST(Text, CollapseAndTrim) {
  struct Case {
    const char* in;
    const char* collapsed;
    const char* trimmed;
  };
  // Both functions drop white space at the ends; they differ inside, where a newline or a double
  // space becomes one space in collapsed and stays as it was in trimmed. The literal is split
  // before "b" because b is a hex digit and would otherwise join the \x83 escape.
  const Case cases[] = {
      {"  Karim  ", "Karim", "Karim"},
      {"Galaxy  S21", "Galaxy S21", "Galaxy  S21"},
      {"\tEcran\ncass\xc3\xa9 ", "Ecran cass\xc3\xa9", "Ecran\ncass\xc3\xa9"},
      {"a\xc2\xa0\xe2\x80\x83" "b", "a b", "a\xc2\xa0\xe2\x80\x83" "b"},  // no-break and em spaces
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapseSpaces(c.in), c.collapsed) << c.in;
    EXPECT_EQ(trimSpace(c.in), c.trimmed) << c.in;
  }
}

TEST(Text, CutsNeverSplitACharacter) {
  const std::string arabic = "\xd9\x83\xd8\xb1\xd9\x8a\xd9\x85";  // four two-byte letters
  struct Case {
    std::string in;
    std::size_t max;
    std::string want;
  };
  // max counts bytes. Seven bytes of the Arabic word hold three whole letters and half of the
  // fourth, so six bytes come back; one byte holds no letter and gives an empty string.
  const Case cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 10, "abc"},
      {arabic, 8, arabic},
      {arabic, 7, arabic.substr(0, 6)},
      {arabic, 1, ""},
      {"a\xe2\x82\xac", 3, "a"},  // the euro sign needs three bytes
      {"\xf0\x9f\x98\x80x", 4, "\xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(cutUtf8(c.in, c.max), c.want) << c.in << " " << c.max;
}

TEST(Text, EqualFold) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  };
  // Case is ignored beyond ASCII too, but accents and trailing spaces still count.
  const Case cases[] = {
      {"Karim", "karim", true},
      {"KARIM", "karim", true},
      {"\xc3\x89lodie", "\xc3\xa9lodie", true},              // É é
      {"\xc5\x81ukasz", "\xc5\x82ukasz", true},              // Ł ł
      {"\xd0\x90\xd0\xbd\xd1\x8f", "\xd0\xb0\xd0\xbd\xd1\x8f", true},  // Аня аня
      {"\xd9\x83\xd8\xb1\xd9\x8a\xd9\x85", "\xd9\x83\xd8\xb1\xd9\x8a\xd9\x85", true},
      {"Karim", "Karim ", false},
      {"Karim", "Karin", false},
      {"e", "\xc3\xa9", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(equalFold(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(Text, FoldSearch) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Folding can lengthen a word, as œ gives oe and ß gives ss.
  const Case cases[] = {
      {"Écran", "ecran"},
      {"écran", "ecran"},
      {"ÉCRAN", "ecran"},
      {"ecran", "ecran"},
      {"e\u0301cran", "ecran"},  // é written as e and a combining accent
      {"Façade ÇA", "facade ca"},
      {"Cœur ŒIL", "coeur oeil"},
      {"Æther straße", "aether strasse"},
      {"àâäèêëîïôöùûüÿñ", "aaaeeeiioouuuyn"},
      {"ŁÓDŹ Ğüneş İzmir", "lodz gunes izmir"},
      {"× ÷ Ø ð Þ", "× ÷ o d þ"},  // signs and þ have no base letter
      {"محمد", "محمد"},
      {"مُحَمَّد", "محمد"},            // harakat
      {"مـحـمـد", "محمد"},            // tatweel
      {"هٰذا", "هذا"},                // superscript alef
      {"عِـلاجٌ الشّاشة", "علاج الشاشه"},
      {"أحمد إيمان آمال ٱلله", "احمد ايمان امال الله"},  // alef forms
      {"مصطفى فاطمة", "مصطفي فاطمه"},                    // maqsura, ta marbuta
      {"Ахмед АХМЕД", "ахмед ахмед"},  // case only: Cyrillic has no accents to drop
      {"0551 23 45 67", "0551 23 45 67"},
      {"a\xff" "b\xc3", "a\xff" "b\xc3"},  // invalid bytes stay
      {"😀 €", "😀 €"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(foldSearch(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace norvane
