// Functions of system libraries found by name: what is found works, and
// what is missing is named, the first missing function only.
#include "platform/system_library.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace norvane::platform {
namespace {

// A library every system has, and a function of it whose answer shows the
// pointer is the right one.
#ifdef _WIN32
constexpr const char* kLibrary = "kernel32.dll";
constexpr const char* kLength = "lstrlenA";
using LengthFn = int(__stdcall*)(const char*);
#else
constexpr const char* kLibrary = "libc.so.6";
constexpr const char* kLength = "strlen";
using LengthFn = std::size_t (*)(const char*);
#endif

TEST(SystemLibrary, FoundFunctionsWorkAndTheFirstMissingOneIsNamed) {
  const std::string lib = kLibrary;
  struct Case {
    const char* library;
    std::vector<const char*> names;
    std::vector<bool> found;
    std::string missing;  // exact, or the beginning when the library itself is missing
    bool loaded;
  };
  const Case cases[] = {
      {kLibrary, {kLength}, {true}, "", true},
      {kLibrary,
       {kLength, "NorvaneNoSuchFunction", kLength, "NorvaneNoSuchOther"},
       {true, false, true, false},
       lib + " has no function NorvaneNoSuchFunction",
       true},
      {"norvane-no-such-library.dll", {"NorvaneFirst", "NorvaneSecond"}, {false, false},
       "NorvaneFirst is missing: norvane-no-such-library.dll cannot be loaded", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + ", " + std::to_string(c.names.size()) + " functions");
    SystemLibrary library(c.library);
    EXPECT_EQ(library.module() != nullptr, c.loaded);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      LengthFn fn = nullptr;
      library.find(fn, c.names[i]);
      ASSERT_EQ(fn != nullptr, c.found[i]) << c.names[i];
      if (fn) {
        EXPECT_EQ(fn("norvane"), 7);
      }
    }
    if (c.loaded) {
      EXPECT_EQ(library.missing(), c.missing);
    } else {
      EXPECT_EQ(library.missing().substr(0, c.missing.size()), c.missing) << library.missing();
    }
  }
}

}  // namespace
}  // namespace norvane::platform
