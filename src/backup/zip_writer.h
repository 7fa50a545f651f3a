// A small ZIP writer: entries in the order added, each compressed with raw
// Deflate (method 8), DOS date and time zero, CRC-32, local headers, the
// central directory and the end record. No ZIP64: an archive whose sizes or
// offsets reach 4 GiB is refused with an error rather than written wrong.
// Not safe for concurrent use; each archive has its own writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace norvane::backup {

// Where an archive's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write(std::string_view bytes) = 0;
};

// A file created (or emptied) for writing through a 4096-byte buffer.
// Errors carry the operation, the path and the system's message.
class FileSink : public ByteSink {
 public:
  // Check open() before writing.
  explicit FileSink(std::string path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  const Status& open() const { return open_; }
  Status write(std::string_view bytes) override;
  // Flushes, forces the bytes to the disk and closes; later writes fail.
  Status close();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  Status open_;
};

// An entry compressed ahead of writing: the raw Deflate stream in pieces,
// in order.
struct DeflatedEntry {
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // of the text
  std::uint64_t compressed = 0;
  std::vector<std::string> pieces;
};

class ZipWriter {
 public:
  explicit ZipWriter(ByteSink& out) : out_(out) {}

  // Compresses data and writes the entry. After a failure, or after
  // finish, every later call fails.
  Status add(std::string_view name, std::string_view data);
  // The same for an entry compressed beforehand (its pieces are written in
  // order; compressed must be their total size).
  Status addDeflated(std::string_view name, const DeflatedEntry& packed);

  // Writes the central directory and the end record.
  Status finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t size;
    std::uint64_t offset;
  };
  Status emit(std::string_view bytes);

  ByteSink& out_;
  std::vector<Entry> entries_;
  std::uint64_t offset_ = 0;
  bool closed_ = false;
};

// data as a raw Deflate stream (no zlib or gzip wrapper).
Result<std::string> deflateRaw(std::string_view data);

// CRC-32 as ZIP and zlib define it.
std::uint32_t crc32Of(std::string_view data);

}  // namespace norvane::backup
