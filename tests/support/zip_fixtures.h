// Archives for the reader's tests, built in memory: honest ones from the
// project's writer, ones that lie on purpose from craftZip, and byte edits
// of either at the places layoutOf finds; and the one inflater the writer's
// tests read its Deflate data back with (zlib's, sharing no code with ours).
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/zip_writer.h"

namespace norvane::ziptest {

class StringSink : public backup::ByteSink {
 public:
  Status write(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

using Files = std::vector<std::pair<std::string, std::string>>;

// The entries as ZipWriter writes them.
inline std::string zipOf(const Files& files) {
  StringSink sink;
  backup::ZipWriter zip(sink);
  for (const auto& [name, data] : files) EXPECT_TRUE(zip.add(name, data));
  EXPECT_TRUE(zip.finish());
  return sink.bytes();
}

inline std::uint16_t get16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                    static_cast<unsigned char>(b.at(at + 1)) << 8);
}
inline std::uint32_t get32(std::string_view b, std::size_t at) {
  return get16(b, at) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}
inline void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<char>(v & 0xff);
  b.at(at + 1) = static_cast<char>(v >> 8);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xffff));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void add16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xff));
  b.push_back(static_cast<char>(v >> 8));
}
inline void add32(std::string& b, std::uint32_t v) {
  add16(b, static_cast<std::uint16_t>(v & 0xffff));
  add16(b, static_cast<std::uint16_t>(v >> 16));
}

// Where the records of a well-formed archive without a comment are, found
// the simple way (the end record is the last 22 bytes).
struct Layout {
  std::size_t end = 0;
  std::size_t dirOffset = 0;
  std::size_t dirSize = 0;
  std::vector<std::size_t> central;  // each entry's central record
  std::vector<std::size_t> local;    // its local header
  std::vector<std::size_t> data;     // its stored bytes
  std::vector<std::size_t> packed;   // how many
};

inline Layout layoutOf(const std::string& zip) {
  Layout l;
  l.end = zip.size() - 22;
  EXPECT_EQ(get32(zip, l.end), 0x06054b50u);
  l.dirOffset = get32(zip, l.end + 16);
  l.dirSize = get32(zip, l.end + 12);
  std::size_t at = l.dirOffset;
  for (int i = 0, n = get16(zip, l.end + 10); i < n; ++i) {
    l.central.push_back(at);
    const std::size_t local = get32(zip, at + 42);
    l.local.push_back(local);
    l.data.push_back(local + 30 + get16(zip, local + 26) + get16(zip, local + 28));
    l.packed.push_back(get32(zip, at + 20));
    at += 46 + get16(zip, at + 28) + get16(zip, at + 30) + get16(zip, at + 32);
  }
  return l;
}

// One entry as craftZip writes it, with whatever the test makes it claim.
struct RawEntry {
  enum class Descriptor { None, Signed, Unsigned };
  std::string name;
  std::string payload;  // the bytes as they lie in the archive
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  std::string extra;  // in both headers
  // With a descriptor, the local header leaves CRC and sizes zero and the
  // descriptor after the data holds them (flag bit 3).
  Descriptor descriptor = Descriptor::None;
};

inline RawEntry storedEntry(std::string name, std::string_view content) {
  RawEntry e;
  e.name = std::move(name);
  e.payload = std::string(content);
  e.crc = backup::crc32Of(content);
  e.size = static_cast<std::uint32_t>(content.size());
  e.method = 0;
  return e;
}

inline RawEntry deflatedEntry(std::string name, std::string_view content) {
  RawEntry e = storedEntry(std::move(name), content);
  auto packed = backup::deflateRaw(content);
  EXPECT_TRUE(packed);
  e.payload = packed.value_or("");
  e.method = 8;
  return e;
}

// Raw Deflate data (no zlib or gzip header) inflated; the test fails unless
// it is one complete stream with nothing after its end.
inline std::string inflateRaw(std::string_view packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out;
  char buf[16384];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END) << "not one complete stream";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&z);
  return out;
}

