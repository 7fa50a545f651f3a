/*
 * Exercises the ZIP reader in its two stages: readZipDirectory checks the structure and lists the
 * entries, then readZipEntry expands one of them under a size cap. readAll() chains the two for
 * archives that should be read whole. Refusals are provoked by editing the bytes of a good archive
 * at offsets taken from its Layout, or by crafting entries whose headers lie, and the error text
 * is compared so that the intended check is known to have answered. The later tests run the same
 * functions over FileZip, which reads from disk within a byte budget.
 */
#include "backup/zip_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "support/archive_writers.h"
#include "support/zip_fixtures.h"
#include "support/temp_dir.h"

namespace norvane::backup {
namespace {

using ziptest::craftZip;
using ziptest::deflatedEntry;
using ziptest::Files;
using ziptest::Layout;
using ziptest::put16;
using ziptest::put32;
using ziptest::RawEntry;
using ziptest::storedEntry;

// The standard fixes the output of mt19937 for a given seed, so a failure can be repeated with the
// same bytes. Random bytes also leave Deflate nothing to shorten.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Repeats enough to compress well, while the counter keeps the lines distinct. The result ends in
// a comma and is not a JSON document by itself.
std::string sampleText(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "{\"reference\":\"TR-" + std::to_string(i) + "\",\"issue\":\"Écran\"},";
  return s;
}

// Its length also serves as a limit: an entry holding it is read with a cap of exactly kA.size()
// and refused with one byte less.
const std::string kA = sampleText(200);
// Stays well below the 1 KiB cap under which the file test reads it back.
const std::string kB = "world world world world, and some more text for b.txt";

// Two entries of equal name length, so one can be renamed to the other.
std::string sampleZip() { return ziptest::zipOf({{"a.txt", kA}, {"b.txt", kB}}); }

// Every entry of the archive, read through.
Result<Files> readAll(std::string_view zip, std::size_t cap = SIZE_MAX) {
  // A failure in either stage is passed on as it is, so callers can print the reader's own text.
  auto dir = readZipDirectory(zip);
  if (!dir) return std::unexpected(dir.error());
  Files out;
  // Keeps the directory's order, which lets the tests compare the outcome with the list of files
  // they wrote.
  for (const ZipEntry& e : *dir) {
    // The cap applies to each entry separately, not to the sum of them.
    auto data = readZipEntry(zip, e, cap);
    if (!data) return std::unexpected(data.error());
    out.emplace_back(e.name, std::move(*data));
  }
  return out;
}

// Overwrites as many bytes as the new name has and leaves the name length field alone. The new
// name must therefore be as long as the old one, as x.txt is for a.txt, or the offsets in Layout
// no longer fit.
void patchName(std::string& zip, std::size_t nameAt, std::string_view name) { zip.replace(nameAt, name.size(), name); }

TEST(ZipReader, ReadsWhatOurWriterWrites) {
  std::string allBytes;
  // All 256 byte values, including zero, so that content treated as text or cut at a zero byte
  // would show.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  const Files files = {{"meta.json", "{\"format\":\"norvane-backup\"}\n"},
                       {"empty.bin", ""},
                       {"bytes.bin", allBytes},
                       {"random.bin", randomBytes(100000, 3)},
                       {"text.txt", sampleText(20000)},
                       {"dossier/réparations.txt", "é\xd8\xb9"}};
  const std::string zip = ziptest::zipOf(files);
  auto dir = readZipDirectory(zip);
  ASSERT_TRUE(dir) << dir.error().text;
  // The loop below indexes the directory by position in files, so the counts must agree first.
  ASSERT_EQ(dir->size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ((*dir)[i].name, files[i].first);
    // Method 8 is Deflate; the writer uses it for the empty entry and the random bytes too.
    EXPECT_EQ((*dir)[i].method, 8);
    EXPECT_EQ((*dir)[i].size, files[i].second.size());
  }
  auto all = readAll(zip);
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_EQ(*all, files);
}

TEST(ZipReader, AcceptsArchivesOfOtherShapes) {
  const std::string text = sampleText(50);
  // A data descriptor repeats the CRC and sizes after the data. Its leading signature is optional
  // in the format, so one entry has it and the other does not, and one is deflated and the other
  // stored.
  RawEntry signedDescriptor = deflatedEntry("a.txt", text);
  signedDescriptor.descriptor = RawEntry::Descriptor::Signed;
  RawEntry bareDescriptor = storedEntry("b.txt", kB);
  bareDescriptor.descriptor = RawEntry::Descriptor::Unsigned;
  RawEntry timesExtra = deflatedEntry("a.txt", text);
  // The length is passed because the text contains a zero byte, at which it would otherwise end.
  // The nine bytes are a two-byte id, the length 5 and five bytes of data.
  timesExtra.extra = std::string("UT\x05\x00\x03\x01\x02\x03\x04", 9);
  // Padding that is no well-formed record (it claims 16 bytes and has
  // two): ignored, as other readers do.
  RawEntry padded = deflatedEntry("a.txt", text);
  padded.extra = std::string("\x99\x99\x10\x00\0\0", 6);

  struct Case {
    const char* name;
    std::string zip;
    Files want;
  };
  // The comment length is a 16-bit field, so 0xFFFF is the greatest. With such a comment the end
  // record starts 65535 + 22 = 65557 bytes before the end of the archive, and a search that stops
  // sooner would miss it.
  const Case cases[] = {
      {"stored entries", craftZip({storedEntry("a.txt", text), storedEntry("b.txt", "")}),
       {{"a.txt", text}, {"b.txt", ""}}},
      {"stored and deflated mixed", craftZip({storedEntry("a.txt", kB), deflatedEntry("b.txt", text)}),
       {{"a.txt", kB}, {"b.txt", text}}},
      {"an archive comment", craftZip({deflatedEntry("a.txt", text)}, "written by hand"), {{"a.txt", text}}},
      {"a comment holding an end record signature",
       craftZip({deflatedEntry("a.txt", text)}, std::string("PK\x05\x06 not the end record", 25)),
       {{"a.txt", text}}},
      {"a comment of the greatest length", craftZip({deflatedEntry("a.txt", text)}, std::string(0xFFFF, 'c')),
       {{"a.txt", text}}},
      {"data descriptors with and without signature", craftZip({signedDescriptor, bareDescriptor}),
       {{"a.txt", text}, {"b.txt", kB}}},
      {"extra fields", craftZip({timesExtra}), {{"a.txt", text}}},
      {"extra field padding", craftZip({padded}), {{"a.txt", text}}},
      {"no entries", craftZip({}), {}},
  };
  for (const Case& c : cases) {
    // Goes through both stages, because an odd shape may pass the directory and still give the
    // wrong bytes if the start of the data is miscounted.
    auto all = readAll(c.zip);
    ASSERT_TRUE(all) << c.name << ": " << all.error().text;
    EXPECT_EQ(*all, c.want) << c.name;
  }
}

TEST(ZipReader, ReadsArchivesOfOtherWriters) {
  norvane::testing::TempDir dir;
  const Files files = {{"meta.json", "{\"format\":\"norvane-backup\"}\n"},
                       {"data.bin", sampleText(3000)},
                       {"tiny.txt", "x"}};
  struct Case {
    const char* name;
    std::string zip;
  };
  // The streamed archive matters most here: its writer cannot go back to fill in the local header,
  // so sizes and CRC follow the data.
  const Case cases[] = {
      {"Python, stored", archivetest::pythonZip(dir, files, "stored")},
      {"Python, deflated", archivetest::pythonZip(dir, files, "deflated")},
      {"Python, into a pipe (data descriptors)", archivetest::pythonZip(dir, files, "stream")},
      {"Info-ZIP, deflated", archivetest::infoZip(dir, files, false)},
      {"Info-ZIP, stored", archivetest::infoZip(dir, files, true)},
  };
  for (const Case& c : cases) {
    // Checked before the reader is judged, so that a tool that produced nothing is not reported as
    // a reading error.
    ASSERT_FALSE(c.zip.empty()) << c.name;
    auto all = readAll(c.zip);
    ASSERT_TRUE(all) << c.name << ": " << all.error().text;
    EXPECT_EQ(*all, files) << c.name;
  }
}

TEST(ZipReader, RefusesZip64FromPython) {
  norvane::testing::TempDir dir;
  // The content is small enough for the classic 32-bit fields; the refusal is for the format, not
  // for the size.
  const std::string zip = archivetest::pythonZip(dir, {{"a.txt", kA}}, "zip64");
  ASSERT_FALSE(zip.empty());
  auto d = readZipDirectory(zip);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().text, "ZIP64 archives are not supported");
}

