// One WebView2 web view filling a window of ours: created through the
// runtime's creation function, with the page's developer tools, default
// context menus and status bar turned off.
//
// Everything happens on the thread that created it, which must be in a
// single-threaded COM apartment and run that window's message loop.
#pragma once

#include "platform/windows/webview2_api.h"

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace norvane::platform::webview2 {

class Host {
 public:
  // Creates the environment (profile in `userDataFolder`) and a controller
  // on `parent`, pumping this thread's messages while the runtime answers.
  // Fails, with the reason, when either creation fails or does not answer
  // within `timeout`, or when the settings cannot be applied. A WM_QUIT
  // that arrives meanwhile ends the wait as a failure and is posted again.
  static std::expected<std::unique_ptr<Host>, std::string> create(CreateEnvironmentFn createEnvironment, HWND parent,
                                                                  const std::wstring& userDataFolder,
                                                                  std::chrono::milliseconds timeout);

  // Closes the web view, if still open.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The parent's size changed: fill its client area, hidden while minimised.
  void fitParent(bool minimised);
  // The parent window moved on the screen.
  void parentMoved();
  // Gives the keyboard focus to the page.
  void focus();
  std::expected<void, std::string> navigate(const std::wstring& url);
  // Shuts the web view down and releases it; later calls do nothing. Must
  // come before the parent window is destroyed.
  void close();

 private:
  struct Objects;
  explicit Host(std::unique_ptr<Objects> o);
  std::unique_ptr<Objects> o_;
};

// "0x80070002 (The system cannot find the file specified)" or just the
// number when the system has no text for it.
std::string hresultText(HRESULT hr);

}  // namespace norvane::platform::webview2
