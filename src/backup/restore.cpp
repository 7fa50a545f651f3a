#include "backup/restore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "backup/archive_reader.h"
#include "platform/utf8_path.h"
#include "store/replace_contents.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;

constexpr char kInvalid[] = "BACKUP_INVALID";

}  // namespace

std::vector<ArchiveListing> listArchives(const std::string& folder) {
  std::vector<ArchiveListing> out;
  std::error_code ec;
  fs::directory_iterator it(platform::utf8Path(folder), ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kindError;
    if (!it->is_regular_file(kindError)) continue;
    const std::string name = platform::utf8String(it->path().filename());
    if (!isArchiveName(name)) continue;
    ArchiveListing item;
    item.name = name;
    std::error_code sizeError;
    item.size = it->file_size(sizeError);
    if (auto bytes = readFileBytes(platform::utf8String(it->path()), kMaxRestoreBytes)) {
      if (auto meta = readArchiveMeta(*bytes)) {
        item.at = meta->at;
        item.repairs = meta->repairs;
      }
    }
    out.push_back(std::move(item));
  }
  std::sort(out.begin(), out.end(), [](const ArchiveListing& a, const ArchiveListing& b) { return a.name > b.name; });
  return out;
}

Result<std::string> readNamedArchive(const std::string& folder, const std::string& name) {
  // The name is one the list gave: no separator, no "..", nothing but the
  // program's own form, so it can only name a file of that folder.
  if (!isArchiveName(name)) return err("BACKUP_NOT_FOUND");
  const fs::path path = platform::utf8Path(folder) / platform::utf8Path(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return err("BACKUP_NOT_FOUND");
  return readFileBytes(platform::utf8String(path), kMaxRestoreBytes);
}

Result<RestoreOutcome> RestoreArchive(store::Store& store, std::string_view zipBytes,
                                      const std::string& backupFolder) {
  auto bundle = readArchive(zipBytes);
  if (!bundle) return err(std::string(kInvalid) + ": " + bundle.error().text);
  return RestoreBundle(store, *bundle, backupFolder);
}

Result<RestoreOutcome> RestoreBundle(store::Store& store, const Bundle& bundle, const std::string& backupFolder) {
  RestoreOutcome outcome;
  if (store::StoredRepairCount(store) > 0) {
    auto safety = BackupAuto(store, backupFolder);
    if (!safety) return std::unexpected(safety.error());
    outcome.safety = platform::utf8String(platform::utf8Path(*safety).filename());
  }
  if (auto st = store::ReplaceContents(store, bundle.Settings, bundle.Repairs); !st) {
    if (st.error().text == kInvalid) return err(std::string(kInvalid) + ": two records share an id");
    return std::unexpected(st.error());
  }
  outcome.repairs = static_cast<std::int64_t>(bundle.Repairs.size());
  return outcome;
}

}  // namespace norvane::backup
