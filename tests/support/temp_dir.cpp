/*
 * Makes a private folder for a test, removes it afterwards, and reads and writes whole files as
 * raw bytes. The constructor either owns a folder it created itself or throws, so the destructor
 * does not remove one that was there before.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace norvane::testing {

TempDir::TempDir() {
  // A random name, taken only when create_directory made it: portable
  // where mkdtemp is not.
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device seed;
  std::mt19937_64 pick(seed());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "norvane-test-";
    for (int i = 0; i < 10; ++i) name += digits[pick() % 36];
    std::error_code ec;
    // An existing folder of that name gives false with ec clear, and the loop tries another name.
    // A real error, such as a missing base folder, sets ec and ends the loop, since a new name
    // would not help.
    if (std::filesystem::create_directory(base / name, ec)) {
      path_ = base / name;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
      return;
    }
    if (ec) break;
  }
  throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the folder; without them its entries could not be
  // removed. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string readFileBytes(const std::string& path) {
  // Binary mode here and in writeFileBytes keeps line ends as they are on Windows.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace norvane::testing
