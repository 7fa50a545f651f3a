/*
 * Turns the bytes of a ZIP archive into a checked list of entries, then expands entries one at a
 * time. readZipDirectory works from the back of the file: findEnd locates the end record, which
 * gives the central directory's range; a first pass reads the directory, a second has checkLocal
 * compare each local header with its entry and fill in dataOffset, and a last one looks for
 * overlaps. readZipEntry relies on that dataOffset, so it takes entries that came from
 * readZipDirectory over the same bytes. The first failure ends the work with its error.
 */
#include "backup/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <set>

#include "backup/zip_writer.h"

namespace norvane::backup {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncrypted = 1 << 0;
constexpr std::uint16_t kDescriptor = 1 << 3;
constexpr std::uint16_t kStrongEncryption = 1 << 6;
constexpr std::uint16_t kMaskedHeaders = 1 << 13;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
// Deflate cannot expand more than 1032 to 1 (two one-bit codes per
// 258-byte match); a declared size beyond that is a lie told before any
// memory is spent on it.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint64_t kRatioSlack = 1024;

// Sizes fit 32 bits here (0xFFFFFFFF is the ZIP64 marker, refused), so
// zlib's uInt counters take an entry in one piece.
static_assert(sizeof(uInt) * CHAR_BIT >= 32);

// Little-endian: the bytes 50 4B give 0x4B50. The casts to unsigned char keep bytes from 0x80 up
// from being sign-extended. There is no bounds check here, so callers must first make sure that
// the whole field lies inside b.
std::uint16_t get16(std::string_view b, std::uint64_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t get32(std::string_view b, std::uint64_t at) {
  return static_cast<std::uint32_t>(get16(b, at)) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}

Error zip64() { return Error{"ZIP64 archives are not supported"}; }

// Walks well-formed extra records only: some writers pad the field with
// bytes that are no records, and those carry no ZIP64 sizes either.
bool hasZip64Extra(std::string_view extra) {
  // A record is a 2-byte id, a 2-byte length and then that many bytes. Even a record of length 0
  // moves at forward by 4, so the walk ends.
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = get16(extra, at);
    const std::size_t len = get16(extra, at + 2);
    if (at + 4 + len > extra.size()) return false;
    if (id == kZip64Extra) return true;
    at += 4 + len;
  }
  return false;
}

struct End {
  // Offset of the end record itself. findEnd returns an End only when dirOffset + dirSize is at
  // most this, which keeps later reads of the directory inside the file.
  std::uint64_t at = 0;
  std::uint64_t entries = 0;
  std::uint64_t dirSize = 0;
  std::uint64_t dirOffset = 0;
};

// The end record is the last thing in the file, followed only by its own
// comment, so the search runs backwards over at most a comment's length.
Result<End> findEnd(std::string_view zip) {
  if (zip.size() >= kEndSize) {
    // Where the record starts when it has no comment. The loop tests at before lowering it, so its
    // body sees last down to first inclusive, and first may be 0 without the unsigned counter
    // wrapping into the body. A 122-byte file is searched from 100 down to 0.
    const std::size_t last = zip.size() - kEndSize;
    const std::size_t first = last > kMaxComment ? last - kMaxComment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
      // The record's own comment length must lead exactly to the end of the file, so a signature
      // that merely occurs inside a comment is passed over unless the two bytes at its offset 20
      // fit as well.
      if (get32(zip, at) != kEndSignature || at + kEndSize + get16(zip, at + 20) != zip.size()) continue;
      // The ZIP64 locator is 20 bytes long and stands directly before the end record.
      if (at >= 20 && get32(zip, at - 20) == kZip64LocatorSignature) return std::unexpected(zip64());
      const std::uint16_t disk = get16(zip, at + 4), dirDisk = get16(zip, at + 6);
      const std::uint16_t here = get16(zip, at + 8), total = get16(zip, at + 10);
      const std::uint32_t dirSize = get32(zip, at + 12), dirOffset = get32(zip, at + 16);
      // Tested before the disk numbers are compared, so that a ZIP64 archive is reported as such
      // and not as one split over disks.
      if (disk == 0xFFFF || dirDisk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
          dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
        return std::unexpected(zip64());
      if (disk != 0 || dirDisk != 0 || here != total)
        return err("archives split over several disks are not supported");
      // Widened to 64 bits first: the sum of two 32-bit values could wrap and pass the test.
      if (std::uint64_t{dirOffset} + dirSize > at) return err("the central directory lies outside the archive");
      return End{at, total, dirSize, dirOffset};
    }
  }
  if (zip.size() >= 4 && get32(zip, 0) == kLocalSignature)
    return err("not a complete ZIP archive: the end of central directory record is missing");
  return err("not a ZIP archive");
}

// The byte range an entry's local part takes: header, data and descriptor.
struct Span {
  // to is one past the last byte. entry points into the vector of readZipDirectory, which must not
  // grow while spans are in use.
  std::uint64_t from, to;
  const ZipEntry* entry;
};

// Checks the local header against the central entry; returns where the
// entry's local part ends.
Result<std::uint64_t> checkLocal(std::string_view zip, std::uint64_t limit, ZipEntry& e) {
  const std::string& n = e.name;
  const std::uint64_t at = e.headerOffset;
  // limit is the start of the central directory, so no local part can reach into it. findEnd has
  // shown that it lies within zip, which makes the fixed-offset reads below valid once this test
  // has passed.
  if (at + kLocalSize > limit) return err("entry " + n + ": local header lies outside the archive");
  if (get32(zip, at) != kLocalSignature) return err("entry " + n + ": local header is missing");
  const std::uint16_t flags = get16(zip, at + 6), method = get16(zip, at + 8);
  const std::uint32_t crc = get32(zip, at + 14), packed = get32(zip, at + 18), size = get32(zip, at + 22);
  const std::uint64_t nameLen = get16(zip, at + 26), extraLen = get16(zip, at + 28);
  if (at + kLocalSize + nameLen + extraLen > limit)
    return err("entry " + n + ": local header lies outside the archive");
  if (zip.substr(at + kLocalSize, nameLen) != n)
    return err("entry " + n + ": local header names another entry");
  if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF ||
      hasZip64Extra(zip.substr(at + kLocalSize + nameLen, extraLen)))
    return std::unexpected(zip64());
  if (flags & (kEncrypted | kStrongEncryption)) return err("entry " + n + " is encrypted");
  if (method != e.method || (flags & kDescriptor) != (e.flags & kDescriptor))
    return err("entry " + n + ": local header does not match the central directory");
  // With a descriptor the local header may leave CRC and sizes zero.
  const bool deferred = flags & kDescriptor;
  // With a descriptor, a central size of 500 accepts a local 0 or 500 but not 400; without one,
  // only 500 passes.
  auto agrees = [&](std::uint64_t local, std::uint64_t central) {
    return local == central || (deferred && local == 0);
  };
  if (!agrees(crc, e.crc) || !agrees(packed, e.compressedSize) || !agrees(size, e.size))
    return err("entry " + n + ": local header does not match the central directory");

