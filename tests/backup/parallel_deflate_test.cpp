#include "backup/parallel_deflate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/zip_fixtures.h"

namespace norvane::backup {
namespace {

std::string inflateAll(const DeflatedEntry& e) {
  std::string packed;
  for (const std::string& p : e.pieces) packed += p;
  EXPECT_EQ(packed.size(), e.compressed);
  return ziptest::inflateRaw(packed);
}

// Records alike but not equal, as a shop's repairs are.
std::string records(std::size_t bytes, unsigned seed) {
  std::mt19937 gen(seed);
  const char* devices[] = {"Galaxy A52", "iPhone 12", "Redmi Note 11", "Pixel 7"};
  std::string s;
  while (s.size() < bytes)
    s += "{\"id\":\"" + std::to_string(gen()) + "\",\"deviceModel\":\"" + devices[gen() % 4] +
         "\",\"price\":" + std::to_string(gen() % 100000) + "},";
  s.resize(bytes);
  return s;
}

TEST(ParallelDeflate, OneValidStreamWithTheTextsCrcWhateverTheCut) {
  struct Case { std::size_t bytes; std::size_t chunk; unsigned workers; std::size_t appendBy; };
  const Case cases[] = {
      {0, 32 << 10, 1, 1},             // nothing at all
      {100, 32 << 10, 3, 7},           // less than one chunk
      {64 << 10, 32 << 10, 2, 1000},   // exactly two chunks
      {300000, 32 << 10, 4, 4096},     // many chunks, appended in small pieces
      {300000, 1 << 20, 4, 300000},    // one piece, one chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in chunks of " + std::to_string(c.chunk));
    const std::string text = records(c.bytes, 7);
    ParallelDeflate deflate(c.workers, c.chunk);
    for (std::size_t at = 0; at < text.size(); at += c.appendBy) deflate.append(std::string_view(text).substr(at, c.appendBy));
    auto e = deflate.finish();
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_EQ(e->size, text.size());
    EXPECT_EQ(e->crc, crc32Of(text));
    EXPECT_EQ(inflateAll(*e), text);
  }
}

// Each chunk starts from the text before it: the chunked stream is hardly
// larger than one stream over the whole text, at the same level.
TEST(ParallelDeflate, ChunksCompressAsWellAsOneStream) {
  const std::string text = records(2 << 20, 11);
  ParallelDeflate deflate(4, 32 << 10);
  deflate.append(text);
  auto e = deflate.finish();
  ASSERT_TRUE(e);
  auto one = deflateRaw(text);
  ASSERT_TRUE(one);
  EXPECT_LT(static_cast<double>(e->compressed), static_cast<double>(one->size()) * 1.01)
      << e->compressed << " against " << one->size();
}

}  // namespace
}  // namespace norvane::backup