// Damage the directory checks find before any entry is expanded.
TEST(ZipReader, RefusesDamagedStructure) {
  using Edit = std::function<void(std::string&, const Layout&)>;
  // An edit gets a fresh copy of the sample archive together with the offsets of the undamaged
  // one. Those offsets hold only as long as the edit has not moved any bytes.
  struct Case {
    const char* name;
    Edit edit;
    const char* want;
  };
  // Shifts the same value in the central and the local header of one entry. Changing only one of
  // them would be answered by the mismatch check before the bounds are looked at. The parameters
  // are captured by value because the returned edit outlives this call.
  auto both32 = [](std::size_t centralField, std::size_t localField, int entry, std::int64_t delta) {
    return [=](std::string& z, const Layout& l) {
      const std::size_t c = l.central[entry] + centralField, h = l.local[entry] + localField;
      // The sum is formed in 64 bits and then cut to the 32 bits of the field.
      put32(z, c, static_cast<std::uint32_t>(ziptest::get32(z, c) + delta));
      put32(z, h, static_cast<std::uint32_t>(ziptest::get32(z, h) + delta));
    };
  };
  // Offsets count from the start of a record. End record: 4 disk, 8 and 10 entry counts, 12
  // directory size, 16 directory offset. Central header: 8 flags, 10 method, 20 and 24 compressed
  // and full size, 28 name length, 34 disk, 42 local header offset, 46 name. Local header: 6
  // flags, 8 method, 14 CRC, 18 and 22 sizes, 30 name.
  const Case cases[] = {
      {"empty", [](std::string& z, const Layout&) { z.clear(); }, "not a ZIP archive"},
      {"random bytes", [](std::string& z, const Layout&) { z = randomBytes(4096, 9); }, "not a ZIP archive"},
      {"text", [](std::string& z, const Layout&) { z = "{\"format\":\"norvane-backup\"}"; }, "not a ZIP archive"},
      {"cut in the end record", [](std::string& z, const Layout&) { z.pop_back(); },
       "not a complete ZIP archive: the end of central directory record is missing"},
      {"cut in half", [](std::string& z, const Layout&) { z.resize(z.size() / 2); },
       "not a complete ZIP archive: the end of central directory record is missing"},
      {"a byte after the end record", [](std::string& z, const Layout&) { z += 'x'; },
       "not a complete ZIP archive: the end of central directory record is missing"},
      {"ZIP64 end record and locator",
       [](std::string& z, const Layout&) { z = ziptest::withZip64End(z, true); }, "ZIP64 archives are not supported"},
      {"ZIP64 locator, classic fields kept",
       [](std::string& z, const Layout&) { z = ziptest::withZip64End(z, false); }, "ZIP64 archives are not supported"},
      {"directory offset is the ZIP64 marker",
       [](std::string& z, const Layout& l) { put32(z, l.end + 16, 0xFFFFFFFF); }, "ZIP64 archives are not supported"},
      {"entry count is the ZIP64 marker",
       [](std::string& z, const Layout& l) {
         // The end record counts the entries twice, for this disk and in total; 0xFFFF in these
         // fields says that the real count is in a ZIP64 record.
         put16(z, l.end + 8, 0xFFFF);
         put16(z, l.end + 10, 0xFFFF);
       },
       "ZIP64 archives are not supported"},
      {"central size is the ZIP64 marker",
       [](std::string& z, const Layout& l) { put32(z, l.central[0] + 24, 0xFFFFFFFF); },
       "ZIP64 archives are not supported"},
      {"central offset is the ZIP64 marker",
       [](std::string& z, const Layout& l) { put32(z, l.central[1] + 42, 0xFFFFFFFF); },
       "ZIP64 archives are not supported"},
      {"local sizes are the ZIP64 marker",
       [](std::string& z, const Layout& l) {
         // The central directory keeps its true sizes, so this case proves that the local header
         // is examined for the marker as well.
         put32(z, l.local[0] + 18, 0xFFFFFFFF);
         put32(z, l.local[0] + 22, 0xFFFFFFFF);
       },
       "ZIP64 archives are not supported"},
      {"split over disks", [](std::string& z, const Layout& l) { put16(z, l.end + 4, 1); },
       "archives split over several disks are not supported"},
      {"entry on another disk", [](std::string& z, const Layout& l) { put16(z, l.central[1] + 34, 1); },
       "archives split over several disks are not supported"},
      {"directory beyond the end record",
       [](std::string& z, const Layout& l) { put32(z, l.end + 16, static_cast<std::uint32_t>(l.dirOffset + 1)); },
       "the central directory lies outside the archive"},
      {"directory larger than the archive",
       [](std::string& z, const Layout& l) { put32(z, l.end + 12, static_cast<std::uint32_t>(z.size())); },
       "the central directory lies outside the archive"},
      {"one entry more counted",
       [](std::string& z, const Layout& l) {
         // The directory holds two entries, so looking for a third runs past its end.
         put16(z, l.end + 8, 3);
         put16(z, l.end + 10, 3);
       },
       "central directory entry 3 is damaged"},
      {"one entry fewer counted",
       [](std::string& z, const Layout& l) {
         // Reading stops after the first entry while the stated directory size still covers both.
         put16(z, l.end + 8, 1);
         put16(z, l.end + 10, 1);
       },
       "the central directory's size does not match its entries"},
      {"directory size one short",
       [](std::string& z, const Layout& l) { put32(z, l.end + 12, static_cast<std::uint32_t>(l.dirSize - 1)); },
       "central directory entry 2 is damaged"},
      {"central signature broken", [](std::string& z, const Layout& l) { z[l.central[1]] ^= 1; },
       "central directory entry 2 is damaged"},
      {"name running past the directory", [](std::string& z, const Layout& l) { put16(z, l.central[1] + 28, 200); },
       "central directory entry 2 is damaged"},
      {"encrypted", [](std::string& z, const Layout& l) { z[l.central[0] + 8] |= 1; }, "entry a.txt is encrypted"},
      {"strongly encrypted", [](std::string& z, const Layout& l) { z[l.central[0] + 8] |= 0x40; },
       "entry a.txt is encrypted"},
      {"encrypted in the local header only", [](std::string& z, const Layout& l) { z[l.local[1] + 6] |= 1; },
       "entry b.txt is encrypted"},
      {"bzip2",
       [](std::string& z, const Layout& l) {
         // Both headers name the method, so that the answer concerns the method and not a
         // disagreement between them.
         put16(z, l.central[0] + 10, 12);
         put16(z, l.local[0] + 8, 12);
       },
       "entry a.txt: compression method 12 is not supported"},
      {"stored locally, deflated centrally", [](std::string& z, const Layout& l) { put16(z, l.local[0] + 8, 0); },
       "entry a.txt: local header does not match the central directory"},
      {"stored with two sizes",
       [](std::string& z, const Layout& l) {
         // Stored data is as long as its content, but this entry keeps the two sizes of its
         // deflated form.
         put16(z, l.central[0] + 10, 0);
         put16(z, l.local[0] + 8, 0);
       },
       "entry a.txt: stored, but its two sizes differ"},
      {"local CRC differs", [](std::string& z, const Layout& l) { z[l.local[1] + 14] ^= 1; },
       "entry b.txt: local header does not match the central directory"},
      {"local compressed size differs", [](std::string& z, const Layout& l) { z[l.local[1] + 18] ^= 1; },
       "entry b.txt: local header does not match the central directory"},
      {"local size differs", [](std::string& z, const Layout& l) { z[l.local[1] + 22] ^= 1; },
       "entry b.txt: local header does not match the central directory"},
      {"descriptor flag in the central directory only", [](std::string& z, const Layout& l) { z[l.central[0] + 8] |= 8; },
       "entry a.txt: local header does not match the central directory"},
      {"descriptor flag without a descriptor",
       [](std::string& z, const Layout& l) {
         // Bit 3 announces a descriptor after the data. Nothing was inserted there, and the bytes
         // that follow the last entry belong to the directory.
         z[l.central[1] + 8] |= 8;
         z[l.local[1] + 6] |= 8;
       },
       "entry b.txt: data descriptor is missing or does not match the central directory"},
      {"local header names another entry", [](std::string& z, const Layout& l) { patchName(z, l.local[0] + 30, "x.txt"); },
       "entry a.txt: local header names another entry"},
      {"central directory names another entry",
       [](std::string& z, const Layout& l) { patchName(z, l.central[0] + 46, "x.txt"); },
       "entry x.txt: local header names another entry"},
      {"two entries of one name",
       [](std::string& z, const Layout& l) {
         // Renamed in both headers; with only one changed, the name comparison would answer
         // instead of the duplicate check.
         patchName(z, l.central[1] + 46, "a.txt");
         patchName(z, l.local[1] + 30, "a.txt");
       },
       "duplicate entry a.txt"},
      {"local header past the data",
       [](std::string& z, const Layout& l) { put32(z, l.central[1] + 42, static_cast<std::uint32_t>(l.dirOffset)); },
       "entry b.txt: local header lies outside the archive"},
      {"local header offset into the data",
       [](std::string& z, const Layout& l) { put32(z, l.central[1] + 42, static_cast<std::uint32_t>(l.data[0])); },
       "entry b.txt: local header is missing"},
      {"local name running into the directory",
       [](std::string& z, const Layout& l) { put16(z, l.local[1] + 28, 0xFFFF); },
       "entry b.txt: local header lies outside the archive"},
      {"first entry's data over the second's header", both32(20, 18, 0, 8), "entries a.txt and b.txt overlap"},
      {"last entry's data into the directory", both32(20, 18, 1, 1), "entry b.txt: data lies outside the archive"},
  };
  const std::string base = sampleZip();
  // Taken once from the undamaged archive and shared by all cases.
  const Layout layout = ziptest::layoutOf(base);
  // The edits index entries 0 and 1 without checking.
  ASSERT_EQ(layout.central.size(), 2u);
  // The sample must read cleanly, so that every refusal below comes from its edit alone.
  ASSERT_TRUE(readAll(base));
  for (const Case& c : cases) {
    std::string z = base;
    c.edit(z, layout);
    // Only the directory is read: these faults have to be found without expanding an entry.
    auto d = readZipDirectory(z);
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().text, c.want) << c.name;
  }
}

