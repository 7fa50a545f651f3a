// Writing and reading a record through its member table: each kind of
// member's omissions and nulls, the reading rules (defaults kept for what
// is absent, null or of another type; refused and cleaned values), and
// nested lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/record_fields.h"

namespace norvane::json {
namespace {

// The nested record. A list element that is not an object is read as a Line with these defaults,
// an empty name and a count of 0.
struct Line {
  std::string Name;
  std::int64_t Count = 0;
};

// Several defaults differ from the empty value of their type, such as "default", 7 and true. That
// way a member that kept its default can be told from one that was cleared while reading.
struct Thing {
  std::string Id = "default";
  std::string Note;
  std::int64_t Size = 7;
  std::optional<std::int64_t> Price;
  // Same type as Price, but the table treats it differently: an absent Price is written as null,
  // an absent Days is left out, and Days also has a range check.
  std::optional<std::int64_t> Days;
  bool Shown = true;
  bool Gone = false;
  std::vector<std::string> Tags;
  // Three states matter here: a member missing from the JSON keeps {"x"}, null makes the optional
  // empty, and a list replaces the default.
  std::optional<std::vector<std::string>> Names = std::vector<std::string>{"x"};
  std::vector<Line> Lines;
  std::string Upper;
};

// The check for "size" and "days", with both ends included: 0 and 10 are taken, -1 and 11 are
// refused. A refused number counts as absent, so a size of 11 leaves 7 in place and days of -1
// stays without a value.
bool small(std::int64_t v) { return v >= 0 && v <= 10; }
// Cleans "tags" on reading, keeping the order: ["","a",""] becomes ["a"].
std::vector<std::string> withoutEmpty(const std::vector<std::string>& in) {
  std::vector<std::string> out;
  for (const std::string& s : in)
    if (!s.empty()) out.push_back(s);
  return out;
}
// The brackets make it visible in the output that the value went through this function: "u" is
// written as "[u]".
Object upperOut(const std::string& s) { return Object("[" + s + "]"); }
// Also called when the member is missing, with a null pointer, so the pointer is tested before the
// type. An empty object therefore reads as "absent", while a Thing that was never decoded still
// has an empty Upper and writes "[]".
std::string upperIn(const Value* v) { return v && v->is_string() ? "read:" + v->get<std::string>() : "absent"; }

constexpr std::tuple kLineFields{Text{"name", &Line::Name}, Integer{"count", &Line::Count}};

// The order of the entries is the order in which members are written, and the assertions below
// pick entries by position. Putting a new entry ahead of "days" moves it away from index 4.
constexpr std::tuple kThingFields{
    Text{"id", &Thing::Id},
    Text{"note", &Thing::Note, Write::kUnlessEmpty},
    Integer{"size", &Thing::Size, small},
    OptionalInteger{"price", &Thing::Price, Absent::kNull},
    OptionalInteger{"days", &Thing::Days, Absent::kLeftOut, small},
    Flag{"shown", &Thing::Shown},
    Flag{"gone", &Thing::Gone, Write::kUnlessEmpty},
    TextList{"tags", &Thing::Tags, Write::kUnlessEmpty, withoutEmpty},
    NullableTextList{"names", &Thing::Names},
    Lines{"lines", &Thing::Lines, kLineFields},
    Custom{"upper", &Thing::Upper, upperOut, upperIn},
};

static_assert(std::get<0>(kThingFields).key.name() == "id");
// The key is prepared at compile time with its quotes, colon and a leading comma. The finished
// object still starts with {"id": and no comma.
static_assert(std::get<0>(kThingFields).key.member() == R"(,"id":)");
static_assert(std::get<4>(kThingFields).key.member() == R"(,"days":)");

TEST(RecordFields, WritesMembersInTableOrderWithTheirOmissions) {
  struct Case {
    const char* what;
    Thing thing;
    const char* want;
  };
  Thing full;
  full.Id = "a";
  full.Note = "n";
  // An optional that holds 0 is present, so it is written as 0 and not as null.
  full.Price = 0;
  full.Days = 3;
  full.Gone = true;
  full.Tags = {"t"};
  full.Names = std::nullopt;
  // The second line holds only empty values and is still written in full, because the entries of
  // kLineFields ask for no omissions.
  full.Lines = {{"l", 2}, {"", 0}};
  full.Upper = "u";
  const Case cases[] = {
      {"defaults: empty ones left out, the absent price null", Thing{},
       R"({"id":"default","size":7,"price":null,"shown":true,"names":["x"],"lines":[],"upper":"[]"})"},
      {"every member present", full,
       R"({"id":"a","note":"n","size":7,"price":0,"days":3,"shown":true,"gone":true,"tags":["t"],"names":null,)"
       R"("lines":[{"name":"l","count":2},{"name":"","count":0}],"upper":"[u]"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(encode(c.thing, kThingFields)), c.want) << c.what;
}

// Each text is decoded and the result encoded again for comparison, so a mistake in the writer can
// fail this test too. A member missing from the expected text, such as "note", was empty or absent
// in the record.
TEST(RecordFields, ReadsOverTheDefaults) {
  struct Case {
    const char* what;
    const char* text;
    const char* want;  // the record read, written again
  };
  const Case cases[] = {
      {"nothing: the defaults", R"({})",
       R"({"id":"default","size":7,"price":null,"shown":true,"names":["x"],"lines":[],"upper":"[absent]"})"},
      {"wrong types and nulls keep the defaults; null makes the nullable list absent",
       R"({"id":5,"note":null,"size":"9","price":"1","days":true,"shown":null,"gone":1,"tags":"t","names":null,"lines":{}})",
       R"({"id":"default","size":7,"price":null,"shown":true,"names":null,"lines":[],"upper":"[absent]"})"},
      {"refused numbers read as absent; lists are cleaned",
       R"({"size":11,"days":-1,"tags":["","a",""],"names":["p","q"]})",
       R"({"id":"default","size":7,"price":null,"shown":true,"tags":["a"],"names":["p","q"],"lines":[],"upper":"[absent]"})"},
      {"members found ignoring case; lines decoded one by one, a non-object one empty",
       R"({"ID":"b","Size":10,"DAYS":0,"Gone":true,"lines":[{"name":"l","count":1},3,{"count":"x"}],"upper":"u"})",
       R"({"id":"b","size":10,"price":null,"days":0,"shown":true,"gone":true,"names":["x"],)"
       R"("lines":[{"name":"l","count":1},{"name":"","count":0},{"name":"","count":0}],"upper":"[read:u]"})"},
      {"not an object: the defaults", R"([1,2])",
       R"({"id":"default","size":7,"price":null,"shown":true,"names":["x"],"lines":[],"upper":"[absent]"})"},
  };
  for (const Case& c : cases) {
    const auto v = parseWhole(c.text);
    // Each text is valid JSON, including the array [1,2]. That one gets through here and is turned
    // into the defaults by decode, not by the parser.
    ASSERT_TRUE(v.has_value()) << c.what;
    EXPECT_EQ(dump(encode(decode<Thing>(*v, kThingFields), kThingFields)), c.want) << c.what;
  }
}

}  // namespace
}  // namespace norvane::json
