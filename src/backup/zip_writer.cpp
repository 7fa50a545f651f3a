/*
 * Builds a ZIP archive front to back, never seeking in the output. ZipWriter compresses each entry
 * with deflateRaw, or takes one already compressed, then writes its local header and data to the
 * sink through emit, which keeps the running offset. Those offsets are remembered per entry, and
 * finish turns them into the central directory and end record, so it must come last. The writer
 * does not close its sink: with a FileSink, check open() first and call close() after finish.
 */
#include "backup/zip_writer.h"

#include "platform/utf8_path.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/file_sync.h"
#include "platform/utf8_path.h"

namespace norvane::backup {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;  // 2.0: Deflate
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kUtf8Names = 1 << 11;
// 0xFFFFFFFF and 0xFFFF mean "see the ZIP64 record", which this writer
// does not write, so they count as too large too.
constexpr std::uint64_t kMax32 = 0xFFFFFFFEu;
// Keeps the 16-bit counts in the end record exact: the 65534th entry is accepted, the next
// refused.
constexpr std::size_t kMaxEntries = 0xFFFE;
// zlib counts in uInt; larger inputs go through in pieces.
constexpr std::size_t kPiece = 1u << 30;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

// Low byte first, as ZIP fields require: 0x04034b50 goes out as 50 4b 03 04.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint16_t flagsFor(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? 0 : kUtf8Names;
}

Error tooLarge() { return Error{"archive too large: ZIP sizes of 4 GiB or more are not supported"}; }

// Reads errno, so call it before anything else can overwrite the failed call's value.
std::string systemMessage() { return std::generic_category().message(errno); }

}  // namespace

std::uint32_t crc32Of(std::string_view data) {
  uLong crc = crc32_z(0L, Z_NULL, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size());
  return static_cast<std::uint32_t>(crc);
}

Result<std::string> deflateRaw(std::string_view data) {
  z_stream z{};
  // Negative window bits: a raw Deflate stream, as ZIP stores it.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return err("deflate: cannot start the compressor");
  std::string out;
  char buf[64 * 1024];
  std::size_t pos = 0;
  int rc = Z_OK;
  // Only the last piece is sent with Z_FINISH: 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty data
  // takes one pass with Z_FINISH and still yields a valid, non-empty stream.
  do {
    const std::size_t piece = std::min(kPiece, data.size() - pos);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
    z.avail_in = static_cast<uInt>(piece);
    pos += piece;
    const int flush = pos == data.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer may mean more output is waiting, so deflate is called until it leaves room.
    // Moving on sooner would overwrite next_in while input was still unread.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) break;
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  } while (rc != Z_STREAM_END && rc != Z_STREAM_ERROR);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return err("deflate: compression failed");
  return out;
}

FileSink::FileSink(std::string path) : path_(std::move(path)) {
#if defined(_WIN32)
  // The narrow fopen reads the path in the ANSI code page: a profile such
  // as "C:\Users\Amélie" or an Arabic folder name would be another path.
  file_ = _wfopen(platform::utf8Path(path_).c_str(), L"wb");
#else
  file_ = std::fopen(path_.c_str(), "wb");
#endif
  if (!file_) {
    open_ = err("open " + path_ + ": " + systemMessage());
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 4096);
}

// Closes a file that close() never reached, without syncing it and with no way to report an error.
FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

Status FileSink::write(std::string_view bytes) {
  if (!file_) return err("write " + path_ + ": file is not open");
  if (bytes.empty()) return {};
  // Cleared so that a short write which sets no errno is not reported with an older failure's
  // message.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    return err("write " + path_ + ": " + (errno ? systemMessage() : std::string("short write")));
  return {};
}

Status FileSink::close() {
  if (!file_) return err("close " + path_ + ": file is not open");
  // The sync needs the stream still open, so its result is kept while fclose runs regardless. Its
  // error is reported ahead of one from fclose.
  Status synced = platform::syncToDisk(file_);
  const int rc = std::fclose(file_);
  const std::string closeError = rc != 0 ? systemMessage() : std::string();
  file_ = nullptr;
  if (!synced) return err("write " + path_ + ": " + synced.error().text);
  if (rc != 0) return err("close " + path_ + ": " + closeError);
  return {};
}

// The offset moves only when the sink accepts the bytes, so it equals the count written so far.
Status ZipWriter::emit(std::string_view bytes) {
  Status st = out_.write(bytes);
  if (st) offset_ += bytes.size();
  return st;
}

