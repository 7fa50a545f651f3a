/* A stand-in for a DLL someone leaves beside the program under a system
 * library's name (winhttp.dll, bcrypt.dll in a Downloads folder). Loaded,
 * it leaves an empty file "<its own path>.loaded" beside itself, which the
 * tests look for; it exports nothing. */
#include <windows.h>
#include <string.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  static const wchar_t kSuffix[] = L".loaded";
  wchar_t path[MAX_PATH + sizeof kSuffix / sizeof kSuffix[0]];
  (void)reserved;
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  memcpy(path + n, kSuffix, sizeof kSuffix);
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}
