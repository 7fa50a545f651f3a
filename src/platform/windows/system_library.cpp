/*
 * Loads one library in the constructor and finds its functions by name; when loading fails, the
 * reason is kept as text so that a later lookup can report it.
 */
#include "platform/system_library.h"

#include "platform/windows/wide.h"

namespace norvane::platform {

SystemLibrary::SystemLibrary(const char* file) : file_(file) {
  module_ = win::systemLibrary(win::widen(file_).c_str());
  if (!module_) {
    const DWORD code = GetLastError();
    loadError_ = win::systemMessage(code);
    if (loadError_.empty()) loadError_ = "error " + std::to_string(code);
  }
}

SystemLibrary::AnyFunction SystemLibrary::lookup(const char* name) {
  FARPROC p = module_ ? GetProcAddress(static_cast<HMODULE>(module_), name) : nullptr;
  // Only the first miss is recorded; later ones still return null.
  if (!p && missing_.empty())
    missing_ = module_ ? file_ + " has no function " + name
                       : std::string(name) + " is missing: " + file_ + " cannot be loaded from the system folder (" +
                             loadError_ + ")";
  return reinterpret_cast<AnyFunction>(p);
}

}  // namespace norvane::platform
