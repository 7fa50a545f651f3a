#include "platform/message_box.h"

#include "platform/windows/wide.h"

#include <cstdio>

namespace norvane::platform {

void showError(const std::string& message) {
  // user32 is looked up at run time, as for every function the shell
  // itself calls.
  using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  constexpr UINT kErrorIconOk = 16;  // MB_OK | MB_ICONERROR
  if (auto messageBox = win::systemFunction<MessageBoxWFn>(L"user32.dll", "MessageBoxW")) {
    // 0 is Windows' failure; Wine without a display gives -1.
    if (messageBox(nullptr, win::widen(message).c_str(), win::widen(kMessageBoxCaption).c_str(), kErrorIconOk) > 0)
      return;
  }
  // No desktop to show it on: the text still reaches whoever started us.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

bool ask(const std::string& message) {
  using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  // MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2: Enter alone answers no.
  constexpr UINT kWarningYesNo = 0x4 | 0x30 | 0x100;
  constexpr int kYes = 6;
  if (auto messageBox = win::systemFunction<MessageBoxWFn>(L"user32.dll", "MessageBoxW")) {
    const int answer = messageBox(nullptr, win::widen(message).c_str(), win::widen(kMessageBoxCaption).c_str(), kWarningYesNo);
    if (answer > 0) return answer == kYes;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return false;
}

}  // namespace norvane::platform
