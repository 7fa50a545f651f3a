// A small ZIP reader over zlib's raw Inflate, for archives held whole in
// memory. It trusts nothing in the bytes: the end record, the central
// directory and every local header are checked against each other before
// an entry is expanded, and an entry is expanded only up to its declared
// size and a cap the caller gives.
//
// Refused: ZIP64 (its records, its extra field or its 0xFFFF/0xFFFFFFFF
// markers), archives split over disks, encrypted entries, methods other
// than stored (0) and Deflate (8), duplicate or empty names, offsets
// outside the archive, entries that overlap each other or the central
// directory, and local headers that disagree with the central directory.
// Entries written with a data descriptor (flag bit 3) are read when the
// descriptor is present and agrees.
//
// Pure functions over the bytes given; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace norvane::backup {

// One entry as the central directory describes it, its local header
// checked.
struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;  // 0 stored, 8 Deflate
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t headerOffset = 0;  // of the local header
  std::uint64_t dataOffset = 0;    // of the entry's (compressed) bytes
};

// The entries of zip in the central directory's order, or an error saying
// what is wrong ("not a ZIP archive", "duplicate entry data.bin", ...).
// zip must stay alive while the entries are used with it.
Result<std::vector<ZipEntry>> readZipDirectory(std::string_view zip);

// The content of one entry of readZipDirectory(zip), checked against its
// declared size and CRC-32. Refused when the declared size is above
// maxBytes, or when the data inflates to more or less than declared, ends
// early, has bytes after its end or fails its CRC; the error text starts
// with the entry's name ("data.bin: CRC mismatch").
Result<std::string> readZipEntry(std::string_view zip, const ZipEntry& entry, std::size_t maxBytes);

}  // namespace norvane::backup