TEST(ZipReader, RefusesEntriesCraftedBadly) {
  RawEntry zip64Extra = deflatedEntry("a.txt", kA);
  // Twelve bytes: id 1, which marks ZIP64, the length 8 and eight bytes of data. The length is
  // passed because the text is full of zero bytes.
  zip64Extra.extra = std::string("\x01\x00\x08\x00\0\0\0\0\0\0\0\0", 12);
  RawEntry lyingDescriptor = deflatedEntry("a.txt", kA);
  lyingDescriptor.descriptor = RawEntry::Descriptor::Signed;
  // With a single entry its descriptor ends right where the central directory begins, so the size
  // is found four bytes before the first central header.
  std::string zipLying = craftZip({lyingDescriptor});
  // The descriptor's last field, the size.
  zipLying[ziptest::layoutOf(zipLying).central[0] - 4] ^= 1;
  RawEntry storedLie = storedEntry("a.txt", kA);
  // The payload remains the whole text, so the entry claims to be stored and yet to have two
  // different lengths.
  storedLie.size = 3;

  struct Case {
    const char* name;
    std::string zip;
    const char* want;
  };
  // An entry without a name is reported by its position, counted from 1.
  const Case cases[] = {
      {"an entry without a name", craftZip({deflatedEntry("", kA)}), "central directory entry 1 has no name"},
      {"ZIP64 extra field", craftZip({zip64Extra}), "ZIP64 archives are not supported"},
      {"descriptor that disagrees", zipLying,
       "entry a.txt: data descriptor is missing or does not match the central directory"},
      {"stored with a size of its own", craftZip({storedLie}), "entry a.txt: stored, but its two sizes differ"},
  };
  for (const Case& c : cases) {
    auto d = readZipDirectory(c.zip);
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error().text, c.want) << c.name;
  }
}

