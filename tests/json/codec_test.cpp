/*
 * Checks both directions of the JSON code: dump turns records and maps into exact text, while
 * parseFirst and parseWhole turn text into a value whose members a Reader looks up by name.
 * Reading is lenient, so a member that is missing or has the wrong type gives an empty result and
 * not an error. Where many inputs share one rule, a table holds them and the failing input is
 * printed.
 */
#include "json/codec.h"

#include <gtest/gtest.h>

namespace norvane::json {
namespace {

TEST(JsonWrite, RecordsKeepOrderMapsSortAndHtmlCharactersAreEscaped) {
  Object record;
  record["zeta"] = 1;
  record["alpha"] = "<b>Tom & Jerry</b>";
  record["list"] = Object::array({"a", "b"});
  EXPECT_EQ(dump(record), R"({"zeta":1,"alpha":"\u003cb\u003eTom \u0026 Jerry\u003c/b\u003e","list":["a","b"]})");

  Map map{{"zeta", 1}, {"alpha", nullptr}, {"mid", Map::object()}};
  EXPECT_EQ(dump(map), R"({"alpha":null,"mid":{},"zeta":1})");
}

TEST(JsonWrite, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  Object o;
  // The byte ff cannot occur in UTF-8, so dump writes U+FFFD, the bytes ef bf bd, in its place and
  // keeps the text before it.
  o["name"] = std::string("ok\xff");
  EXPECT_EQ(dump(o), "{\"name\":\"ok\xef\xbf\xbd\"}");
}

TEST(JsonRead, FirstValueOrNothing) {
  struct Case {
    const char* text;
    bool first, whole;
  };
  const Case cases[] = {
      {R"({"a":1})", true, true},
      {" \n{\"a\":1}\t ", true, true},
      {R"({"a":1} trailing)", true, false},
      {R"({"a":1}{"b":2})", true, false},
      {"", false, false},
      {"   ", false, false},
      {R"({"a":)", false, false},
      {R"({"a":1)", false, false},
      {"not json", false, false},
      {"[1,2]", true, true},
      {"null", true, true},
  };
  // parseFirst stops after one complete value, so text behind it does not matter, while parseWhole
  // allows only white space there. An unfinished value fails both.
  for (const Case& c : cases) {
    EXPECT_EQ(parseFirst(c.text).has_value(), c.first) << c.text;
    EXPECT_EQ(parseWhole(c.text).has_value(), c.whole) << c.text;
  }
}

TEST(JsonRead, NamesIgnoreCaseAnExactMatchWins) {
  auto v = parseFirst(R"({"PIN":"upper","pin":"exact","StoreName":"Atelier"})");
  Reader r(&*v);
  EXPECT_EQ(r.text("pin"), "exact");
  EXPECT_EQ(r.text("storeName"), "Atelier");
  EXPECT_EQ(r.text("STORENAME"), "Atelier");
  EXPECT_FALSE(r.has("missing"));
}

TEST(JsonRead, WrongTypesReadAsAbsentOthersAreTaken) {
  auto v = parseFirst(R"({"name":5,"price":"10","ok":"true","list":"x","n":null,
                          "good":"yes","items":["a",1,null,"b"],"count":7})");
  Reader r(&*v);
  EXPECT_FALSE(r.text("name"));
  EXPECT_FALSE(r.integer("price"));
  EXPECT_FALSE(r.boolean("ok"));
  EXPECT_FALSE(r.textList("list"));
  EXPECT_FALSE(r.text("n"));
  EXPECT_TRUE(r.isNull("n"));
  EXPECT_EQ(r.text("good"), "yes");
  // A wrong element does not void the list: 1 and null become empty strings, so later elements
  // keep their positions.
  EXPECT_EQ(r.textList("items"), (std::vector<std::string>{"a", "", "", "b"}));
  EXPECT_EQ(r.integer("count"), 7);
}

TEST(JsonRead, IntegersMustBeWholeAndFit64Bits) {
  struct Case {
    const char* number;
    std::optional<std::int64_t> want;
  };
  // The written form counts, not just the value: 1.0 and 1e3 are whole numbers but read as absent.
  // 9223372036854775808 is one past the largest 64-bit value.
  const Case cases[] = {
      {"0", 0},
      {"-12", -12},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"1.0", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    auto v = parseFirst(std::string("{\"n\":") + c.number + "}");
    ASSERT_TRUE(v) << c.number;
    EXPECT_EQ(Reader(&*v).integer("n"), c.want) << c.number;
  }
}

TEST(JsonRead, AnythingButAnObjectHasNoMembers) {
  for (const char* text : {"[1]", "\"text\"", "3", "null", "true"}) {
    auto v = parseFirst(text);
    EXPECT_FALSE(Reader(&*v).has("a")) << text;
  }
  EXPECT_FALSE(Reader().text("a"));
  auto nested = parseFirst(R"({"customer":{"Name":"Ali"}})");
  EXPECT_EQ(Reader(&*nested).object("CUSTOMER").text("name"), "Ali");
}

}  // namespace
}  // namespace norvane::json
