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
// counts.
//
// Nothing costs much more memory than the archive's real content: each
// entry is refused as soon as it inflates past its declared size, which
// may not pass its cap (kMaxMetaBytes, kMaxDataBytes); data.bin is read one
// record at a time (kMaxPieceBytes, kMaxPieceValues), each record checked
// as it is read, so the first record without an id or repeating an id
// ends the reading; no more records are decoded than meta.json counts, and
// it may count no more than kMaxArchiveRepairs.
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

// The caps come from the largest shop the program is sized for: 100,000
// repairs (bench/backup_bench.cpp, BM_EntrySizesOf100000Repairs) make a
// data.bin of 100 MiB (1 KiB a record on average, 1.3 KiB and 112 JSON
// values in the largest) and a meta.json of 103 bytes. Each cap leaves
// room for four times that shop, records twice as large included, and
// stays far below what would strain a shop's PC.
inline constexpr std::size_t kMaxMetaBytes = std::size_t{4} << 10;
inline constexpr std::size_t kMaxDataBytes = std::size_t{400} << 20;
inline constexpr std::int64_t kMaxArchiveRepairs = 400'000;
// One record, or all of data.bin besides its repairs (the settings), is
// parsed on its own: up to 8 MiB of text (every text field of a repair
// filled to the 1 MiB an API request may carry) and 100,000 JSON values
// (a record of 20,000 payments), so that no tree built while reading
// costs more than a few times its text.
inline constexpr std::size_t kMaxPieceBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxPieceValues = 100'000;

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

// The same from the archive file at path (UTF-8), reading only its end,
// its directory and meta.json: at most kMetaReadBytes whatever the file's
// size, so a listing costs little for any file.
inline constexpr std::size_t kMetaReadBytes = std::size_t{512} << 10;
Result<ArchiveMeta> readArchiveMetaFile(const std::string& path);

// The bytes of a file, or the error of reading it; refused when larger
// than maxBytes (text "BACKUP_TOO_LARGE"). The path is UTF-8.
Result<std::string> readFileBytes(const std::string& path, std::size_t maxBytes);

}  // namespace norvane::backup
