/*
 * Reads a named archive from the backup folder and puts a checked bundle in place of the store's
 * contents. Bytes are parsed into a bundle first; the bundle path then makes the safety backup and
 * replaces the records, and is shared by callers that already hold a bundle.
 */
#include "backup/restore.h"

#include <filesystem>
#include <system_error>

#include "backup/archive_reader.h"
#include "platform/utf8_path.h"
#include "domain/replace_contents.h"

namespace norvane::backup {
namespace {

namespace fs = std::filesystem;

}  // namespace

Result<std::string> readNamedArchive(const std::string& folder, const std::string& name) {
  // The name is one the list gave: no separator, no "..", nothing but the
  // program's own form, so it can only name a file of that folder.
  if (!isArchiveName(name)) return err(ErrorCode::kBACKUP_NOT_FOUND);
  const fs::path path = platform::utf8Path(folder) / platform::utf8Path(name);
  std::error_code ec;
  // With the error code overload, a path that cannot be examined is reported as not found and does
  // not throw.
  if (!fs::is_regular_file(path, ec)) return err(ErrorCode::kBACKUP_NOT_FOUND);
  return readFileBytes(platform::utf8String(path), kMaxRestoreBytes);
}

Result<RestoreOutcome> RestoreArchive(store::Store& store, std::string_view zipBytes,
                                      const std::string& backupFolder) {
  auto bundle = readArchive(zipBytes);
  if (!bundle) return err(ErrorCode::kBACKUP_INVALID, bundle.error().text);
  return RestoreBundle(store, *bundle, backupFolder);
}

Result<RestoreOutcome> RestoreBundle(store::Store& store, const Bundle& bundle, const std::string& backupFolder) {
  RestoreOutcome outcome;
  // A failed safety backup returns before ReplaceContents is called. With no stored repair,
  // outcome.safety stays empty.
  if (domain::StoredRepairCount(store) > 0) {
    auto safety = SafetyBackup(store, backupFolder);
    if (!safety) return std::unexpected(safety.error());
    outcome.safety = platform::utf8String(platform::utf8Path(*safety).filename());
  }
  if (auto st = domain::ReplaceContents(store, bundle.Settings, bundle.Repairs); !st) {
    // This code from ReplaceContents gets its reason added here; other errors pass through
    // unchanged.
    if (st.error().is(ErrorCode::kBACKUP_INVALID)) return err(ErrorCode::kBACKUP_INVALID, "two records share an id");
    return std::unexpected(st.error());
  }
  outcome.repairs = static_cast<std::int64_t>(bundle.Repairs.size());
  return outcome;
}

}  // namespace norvane::backup
