// Writes archives with writers that share no code with ours: Python's
// zipfile and Info-ZIP's "zip". The entries' files go to a folder of their
// own; the archive's bytes come back (empty, with a test failure, when the
// writer fails).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/zip_fixtures.h"
#include "support/find_program.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::archivetest {

inline std::filesystem::path putFiles(const norvane::testing::TempDir& dir, const ziptest::Files& files) {
  static int batch = 0;
  const std::filesystem::path folder = dir.path() / ("in-" + std::to_string(++batch));
  std::filesystem::create_directories(folder);
  for (const auto& [name, data] : files) norvane::testing::writeFileBytes((folder / name).string(), data);
  return folder;
}

// mode: "stored", "deflated", "stream" (deflated into a pipe, so each entry
// carries a data descriptor) or "zip64" (each entry forced to ZIP64).
inline std::string pythonZip(const norvane::testing::TempDir& dir, const ziptest::Files& files,
                             const std::string& mode) {
  static const char* script = R"(
import os, shutil, sys, zipfile
out, mode, folder, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
method = zipfile.ZIP_STORED if mode == "stored" else zipfile.ZIP_DEFLATED
def write(target):
    with zipfile.ZipFile(target, "w", method) as z:
        for n in names:
            data = open(os.path.join(folder, n), "rb").read()
            if mode == "zip64":
                with z.open(n, "w", force_zip64=True) as f:
                    f.write(data)
            else:
                z.writestr(n, data)
if mode == "stream":
    r, w = os.pipe()
    if os.fork() == 0:
        os.close(r)
        with os.fdopen(w, "wb") as pipe:
            write(pipe)
        os._exit(0)
    os.close(w)
    with os.fdopen(r, "rb") as pipe, open(out, "wb") as f:
        shutil.copyfileobj(pipe, f)
    os.wait()
else:
    write(out)
)";
  const std::filesystem::path folder = putFiles(dir, files);
  const std::string out = (folder / "out.zip").string();
  std::vector<std::string> argv = {norvane::testing::findProgram("python3"), "-c", script, out, mode, folder.string()};
  for (const auto& f : files) argv.push_back(f.first);
  auto r = norvane::testing::runProcess(argv);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return norvane::testing::readFileBytes(out);
}

// Info-ZIP's zip, deflating (it stores what does not shrink) or storing
// all; it adds its own extra fields (times, owner) to every entry.
inline std::string infoZip(const norvane::testing::TempDir& dir, const ziptest::Files& files, bool storeOnly) {
  const std::filesystem::path folder = putFiles(dir, files);
  const std::string out = (folder / "out.zip").string();
  const std::string zip = norvane::testing::findProgram("zip");
  EXPECT_FALSE(zip.empty()) << "Info-ZIP's zip is not installed (scripts/setup installs it)";
  std::vector<std::string> argv = {zip, "-q", "-j"};
  if (storeOnly) argv.push_back("-0");
  argv.push_back(out);
  for (const auto& f : files) argv.push_back((folder / f.first).string());
  auto r = norvane::testing::runProcess(argv);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return norvane::testing::readFileBytes(out);
}

}  // namespace norvane::archivetest
