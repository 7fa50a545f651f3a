/*
 * Checks the archives that ZipWriter emits through a ByteSink, with FileSink for real files and
 * MemorySink for bytes that can be inspected or refused. An archive is made by adding entries and
 * then calling finish(), which writes the central directory and the end record. The results are
 * read back by unzip and Python, compared field by field with the ZIP layout, and cut off at
 * chosen bytes to see how a sink failure is reported. The writer's refusals after a failure or
 * after finish() are covered too.
 */
#include "backup/zip_writer.h"

#include <gtest/gtest.h>

#include <random>

#include "support/archive_readers.h"
#include "crypto/primitives.h"
#include "support/temp_dir.h"
#include "support/zip_fixtures.h"

namespace norvane::backup {
namespace {

// The same form in which Python reports its digests, so the two can be compared as text.
std::string hexSha256(std::string_view data) {
  const crypto::Digest d = crypto::sha256(data);
  return crypto::toHex(d);
}

// A fixed seed gives the same bytes on every run.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// Collects what the writer emits; can be told to refuse from a byte on.
class MemorySink : public ByteSink {
 public:
  // The limit is the number of bytes the sink can hold; the default is out of reach for these
  // archives.
  explicit MemorySink(std::size_t failFrom = SIZE_MAX) : failFrom_(failFrom) {}
  Status write(std::string_view bytes) override {
    // Counted before the limit is checked, so a refused attempt is visible to the tests as well.
    ++writes;
    // A write that would cross the limit is refused whole. With a limit of 41 and 39 bytes held,
    // three more are turned away and the 39 remain.
    if (bytes_.size() + bytes.size() > failFrom_) return err("No space left on device");
    bytes_.append(bytes);
    return {};
  }
  const std::string& bytes() const { return bytes_; }
  int writes = 0;

