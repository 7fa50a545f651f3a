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
#include <functional>
#include <memory>
#include <string>

namespace norvane::platform::webview2 {

// What the host tells its owner, on the host's thread, from inside the
// runtime's callbacks: the owner must not destroy the host there (post a
// message to itself instead).
struct HostEvents {
  // The browser or the page's process ended: the web view shows nothing
  // any more and must be made again.
  std::function<void()> processGone;
  // The page asked for a new window. None ever opens; addresses that
  // isExternalLink accepts come here, to go to the system's handler.
  std::function<void(const std::wstring& uri)> openExternally;
};

// Why a host could not be made.
struct HostError {
  enum class Stage { kEnvironment, kController, kSettings };
  Stage stage = Stage::kEnvironment;
  HRESULT code = S_OK;    // the runtime's failure code; S_OK when it never answered
  bool timedOut = false;  // no answer within the time given
  std::string text;       // "creating the WebView2 controller failed: 0x8007139F (...)"
};

class Host {
 public:
  // Creates the environment (profile in `userDataFolder`) and a controller
  // on `parent`, pumping this thread's messages while the runtime answers.
  // Fails when either creation fails or does not answer within `timeout`,
  // or when the settings or event handlers cannot be applied. A WM_QUIT
  // that arrives meanwhile ends the wait as a failure and is posted again.
  static std::expected<std::unique_ptr<Host>, HostError> create(CreateEnvironmentFn createEnvironment, HWND parent,
                                                                const std::wstring& userDataFolder,
                                                                std::chrono::milliseconds timeout,
                                                                HostEvents events = {});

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
