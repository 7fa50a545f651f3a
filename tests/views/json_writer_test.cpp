// The streaming writer against the codec: for each document, the text
// written piece by piece equals json::dump of the same tree, escapes and
// all.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "views/json_writer.h"

namespace norvane::views {
namespace {

TEST(JsonWriter, WritesWhatTheCodecWritesForTheSameTree) {
  struct Case {
    // The same document in two forms: the calls that write it, and the tree the codec dumps for
    // comparison.
    const char* name;
    std::function<void(JsonWriter&)> write;
    json::Object tree;
  };
  // It puts a two-byte letter, markup signs, a quote, a backslash, a tab, a control character and
  // an invalid byte in one text, used below as a value and as a key.
  const std::string odd = "caf\xC3\xA9 <b>&amp;</b> \"q\" \\ \t\x01 \xFF end";  // the last but one byte is not UTF-8
  // A null and a fraction are in it because the direct value calls of this test write only
  // integers and texts.
  json::Object record;
  record["z"] = 1;
  record["a"] = nullptr;
  record["m"] = 2.5;
  const Case cases[] = {
      {"empty object", [](JsonWriter& w) { w.beginObject().endObject(); }, json::Object::object()},
      {"empty array", [](JsonWriter& w) { w.beginArray().endArray(); }, json::Object::array()},
      {"integers at the edges",
       [](JsonWriter& w) {
         // The calls are split over two statements: the comma before the third value must come
         // from the writer's own state, not from the chain.
         w.beginArray().value(std::int64_t{0}).value(std::int64_t{-7});
         w.value(std::numeric_limits<std::int64_t>::min()).value(std::numeric_limits<std::int64_t>::max());
         w.endArray();
       },
       json::Object::array({0, -7, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})},
      {"plain and escaped texts",
       [&](JsonWriter& w) { w.beginArray().value("2025-01-04").value("").value(odd).value(std::string("محمد")).endArray(); },
       json::Object::array({"2025-01-04", "", odd, "محمد"})},
      {"keys that need escaping, in the order written",
       [&](JsonWriter& w) {
         w.beginObject().key("zeta").value(std::int64_t{1}).key("a<b").value(std::int64_t{2});
         w.key(odd).value(std::int64_t{3}).key("").value(std::int64_t{4}).endObject();
       },
       json::Object{{"zeta", 1}, {"a<b", 2}, {odd, 3}, {"", 4}}},
      {"subtrees through the codec, nested containers",
       [&](JsonWriter& w) {
         w.beginObject().key("days").beginArray();
         // Each object after the first needs a comma before it and none before its first key, so
         // the writer has to keep its place for each level.
         for (int i = 0; i < 3; ++i) w.beginObject().key("date").value("d").key("n").value(std::int64_t{i}).endObject();
         w.endArray().key("record").value(record).key("null").value(json::Object(nullptr));
         w.key("nested").beginObject().key("list").beginArray().beginArray().endArray().value(odd).endArray().endObject();
         w.endObject();
       },
       [&] {
         // The tree is built by a function called on the spot, step by step, with its members
         // added in the order the writer writes them.
         json::Object doc;
         doc["days"] = json::Object::array();
         for (int i = 0; i < 3; ++i) doc["days"].push_back(json::Object{{"date", "d"}, {"n", i}});
         doc["record"] = record;
         doc["null"] = nullptr;
         doc["nested"]["list"] = json::Object::array({json::Object::array(), odd});
         return doc;
       }()},
  };
  for (const Case& c : cases) {
    JsonWriter w;
    c.write(w);
    // The comparison is byte for byte, so spacing, escapes and member order count as well as
    // content.
    EXPECT_EQ(w.take(), json::dump(c.tree)) << c.name;
  }
}

// One writer can serve for several texts: taking the first must clear both the text and the
// pending comma, or the second would begin with ",[".
TEST(JsonWriter, TakeLeavesAnEmptyWriter) {
  JsonWriter w;
  w.beginArray().value(std::int64_t{1}).endArray();
  EXPECT_EQ(w.take(), "[1]");
  w.beginArray().value(std::int64_t{2}).endArray();
  EXPECT_EQ(w.take(), "[2]") << "no comma carried over from the first text";
}

}  // namespace
}  // namespace norvane::views
