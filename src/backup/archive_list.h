// The program's archives in the backup folder as the backup card and the
// start-up offer list them: each one's name, size and what its meta.json
// says, read from the file's end, its directory and that entry alone, with
// a small cap (archive_reader.h's readArchiveMetaFile), so that no file in
// the folder, whatever it holds, costs a listing much.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive_reader.h"

namespace norvane::backup {

struct ArchiveListing {
  std::string name;
  std::uintmax_t size = 0;
  std::string at;                       // meta.json's "at"; empty when unreadable
  std::optional<std::int64_t> repairs;  // meta.json's "repairs"; none when unreadable
  bool safety = false;                  // written before a restore
};

// What listings have read of each archive, kept by path, size and
// modification time: a file unchanged since is not opened again, a file
// that could not be read is not tried again until it changes. Safe from
// any thread.
class ArchiveMetaCache {
 public:
  // meta.json of the file, nullopt when it cannot be read; from the cache
  // when the file's size and time are those seen last.
  std::optional<ArchiveMeta> metaOf(const std::string& path, std::uintmax_t size, std::int64_t modified);
  // Forgets the files not listed since the last call (gone or renamed).
  void forgetUnseen();
  // Files opened so far.
  std::uint64_t reads() const;

 private:
  struct Seen {
    std::uintmax_t size;
    std::int64_t modified;
    std::optional<ArchiveMeta> meta;
    bool listed;
  };
  mutable std::mutex mu_;
  std::map<std::string, Seen> seen_;
  std::uint64_t reads_ = 0;
};

// The archives of folder whose names the program writes (parseArchiveName),
// newest first. Empty when the folder cannot be listed. With a cache, only
// archives new or changed since its last listing are opened.
std::vector<ArchiveListing> listArchives(const std::string& folder, ArchiveMetaCache* cache = nullptr);

}  // namespace norvane::backup
