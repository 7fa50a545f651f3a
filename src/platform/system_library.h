// Functions of the system's own libraries, found by name at run time.
// A Windows executable that imports a library outside the KnownDLLs (such
// as WinHTTP or CNG's bcrypt.dll) has it looked for beside the executable
// first, where anyone may leave a file of that name (a Downloads folder);
// so the executables import only KnownDLLs and take the others from here.
#pragma once

#include <string>

namespace norvane::platform {

// One library of the system, looked up by its file name only: on Windows
// in the system folder (System32) alone, on Linux where the dynamic loader
// looks for a bare name (never the program's folder). It is never
// unloaded, so what find gives stays valid for the life of the process.
// One thread fills a table of functions from it; share the table once
// filled (a function-local static).
class SystemLibrary {
 public:
  // file: the file name, for example "winhttp.dll".
  explicit SystemLibrary(const char* file);

  // Sets fn to the function `name` of the library, or to null when the
  // library or the function is missing.
  template <class Fn>
  void find(Fn& fn, const char* name) {
    // Through the generic function type, which the compiler accepts as a
    // stand-in for any other.
    fn = reinterpret_cast<Fn>(lookup(name));
  }

  // Empty while every function asked for was found; otherwise one
  // sentence naming the first that was not, and its library.
  const std::string& missing() const { return missing_; }

  // The loaded library (an HMODULE on Windows), or null when it could
  // not be loaded.
  void* module() const { return module_; }

 private:
  using AnyFunction = void (*)();
  AnyFunction lookup(const char* name);

  std::string file_;
  void* module_ = nullptr;
  std::string loadError_;  // why the library could not be loaded
  std::string missing_;
};

}  // namespace norvane::platform