  // Taken from the local header's own lengths, since its extra field may differ in length from the
  // one in the central directory.
  e.dataOffset = at + kLocalSize + nameLen + extraLen;
  std::uint64_t end = e.dataOffset + e.compressedSize;
  if (end > limit) return err("entry " + n + ": data lies outside the archive");
  if (!deferred) return end;
  auto descriptorAt = [&](std::uint64_t d) {
    return d + 12 <= limit && get32(zip, d) == e.crc && get32(zip, d + 4) == e.compressedSize &&
           get32(zip, d + 8) == e.size;
  };
  // The descriptor's signature is optional, so both forms are tried: data ending at 200 gives 216
  // with it and 212 without. The longer form must match in all three values after the signature,
  // so a CRC that happens to equal the signature still falls through to the shorter one.
  if (end + 16 <= limit && get32(zip, end) == kDescriptorSignature && descriptorAt(end + 4)) return end + 16;
  if (descriptorAt(end)) return end + 12;
  return err("entry " + n + ": data descriptor is missing or does not match the central directory");
}

}  // namespace

Result<std::vector<ZipEntry>> readZipDirectory(std::string_view zip) {
  auto end = findEnd(zip);
  if (!end) return std::unexpected(end.error());
  std::vector<ZipEntry> entries;
  // The count comes from a 16-bit field with 0xFFFF refused, so this reserves room for at most
  // 65534 entries before any of them has been checked.
  entries.reserve(end->entries);
  std::set<std::string, std::less<>> names;
  const std::uint64_t dirEnd = end->dirOffset + end->dirSize;
  std::uint64_t at = end->dirOffset;
  for (std::uint64_t i = 0; i < end->entries; ++i) {
    const std::string which = "central directory entry " + std::to_string(i + 1);
    // The size test comes first, so the signature and the fixed fields are read only when all 46
    // bytes lie inside the directory. The second test below does the same for the three variable
    // parts.
    if (at + kCentralSize > dirEnd || get32(zip, at) != kCentralSignature) return err(which + " is damaged");
    const std::uint64_t nameLen = get16(zip, at + 28), extraLen = get16(zip, at + 30),
                        commentLen = get16(zip, at + 32);
    if (at + kCentralSize + nameLen + extraLen + commentLen > dirEnd) return err(which + " is damaged");
    ZipEntry e;
    e.flags = get16(zip, at + 8);
    e.method = get16(zip, at + 10);
    e.crc = get32(zip, at + 16);
    e.compressedSize = get32(zip, at + 20);
    e.size = get32(zip, at + 24);
    const std::uint16_t disk = get16(zip, at + 34);
    e.headerOffset = get32(zip, at + 42);
    e.name = std::string(zip.substr(at + kCentralSize, nameLen));
    if (e.compressedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.headerOffset == 0xFFFFFFFF ||
        disk == 0xFFFF || hasZip64Extra(zip.substr(at + kCentralSize + nameLen, extraLen)))
      return std::unexpected(zip64());
    if (disk != 0) return err("archives split over several disks are not supported");
    if (e.name.empty()) return err(which + " has no name");
    if (e.flags & (kEncrypted | kStrongEncryption | kMaskedHeaders)) return err("entry " + e.name + " is encrypted");
    if (e.method != kStored && e.method != kDeflate)
      return err("entry " + e.name + ": compression method " + std::to_string(e.method) + " is not supported");
    if (e.method == kStored && e.compressedSize != e.size)
      return err("entry " + e.name + ": stored, but its two sizes differ");
    // Must come before the move below, which leaves e.name unspecified. The set keeps its own copy
    // of the name.
    if (!names.insert(e.name).second) return err("duplicate entry " + e.name);
    entries.push_back(std::move(e));
    at += kCentralSize + nameLen + extraLen + commentLen;
  }
  // Catches a count that is too low: with three entries in the directory and a count of two, at
  // stops short of dirEnd.
  if (at != dirEnd) return err("the central directory's size does not match its entries");

  std::vector<Span> spans;
  spans.reserve(entries.size());
  // By reference, because checkLocal writes dataOffset into the entry. The vector is complete by
  // now, so the pointers kept in spans stay valid.
  for (ZipEntry& e : entries) {
    auto to = checkLocal(zip, end->dirOffset, e);
    if (!to) return std::unexpected(to.error());
    spans.push_back({e.headerOffset, *to, &e});
  }
  // Once sorted by start, comparing neighbours is enough: if each span starts at or after the end
  // of the one before, no two overlap. 0-100 and 100-150 pass, 0-100 and 90-150 do not. Only spans
  // is sorted; entries keeps the directory's order.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].from < spans[i - 1].to)
      return err("entries " + spans[i - 1].entry->name + " and " + spans[i].entry->name + " overlap");
  return entries;
}