// Entries whose directory is sound but whose content is not what it says.
TEST(ZipReader, RefusesEntriesThatDoNotExpandAsDeclared) {
  // Takes the entry by value and swaps the payload only. The CRC and size of the original content
  // stay, and the shared entry is left untouched for the other cases.
  auto withPayload = [](RawEntry e, std::string payload) {
    e.payload = std::move(payload);
    return e;
  };
  auto withSize = [](RawEntry e, std::uint32_t size) {
    e.size = size;
    return e;
  };
  auto withCrc = [](RawEntry e, std::uint32_t crc) {
    e.crc = crc;
    return e;
  };
  const RawEntry a = deflatedEntry("a.txt", kA);
  std::string flipped = a.payload;
  // One changed bit in the middle of a Deflate stream may break a code, shift the length or merely
  // alter the output, which is why this case accepts several messages.
  flipped[flipped.size() / 2] ^= 0x10;
  // 4 MiB of a single letter. Deflate gains at most about 1032 to 1, so roughly 4 KiB remain, and
  // the entry grows far beyond the 1 KiB it will declare.
  const std::string bomb(4 << 20, 'x');
  const RawEntry big = deflatedEntry("big.bin", bomb);

  struct Case {
    const char* name;
    RawEntry entry;
    std::size_t cap;
    std::vector<std::string> want;  // one of these
  };
  // The CRC covers the uncompressed content, so the stored entry can borrow it from the deflated
  // one. The two CRC cases flip the lowest and the highest bit, so a comparison of only part of
  // the value would be noticed. 0x7FFFFFFF is 2147483647, more than the few compressed bytes can
  // expand to.
  const Case cases[] = {
      {"a bit flipped in the data", withPayload(a, flipped), SIZE_MAX,
       {"a.txt: CRC mismatch", "a.txt: damaged Deflate data", "a.txt: inflates to", "a.txt: Deflate data ends early"}},
      {"CRC that lies", withCrc(a, a.crc ^ 1), SIZE_MAX, {"a.txt: CRC mismatch"}},
      {"stored with a CRC that lies", withCrc(storedEntry("a.txt", kA), a.crc ^ 0x80000000u), SIZE_MAX,
       {"a.txt: CRC mismatch"}},
      {"4 MiB declared as 1 KiB", withSize(big, 1024), SIZE_MAX, {"big.bin: inflates to more than its declared size"}},
      {"declared one byte short", withSize(a, a.size - 1), SIZE_MAX, {"a.txt: inflates to more than its declared size"}},
      {"declared one byte long", withSize(a, a.size + 1), SIZE_MAX, {"a.txt: inflates to less than its declared size"}},
      {"declared beyond what Deflate can give", withSize(a, 0x7FFFFFFF), SIZE_MAX,
       {"a.txt: declared size 2147483647 cannot come from " + std::to_string(a.payload.size()) + " compressed bytes"}},
      {"compressed bytes cut short", withPayload(a, a.payload.substr(0, a.payload.size() - 8)), SIZE_MAX,
       {"a.txt: Deflate data ends early"}},
      {"bytes after the Deflate data", withPayload(a, a.payload + "junk"), SIZE_MAX,
       {"a.txt: bytes after the end of its Deflate data"}},
      {"not Deflate data", withPayload(a, std::string(64, '\xff')), SIZE_MAX, {"a.txt: damaged Deflate data"}},
      {"larger than the cap", a, kA.size() - 1,
       {"a.txt: " + std::to_string(kA.size()) + " bytes, more than the " + std::to_string(kA.size() - 1) +
        " an entry may hold"}},
  };
  for (const Case& c : cases) {
    const std::string zip = craftZip({c.entry});
    auto d = readZipDirectory(zip);
    // The directory has to pass: these lies concern the content, and the point is that
    // readZipEntry is the one to find them.
    ASSERT_TRUE(d) << c.name << ": " << d.error().text;
    auto data = readZipEntry(zip, d->at(0), c.cap);
    ASSERT_FALSE(data) << c.name;
    bool matched = false;
    // Compares beginnings only, so a case need not spell out figures that end a message.
    for (const std::string& w : c.want) matched = matched || data.error().text.starts_with(w);
    EXPECT_TRUE(matched) << c.name << ": " << data.error().text;
  }
}

