#include "backup/archive_reader.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "backup/json_pieces.h"
#include "backup/zip_reader.h"
#include "json/codec.h"
#include "platform/utf8_path.h"
#include "domain/repair_record.h"
#include "domain/settings.h"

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

bool namesRepairs(std::string_view key) {
  // Seven letters, each possibly escaped: never long.
  if (key.size() > 64) return false;
  const auto name = json::parseWhole(key);
  if (!name || !name->is_string()) return false;
  const std::string& k = name->get_ref<const std::string&>();
  constexpr std::string_view want = "repairs";
  if (k.size() != want.size()) return false;
  for (std::size_t i = 0; i < k.size(); ++i) {
    char c = k[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != want[i]) return false;
  }
  return true;
}

Error notJson() { return Error{"data.bin: not JSON"}; }

bool tooLarge(std::size_t bytes, std::size_t values) { return bytes > kMaxPieceBytes || values > kMaxPieceValues; }

// data.bin's members, read without its repairs: the object's text with
// each member named "repairs" in any letter case given a number in place
// of its value, and those values' pieces by that number. The reader of the
// object then finds the member every other object's reader would.
struct Outline {
  std::string text;
  std::vector<JsonPiece> lists;
};

Result<Outline> outlineOf(std::string_view text) {
  std::size_t at = skipJsonSpace(text, 0);
  if (at >= text.size()) return std::unexpected(notJson());
  if (text[at] != '{') {
    if (isJson(text, json::kMaxDepth)) return err("data.bin: not a JSON object");
    return std::unexpected(notJson());
  }
  Outline o;
  o.text = "{";
  std::size_t values = 1;
  at = skipJsonSpace(text, at + 1);
  if (at < text.size() && text[at] == '}') {
    ++at;
  } else {
    for (bool first = true;; first = false) {
      if (at >= text.size() || text[at] != '"') return std::unexpected(notJson());
      const auto key = scanJsonValue(text, at);
      if (!key) return std::unexpected(notJson());
      at = skipJsonSpace(text, key->to);
      if (at >= text.size() || text[at] != ':') return std::unexpected(notJson());
      const auto value = scanJsonValue(text, skipJsonSpace(text, at + 1));
      if (!value) return std::unexpected(notJson());
      const bool list = namesRepairs(key->in(text));
      // Checked before the text is copied: a member may be as large as data.bin.
      const std::size_t adding = key->to - key->from + 2 + (list ? 8 : value->to - value->from);
      values += list ? 1 : value->values;
      if (tooLarge(o.text.size() + adding, values))
        return err("data.bin: holds more besides its repairs than any shop's settings");
      if (!first) o.text += ',';
      o.text += key->in(text);
      o.text += ':';
      if (list) {
        o.text += std::to_string(o.lists.size());
        o.lists.push_back(*value);
      } else {
        o.text += value->in(text);
      }
      at = skipJsonSpace(text, value->to);
      if (at < text.size() && text[at] == ',') {
        at = skipJsonSpace(text, at + 1);
        continue;
      }
      if (at < text.size() && text[at] == '}') {
        ++at;
        break;
      }
      return std::unexpected(notJson());
    }
  }
  if (skipJsonSpace(text, at) != text.size()) return std::unexpected(notJson());
  o.text += '}';
  return o;
}

// Records are parsed a small batch at a time, one tree for the batch,
// freed whole before the next: trees made and freed record by record leave
// the heap in holes between the decoded repairs, which makes every later
// allocation of the restore slower (a tenth more time for 100,000 repairs).
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kBatchRecords = 1024;

// The records of the list piece, each checked as it is read: parsed with
// its batch, then decoded and checked one by one, so the first record that
// is no repair or repeats an id ends the reading. Those beyond the
// `counted` of meta.json are only checked to be JSON and counted, for the
// error.
class RecordReader {
 public:
  RecordReader(std::int64_t counted, Bundle& b) : counted_(static_cast<std::uint64_t>(counted)), b_(b) {}

