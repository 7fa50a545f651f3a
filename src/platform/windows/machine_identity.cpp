#include "platform/machine_identity.h"

#include "platform/windows/wide.h"

#include <algorithm>
#include <iterator>

namespace norvane::platform {

std::vector<std::uint8_t> rawSmbiosTable() {
  constexpr DWORD kRawSmbios = 0x52534D42;  // 'RSMB'
  const UINT size = GetSystemFirmwareTable(kRawSmbios, 0, nullptr, 0);
  if (size == 0) return {};
  std::vector<std::uint8_t> table(size);
  const UINT got = GetSystemFirmwareTable(kRawSmbios, 0, table.data(), size);
  // A result above the buffer means the table grew between the calls.
  if (got == 0 || got > size) return {};
  table.resize(got);
  return table;
}

std::string regString(const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  // Read access in the 64-bit view, so a 32-bit build would read the same
  // values as this one.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, win::widen(path).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return {};
  // 512 UTF-16 units; a longer value counts as missing.
  wchar_t buf[512] = {};
  DWORD type = 0;
  DWORD bytes = sizeof buf;
  const LSTATUS rc = RegQueryValueExW(key, win::widen(name).c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  // The stored value need not end with a zero unit, nor have an even size:
  // only whole units within what was written count, up to the first zero.
  std::wstring_view text(buf, std::min<std::size_t>(bytes / sizeof(wchar_t), std::size(buf)));
  if (const std::size_t zero = text.find(L'\0'); zero != std::wstring_view::npos) text = text.substr(0, zero);
  return win::narrow(text);
}

std::string computerName() {
  wchar_t buf[256] = {};
  DWORD n = std::size(buf);
  if (!GetComputerNameW(buf, &n)) return {};
  std::wstring_view text(buf, std::min<std::size_t>(n, std::size(buf)));
  if (const std::size_t zero = text.find(L'\0'); zero != std::wstring_view::npos) text = text.substr(0, zero);
  return win::narrow(text);
}

}  // namespace norvane::platform