Status ZipWriter::add(std::string_view name, std::string_view data) {
  if (closed_) return err("zip: archive already finished or failed");
  // A refused name writes nothing and leaves the writer open for further entries.
  if (name.empty() || name.size() > 0xFFFF) return err("zip: invalid entry name");
  auto packed = deflateRaw(data);
  if (!packed) {
    closed_ = true;
    return std::unexpected(packed.error());
  }
  DeflatedEntry e;
  e.crc = crc32Of(data);
  e.size = data.size();
  e.compressed = packed->size();
  e.pieces.push_back(std::move(*packed));
  return addDeflated(name, e);
}

Status ZipWriter::addDeflated(std::string_view name, const DeflatedEntry& packed) {
  if (closed_) return err("zip: archive already finished or failed");
  if (name.empty() || name.size() > 0xFFFF) return err("zip: invalid entry name");
  if (entries_.size() >= kMaxEntries) {
    closed_ = true;
    return std::unexpected(tooLarge());
  }
  // Taken before the header is emitted, so the offset is that of the local header.
  Entry e{std::string(name), packed.crc, packed.compressed, packed.size, offset_};
  if (e.size > kMax32 || e.compressed > kMax32 || e.offset > kMax32) {
    closed_ = true;
    return std::unexpected(tooLarge());
  }

  std::string head;
  put32(head, kLocalSignature);
  put16(head, kVersion);
  put16(head, flagsFor(name));
  put16(head, kDeflate);
  put16(head, 0);  // time
  put16(head, 0);  // date
  put32(head, e.crc);
  put32(head, static_cast<std::uint32_t>(e.compressed));
  put32(head, static_cast<std::uint32_t>(e.size));
  put16(head, static_cast<std::uint16_t>(name.size()));
  put16(head, 0);  // extra field length
  head.append(name);
  // The CRC and sizes precede the data, with no data descriptor after it, so they must be right
  // before the first piece goes out.
  Status st = emit(head);
  for (std::size_t i = 0; st && i < packed.pieces.size(); ++i) st = emit(packed.pieces[i]);
  if (!st) {
    // Part of the entry may already be in the sink, so nothing more can follow it.
    closed_ = true;
    return st;
  }
  entries_.push_back(std::move(e));
  return {};
}

// With a single entry "a.txt" of 10 compressed bytes, the local header and data take 30 + 5 + 10 =
// 45 bytes, so the directory starts at 45 and is 46 + 5 = 51 long.
Status ZipWriter::finish() {
  if (closed_) return err("zip: archive already finished or failed");
  closed_ = true;
  const std::uint64_t start = offset_;
  std::string dir;
  for (const Entry& e : entries_) {
    put32(dir, kCentralSignature);
    put16(dir, kVersion);  // made by: MS-DOS, 2.0
    put16(dir, kVersion);  // needed to extract
    put16(dir, flagsFor(e.name));
    put16(dir, kDeflate);
    put16(dir, 0);  // time
    put16(dir, 0);  // date
    put32(dir, e.crc);
    put32(dir, static_cast<std::uint32_t>(e.compressed));
    put32(dir, static_cast<std::uint32_t>(e.size));
    put16(dir, static_cast<std::uint16_t>(e.name.size()));
    put16(dir, 0);  // extra field length
    put16(dir, 0);  // comment length
    put16(dir, 0);  // disk number
    put16(dir, 0);  // internal attributes
    put32(dir, 0);  // external attributes
    put32(dir, static_cast<std::uint32_t>(e.offset));
    dir.append(e.name);
  }
  // An entry starting at 3 GiB with 2 GiB of data passes addDeflated but puts the directory at 5
  // GiB, which is caught here before any of it is written.
  if (start > kMax32 || dir.size() > kMax32) return std::unexpected(tooLarge());
  std::string end;
  put32(end, kEndSignature);
  put16(end, 0);  // this disk
  put16(end, 0);  // disk of the central directory
  put16(end, static_cast<std::uint16_t>(entries_.size()));
  put16(end, static_cast<std::uint16_t>(entries_.size()));
  put32(end, static_cast<std::uint32_t>(dir.size()));
  put32(end, static_cast<std::uint32_t>(start));
  put16(end, 0);  // comment length
  Status st = emit(dir);
  if (st) st = emit(end);
  return st;
}

}  // namespace norvane::backup
