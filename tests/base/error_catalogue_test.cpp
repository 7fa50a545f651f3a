// The catalogue of error codes: each line of error_codes.def is one entry
// with its name as wire text and a status, the text of an error finds its
// entry, and every code the program's sources raise or answer is listed,
// at the status they answer it with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/error_codes.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(NORVANE_TESTDATA).parent_path().parent_path() / "src";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct DefLine {
  std::string code;
  int status;
};

std::vector<DefLine> defLines() {
  const std::string text = readText(kSourceRoot / "base" / "error_codes.def");
  const std::regex line(R"(^NORVANE_ERROR\((\w+), (\d+)\)$)", std::regex::multiline);
  std::vector<DefLine> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
  return out;
}

TEST(ErrorCatalogue, EachLineIsOneEntryNamedByItsWireTextWithAnErrorStatus) {
  const std::vector<DefLine> lines = defLines();
  // Anything else in the file (other than comments and blank lines) would
  // be an entry this reading missed.
  std::istringstream file(readText(kSourceRoot / "base" / "error_codes.def"));
  std::size_t entries = 0;
  for (std::string l; std::getline(file, l);)
    if (!l.empty() && !l.starts_with("//")) ++entries;
  ASSERT_EQ(entries, lines.size()) << "a line of error_codes.def is not NORVANE_ERROR(CODE, STATUS)";
  ASSERT_EQ(std::size(kErrorCatalogue), lines.size());

  const std::regex upperSnake("[A-Z][A-Z0-9]*(_[A-Z0-9]+)*");
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ErrorEntry& entry = kErrorCatalogue[i];
    SCOPED_TRACE(lines[i].code);
    EXPECT_EQ(entry.text, lines[i].code);
    EXPECT_EQ(entry.status, lines[i].status);
    EXPECT_EQ(static_cast<std::size_t>(entry.code), i);
    EXPECT_EQ(&errorEntry(entry.code), &entry);
    EXPECT_EQ(wireText(entry.code), lines[i].code);
    EXPECT_TRUE(std::regex_match(std::string(entry.text), upperSnake));
    EXPECT_GE(entry.status, 400);
    EXPECT_LE(entry.status, 599);
    EXPECT_TRUE(seen.insert(entry.text).second) << "listed twice";
  }
}

TEST(ErrorCatalogue, FindsTheEntryAnErrorTextNames) {
  struct Case {
    std::string text;
    const char* code;  // nullptr: names no entry
  };
  const Case cases[] = {
      {"REPAIR_NOT_FOUND", "REPAIR_NOT_FOUND"},
      {"RANDOM_SOURCE_FAILED", "RANDOM_SOURCE_FAILED"},
      {"BACKUP_INVALID: meta.json: not a JSON object", "BACKUP_INVALID"},
      {"EXPORT_INVALID: page 2 does not say ok", "EXPORT_INVALID"},
      {"database is closed", nullptr},
      {"open /tmp/x: No such file or directory", nullptr},
      {"REPAIR_NOT_FOUNDS", nullptr},
      {"REPAIR_NOT_FOUND:", nullptr},
      {"repair_not_found", nullptr},
      {" REPAIR_NOT_FOUND", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ErrorEntry* entry = findErrorEntry(c.text);
    if (!c.code) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, c.code);
    EXPECT_TRUE(Error{c.text}.is(entry->code));
  }
  EXPECT_FALSE(Error{"REPAIR_NOT_FOUND"}.is(ErrorCode::kNOT_FOUND));
}

TEST(ErrorCatalogue, ErrorsMadeFromACodeCarryItsWireText) {
  EXPECT_EQ(err(ErrorCode::kPAYMENT_LOCKED).error().text, "PAYMENT_LOCKED");
  EXPECT_EQ(err(ErrorCode::kBACKUP_INVALID, "two records share an id").error().text,
            "BACKUP_INVALID: two records share an id");
}

// A code written as text anywhere in the desktop's sources (an err("..."),
// an Error{"..."}, a status and code side by side, a named constant) that
// the catalogue lacks would reach the interface with no French or Arabic
// text; one answered with a status other than its entry's would make the
// catalogue lie. The cloud service answers its own codes.
TEST(ErrorCatalogue, ListsEveryCodeTheSourcesRaiseAtTheStatusTheyAnswer) {
  // Never answered: the rename's caller tries the next name.
  const std::set<std::string> internal = {"NAME_TAKEN"};
  const std::string code = R"(([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*))";
  const std::regex raised(R"re((?:\berr\(|Error\{)")re" + code + R"re((?:"|: ))re");
  const std::regex answered(R"re(\b(\d{3}),\s*")re" + code + "\"");
  const std::regex named(R"re(constexpr [^;=]*=\s*")re" + code + "\"");

  std::map<std::string, int> statuses;
  for (const ErrorEntry& entry : kErrorCatalogue) statuses[std::string(entry.text)] = entry.status;

  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(kSourceRoot)) {
    const fs::path& path = item.path();
    if (!item.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    if (fs::relative(path, kSourceRoot).begin()->string() == "cloud") continue;
    ++files;
    const std::string text = readText(path);
    const std::string where = fs::relative(path, kSourceRoot).generic_string();
    for (const std::regex* pattern : {&raised, &named}) {
      for (auto it = std::sregex_iterator(text.begin(), text.end(), *pattern); it != std::sregex_iterator(); ++it) {
        const std::string found = (*it)[1].str();
        // A constant of capitals alone is some other word (an alphabet).
        if (pattern == &named && found.find('_') == std::string::npos) continue;
        if (internal.contains(found)) continue;
        EXPECT_TRUE(statuses.contains(found)) << where << ": " << found << " is not in base/error_codes.def";
      }
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), answered); it != std::sregex_iterator(); ++it) {
      const std::string found = (*it)[2].str();
      const auto entry = statuses.find(found);
      if (entry == statuses.end()) {
        ADD_FAILURE() << where << ": " << found << " is not in base/error_codes.def";
        continue;
      }
      EXPECT_EQ(std::stoi((*it)[1].str()), entry->second) << where << ": " << found;
    }
  }
  EXPECT_GT(files, 100u) << "the sources were not found under " << kSourceRoot;
}

}  // namespace
}  // namespace norvane
