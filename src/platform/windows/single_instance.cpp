#include "platform/single_instance.h"

#include "platform/windows/wide.h"

namespace norvane::platform {
namespace {

// Looked up by name, like every window function the shell calls.
using CreateMutexWFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR);
using FindWindowWFn = HWND(WINAPI*)(LPCWSTR, LPCWSTR);
using IsIconicFn = BOOL(WINAPI*)(HWND);
using ShowWindowFn = BOOL(WINAPI*)(HWND, int);
using SetForegroundWindowFn = BOOL(WINAPI*)(HWND);

constexpr DWORD kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
constexpr int kRestore = 9;            // SW_RESTORE

// The first copy's window, restored when minimised and brought forward.
// Nothing happens when it has no window yet.
void presentOtherCopy() {
  auto findWindow = win::systemFunction<FindWindowWFn>(L"user32.dll", "FindWindowW");
  if (!findWindow) return;
  HWND window = findWindow(nullptr, win::widen(kMainWindowTitle).c_str());
  if (!window) return;
  auto isIconic = win::systemFunction<IsIconicFn>(L"user32.dll", "IsIconic");
  auto showWindow = win::systemFunction<ShowWindowFn>(L"user32.dll", "ShowWindow");
  if (isIconic && showWindow && isIconic(window)) showWindow(window, kRestore);
  if (auto setForeground = win::systemFunction<SetForegroundWindowFn>(L"user32.dll", "SetForegroundWindow"))
    setForeground(window);
}

}  // namespace

bool alreadyRunning() {
  auto createMutex = win::systemFunction<CreateMutexWFn>(L"kernel32.dll", "CreateMutexW");
  if (!createMutex) return false;
  SetLastError(0);
  HANDLE mutex = createMutex(nullptr, FALSE, win::widen(kSingleInstanceMutexName).c_str());
  const DWORD error = GetLastError();
  // The first copy never closes its handle: the mutex lives as long as the
  // process and is the marker later starts find. Any other failure lets
  // the program start.
  if (error != kAlreadyExists) return false;
  if (mutex) CloseHandle(mutex);
  presentOtherCopy();
  return true;
}

// Later starts find the window by its title; there is nothing to listen for.
void acceptPresentRequests(std::function<void()>) {}

}  // namespace norvane::platform
