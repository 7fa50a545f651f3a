/*
 * Lists a backup folder in one walk, keeping the regular files whose names parse as archives and
 * adding what each one's metadata says. With a cache, metaOf marks every file it is asked about;
 * forgetUnseen, run after the walk, drops the unmarked entries and clears the marks for the next
 * listing. One mutex guards the map and the counter.
 */
#include "backup/archive_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "backup/backup.h"
#include "platform/utf8_path.h"

namespace norvane::backup {

namespace fs = std::filesystem;

std::optional<ArchiveMeta> ArchiveMetaCache::metaOf(const std::string& path, std::uintmax_t size,
                                                    std::int64_t modified) {
  {
    std::lock_guard lock(mu_);
    auto it = seen_.find(path);
    if (it != seen_.end() && it->second.size == size && it->second.modified == modified) {
      it->second.listed = true;
      return it->second.meta;
    }
    // Counted before the read, so a file that fails to open counts too.
    ++reads_;
  }
  // Read without the lock: two listings at once may both read a new file,
  // and neither waits on the other's disk.
  std::optional<ArchiveMeta> meta;
  if (auto read = readArchiveMetaFile(path)) meta = std::move(*read);
  std::lock_guard lock(mu_);
  seen_[path] = Seen{size, modified, meta, true};
  return meta;
}

void ArchiveMetaCache::forgetUnseen() {
  std::lock_guard lock(mu_);
  std::erase_if(seen_, [](const auto& kv) { return !kv.second.listed; });
  for (auto& [path, seen] : seen_) seen.listed = false;
}

std::uint64_t ArchiveMetaCache::reads() const {
  std::lock_guard lock(mu_);
  return reads_;
}

std::vector<ArchiveListing> listArchives(const std::string& folder, ArchiveMetaCache* cache) {
  std::vector<ArchiveListing> out;
  std::error_code ec;
  fs::directory_iterator it(platform::utf8Path(folder), ec);
  // Returning before forgetUnseen keeps the cache's entries while the folder is out of reach.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kindError;
    if (!it->is_regular_file(kindError)) continue;
    const std::string name = platform::utf8String(it->path().filename());
    const auto parsed = parseArchiveName(name);
    if (!parsed) continue;
    ArchiveListing item;
    item.name = name;
    item.safety = parsed->safety;
    std::error_code sizeError, timeError;
    item.size = it->file_size(sizeError);
    const auto modified = it->last_write_time(timeError);
    const std::string path = platform::utf8String(it->path());
    std::optional<ArchiveMeta> meta;
    // The cache recognises an unchanged file by size and time, so when either is unknown the file
    // is read directly and nothing is stored.
    if (cache && !sizeError && !timeError) {
      meta = cache->metaOf(path, item.size, static_cast<std::int64_t>(modified.time_since_epoch().count()));
    } else if (auto read = readArchiveMetaFile(path)) {
      meta = std::move(*read);
    }
    if (meta) {
      item.at = meta->at;
      item.repairs = meta->repairs;
    }
    out.push_back(std::move(item));
  }
  if (cache) cache->forgetUnseen();
  // The arguments are swapped: a goes first when b is the older, which puts the newest on top.
  // Names decide, not file times.
  std::sort(out.begin(), out.end(),
            [](const ArchiveListing& a, const ArchiveListing& b) { return archiveOlder(b.name, a.name); });
  return out;
}

}  // namespace norvane::backup
