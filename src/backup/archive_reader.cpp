/*
 * Turns archive bytes into a Bundle in stages, each of which stops at the first error: the ZIP
 * directory is read, the two entries are picked out, meta.json is decoded, then data.bin.
 * readArchiveMeta shares the first stages and stops after meta.json, so listing archives does not
 * pay for expanding their data. readArchive ends by comparing the two entries with each other. No
 * state outlives a call, and the ZIP bytes must stay alive while the entries are read from them.
 */
#include "backup/archive_reader.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "backup/zip_reader.h"
#include "json/codec.h"
#include "platform/utf8_path.h"
#include "store/repair_record.h"
#include "store/settings.h"

namespace norvane::backup {
namespace {

constexpr std::string_view kMetaName = "meta.json";
constexpr std::string_view kDataName = "data.bin";
constexpr std::string_view kFormat = "norvane-backup";
constexpr std::int64_t kVersion = 1;

// Points into the entry vector given to pickParts and owns nothing, so that vector must outlive it
// and must not grow. Null means the entry has not been found, which pickParts turns into an error
// before returning.
struct Parts {
  const ZipEntry* meta = nullptr;
  const ZipEntry* data = nullptr;
};

// The directory already refuses duplicate names, so each slot is filled
// at most once.
Result<Parts> pickParts(const std::vector<ZipEntry>& entries) {
  Parts p;
  for (const ZipEntry& e : entries) {
    if (e.name == kMetaName) {
      p.meta = &e;
    } else if (e.name == kDataName) {
      p.data = &e;
    } else {
      return err("unexpected entry " + e.name);
    }
  }
  if (!p.meta) return err("missing entry meta.json");
  if (!p.data) return err("missing entry data.bin");
  return p;
}

// Shared by both entries, with the entry name leading each message so that the log shows which of
// the two was refused. A missing version and one that is not a whole number get separate messages.
Status checkVersion(const json::Reader& r, std::string_view entry) {
  if (!r.has("version")) return err(std::string(entry) + ": version is missing");
  const auto version = r.integer("version");
  if (!version) return err(std::string(entry) + ": version is not a whole number");
  if (*version != kVersion)
    return err(std::string(entry) + ": version " + std::to_string(*version) + " is not supported");
  return {};
}

Result<ArchiveMeta> decodeMeta(std::string_view text) {
  const auto doc = json::parseWhole(text);
  if (!doc || !doc->is_object()) return err("meta.json: not a JSON object");
  const json::Reader r(&*doc);
  const auto format = r.text("format");
  if (!format || *format != kFormat) return err("meta.json: format is not norvane-backup");
  if (Status st = checkVersion(r, kMetaName); !st) return std::unexpected(st.error());
  // When the reader yields no boolean here, the archive is taken as unencrypted and reading goes
  // on.
  if (r.boolean("encrypted").value_or(false)) return err("meta.json: encrypted archives are not supported");
  const auto repairs = r.integer("repairs");
  // Refusing negative counts here is what lets readArchive cast the number to unsigned for its
  // comparison.
  if (!repairs || *repairs < 0) return err("meta.json: repairs is not a count");
  return ArchiveMeta{r.text("at").value_or(""), *repairs};
}

Result<Bundle> decodeData(std::string_view text) {
  const auto doc = json::parseWhole(text);
  if (!doc) return err("data.bin: not JSON");
  if (!doc->is_object()) return err("data.bin: not a JSON object");
  const json::Reader r(&*doc);
  if (Status st = checkVersion(r, kDataName); !st) return std::unexpected(st.error());
  Bundle b;
  b.Version = static_cast<int>(kVersion);
  b.ExportedAt = r.text("exportedAt").value_or("");
  const json::Value* settings = r.find("settings");
  if (!settings || !settings->is_object()) return err("data.bin: settings is not an object");
  b.Settings = store::settingsFromValue(*settings);

  const json::Value* repairs = r.find("repairs");
  if (!repairs) return err("data.bin: repairs is missing");
  // bundleJson writes null for an empty list, so this is how the backup of a shop without repairs
  // comes back: settings filled in, no repairs.
  if (repairs->is_null()) return b;
  if (!repairs->is_array()) return err("data.bin: repairs is not a list");
  b.Repairs.reserve(repairs->size());
  // Stays empty until the second loop. With the ids a, b, a the third insert fails and the error
  // names record 3, the later of the two.
  std::unordered_set<std::string_view> ids;
  ids.reserve(repairs->size());
  for (std::size_t i = 0; i < repairs->size(); ++i) {
    const json::Value& v = (*repairs)[i];
    const std::string which = "data.bin: record " + std::to_string(i + 1);
    // The decoder takes anything and leaves what it cannot read empty; a
    // record without an id is no repair a restore could put back.
    if (!v.is_object()) return err(which + " is not a repair");
    store::Repair rep = store::repairFromValue(v);
    if (rep.ID.empty()) return err(which + " is not a repair");
    b.Repairs.push_back(std::move(rep));
  }
  // The views point into b.Repairs, which no longer grows.
  for (std::size_t i = 0; i < b.Repairs.size(); ++i)
    if (!ids.insert(b.Repairs[i].ID).second)
      return err("data.bin: record " + std::to_string(i + 1) + " repeats the id " + b.Repairs[i].ID);
  return b;
}

// Keeps the entries together with the pointers into them. Moving it is fine, since the vector's
// elements stay where they are on the heap; a copy would still point into the original's entries.
struct Opened {
  std::vector<ZipEntry> entries;
  Parts parts;
};

Result<Opened> openArchive(std::string_view zip) {
  Opened o;
  auto entries = readZipDirectory(zip);
  if (!entries) return std::unexpected(entries.error());
  // The entries must be in their final vector before pickParts takes addresses from it.
  o.entries = std::move(*entries);
  auto parts = pickParts(o.entries);
  if (!parts) return std::unexpected(parts.error());
  o.parts = *parts;
  return o;
}

Result<ArchiveMeta> readMeta(std::string_view zip, const ZipEntry& entry) {
  auto text = readZipEntry(zip, entry, kMaxEntryBytes);
  if (!text) return std::unexpected(text.error());
  return decodeMeta(*text);
}

}  // namespace

Result<Bundle> readArchive(std::string_view zipBytes) {
  auto opened = openArchive(zipBytes);
  if (!opened) return std::unexpected(opened.error());
  // The small entry is checked first, so a foreign format or an unsupported version is refused
  // before data.bin is expanded.
  auto meta = readMeta(zipBytes, *opened->parts.meta);
  if (!meta) return std::unexpected(meta.error());
  auto data = readZipEntry(zipBytes, *opened->parts.data, kMaxEntryBytes);
  if (!data) return std::unexpected(data.error());
  auto bundle = decodeData(*data);
  if (!bundle) return std::unexpected(bundle.error());
  // Catches two entries that are each well formed but do not belong together, such as a count of
  // 12 beside a list of 11.
  if (static_cast<std::uint64_t>(meta->repairs) != bundle->Repairs.size())
    return err("meta.json counts " + std::to_string(meta->repairs) + " repairs, data.bin holds " +
               std::to_string(bundle->Repairs.size()));
  return bundle;
}

Result<ArchiveMeta> readArchiveMeta(std::string_view zipBytes) {
  auto opened = openArchive(zipBytes);
  if (!opened) return std::unexpected(opened.error());
  return readMeta(zipBytes, *opened->parts.meta);
}

Result<std::string> readFileBytes(const std::string& path, std::size_t maxBytes) {
  const std::filesystem::path p = platform::utf8Path(path);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) return err("open " + path + ": " + ec.message());
  // Refuses an oversized file before opening it or reserving memory for it.
  if (size > maxBytes) return err("BACKUP_TOO_LARGE");
  // Cleared so that an old error is not reported as the cause; if opening sets nothing, EIO stands
  // in.
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) return err("open " + path + ": " + std::generic_category().message(errno ? errno : EIO));
  // The file may grow after its size was read: never take more than the
  // cap plus the one byte that shows it was passed.
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  char buf[64 * 1024];
  while (in) {
    // Cannot go below zero, because the loop returns as soon as out exceeds maxBytes. With a cap
    // of 100000, the first pass asks for 65536 bytes and the second for 34465, one more than the
    // 34464 left; if that extra byte arrives, the file is refused.
    const std::size_t room = maxBytes - out.size();
    const std::size_t want = room < sizeof buf ? room + 1 : sizeof buf;
    in.read(buf, static_cast<std::streamsize>(want));
    out.append(buf, static_cast<std::size_t>(in.gcount()));
    if (out.size() > maxBytes) return err("BACKUP_TOO_LARGE");
  }
  // Reaching the end of the file sets the fail and eof bits, which is the normal way out of the
  // loop; only bad means the read itself broke.
  if (in.bad()) return err("read " + path + ": " + std::generic_category().message(errno ? errno : EIO));
  return out;
}

}  // namespace norvane::backup
