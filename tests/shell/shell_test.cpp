// The shell's own pieces that need no display: its texts, the web view's
// profile folder and the icon compiled into the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "shell/start_messages.h"
#include "shell/web_data_folder.h"
#include "shell/window_icon.h"

namespace norvane::shell {
namespace {

// Splits at every newline and keeps empty pieces, so n newlines give n + 1 entries: "a\n\nb" gives
// "a", "" and "b", and an empty text gives one empty entry. A newline at the very end would add a
// last empty entry, so the count of five below also rules out a trailing one.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

TEST(ShellMessages, AStartFailureShowsTheErrorBelowAnEmptyLine) {
  EXPECT_EQ(startFailureMessage("file is not a database"),
            "Impossible de démarrer Norvane Software.\n\nfile is not a database");
  // With no error text the fixed sentence and the empty line stay, so the message ends in two
  // newlines.
  EXPECT_EQ(startFailureMessage(""), "Impossible de démarrer Norvane Software.\n\n");
}

TEST(ShellMessages, TheMissingWebViewMessageHasFiveLinesWithTheDownloadAddress) {
  struct Case {
    const char* platform;
    std::string_view text;
    std::string first;
  };
  // Both texts are checked on every platform; only the choice of kWebViewMissing further down
  // depends on the build.
  const Case cases[] = {
      {"Windows", kWebView2Missing, "Le composant Microsoft Edge WebView2 est introuvable."},
      {"Linux", kWebKitGtkMissing, "Le composant WebKitGTK est introuvable ou ne peut pas démarrer."},
  };
  for (const Case& c : cases) {
    auto l = lines(c.text);
    ASSERT_EQ(l.size(), 5u) << c.platform;
    EXPECT_EQ(l[0], c.first) << c.platform;
    EXPECT_EQ(l[1], "") << c.platform;
    EXPECT_EQ(l[2], "Installez-le depuis :") << c.platform;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the address is left open.
    EXPECT_EQ(l[3].rfind("https://", 0), 0u) << c.platform << ": " << l[3];
    EXPECT_EQ(l[4], "puis relancez Norvane Software.") << c.platform;
  }
#if defined(_WIN32)
  EXPECT_EQ(kWebViewMissing, kWebView2Missing);
#else
  EXPECT_EQ(kWebViewMissing, kWebKitGtkMissing);
#endif
}

// Both folders are passed in as arguments, so the cases need no change to the environment. An
// empty first folder selects the second, and a separator already at the end is not doubled:
// "/data/" gives "/data/Norvane Software/WebView2".
TEST(ShellWebViewFolder, LocalAppDataElseTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::string localAppData, temp, want;
  };
  const Case cases[] = {
#if defined(_WIN32)
      {"LOCALAPPDATA set", "C:\\Users\\u\\AppData\\Local", "C:\\Temp",
       "C:\\Users\\u\\AppData\\Local\\Norvane Software\\WebView2"},
      {"LOCALAPPDATA empty", "", "D:\\Temp", "D:\\Temp\\Norvane Software\\WebView2"},
      {"trailing separator", "D:\\data\\", "C:\\Temp", "D:\\data\\Norvane Software\\WebView2"},
#else
      {"LOCALAPPDATA set", "/home/u/AppData/Local", "/tmp", "/home/u/AppData/Local/Norvane Software/WebView2"},
      {"LOCALAPPDATA empty", "", "/var/tmp", "/var/tmp/Norvane Software/WebView2"},
      {"trailing separator", "/data/", "/tmp", "/data/Norvane Software/WebView2"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(webViewDataFolder(c.localAppData, c.temp), c.want) << c.name;
}

// Width and height from a PNG's header chunk, or 0 when it is not one.
std::pair<std::uint32_t, std::uint32_t> pngSize(std::span<const unsigned char> png) {
  static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the 8 of the signature plus a whole IHDR chunk: 4 length, 4 type, 13 data, 4
  // checksum. The size test has to come first, because the comparisons and reads after it go as
  // far as byte 23.
  if (png.size() < 33 || !std::equal(std::begin(signature), std::end(signature), png.begin())) return {0, 0};
  if (!std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) return {0, 0};
  // PNG stores numbers with the highest byte first: 00 00 01 00 is 256. Each byte is widened to 32
  // unsigned bits before the shift, since a plain unsigned char would become a signed int and
  // could overflow at 24 bits.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
           std::uint32_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

TEST(ShellIcon, TheProgramCarriesItsIconAtEverySizeItShows) {
  const auto& icons = windowIconPngs();
  // The order counts: image i is compared with entry i. The count is asserted first so that the
  // loop cannot index past this array.
  const std::uint32_t sizes[] = {16, 32, 48, 64, 128, 256};
  ASSERT_EQ(icons.size(), std::size(sizes));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    auto [w, h] = pngSize(icons[i]);
    EXPECT_EQ(w, sizes[i]) << "image " << i;
    EXPECT_EQ(h, sizes[i]) << "image " << i;
    // The file ends with its IEND chunk: the whole image was compiled in.
    ASSERT_GE(icons[i].size(), 12u);
    // IEND carries no data, so it takes the last 12 bytes: 4 length, 4 type, 4 checksum. Its type
    // therefore sits from 8 to 4 bytes before the end, and the size check above keeps those
    // positions inside the image.
    EXPECT_TRUE(std::equal(icons[i].end() - 8, icons[i].end() - 4, "IEND")) << "image " << i;
  }
}

}  // namespace
}  // namespace norvane::shell
