#include "platform/folders.h"

#include "platform/windows/wide.h"

#include <vector>

namespace norvane::platform {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isFolder(const std::wstring& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the parts that may need creating begin: after "C:\", after
// "\\server\share\" or after "\\?\C:\". Those leading parts exist or are
// not ours to make.
std::size_t firstCreatable(const std::wstring& p) {
  std::size_t at = 0;
  if (p.rfind(L"\\\\?\\", 0) == 0 || p.rfind(L"\\\\.\\", 0) == 0) at = 4;
  if (p.size() >= at + 2 && p[at + 1] == L':') return p.size() > at + 2 && p[at + 2] == L'\\' ? at + 3 : at + 2;
  if (at == 0 && p.rfind(L"\\\\", 0) == 0) {
    const std::size_t server = p.find(L'\\', 2);
    if (server == std::wstring::npos) return p.size();
    const std::size_t share = p.find(L'\\', server + 1);
    return share == std::wstring::npos ? p.size() : share + 1;
  }
  return at;
}

// The profile folder as the system records it for this account, for the
// rare process started without USERPROFILE. userenv is not linked: it is
// needed only here.
std::string profileFromSystem() {
  using GetUserProfileDirectoryFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);
  auto getProfile = win::systemFunction<GetUserProfileDirectoryFn>(L"userenv.dll", "GetUserProfileDirectoryW");
  if (!getProfile) return {};
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::string out;
  DWORD size = 0;
  getProfile(token, nullptr, &size);
  if (size > 0) {
    std::vector<wchar_t> buf(size);
    if (getProfile(token, buf.data(), &size)) out = win::narrow(buf.data());
  }
  CloseHandle(token);
  return out;
}

}  // namespace

std::string getEnv(const char* name) {
  const std::wstring wname = win::widen(name);
  if (wname.empty()) return {};
  std::vector<wchar_t> buf(256);
  // The size may grow between the two calls when another thread sets it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};  // unset, or set to the empty text
    if (n < buf.size()) return win::narrow(std::wstring_view(buf.data(), n));
    buf.resize(n);
  }
  return {};
}

std::string homeDir() {
  std::string home = getEnv("USERPROFILE");
  return home.empty() ? profileFromSystem() : home;
}

// Windows always has ProgramData and LOCALAPPDATA; nothing stands in.
std::string userDataFallback() { return {}; }

std::string tempDir() {
  std::vector<wchar_t> buf(MAX_PATH + 1);
  DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
  if (n >= buf.size()) {  // too small: n is the size needed
    buf.resize(n + 1);
    n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n >= buf.size()) return {};
  }
  std::wstring path(buf.data(), n);
  // The trailing backslash goes, except after a bare drive, where "C:"
  // alone would mean that drive's current folder.
  if (path.size() > 1 && isSeparator(path.back()) && !(path.size() == 3 && path[1] == L':')) path.pop_back();
  return win::narrow(path);
}

// No owner-only access list: the folders inherit their parent's, which for
// the data folder under ProgramData lets every account of the PC open the
// shop's database, as it must.
bool makeDirs(const std::string& path) {
  std::wstring p = win::widen(path);
  if (p.empty()) return false;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  if (isFolder(p)) return true;
  // Each missing level in turn; a level that fails is not an answer yet
  // (it may exist, or be a root), the final check is.
  for (std::size_t pos = firstCreatable(p); pos < p.size(); ++pos) {
    if (p[pos] != L'\\' || pos == 0 || p[pos - 1] == L'\\') continue;
    CreateDirectoryW(p.substr(0, pos).c_str(), nullptr);
  }
  CreateDirectoryW(p.c_str(), nullptr);
  return isFolder(p);
}

std::string joinPath(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
    out += p;
  }
  return out;
}

}  // namespace norvane::platform
