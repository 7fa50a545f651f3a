/*
 * Reads a ZIP archive strictly, from memory or from a file, and refuses whatever its records do
 * not agree on. The search for the end record gives the central directory, whose entries are each
 * checked against their local header and then against each other for overlap. That pass also fills
 * in where each entry's data starts, so the directory must be read before an entry is. Reading an
 * entry bounds its sizes before fetching the data, then unpacks it and compares the CRC. ZIP64,
 * encrypted and multi-disk archives end in an error.
 */
#include "backup/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <set>
#include <system_error>

#include "backup/zip_writer.h"
#include "platform/utf8_path.h"

namespace norvane::backup {
namespace {

// Signatures as get32 returns them, low byte first: 0x04034b50 stands in the file as the bytes 50
// 4b 03 04, "PK" and two more.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
// The fixed part of each record; the name, extra field or comment that follows has its length
// given inside that part.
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
// Keeps tiny entries clear of the ratio test: 2 packed bytes may declare up to 2 * 1032 + 1024 =
// 3088.
constexpr std::uint64_t kRatioSlack = 1024;
// The other way round: the most compressed bytes zlib's deflate ever
// makes of n bytes (deflateBound's worst case), and some slack. Compressed
// data longer than that for the cap is refused before it is read.
constexpr std::uint64_t kMaxPackedSlack = 1024;
// For n = 64000 this is 64000 + 8000 + 1000 + 1024 = 74024. The two fractions together stay below
// n, so the first test is enough to keep the sum from wrapping; larger n gives the highest value,
// which no size exceeds.
std::uint64_t packedBound(std::uint64_t n) {
  if (n > (UINT64_MAX - kMaxPackedSlack) / 2) return UINT64_MAX;
  return n + n / 8 + n / 64 + kMaxPackedSlack;
}
// Inflated this much at a time: memory follows what the data gives.
constexpr std::size_t kInflateStep = std::size_t{256} << 10;

// Sizes fit 32 bits here (0xFFFFFFFF is the ZIP64 marker, refused), so
// zlib's uInt counters take an entry in one piece.
static_assert(sizeof(uInt) * CHAR_BIT >= 32);

// Little-endian: bytes 34 12 give 0x1234. The casts to unsigned char keep a byte of 0x80 or more
// from being sign-extended. Nothing checks the range here; callers make sure that at + 2 lies
// within b.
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
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t id = get16(extra, at);
    const std::size_t len = get16(extra, at + 2);
    // A record has a 4-byte head and len bytes of data, so len 8 moves on by 12. One that claims
    // more than is left ends the walk.
    if (at + 4 + len > extra.size()) return false;
    if (id == kZip64Extra) return true;
    at += 4 + len;
  }
  return false;
}

// What the end record says. at is the record's own offset in the file, and findEnd returns it only
// when the directory ends at or before that point.
struct End {
  std::uint64_t at = 0;
  std::uint64_t entries = 0;
  std::uint64_t dirSize = 0;
  std::uint64_t dirOffset = 0;
};

// The end record is the last thing in the file, followed only by its own
// comment, so the search runs backwards over at most a comment's length,
// read in one piece with the 20 bytes before it where a ZIP64 locator
// would stand.
Result<End> findEnd(ZipSource& zip) {
  const std::uint64_t size = zip.size();
  if (size >= kEndSize) {
    // At most 22 + 65535 + 20 = 65577 bytes are read. In a file of 100000 bytes base is 34423 and
    // the lowest candidate 34443, so the 20 bytes before it are in the piece; a shorter file is
    // read whole from 0.
    const std::uint64_t base = size - std::min<std::uint64_t>(size, kEndSize + kMaxComment + 20);
    auto tail = zip.read(base, static_cast<std::size_t>(size - base));
    if (!tail) return std::unexpected(tail.error());
    const std::string_view t = *tail;
    const std::uint64_t last = size - kEndSize;
    const std::uint64_t first = last > kMaxComment ? last - kMaxComment : 0;
    // Starts one past the last candidate and steps down inside the condition, so offset first
    // itself is tried and the unsigned counter does not wrap when first is 0.
    for (std::uint64_t at = last + 1; at-- > first;) {
      const std::uint64_t i = at - base;
      // A signature counts only when its comment length reaches the file's end exactly; this
      // passes over the same four bytes occurring by chance inside a comment.
      if (get32(t, i) != kEndSignature || at + kEndSize + get16(t, i + 20) != size) continue;
      if (at >= 20 && get32(t, i - 20) == kZip64LocatorSignature) return std::unexpected(zip64());
      const std::uint16_t disk = get16(t, i + 4), dirDisk = get16(t, i + 6);
      const std::uint16_t here = get16(t, i + 8), total = get16(t, i + 10);
      const std::uint32_t dirSize = get32(t, i + 12), dirOffset = get32(t, i + 16);
      // A field filled with ones means that the real value stands in a ZIP64 record.
      if (disk == 0xFFFF || dirDisk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
          dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF)
        return std::unexpected(zip64());
      if (disk != 0 || dirDisk != 0 || here != total)
        return err("archives split over several disks are not supported");
      // Added in 64 bits, since two 32-bit values could wrap and pass the test.
      if (std::uint64_t{dirOffset} + dirSize > at) return err("the central directory lies outside the archive");
      return End{at, total, dirSize, dirOffset};
    }
  }
  // A file that begins like an archive but has no end record was probably cut short, and gets a
  // message saying so.
  if (size >= 4) {
    auto head = zip.read(0, 4);
    if (!head) return std::unexpected(head.error());
    if (get32(*head, 0) == kLocalSignature)
      return err("not a complete ZIP archive: the end of central directory record is missing");
  }
  return err("not a ZIP archive");
}

