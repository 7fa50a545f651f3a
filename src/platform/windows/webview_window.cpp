// Until the WebView2 host is built, the window cannot be created: the
// entry then shows its missing-web-view message and ends cleanly.
#include "platform/webview_window.h"

#include "platform/windows/wide.h"

namespace norvane::platform {

struct WebViewWindow::Control {};

bool displayAvailable() { return true; }

void prepareDpiAwareness() {
  // Per-monitor version 2 exists from Windows 10 1703 on; older systems
  // keep the manifest's setting.
  using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
  const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (auto set = win::systemFunction<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    set(kPerMonitorAwareV2);  // refused when already set, which is as good
}

std::unique_ptr<WebViewWindow> WebViewWindow::create(const WebViewOptions&, std::string* error) {
  if (error) *error = "the WebView2 host is not built yet";
  return nullptr;
}

WebViewWindow::~WebViewWindow() = default;

void WebViewWindow::showMaximised() {}

void WebViewWindow::navigate(const std::string&) {}

void WebViewWindow::run() {}

void WebViewWindow::Remote::present() const {}

void WebViewWindow::Remote::close() const {}

}  // namespace norvane::platform