TEST(ZipReader, TakesAnEntryExactlyAtTheCap) {
  const std::string zip = sampleZip();
  auto d = readZipDirectory(zip);
  ASSERT_TRUE(d);
  // The limit is inclusive; the table above shows the refusal at one byte less.
  auto data = readZipEntry(zip, d->at(0), kA.size());
  ASSERT_TRUE(data) << data.error().text;
  EXPECT_EQ(*data, kA);
}

// A file read where the reader looks and no further: the same entries as
// in memory, within a budget that a listing sets far below the file.
TEST(ZipReader, ReadsAFileOnlyWhereItLooks) {
  norvane::testing::TempDir dir;
  // 2 MiB that do not compress, so the entry in the archive is itself many times the first budget.
  const std::string big = randomBytes(2 << 20, 11);
  // The large entry comes last and lies between the small one and the directory, so a reader
  // working straight through the file would exhaust the budget.
  const std::string zip = ziptest::zipOf({{"small.txt", kB}, {"big.bin", big}});
  // A space and a letter outside ASCII check that the path reaches the file system intact.
  const std::string path = dir.file("archive é.zip");
  norvane::testing::writeFileBytes(path, zip);

  // 128 KiB are the 131072 bytes named in the refusal below. The listing and the small entry have
  // to fit in them together, as both use this one handle.
  auto file = FileZip::Open(path, 128 << 10);
  ASSERT_TRUE(file) << file.error().text;
  auto entries = readZipDirectory(**file);
  ASSERT_TRUE(entries) << entries.error().text;
  auto inMemory = readZipDirectory(zip);
  ASSERT_TRUE(inMemory);
  ASSERT_EQ(entries->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*entries)[i].name, (*inMemory)[i].name);
    // Offsets count from the start of the archive, whichever way it is read.
    EXPECT_EQ((*entries)[i].dataOffset, (*inMemory)[i].dataOffset);
  }
  auto small = readZipEntry(**file, entries->at(0), 1 << 10);
  ASSERT_TRUE(small) << small.error().text;
  EXPECT_EQ(*small, kB);
  // The cap is wide open here, so it is the budget that refuses.
  auto refused = readZipEntry(**file, entries->at(1), SIZE_MAX);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "reads more than 131072 bytes of " + path);

  // A second handle with a budget of its own, roomy enough for the 2 MiB entry and the directory.
  auto roomy = FileZip::Open(path, 4 << 20);
  ASSERT_TRUE(roomy);
  auto all = readZipDirectory(**roomy);
  ASSERT_TRUE(all);
  auto whole = readZipEntry(**roomy, all->at(1), SIZE_MAX);
  ASSERT_TRUE(whole) << whole.error().text;
  EXPECT_EQ(*whole, big);

  // A file cut short after it was opened reads as damaged, never as zeros.
  auto cut = FileZip::Open(path, 4 << 20);
  ASSERT_TRUE(cut);
  // Half the length cuts off the end record and the directory while the handle is already open, so
  // what it learnt about the file on opening no longer holds.
  std::filesystem::resize_file(norvane::testing::utf8Path(path), zip.size() / 2);
  auto gone = readZipDirectory(**cut);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text, "read " + path + ": the file ends early");

  auto missing = FileZip::Open(dir.file("missing.zip"), 1 << 20);
  ASSERT_FALSE(missing);
  // The rest of the message is not compared but printed on failure.
  EXPECT_TRUE(missing.error().text.starts_with("open " + dir.file("missing.zip") + ": ")) << missing.error().text;
}

