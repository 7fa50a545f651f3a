// Reading one string value from the registry, for the Windows
// implementations. Internal to src/platform/windows.
#pragma once

#include "platform/windows/wide.h"

#include <algorithm>
#include <optional>
#include <string>

namespace norvane::platform::win {

// The REG_SZ or REG_EXPAND_SZ value `name` of `root`\`path`, opened for
// reading in the registry view `view` (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
// Nothing when the key or the value is missing, of another type, or
// unreadable. An expandable value is returned as stored, unexpanded.
inline std::optional<std::wstring> registryString(HKEY root, const std::wstring& path, const std::wstring& name,
                                                  REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::wstring> out;
  // The value may grow between the size query and the read: try again then.
  for (int attempt = 0; attempt < 3 && !out; ++attempt) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
    if (type != REG_SZ && type != REG_EXPAND_SZ) break;
    // One spare unit, so an odd size or a missing final zero still reads.
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    const LSTATUS rc =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) break;
    // Only whole units within what was written count, up to the first zero.
    buf.resize(std::min<std::size_t>(got / sizeof(wchar_t), buf.size()));
    if (const std::size_t zero = buf.find(L'\0'); zero != std::wstring::npos) buf.resize(zero);
    out = std::move(buf);
  }
  RegCloseKey(key);
  return out;
}

}  // namespace norvane::platform::win
