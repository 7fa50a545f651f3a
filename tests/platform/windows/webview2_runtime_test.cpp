// Finding the WebView2 runtime from the updater's registry values, against
// registry roots and install folders each case builds for itself; and
// loading its creation function.
#include <gtest/gtest.h>

#include <optional>

#include "platform/windows/webview2_runtime.h"
#include "support/temp_dir.h"
#include "support/windows/webview2_fixture.h"

namespace norvane {
namespace {

namespace wv = platform::webview2;
using testing::ScratchRoots;

TEST(WebView2Version, ParsesFourNumbersOnly) {
  // An empty `want` means the text must be refused. The whole text has to match, so a space at
  // either end is an error, and 99999999999 is refused because it does not fit in 32 bits.
  struct Case {
    const wchar_t* text;
    std::optional<wv::Version> want;
  } cases[] = {
      {L"120.0.2210.91", wv::Version{120, 0, 2210, 91}},
      {L"0.0.0.0", wv::Version{0, 0, 0, 0}},
      {L"86.0.616.0", wv::Version{86, 0, 616, 0}},
      {L"1.2.3", std::nullopt},
      {L"1.2.3.4.5", std::nullopt},
      {L"1..3.4", std::nullopt},
      {L" 1.2.3.4", std::nullopt},
      {L"1.2.3.4 ", std::nullopt},
      {L"1.2.3.-4", std::nullopt},
      {L"99999999999.0.0.0", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(wv::parseVersion(c.text), c.want) << platform::win::narrow(c.text);
  // The third number decides: 615 is less than 616, so the 99 after it no longer counts.
  EXPECT_LT(wv::Version({86, 0, 615, 99}), wv::kMinimumVersion);
  // Compared as text, "100" would sort before "86" and new runtimes would be taken for too old.
  EXPECT_LT(wv::kMinimumVersion, wv::Version({100, 0, 0, 0}));  // numbers, not text
}

// One root's registry contents; null leaves a value out.
struct Install {
  const wchar_t* pv = nullptr;          // under Clients
  const wchar_t* statePv = nullptr;     // under ClientState
  const wchar_t* folder = nullptr;      // the version folder's name, for EBWebView
  bool library = true;                  // EmbeddedBrowserWebView.dll is there
  const wchar_t* folderSuffix = L"";    // appended to the recorded folder
};

void apply(HKEY root, const Install& in, const std::filesystem::path& base) {
  // The flag picks the key: false writes under Clients, true under ClientState.
  if (in.pv) testing::setUpdaterValue(root, false, L"pv", in.pv);
  if (in.statePv) testing::setUpdaterValue(root, true, L"pv", in.statePv);
  // No folder name means no EBWebView value at all, which is how a case gets an installation
  // without a recorded folder.
  if (!in.folder) return;
  std::filesystem::path folder = base / in.folder;
  // Both branches build the same directories. They differ only in the library, so a failure of the
  // second kind can come from nothing else.
  if (in.library)
    folder = testing::makeInstall(base, in.folder);
  else
    std::filesystem::create_directories(folder / "EBWebView" / "x64");
  // The suffix goes only into the registry value. The folder on disk keeps its plain name.
  testing::setUpdaterValue(root, true, L"EBWebView", folder.wstring() + in.folderSuffix);
}

TEST(WebView2Runtime, FoundFromEitherRootInOrder) {
  // The aggregates leave out trailing fields, so {} is a root with nothing in it, and {pv} alone
  // has a version but no folder. `error` needs to be only a part of the message.
  struct Case {
    const char* name;
    Install machine;
    Install user;
    const char* found;  // "machine", "user", or null for an error
    const char* error = "";
    const wchar_t* version = L"";
  } cases[] = {
      {"no runtime anywhere", {}, {}, nullptr, "the WebView2 runtime is not installed"},
      {"pv 0.0.0.0 machine-wide hides nothing per user",
       {L"0.0.0.0", nullptr, L"120.0.2210.91"}, {L"120.0.2210.91", nullptr, L"120.0.2210.91"}, "user", "",
       L"120.0.2210.91"},
      {"machine-wide comes first",
       {L"121.0.2277.83", nullptr, L"121.0.2277.83"}, {L"120.0.2210.91", nullptr, L"120.0.2210.91"}, "machine", "",
       L"121.0.2277.83"},
      {"below the minimum", {L"85.0.564.44", nullptr, L"85.0.564.44"}, {}, nullptr,
       "the machine-wide WebView2 runtime 85.0.564.44 is older than 86.0.616.0"},
      {"the minimum itself", {L"86.0.616.0", nullptr, L"86.0.616.0"}, {}, "machine", "", L"86.0.616.0"},
      {"too old machine-wide, usable per user",
       {L"80.0.361.111", nullptr, L"80.0.361.111"}, {L"131.0.2903.146", nullptr, L"131.0.2903.146"}, "user", "",
       L"131.0.2903.146"},
      {"a folder without the library", {L"120.0.2210.91", nullptr, L"120.0.2210.91", false}, {}, nullptr,
       "EmbeddedBrowserWebView.dll"},
      {"pv only under ClientState", {nullptr, L"120.0.2210.91", L"120.0.2210.91"}, {}, "machine", "",
       L"120.0.2210.91"},
      {"empty pv", {L"", nullptr, L"120.0.2210.91"}, {}, nullptr, "is not installed"},
      {"pv not a version", {L"latest", nullptr, L"120.0.2210.91"}, {}, nullptr, "is not installed"},
      {"installed without a recorded folder", {L"120.0.2210.91"}, {}, nullptr,
       "the machine-wide WebView2 runtime has no recorded folder"},
      {"a folder named by no version", {L"120.0.2210.91", nullptr, L"current"}, {}, nullptr, "names no version"},
      {"a trailing separator", {L"120.0.2210.91", nullptr, L"120.0.2210.91", true, L"\\"}, {}, "machine", "",
       L"120.0.2210.91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Roots and folder are made anew for each case, so no value or file of one case can be found
    // by the next.
    ScratchRoots scratch;
    testing::TempDir dir;
    // Each root installs below a directory of its own, so the path that is found tells which root
    // it came from even when both hold the same version.
    apply(scratch.machine(), c.machine, dir.path() / "machine");
    apply(scratch.user(), c.user, dir.path() / "user");
    auto found = wv::findRuntime(scratch.roots());
    if (!c.found) {
      ASSERT_FALSE(found.has_value());
      EXPECT_NE(found.error().find(c.error), std::string::npos) << found.error();
      // The library's name alone would also fit a message about some other trouble with the file,
      // so the start of the sentence is checked as well.
      if (std::string_view(c.error) == "EmbeddedBrowserWebView.dll") {
        EXPECT_NE(found.error().find("the machine-wide WebView2 runtime has no"), std::string::npos);
      }
      // A failed search holds no runtime, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(found.has_value()) << found.error();
    // Built without the suffix: for the case with the trailing separator, the search must give the
    // folder back without it. For "machine-wide comes first" this is machine/121.0.2277.83 below
    // the temporary folder.
    const std::filesystem::path folder = dir.path() / c.found / c.version;
    EXPECT_EQ(found->versionFolder, folder.wstring());
    // Both sides are optional or convert to one, so a version that failed to parse could not pass
    // for the one found.
    EXPECT_EQ(found->version, wv::parseVersion(c.version));
    EXPECT_EQ(found->library, folder.wstring() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  }
}

TEST(WebView2Runtime, LoadsOnlyALibraryWithTheCreationFunction) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    // The file that makeInstall puts in place as the runtime's library. An empty path stands for
    // the case of an empty file.
    std::filesystem::path library;
    const char* error;  // null when it loads
  } cases[] = {
      {"an empty file", {}, "cannot be loaded"},
      {"a library without the function", testing::fakeRuntimeWithoutExport(),
       "has no CreateWebViewEnvironmentWithOptionsInternal"},
      {"the fake runtime", testing::fakeRuntimeLibrary(), nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring version = L"120.0.0." + std::to_wstring(n++);
    const auto folder = testing::makeInstall(dir.path(), version, c.library);
    // Filled in by hand, so that loading is tested without the registry search. The version always
    // has four numbers, which makes it right to dereference the parse result.
    wv::Runtime runtime{folder.wstring(), *wv::parseVersion(version),
                        (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring()};
    auto create = wv::loadRuntime(runtime);
    if (!c.error) {
      ASSERT_TRUE(create.has_value()) << create.error();
      // A result that holds a value is not enough, since the value is a function pointer and could
      // itself be null.
      EXPECT_NE(*create, nullptr);
    } else {
      ASSERT_FALSE(create.has_value());
      EXPECT_NE(create.error().find(c.error), std::string::npos) << create.error();
    }
  }
}

}  // namespace
}  // namespace norvane
