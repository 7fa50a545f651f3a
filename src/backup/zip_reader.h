// A small ZIP reader over zlib's raw Inflate, for archives held whole in
// memory or read from a file piece by piece (only the parts looked at). It
// trusts nothing in the bytes: the end record, the central directory and
// every local header are checked against each other before an entry is
// expanded, and an entry is expanded only up to its declared size and a
// cap the caller gives, memory being taken as the data inflates, never
// ahead on the archive's word.
//
// Refused: ZIP64 (its records, its extra field or its 0xFFFF/0xFFFFFFFF
// markers), archives split over disks, encrypted entries, methods other
// than stored (0) and Deflate (8), duplicate or empty names, offsets
// outside the archive, entries that overlap each other or the central
// directory, and local headers that disagree with the central directory.
// Entries written with a data descriptor (flag bit 3) are read when the
// descriptor is present and agrees.
//
// Pure functions over the bytes given; safe from any thread, a source
// being used by one thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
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

// Where an archive's bytes come from.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // The n bytes from `at` (at + n <= size()), valid while the source lives,
  // or the error that kept them from being read.
  virtual Result<std::string_view> read(std::uint64_t at, std::size_t n) = 0;
};

// An archive held whole in memory; the bytes must outlive the source.
class MemoryZip final : public ZipSource {
 public:
  explicit MemoryZip(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::string_view> read(std::uint64_t at, std::size_t n) override { return bytes_.substr(at, n); }

 private:
  std::string_view bytes_;
};

// An archive file read only where the reader looks, up to `budget` bytes
// in all (more is refused with "reads more than N bytes of PATH"): the end
// record, the directory and one small entry cost little whatever the file
// holds besides.
class FileZip final : public ZipSource {
 public:
  // The error is the system's, with the path.
  static Result<std::unique_ptr<FileZip>> Open(const std::string& path, std::size_t budget);
  std::uint64_t size() const override { return size_; }
  Result<std::string_view> read(std::uint64_t at, std::size_t n) override;

 private:
  FileZip(std::string path, std::uint64_t size, std::size_t budget) : path_(std::move(path)), size_(size), budget_(budget) {}
  std::string path_;
  std::ifstream in_;
  std::uint64_t size_;
  std::size_t budget_, used_ = 0;
  std::deque<std::string> pieces_;  // what read handed out
};

// The entries of zip in the central directory's order, or an error saying
// what is wrong ("not a ZIP archive", "duplicate entry data.bin", ...).
// zip must stay alive while the entries are used with it.
Result<std::vector<ZipEntry>> readZipDirectory(ZipSource& zip);
Result<std::vector<ZipEntry>> readZipDirectory(std::string_view zip);

// The content of one entry of readZipDirectory(zip), checked against its
// declared size and CRC-32. Refused when the declared size is above
// maxBytes or its compressed data longer than such an entry can take, or
// when the data inflates to more or less than declared (refused as soon as
// it passes), ends early, has bytes after its end or fails its CRC; the
// error text starts with the entry's name ("data.bin: CRC mismatch").
Result<std::string> readZipEntry(ZipSource& zip, const ZipEntry& entry, std::size_t maxBytes);
Result<std::string> readZipEntry(std::string_view zip, const ZipEntry& entry, std::size_t maxBytes);

}  // namespace norvane::backup
