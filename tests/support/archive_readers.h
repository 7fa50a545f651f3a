// Opens archives with readers that share no code with ours: Info-ZIP's
// "unzip -t" and Python's zipfile.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/find_program.h"
#include "support/process.h"

namespace norvane::archivetest {

// "unzip -t": exit code and output.
inline norvane::testing::ProcessResult unzipTest(const std::string& path) {
  const std::string unzip = norvane::testing::findProgram("unzip");
  EXPECT_FALSE(unzip.empty()) << "unzip is not installed";
  return norvane::testing::runProcess({unzip, "-t", path});
}

// What Python's zipfile sees: {"bad": first corrupt name or null,
// "entries": [{"name", "method", "date" [y,m,d,H,M,S], "size", "compressed",
// "flags", "text" (UTF-8 content) or "hex"}]} in the archive's order. A
// failure to read is a test failure and gives null.
inline nlohmann::ordered_json pythonZipInfo(const std::string& path) {
  static const char* script = R"(
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
out = {"bad": z.testzip(), "entries": []}
for i in z.infolist():
    data = z.read(i.filename)
    e = {"name": i.filename, "method": i.compress_type, "date": list(i.date_time),
         "size": i.file_size, "compressed": i.compress_size, "flags": i.flag_bits,
         "sha256": hashlib.sha256(data).hexdigest()}
    try:
        e["text"] = data.decode("utf-8")
    except UnicodeDecodeError:
        e["hex"] = data.hex()
    out["entries"].append(e)
print(json.dumps(out))
)";
  const std::string python = norvane::testing::findProgram("python3");
  EXPECT_FALSE(python.empty()) << "python3 is not installed";
  auto r = norvane::testing::runProcess({python, "-c", script, path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  auto v = nlohmann::ordered_json::parse(r.out, nullptr, false);
  EXPECT_FALSE(v.is_discarded()) << r.out.substr(0, 300) << r.err;
  return v.is_discarded() ? nlohmann::ordered_json() : v;
}

}  // namespace norvane::archivetest
