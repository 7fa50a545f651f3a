// Reading a backup archive back: the whole archive is checked before any
// of it is used, so a damaged, truncated or foreign file is refused whole.
//
// Accepted: a ZIP (no ZIP64, no encryption, no data descriptors needed)
// holding exactly the entries "meta.json" and "data.bin" and nothing else,
// each stored (method 0) or Deflate (method 8), whose CRC-32 and sizes
// match the central directory; "meta.json" an object with "format"
// "norvane-backup" and "version" 1; "data.bin" the bundle of version 1
// whose "repairs" (an array, or null for none) holds only well-formed
// repair records (objects with a non-empty "id"), as many as "meta.json"
// counts. Entries expand to at most kMaxEntryBytes each.
//
// Also refused: a "meta.json" that says "encrypted": true (data.bin would
// be no JSON we can read), a "data.bin" without a "settings" object (a
// restore would put the defaults over the shop's own), and two records
// with the same "id". Records are numbered from 1 in the errors, in the
// order of the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup.h"
#include "base/error.h"

namespace norvane::backup {

inline constexpr std::size_t kMaxEntryBytes = std::size_t{1} << 30;

// What "meta.json" says.
struct ArchiveMeta {
  std::string at;
  std::int64_t repairs = 0;
};

// The bundle of a valid archive; otherwise an error whose text says what
// is wrong, in English, for logs and the command line (for example
// "data.bin: CRC mismatch", "not a ZIP archive", "unexpected entry x.txt").
Result<Bundle> readArchive(std::string_view zipBytes);

// Only "meta.json", for listing archives without expanding their data; the
// same checks of the ZIP structure and of that entry.
Result<ArchiveMeta> readArchiveMeta(std::string_view zipBytes);

// The bytes of a file, or the error of reading it; refused when larger
// than maxBytes (text "BACKUP_TOO_LARGE"). The path is UTF-8.
Result<std::string> readFileBytes(const std::string& path, std::size_t maxBytes);

}  // namespace norvane::backup
