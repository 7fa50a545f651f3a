// What the Windows implementations share: the UTF-8 <-> UTF-16 conversion
// the wide API needs, the system's text for an error code, and system
// libraries and their functions looked up by name. Internal to
// src/platform/windows.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace norvane::platform::win {

// Invalid UTF-8 turns into U+FFFD rather than failing: paths and values
// come from the program itself or from the system.
inline std::wstring widen(std::string_view s) {
  if (s.empty() || s.size() > INT_MAX) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view s) {
  if (s.empty() || s.size() > INT_MAX) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// The system's own text for a Win32 error code, from the message tables of
// `module` (for example winhttp.dll) or of the system when it is null;
// empty when there is none.
inline std::string systemMessage(DWORD code, HMODULE module = nullptr) {
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                      (module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
  const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring msg = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!msg.empty() && (msg.back() == L'\n' || msg.back() == L'\r' || msg.back() == L' ' || msg.back() == L'.'))
    msg.pop_back();
  return narrow(msg);
}

// The system library `dll`, from System32 only, so that a planted file of
// that name beside the program is never used; null when it is missing. A
// reference is taken and never given back, so what is found in it stays
// valid for the life of the process (a module merely already loaded could
// be unloaded by whoever loaded it).
inline HMODULE systemLibrary(const wchar_t* dll) {
  return LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// `name` from the system library `dll` (as above), or null when that
// library or the function is missing (an older Windows, a stripped-down
// session).
template <class Fn>
Fn systemFunction(const wchar_t* dll, const char* name) {
  HMODULE module = systemLibrary(dll);
  if (!module) return nullptr;
  FARPROC p = GetProcAddress(module, name);
  // Through the generic function type, which the compiler accepts as a
  // stand-in for any other.
  return p ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p)) : nullptr;
}

}  // namespace norvane::platform::win
