#include "platform/machine_identity.h"

#include "platform/windows/registry.h"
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
  // The 64-bit view, so a 32-bit build would read the same values as this
  // one. Longer than 512 units counts as missing.
  const auto value = win::registryString(HKEY_LOCAL_MACHINE, win::widen(path), win::widen(name), KEY_WOW64_64KEY);
  if (!value || value->size() > 512) return {};
  return win::narrow(*value);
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
