#include "domain/status_workflow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "domain/statuses.h"

namespace norvane::domain {
namespace {

TEST(StatusGroups, FixedValues) {
  auto workshop = kStatusFilters.at("workshop");
  auto open = kOpenStatuses;
  open.push_back("COMPLETED");
  EXPECT_EQ(workshop, open);
  EXPECT_EQ(kStatusFilters.at("open"), kOpenStatuses);
  EXPECT_TRUE(kStatusFilters.at("all").empty());
}

TEST(StatusGroups, EveryStatusTextNamesItsStage) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    EXPECT_EQ(stageOf(kStatusNames[i]), static_cast<Stage>(i)) << kStatusNames[i];
  }
  for (const char* other : {"", "deposited", "DEPOSITED ", "READY", "Other"}) {
    EXPECT_EQ(stageOf(other), Stage::Other) << '"' << other << '"';
  }
}

// STATUS_GROUPS of the interface's lib/statuses.js, one group a line
// (`  name: ['A', 'B'],`), as written there; empty when the block is missing.
std::map<std::string, std::vector<std::string>> interfaceGroups(const std::string& text) {
  std::map<std::string, std::vector<std::string>> groups;
  const std::string head = "export const STATUS_GROUPS = {\n";
  const auto start = text.find(head);
  if (start == std::string::npos) return groups;
  std::istringstream lines(text.substr(start + head.size()));
  const std::regex group(R"(^\s*([a-z]+): \[(.*)\],\s*$)");
  const std::regex name(R"('([A-Z_]+)')");
  for (std::string line; std::getline(lines, line) && line != "};";) {
    std::smatch m;
    if (!std::regex_match(line, m, group)) {
      groups["unreadable line: " + line];
      continue;
    }
    auto& names = groups[m[1]];
    const std::string list = m[2];
    for (std::sregex_iterator it(list.begin(), list.end(), name), end; it != end; ++it)
      names.push_back((*it)[1]);
  }
  return groups;
}

TEST(StatusGroups, TheInterfaceHasTheSameGroups) {
  const std::string path = std::string(NORVANE_TESTDATA) + "/../../ui/src/lib/statuses.js";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::string, std::vector<std::string>> want;
  for (const StatusGroup& g : kStatusGroups) want[std::string(g.name)] = statusNames(g.stages);
  EXPECT_EQ(interfaceGroups(text.str()), want) << "STATUS_GROUPS of " << path;
}

TEST(StatusGroups, TheReaderSeesADifferenceOrAnUnreadableLine) {
  const std::string good =
      "export const STATUS_GROUPS = {\n"
      "  open: ['DEPOSITED', 'QUEUED'],\n"
      "  final: ['COMPLETED'],\n"
      "};\n";
  EXPECT_EQ(interfaceGroups(good),
            (std::map<std::string, std::vector<std::string>>{{"final", {"COMPLETED"}}, {"open", {"DEPOSITED", "QUEUED"}}}));
  EXPECT_TRUE(interfaceGroups("export const STATUSES = [];\n").empty());
  EXPECT_EQ(interfaceGroups("export const STATUS_GROUPS = {\n  open: \"DEPOSITED\",\n};\n").count("unreadable line:   open: \"DEPOSITED\","), 1u);
}

}  // namespace
}  // namespace norvane::domain