// The byte range an entry's local part takes: header, data and descriptor.
struct Span {
  std::uint64_t from, to;
  const ZipEntry* entry;
};

// Checks the local header against the central entry; returns where the
// entry's local part ends.
Result<std::uint64_t> checkLocal(ZipSource& zip, std::uint64_t limit, ZipEntry& e) {
  // limit is where the central directory starts, so header, data and descriptor must all end
  // before it. On success e.dataOffset is set as well.
  const std::string& n = e.name;
  const std::uint64_t at = e.headerOffset;
  if (at + kLocalSize > limit) return err("entry " + n + ": local header lies outside the archive");
  auto fixed = zip.read(at, kLocalSize);
  if (!fixed) return std::unexpected(fixed.error());
  const std::string_view h = *fixed;
  if (get32(h, 0) != kLocalSignature) return err("entry " + n + ": local header is missing");
  const std::uint16_t flags = get16(h, 6), method = get16(h, 8);
  const std::uint32_t crc = get32(h, 14), packed = get32(h, 18), size = get32(h, 22);
  const std::uint64_t nameLen = get16(h, 26), extraLen = get16(h, 28);
  if (at + kLocalSize + nameLen + extraLen > limit)
    return err("entry " + n + ": local header lies outside the archive");
  auto rest = zip.read(at + kLocalSize, static_cast<std::size_t>(nameLen + extraLen));
  if (!rest) return std::unexpected(rest.error());
  if (rest->substr(0, nameLen) != n) return err("entry " + n + ": local header names another entry");
  if (packed == 0xFFFFFFFF || size == 0xFFFFFFFF || hasZip64Extra(rest->substr(nameLen, extraLen)))
    return std::unexpected(zip64());
  if (flags & (kEncrypted | kStrongEncryption)) return err("entry " + n + " is encrypted");
  if (method != e.method || (flags & kDescriptor) != (e.flags & kDescriptor))
    return err("entry " + n + ": local header does not match the central directory");
  // With a descriptor the local header may leave CRC and sizes zero.
  const bool deferred = flags & kDescriptor;
  // A zero is let through only for a deferred entry, and the descriptor after the data must then
  // give the real values.
  auto agrees = [&](std::uint64_t local, std::uint64_t central) {
    return local == central || (deferred && local == 0);
  };
  if (!agrees(crc, e.crc) || !agrees(packed, e.compressedSize) || !agrees(size, e.size))
    return err("entry " + n + ": local header does not match the central directory");

  // Worked out from the local lengths, because the local extra field may differ from the central
  // one. A header at 100 with a name of 8 and no extra puts the data at 138.
  e.dataOffset = at + kLocalSize + nameLen + extraLen;
  std::uint64_t end = e.dataOffset + e.compressedSize;
  if (end > limit) return err("entry " + n + ": data lies outside the archive");
  if (!deferred) return end;
  // The descriptor, with or without its signature: at most 16 bytes.
  auto after = zip.read(end, static_cast<std::size_t>(std::min<std::uint64_t>(16, limit - end)));
  if (!after) return std::unexpected(after.error());
  const std::string_view d = *after;
  // Reads CRC, compressed size and size, 4 bytes each, starting at i; the length test comes first,
  // so a short tail just fails to match.
  auto descriptorAt = [&](std::size_t i) {
    return i + 12 <= d.size() && get32(d, i) == e.crc && get32(d, i + 4) == e.compressedSize &&
           get32(d, i + 8) == e.size;
  };
  // The signature alone does not decide: a CRC could have the same value, and then the form
  // without a signature is still tried below.
  if (d.size() >= 16 && get32(d, 0) == kDescriptorSignature && descriptorAt(4)) return end + 16;
  if (descriptorAt(0)) return end + 12;
  return err("entry " + n + ": data descriptor is missing or does not match the central directory");
}

}  // namespace