inline std::string craftZip(const std::vector<RawEntry>& entries, std::string_view comment = {}) {
  std::string out, dir;
  for (const RawEntry& e : entries) {
    const bool deferred = e.descriptor != RawEntry::Descriptor::None;
    const std::uint16_t flags = deferred ? static_cast<std::uint16_t>(e.flags | 8) : e.flags;
    const auto offset = static_cast<std::uint32_t>(out.size());
    add32(out, 0x04034b50);
    add16(out, 20);
    add16(out, flags);
    add16(out, e.method);
    add32(out, 0);  // time and date
    add32(out, deferred ? 0 : e.crc);
    add32(out, deferred ? 0 : static_cast<std::uint32_t>(e.payload.size()));
    add32(out, deferred ? 0 : e.size);
    add16(out, static_cast<std::uint16_t>(e.name.size()));
    add16(out, static_cast<std::uint16_t>(e.extra.size()));
    out += e.name + e.extra + e.payload;
    if (deferred) {
      if (e.descriptor == RawEntry::Descriptor::Signed) add32(out, 0x08074b50);
      add32(out, e.crc);
      add32(out, static_cast<std::uint32_t>(e.payload.size()));
      add32(out, e.size);
    }
    add32(dir, 0x02014b50);
    add16(dir, 20);
    add16(dir, 20);
    add16(dir, flags);
    add16(dir, e.method);
    add32(dir, 0);
    add32(dir, e.crc);
    add32(dir, static_cast<std::uint32_t>(e.payload.size()));
    add32(dir, e.size);
    add16(dir, static_cast<std::uint16_t>(e.name.size()));
    add16(dir, static_cast<std::uint16_t>(e.extra.size()));
    add16(dir, 0);  // comment
    add16(dir, 0);  // disk
    add16(dir, 0);  // internal attributes
    add32(dir, 0);  // external attributes
    add32(dir, offset);
    dir += e.name + e.extra;
  }
  const auto dirOffset = static_cast<std::uint32_t>(out.size());
  out += dir;
  add32(out, 0x06054b50);
  add32(out, 0);  // disks
  add16(out, static_cast<std::uint16_t>(entries.size()));
  add16(out, static_cast<std::uint16_t>(entries.size()));
  add32(out, static_cast<std::uint32_t>(dir.size()));
  add32(out, dirOffset);
  add16(out, static_cast<std::uint16_t>(comment.size()));
  out += comment;
  return out;
}

// The ZIP64 end record and its locator, as ZIP64 writers put them in front
// of the classic end record (whose fields then say 0xFFFF and 0xFFFFFFFF).
inline std::string withZip64End(const std::string& zip, bool markEndRecord) {
  const Layout l = layoutOf(zip);
  std::string z64;
  add32(z64, 0x06064b50);
  add32(z64, 44);  // record size after this field
  add32(z64, 0);
  add16(z64, 45);
  add16(z64, 45);
  add32(z64, 0);
  add32(z64, 0);
  for (int i = 0; i < 2; ++i) {
    add32(z64, static_cast<std::uint32_t>(l.central.size()));
    add32(z64, 0);
  }
  add32(z64, static_cast<std::uint32_t>(l.dirSize));
  add32(z64, 0);
  add32(z64, static_cast<std::uint32_t>(l.dirOffset));
  add32(z64, 0);
  std::string locator;
  add32(locator, 0x07064b50);
  add32(locator, 0);
  add32(locator, static_cast<std::uint32_t>(l.end));
  add32(locator, 0);
  add32(locator, 1);
  std::string end = zip.substr(l.end);
  if (markEndRecord) {
    put16(end, 8, 0xFFFF);
    put16(end, 10, 0xFFFF);
    put32(end, 12, 0xFFFFFFFF);
    put32(end, 16, 0xFFFFFFFF);
  }
  return zip.substr(0, l.end) + z64 + locator + end;
}

}  // namespace norvane::ziptest
