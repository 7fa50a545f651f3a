#include "store/database_file.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "crypto/encrypting_vfs.h"
#include "crypto/primitives.h"
#include "platform/utf8_path.h"

namespace norvane::store {
namespace {

namespace fs = std::filesystem;

constexpr char kSqliteHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes

// Size of a file, 0 when it is missing; -1 when it exists but cannot be
// looked at.
std::intmax_t sizeOf(const std::string& path) {
  std::error_code ec;
  const fs::path p = platform::utf8Path(path);
  const auto st = fs::status(p, ec);
  if (ec) return st.type() == fs::file_type::not_found ? 0 : -1;
  if (st.type() == fs::file_type::not_found) return 0;
  if (st.type() != fs::file_type::regular) return -1;
  const auto size = fs::file_size(p, ec);
  return ec ? -1 : static_cast<std::intmax_t>(size);
}

}  // namespace

DatabaseFileProbe probeDatabaseFile(const std::string& path, const std::string& hexKey) {
  const std::intmax_t size = sizeOf(path);
  if (size < 0) return {DatabaseFile::kUnreadable, {}};
  if (size == 0) {
    // SQLite deletes the log of an empty database: one with content means
    // the database file itself went missing, and that log may be all there is.
    for (const char* suffix : {"-wal", "-journal"})
      if (sizeOf(path + suffix) != 0) return {DatabaseFile::kJournalWithoutData, path + suffix};
    return {DatabaseFile::kNew, {}};
  }
  if (size < crypto::kVfsBlockSize) return {DatabaseFile::kUnreadable, {}};

  alignas(16) std::array<std::uint8_t, crypto::kVfsBlockSize> block{};
  {
    std::ifstream in(platform::utf8Path(path), std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(block.data()), block.size())) return {DatabaseFile::kUnreadable, {}};
  }
  const bool deciphered = crypto::decipherFirstBlock(block, hexKey);
  // Adiantum turns a wrong key into 4096 unpredictable bytes: sixteen of
  // them matching the header by chance is out of reach.
  const bool ours = deciphered && std::memcmp(block.data(), kSqliteHeader, sizeof kSqliteHeader) == 0;
  crypto::wipe(block.data(), block.size());
  return {ours ? DatabaseFile::kOurs : DatabaseFile::kUnreadable, {}};
}

}  // namespace norvane::store