Result<std::unique_ptr<FileZip>> FileZip::Open(const std::string& path, std::size_t budget) {
  const std::filesystem::path p = platform::utf8Path(path);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(p, ec);
  if (ec) return err("open " + path + ": " + ec.message());
  auto zip = std::unique_ptr<FileZip>(new FileZip(path, size, budget));
  // Cleared so that an older error is not reported for this open; EIO stands in when the stream
  // fails without setting errno.
  errno = 0;
  zip->in_.open(p, std::ios::binary);
  if (!zip->in_) return err("open " + path + ": " + std::generic_category().message(errno ? errno : EIO));
  return zip;
}

Result<std::string_view> FileZip::read(std::uint64_t at, std::size_t n) {
  // Compared by subtraction so that a large n cannot overflow a sum. Every request counts against
  // the budget, even one for bytes read before.
  if (n > budget_ - used_) return err("reads more than " + std::to_string(budget_) + " bytes of " + path_);
  used_ += n;
  std::string piece(n, '\0');
  // A short read leaves the stream in a failed state, in which the seek and the read that follow
  // would do nothing.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(at));
  in_.read(piece.data(), static_cast<std::streamsize>(n));
  // A file cut short since its size was read reads as damaged, not as zeros.
  if (static_cast<std::size_t>(in_.gcount()) != n) return err("read " + path_ + ": the file ends early");
  // Kept by the object, since the caller receives only a view into the piece.
  pieces_.push_back(std::move(piece));
  return std::string_view(pieces_.back());
}

Result<std::vector<ZipEntry>> readZipDirectory(std::string_view zip) {
  MemoryZip source(zip);
  return readZipDirectory(source);
}

// Works in two passes: the central directory is first checked on its own, then each entry against
// its local part. Any failure refuses the whole archive, so a returned list holds only entries
// that passed both.
Result<std::vector<ZipEntry>> readZipDirectory(ZipSource& zip) {
  auto end = findEnd(zip);
  if (!end) return std::unexpected(end.error());
  auto directory = zip.read(end->dirOffset, static_cast<std::size_t>(end->dirSize));
  if (!directory) return std::unexpected(directory.error());
  const std::string_view dir = *directory;
  std::vector<ZipEntry> entries;
  // The count comes from a 16-bit field with 0xFFFF already refused, so this reserves at most
  // 65534 entries.
  entries.reserve(end->entries);
  std::set<std::string, std::less<>> names;
  std::uint64_t at = 0;  // in dir
  for (std::uint64_t i = 0; i < end->entries; ++i) {
    const std::string which = "central directory entry " + std::to_string(i + 1);
    // The size test must come first: get32 does not check its range.
    if (at + kCentralSize > dir.size() || get32(dir, at) != kCentralSignature) return err(which + " is damaged");
    const std::uint64_t nameLen = get16(dir, at + 28), extraLen = get16(dir, at + 30),
                        commentLen = get16(dir, at + 32);
    if (at + kCentralSize + nameLen + extraLen + commentLen > dir.size()) return err(which + " is damaged");
    ZipEntry e;
    e.flags = get16(dir, at + 8);
    e.method = get16(dir, at + 10);
    e.crc = get32(dir, at + 16);
    e.compressedSize = get32(dir, at + 20);
    e.size = get32(dir, at + 24);
    const std::uint16_t disk = get16(dir, at + 34);
    e.headerOffset = get32(dir, at + 42);
    e.name = std::string(dir.substr(at + kCentralSize, nameLen));
    if (e.compressedSize == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.headerOffset == 0xFFFFFFFF ||
        disk == 0xFFFF || hasZip64Extra(dir.substr(at + kCentralSize + nameLen, extraLen)))
      return std::unexpected(zip64());
    if (disk != 0) return err("archives split over several disks are not supported");
    if (e.name.empty()) return err(which + " has no name");
    if (e.flags & (kEncrypted | kStrongEncryption | kMaskedHeaders)) return err("entry " + e.name + " is encrypted");
    if (e.method != kStored && e.method != kDeflate)
      return err("entry " + e.name + ": compression method " + std::to_string(e.method) + " is not supported");
    if (e.method == kStored && e.compressedSize != e.size)
      return err("entry " + e.name + ": stored, but its two sizes differ");
    // With two entries of one name, which of them a lookup finds would depend on the reader.
    if (!names.insert(e.name).second) return err("duplicate entry " + e.name);
    entries.push_back(std::move(e));
    at += kCentralSize + nameLen + extraLen + commentLen;
  }
  // Bytes left after the last counted entry mean that the count and the directory's size disagree.
  if (at != dir.size()) return err("the central directory's size does not match its entries");

  std::vector<Span> spans;
  spans.reserve(entries.size());
  for (ZipEntry& e : entries) {
    auto to = checkLocal(zip, end->dirOffset, e);
    if (!to) return std::unexpected(to.error());
    // The pointer stays good while spans is in use, as entries no longer grows.
    spans.push_back({e.headerOffset, *to, &e});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  // Sorted by start, any overlap shows between neighbours. A part of 0 to 50 followed by one from
  // 40 is refused; one from 50 only touches and passes, and gaps are allowed.
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].from < spans[i - 1].to)
      return err("entries " + spans[i - 1].entry->name + " and " + spans[i].entry->name + " overlap");
  return entries;
}