Result<std::string> readZipEntry(std::string_view zip, const ZipEntry& e, std::size_t maxBytes) {
  const std::string& n = e.name;
  if (e.size > maxBytes)
    return err(n + ": " + std::to_string(e.size) + " bytes, more than the " + std::to_string(maxBytes) +
               " an entry may hold");
  // Also keeps e.size + 1 within zlib's 32-bit counter: the largest size let through, 0xFFFFFFFE,
  // gives an output room of 0xFFFFFFFF.
  if (e.size >= 0xFFFFFFFF || e.compressedSize >= 0xFFFFFFFF) return std::unexpected(zip64());
  // Written as a subtraction after the first test so that nothing can wrap.
  if (e.dataOffset > zip.size() || e.compressedSize > zip.size() - e.dataOffset)
    return err(n + ": data lies outside the archive");
  const std::string_view packed = zip.substr(e.dataOffset, e.compressedSize);

  std::string out;
  if (e.method == kStored) {
    if (packed.size() != e.size) return err(n + ": stored, but its two sizes differ");
    out.assign(packed);
  } else if (e.method == kDeflate) {
    // Ten compressed bytes allow 10 * 1032 + 1024 = 11344 declared bytes. The test must stay ahead
    // of the resize, which allocates the declared size.
    if (e.size > packed.size() * kMaxDeflateRatio + kRatioSlack)
      return err(n + ": declared size " + std::to_string(e.size) + " cannot come from " +
                 std::to_string(packed.size()) + " compressed bytes");
    // One byte of room beyond the declared size tells "more" from "exactly".
    out.resize(e.size + 1);
    z_stream z{};
    // Negative window bits select raw Deflate, which has no zlib header or checksum; the CRC test
    // at the end is what verifies the content.
    if (inflateInit2(&z, -15) != Z_OK) return err(n + ": cannot start the decompressor");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // inflate returns Z_OK only while it makes progress. Once input or output runs out it returns
    // Z_BUF_ERROR, so the loop also ends on cut-off data.
    int rc = Z_OK;
    while (rc == Z_OK) rc = inflate(&z, Z_NO_FLUSH);
    // The counters and the message are copied out before inflateEnd releases the stream.
    const std::uint64_t produced = z.total_out;
    const uInt leftIn = z.avail_in, leftOut = z.avail_out;
    const std::string why = z.msg ? z.msg : "";
    inflateEnd(&z);
    // For a declared size of 100 the room is 101, and filling it proves there is more. This comes
    // before the tests of rc, because a full buffer also gives Z_BUF_ERROR, which would otherwise
    // be reported as data ending early.
    if (produced > e.size || (rc == Z_BUF_ERROR && leftOut == 0))
      return err(n + ": inflates to more than its declared size");
    if (rc == Z_DATA_ERROR) return err(n + ": damaged Deflate data" + (why.empty() ? "" : " (" + why + ")"));
    if (rc == Z_MEM_ERROR) return err(n + ": out of memory while inflating");
    if (rc != Z_STREAM_END) return err(n + ": Deflate data ends early");
    if (produced < e.size) return err(n + ": inflates to less than its declared size");
    if (leftIn != 0) return err(n + ": bytes after the end of its Deflate data");
    // Drops the extra byte of room, which must not enter the CRC or the result.
    out.resize(e.size);
  } else {
    return err("entry " + n + ": compression method " + std::to_string(e.method) + " is not supported");
  }

  if (crc32Of(out) != e.crc) return err(n + ": CRC mismatch");
  return out;
}

}  // namespace norvane::backup