  Status read(std::string_view body) {
    // A record is at least {"id":"x"}: room is never asked for beyond
    // what the text can hold.
    b_.Repairs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(counted_, body.size() / 10)));
    ids_.reserve(b_.Repairs.capacity());
    std::size_t at = skipJsonSpace(body, 1);
    if (at < body.size() && body[at] == ']') return {};
    for (;;) {
      const auto piece = scanJsonValue(body, at);
      if (!piece) return std::unexpected(notJson());
      const std::string_view record = piece->in(body);
      if (++seen_ > counted_) {
        if (!isJson(record, json::kMaxDepth - 2)) return std::unexpected(notJson());
      } else {
        if (tooLarge(record.size(), piece->values)) return err(which(seen_) + " is larger than any repair");
        if (batch_.size() == kBatchRecords || batchBytes_ + record.size() > kBatchBytes ||
            batchValues_ + piece->values > kMaxPieceValues)
          if (Status st = flush(); !st) return st;
        batch_.push_back(record);
        batchBytes_ += record.size() + 1;
        batchValues_ += piece->values;
      }
      at = skipJsonSpace(body, piece->to);
      if (at < body.size() && body[at] == ',') {
        at = skipJsonSpace(body, at + 1);
        continue;
      }
      if (at + 1 == body.size() && body[at] == ']') break;
      return std::unexpected(notJson());
    }
    if (Status st = flush(); !st) return st;
    if (seen_ > counted_)
      return err("meta.json counts " + std::to_string(counted_) + " repairs, data.bin holds " + std::to_string(seen_));
    return {};
  }

 private:
  static std::string which(std::uint64_t n) { return "data.bin: record " + std::to_string(n); }

  Status flush() {
    if (batch_.empty()) return {};
    std::string text;
    text.reserve(batchBytes_ + 2);
    text += '[';
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      if (i) text += ',';
      text += batch_[i];
    }
    text += ']';
    // The batch nests one level below data.bin's list, as its records do.
    const auto all = json::deeperThan(text, json::kMaxDepth - 1) ? std::nullopt : json::parseWhole(text);
    Status st;
    if (all) {
      for (const json::Value& v : *all)
        if (st = take(v); !st) break;
    } else {
      // Some record is no JSON: the records before it are taken, and
      // refused, as they would be alone.
      for (std::string_view record : batch_) {
        const auto v = json::deeperThan(record, json::kMaxDepth - 2) ? std::nullopt : json::parseWhole(record);
        if (!v) {
          st = std::unexpected(notJson());
          break;
        }
        if (st = take(*v); !st) break;
      }
    }
    batch_.clear();
    batchBytes_ = batchValues_ = 0;
    return st;
  }

  Status take(const json::Value& v) {
    const std::uint64_t number = b_.Repairs.size() + 1;
    std::optional<domain::Repair> rep = domain::restorableRepair(v);
    if (!rep) return err(which(number) + " is not a repair");
    if (!ids_.insert(rep->ID).second) return err(which(number) + " repeats the id " + rep->ID);
    b_.Repairs.push_back(std::move(*rep));
    return {};
  }

  const std::uint64_t counted_;
  Bundle& b_;
  std::unordered_set<std::string> ids_;
  std::uint64_t seen_ = 0;
  std::vector<std::string_view> batch_;
  std::size_t batchBytes_ = 0, batchValues_ = 0;
};

// counted: meta.json's count, checked as the records are read.
Result<Bundle> decodeData(std::string_view text, std::int64_t counted) {
  auto outline = outlineOf(text);
  if (!outline) return std::unexpected(outline.error());
  const auto doc = json::parseWhole(outline->text);
  if (!doc) return std::unexpected(notJson());
  const json::Reader r(&*doc);
  if (Status st = checkVersion(r, kDataName); !st) return std::unexpected(st.error());
  Bundle b;
  b.Version = static_cast<int>(kVersion);
  b.ExportedAt = r.text("exportedAt").value_or("");
  const json::Value* settings = r.find("settings");
  if (!settings || !settings->is_object()) return err("data.bin: settings is not an object");
  b.Settings = domain::settingsFromValue(*settings);

  const json::Value* repairs = r.find("repairs");
  if (!repairs) return err("data.bin: repairs is missing");
  // The number outlineOf put in its place.
  const std::size_t taken = static_cast<std::size_t>(json::asInteger(*repairs).value_or(-1));
  if (taken >= outline->lists.size()) return std::unexpected(notJson());
  // The members left aside must still be JSON, as in any other reading.
  for (std::size_t i = 0; i < outline->lists.size(); ++i)
    if (i != taken && !isJson(outline->lists[i].in(text), json::kMaxDepth - 1)) return std::unexpected(notJson());
  const JsonPiece& list = outline->lists.at(taken);
  const std::string_view value = list.in(text);
  if (value[0] != '[') {
    if (!isJson(value, json::kMaxDepth - 1)) return std::unexpected(notJson());
    if (value == "null") return b;
    return err("data.bin: repairs is not a list");
  }
  if (Status st = RecordReader(counted, b).read(value); !st) return std::unexpected(st.error());
  return b;
}