 private:
  std::size_t failFrom_;
  std::string bytes_;
};

struct Entry {
  std::string name;
  std::string data;
};

// The order matters: the test with unzip and Python takes the entry at index 3 for the text that
// compresses.
std::vector<Entry> sampleEntries() {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "{\"reference\":\"TR-" + std::to_string(i) + "\"},";
  return {
      {"meta.json", "{\"format\":\"norvane-backup\"}\n"},
      {"empty.bin", ""},
      {"bytes.bin", allBytes},
      {"data.bin", text},
      {"random.bin", randomBytes(300000, 7)},  // does not compress: stored larger than it is
      {"dossier/réparations.txt", "é\xd8\xb9"},
  };
}

std::string writeSample(const testing::TempDir& dir, const std::vector<Entry>& entries) {
  const std::string path = dir.file("sample.zip");
  FileSink sink(path);
  EXPECT_TRUE(sink.open()) << sink.open().error().text;
  ZipWriter zip(sink);
  for (const Entry& e : entries) EXPECT_TRUE(zip.add(e.name, e.data)) << e.name;
  // Without finish() there is no directory, and the tools would not recognize the file as an
  // archive. close() comes after it, so the whole file is there before its path is handed out.
  EXPECT_TRUE(zip.finish());
  EXPECT_TRUE(sink.close());
  return path;
}

TEST(ZipWriter, ArchiveIsReadWholeByUnzipAndPython) {
  testing::TempDir dir;
  const auto entries = sampleEntries();
  const std::string path = writeSample(dir, entries);

  auto unzip = archivetest::unzipTest(path);
  EXPECT_EQ(unzip.exitCode, 0) << unzip.out << unzip.err;
  EXPECT_NE(unzip.out.find("No errors detected"), std::string::npos) << unzip.out;

  auto info = archivetest::pythonZipInfo(path);
  // Null means that Python found no entry whose content fails its CRC.
  EXPECT_TRUE(info["bad"].is_null()) << info["bad"];
  ASSERT_EQ(info["entries"].size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& got = info["entries"][i];
    const Entry& want = entries[i];
    EXPECT_EQ(got["name"], want.name) << "entry " << i;
    EXPECT_EQ(got["method"], 8) << want.name;
    // Date and time fields of zero read as year 1980, month 0, day 0: the archive carries no clock
    // time.
    EXPECT_EQ(got["date"], nlohmann::ordered_json::parse("[1980,0,0,0,0,0]")) << want.name;
    EXPECT_EQ(got["size"], want.data.size()) << want.name;
    EXPECT_EQ(got["sha256"], hexSha256(want.data)) << want.name;
    // Names outside ASCII are marked as UTF-8; ASCII ones carry no flag.
    const bool ascii = std::all_of(want.name.begin(), want.name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_EQ(got["flags"], ascii ? 0 : 0x800) << want.name;
  }
  // Text that repeats compresses.
  EXPECT_LT(info["entries"][3]["compressed"].get<std::size_t>(), entries[3].data.size() / 5);
}

TEST(ZipWriter, AnArchiveWithoutEntriesIsValid) {
  MemorySink sink;
  ZipWriter zip(sink);
  // Finishing without a single add() is allowed.
  ASSERT_TRUE(zip.finish());
  // Nothing but the 22-byte end record.
  ASSERT_EQ(sink.bytes().size(), 22u);
  EXPECT_EQ(sink.bytes().substr(0, 4), std::string("PK\x05\x06", 4));
  testing::TempDir dir;
  norvane::testing::writeFileBytes(dir.file("empty.zip"), sink.bytes());
  auto info = archivetest::pythonZipInfo(dir.file("empty.zip"));
  EXPECT_TRUE(info["entries"].empty());
}

TEST(ZipWriter, LayoutIsLocalEntriesThenDirectoryThenEndRecord) {
  MemorySink sink;
  ZipWriter zip(sink);
  ASSERT_TRUE(zip.add("a.txt", "hello hello hello"));
  ASSERT_TRUE(zip.add("b.txt", ""));
  ASSERT_TRUE(zip.finish());
  const std::string& b = sink.bytes();
  // ZIP numbers are little-endian: the bytes 50 4b give 0x4b50. The casts keep a byte of 0x80 or
  // more from turning negative before it is combined.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };

  ASSERT_EQ(u32(0), 0x04034b50u);
  EXPECT_EQ(u16(4), 20u);  // version needed
  EXPECT_EQ(u16(8), 8u);   // Deflate
  EXPECT_EQ(u32(10), 0u);  // time and date
  EXPECT_EQ(u32(14), crc32Of("hello hello hello"));
  EXPECT_EQ(u32(14), 0xe5f98880U);  // Python's zlib.crc32 of that text
  const std::uint32_t packed = u32(18);
  EXPECT_EQ(u32(22), 17u);
  EXPECT_EQ(u16(26), 5u);
  EXPECT_EQ(b.substr(30, 5), "a.txt");
  // The data starts at 35: 30 bytes of fixed header and 5 of name.
  EXPECT_EQ(ziptest::inflateRaw(b.substr(35, packed)), "hello hello hello");

  // The end record is 22 bytes long when the archive has no comment.
  const std::size_t end = b.size() - 22;
  ASSERT_EQ(u32(end), 0x06054b50u);
  EXPECT_EQ(u16(end + 8), 2u);
  EXPECT_EQ(u16(end + 10), 2u);
  const std::uint32_t dirSize = u32(end + 12), dirAt = u32(end + 16);
  // The directory ends exactly where the end record begins.
  EXPECT_EQ(dirAt + dirSize, end);
  EXPECT_EQ(u32(dirAt), 0x02014b50u);
  EXPECT_EQ(u32(dirAt + 12), 0u);  // time and date in the directory too
  EXPECT_EQ(u32(dirAt + 42), 0u);  // first entry at the start
}

TEST(ZipWriter, KnownChecksums) {
  EXPECT_EQ(crc32Of(""), 0u);
  // The usual check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc32Of("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(ZipWriter, DeflateRoundTrips) {
  for (const Entry& e : sampleEntries()) {
    auto packed = deflateRaw(e.data);
    ASSERT_TRUE(packed) << e.name;
    // Decoded by the test support code; the samples include empty and incompressible input.
    EXPECT_EQ(ziptest::inflateRaw(*packed), e.data) << e.name;
  }
}

TEST(ZipWriter, ASinkFailureIsReturnedAndEndsTheArchive) {
  // Fail inside the first header, inside the first entry's data, inside
  // the second entry, and inside the central directory.
  MemorySink full;
  {
    // A run without a limit measures the archive, so that the late failures can be placed by
    // counting back from its end.
    ZipWriter zip(full);
    ASSERT_TRUE(zip.add("meta.json", "{}\n"));
    ASSERT_TRUE(zip.add("data.bin", std::string(5000, 'x')));
    ASSERT_TRUE(zip.finish());
  }
  const std::size_t total = full.bytes().size();
  struct Case {
    const char* name;
    std::size_t failFrom;
    bool addsOk, finishOk;
  };
  // The first header takes 30 + 9 = 39 bytes, so 10 falls inside it and 41 in the data after it.
  // The end record takes 22, so 30 before the end is still in the directory and 5 before the end
  // is in the end record.
  const Case cases[] = {
      {"first header", 10, false, false},
      {"first data", 41, false, false},
      {"second entry", 60, false, false},
      {"central directory", total - 30, true, false},
      {"end record", total - 5, true, false},
  };
  for (const Case& c : cases) {
    MemorySink sink(c.failFrom);
    ZipWriter zip(sink);
    Status a = zip.add("meta.json", "{}\n");
    // The second entry is tried only if the first went in; the placeholder error is not compared,
    // since the first one's is used then.
    Status b = a ? zip.add("data.bin", std::string(5000, 'x')) : Status(err("skipped"));
    EXPECT_EQ(a && b, c.addsOk) << c.name;
    if (!(a && b)) {
      EXPECT_EQ((a ? b.error() : a.error()).text, "No space left on device") << c.name;
    }
    Status f = zip.finish();
    // finish() is called after a failed add() as well and must fail too.
    EXPECT_EQ(bool(f), c.finishOk) << c.name;
    if (!c.addsOk) {
      // Nothing more is written once an entry failed.
      const int writes = sink.writes;
      EXPECT_FALSE(zip.add("late", "x")) << c.name;
      // An unchanged count shows that the sink was not even asked.
      EXPECT_EQ(sink.writes, writes) << c.name;
    } else {
      // Both entries went in, so finish() is the first to meet the full sink and has to pass its
      // error on.
      EXPECT_EQ(f.error().text, "No space left on device") << c.name;
    }
  }
}

TEST(ZipWriter, NothingCanBeAddedAfterFinish) {
  MemorySink sink;
  ZipWriter zip(sink);
  ASSERT_TRUE(zip.add("a", "1"));
  ASSERT_TRUE(zip.finish());
  EXPECT_FALSE(zip.add("b", "2"));
  // A second finish() is an error too, so an archive is closed exactly once.
  EXPECT_FALSE(zip.finish());
}

TEST(ZipWriter, FileSinkReportsTheSystemsError) {
  testing::TempDir dir;
  FileSink missingFolder(dir.file("no/such/folder/x.zip"));
  ASSERT_FALSE(missingFolder.open());
  EXPECT_NE(missingFolder.open().error().text.find("No such file or directory"), std::string::npos)
      << missingFolder.open().error().text;
  // Writing to a sink that did not open is reported as an error.
  EXPECT_FALSE(missingFolder.write("x"));

  FileSink ok(dir.file("x.zip"));
  ASSERT_TRUE(ok.open());
  ASSERT_TRUE(ok.write("abc"));
  ASSERT_TRUE(ok.close());
  EXPECT_EQ(norvane::testing::readFileBytes(dir.file("x.zip")), "abc");
  // A closed sink refuses further bytes.
  EXPECT_FALSE(ok.write("more"));
}

}  // namespace
}  // namespace norvane::backup