Result<std::string> readZipEntry(std::string_view zip, const ZipEntry& e, std::size_t maxBytes) {
  MemoryZip source(zip);
  return readZipEntry(source, e, maxBytes);
}

// e must come from readZipDirectory, which sets dataOffset. The size limits are tested before the
// data is read, so an oversized entry costs no memory.
Result<std::string> readZipEntry(ZipSource& zip, const ZipEntry& e, std::size_t maxBytes) {
  const std::string& n = e.name;
  if (e.size > maxBytes)
    return err(n + ": " + std::to_string(e.size) + " bytes, more than the " + std::to_string(maxBytes) +
               " an entry may hold");
  if (e.size >= 0xFFFFFFFF || e.compressedSize >= 0xFFFFFFFF) return std::unexpected(zip64());
  // The first half makes the subtraction in the second free of wrapping, where adding offset and
  // size could pass the largest value.
  if (e.dataOffset > zip.size() || e.compressedSize > zip.size() - e.dataOffset)
    return err(n + ": data lies outside the archive");
  if (e.compressedSize > packedBound(maxBytes))
    return err(n + ": " + std::to_string(e.compressedSize) + " compressed bytes, more than an entry of at most " +
               std::to_string(maxBytes) + " bytes takes");
  auto read = zip.read(e.dataOffset, static_cast<std::size_t>(e.compressedSize));
  if (!read) return std::unexpected(read.error());
  const std::string_view packed = *read;

  std::string out;
  if (e.method == kStored) {
    if (packed.size() != e.size) return err(n + ": stored, but its two sizes differ");
    out.assign(packed);
  } else if (e.method == kDeflate) {
    // Ten packed bytes can declare at most 10 * 1032 + 1024 = 11344.
    if (e.size > packed.size() * kMaxDeflateRatio + kRatioSlack)
      return err(n + ": declared size " + std::to_string(e.size) + " cannot come from " +
                 std::to_string(packed.size()) + " compressed bytes");
    // Room for the declared size is asked for, not touched: the pages are
    // the system's until data fills them. One byte of room beyond the
    // declared size tells "more" from "exactly".
    out.reserve(static_cast<std::size_t>(e.size) + 1);
    z_stream z{};
    // Raw Deflate again, as ZIP stores it: no zlib header, and the CRC is compared separately
    // below.
    if (inflateInit2(&z, -15) != Z_OK) return err(n + ": cannot start the decompressor");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    bool more = false;
    while (rc == Z_OK) {
      const std::size_t have = out.size();
      if (have > e.size) {
        more = true;
        break;
      }
      // For a declared 600000 bytes the rooms are 262144, 262144 and 75713, one byte over in all.
      // The test above guarantees have <= e.size, so room is never 0.
      const std::size_t room = std::min<std::size_t>(kInflateStep, static_cast<std::size_t>(e.size) + 1 - have);
      out.resize(have + room);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
      z.avail_out = static_cast<uInt>(room);
      rc = inflate(&z, Z_NO_FLUSH);
      // Cut back to what inflate really wrote, so out.size() is the true count for the next round
      // and for the checks below.
      out.resize(have + (room - z.avail_out));
    }
    // Taken before inflateEnd releases the stream's state.
    const uInt leftIn = z.avail_in;
    const std::string why = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (more || out.size() > e.size) return err(n + ": inflates to more than its declared size");
    if (rc == Z_DATA_ERROR) return err(n + ": damaged Deflate data" + (why.empty() ? "" : " (" + why + ")"));
    if (rc == Z_MEM_ERROR) return err(n + ": out of memory while inflating");
    // Covers input that ran out: inflate can then make no progress and returns something other
    // than Z_OK, which ends the loop without the stream's end.
    if (rc != Z_STREAM_END) return err(n + ": Deflate data ends early");
    if (out.size() < e.size) return err(n + ": inflates to less than its declared size");
    if (leftIn != 0) return err(n + ": bytes after the end of its Deflate data");
  } else {
    return err("entry " + n + ": compression method " + std::to_string(e.method) + " is not supported");
  }

  // Reached by stored and inflated entries alike; no bytes are returned before their CRC matches.
  if (crc32Of(out) != e.crc) return err(n + ": CRC mismatch");
  return out;
}

}  // namespace norvane::backup