// Keeps the entries together with the pointers into them. Moving it is fine, since the vector's
// elements stay where they are on the heap; a copy would still point into the original's entries.
struct Opened {
  std::vector<ZipEntry> entries;
  Parts parts;
};

Result<Opened> openArchive(ZipSource& zip) {
  Opened o;
  auto entries = readZipDirectory(zip);
  if (!entries) return std::unexpected(entries.error());
  o.entries = std::move(*entries);
  auto parts = pickParts(o.entries);
  if (!parts) return std::unexpected(parts.error());
  o.parts = *parts;
  return o;
}

Result<ArchiveMeta> readMeta(ZipSource& zip, const ZipEntry& entry) {
  auto text = readZipEntry(zip, entry, kMaxMetaBytes);
  if (!text) return std::unexpected(text.error());
  return decodeMeta(*text);
}

}  // namespace

Result<Bundle> readArchive(std::string_view zipBytes) {
  MemoryZip zip(zipBytes);
  auto opened = openArchive(zip);
  if (!opened) return std::unexpected(opened.error());
  auto meta = readMeta(zip, *opened->parts.meta);
  if (!meta) return std::unexpected(meta.error());
  if (meta->repairs > kMaxArchiveRepairs)
    return err("meta.json counts " + std::to_string(meta->repairs) + " repairs, more than the " +
               std::to_string(kMaxArchiveRepairs) + " an archive may hold");
  auto data = readZipEntry(zip, *opened->parts.data, kMaxDataBytes);
  if (!data) return std::unexpected(data.error());
  auto bundle = decodeData(*data, meta->repairs);
  if (!bundle) return std::unexpected(bundle.error());
  if (static_cast<std::uint64_t>(meta->repairs) != bundle->Repairs.size())
    return err("meta.json counts " + std::to_string(meta->repairs) + " repairs, data.bin holds " +
               std::to_string(bundle->Repairs.size()));
  return bundle;
}

Result<ArchiveMeta> readArchiveMeta(std::string_view zipBytes) {
  MemoryZip zip(zipBytes);
  auto opened = openArchive(zip);
  if (!opened) return std::unexpected(opened.error());
  return readMeta(zip, *opened->parts.meta);
}

Result<ArchiveMeta> readArchiveMetaFile(const std::string& path) {
  auto zip = FileZip::Open(path, kMetaReadBytes);
  if (!zip) return std::unexpected(zip.error());
  auto opened = openArchive(**zip);
  if (!opened) return std::unexpected(opened.error());
  return readMeta(**zip, *opened->parts.meta);
}

Result<std::string> readFileBytes(const std::string& path, std::size_t maxBytes) {
  const std::filesystem::path p = platform::utf8Path(path);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) return err("open " + path + ": " + ec.message());
  if (size > maxBytes) return err(ErrorCode::kBACKUP_TOO_LARGE);
  errno = 0;
  std::ifstream in(p, std::ios::binary);
  if (!in) return err("open " + path + ": " + std::generic_category().message(errno ? errno : EIO));
  // The file may grow after its size was read: never take more than the
  // cap plus the one byte that shows it was passed.
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  char buf[64 * 1024];
  while (in) {
    const std::size_t room = maxBytes - out.size();
    const std::size_t want = room < sizeof buf ? room + 1 : sizeof buf;
    in.read(buf, static_cast<std::streamsize>(want));
    out.append(buf, static_cast<std::size_t>(in.gcount()));
    if (out.size() > maxBytes) return err(ErrorCode::kBACKUP_TOO_LARGE);
  }
  if (in.bad()) return err("read " + path + ": " + std::generic_category().message(errno ? errno : EIO));
  return out;
}

}  // namespace norvane::backup
