/*
 * Asks the store's probe whether a database can be read with the given key, and moves a database
 * with its side files into a fresh sibling folder. The move is all or nothing as far as the file
 * system allows: finished renames are recorded in order and undone in reverse when a later one
 * fails.
 */
#include "app/unreadable_database.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/local_time.h"
#include "platform/utf8_path.h"
#include "store/database_file.h"

namespace norvane::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFiles[] = {"", "-wal", "-shm", "-journal"};

}  // namespace

std::optional<std::string> unreadableDatabase(const std::string& path, const std::string& hexKey) {
  const store::DatabaseFile state = store::probeDatabaseFile(path, hexKey).state;
  if (state == store::DatabaseFile::kUnreadable || state == store::DatabaseFile::kJournalWithoutData)
    return path;
  return std::nullopt;
}

Result<std::string> setAsideDatabase(const std::string& path) {
  const fs::path db = platform::utf8Path(path);
  const auto date = platform::localDate(std::chrono::system_clock::now());
  char stem[64];
  std::snprintf(stem, sizeof stem, "norvane-illisible-%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  std::error_code ec;
  fs::path folder;
  // Creating the folder is also the test that its name is free, so two callers cannot both claim
  // it. The first try uses the bare stem, the second appends -2, and the search gives up once n
  // passes 1000.
  for (int n = 1;; ++n) {
    folder = db.parent_path() / platform::utf8Path(n == 1 ? std::string(stem) : std::string(stem) + "-" + std::to_string(n));
    // create_directory is false for a folder already there: the next name.
    if (fs::create_directory(folder, ec)) break;
    if (ec) return err("mkdir " + platform::utf8String(folder) + ": " + ec.message());
    if (n > 1000) return err("no free folder name beside " + path);
  }

  std::vector<std::pair<fs::path, fs::path>> moved;
  for (const char* suffix : kFiles) {
    const fs::path from = platform::utf8Path(path + suffix);
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // present and is moved.
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    const fs::path to = folder / from.filename();
    fs::rename(from, to, ec);
    if (ec) {
      const std::string why = "move " + platform::utf8String(from) + ": " + ec.message();
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        std::error_code back;
        fs::rename(it->second, it->first, back);
      }
      std::error_code gone;
      // remove deletes a folder only when it is empty, so a file that could not be moved back
      // stays there instead of being lost.
      fs::remove(folder, gone);
      return err(why);
    }
    moved.emplace_back(from, to);
  }
  return platform::utf8String(folder);
}

}  // namespace norvane::app