// Compressed data longer than any entry within the cap can take is
// refused before it is read or inflated.
TEST(ZipReader, RefusesCompressedDataLongerThanTheCapCanNeed) {
  // 64 KiB of noise stay about as long when deflated, far more than an entry of 4096 bytes can
  // need.
  const RawEntry noise = deflatedEntry("noise.bin", randomBytes(64 << 10, 5));
  auto declaredSmall = noise;
  // 100 bytes are below both caps used here, so the cap on the declared size cannot be what
  // refuses the entry.
  declaredSmall.size = 100;
  const std::string zip = craftZip({declaredSmall});
  auto d = readZipDirectory(zip);
  ASSERT_TRUE(d);
  auto data = readZipEntry(zip, d->at(0), 4096);
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().text, "noise.bin: " + std::to_string(noise.payload.size()) +
                                   " compressed bytes, more than an entry of at most 4096 bytes takes");
  // Within the cap the same lie is found as it inflates.
  auto inflated = readZipEntry(zip, d->at(0), 1 << 20);
  // A cap of 1 MiB lets the compressed length through, which leaves the false size to be found
  // while inflating.
  ASSERT_FALSE(inflated);
  EXPECT_EQ(inflated.error().text, "noise.bin: inflates to more than its declared size");
}

}  // namespace
}  // namespace norvane::backup
