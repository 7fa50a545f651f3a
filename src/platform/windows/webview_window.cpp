// The program's window on Windows: a plain resizable top-level window whose
// client area a WebView2 web view fills (platform/windows/webview2_host.h),
// on a runtime found without Microsoft's loader
// (platform/windows/webview2_runtime.h).
#include "platform/webview_window.h"

#include "platform/windows/webview2_host.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide.h"

#include <objbase.h>

#include <mutex>

namespace norvane::platform {

struct WebViewWindow::Control {
  std::mutex lock;
  HWND window = nullptr;  // null once destroyed; guarded by `lock`
  std::unique_ptr<webview2::Host> host;  // the window's thread only
  bool comReady = false;
};

namespace {

using Control = WebViewWindow::Control;

constexpr wchar_t kWindowClass[] = L"NorvaneSoftwareWindow";
constexpr UINT kPresentMessage = WM_APP + 1;
// How long the runtime may take to start its browser and give us a web
// view; a slow disk at the first start takes a few seconds.
constexpr std::chrono::seconds kCreationTimeout{60};

HWND windowOf(Control& c) {
  std::lock_guard g(c.lock);
  return c.window;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* c = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!c) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      if (c->host) c->host->fitParent(wParam == SIZE_MINIMIZED);
      return 0;
    case WM_MOVE:
      if (c->host) c->host->parentMoved();
      break;
    case WM_SETFOCUS:
      if (c->host) c->host->focus();
      return 0;
    case WM_DPICHANGED: {
      // Per-monitor awareness: take the size the system suggests for the
      // new monitor's scale.
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case kPresentMessage:
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      SetForegroundWindow(hwnd);
      return 0;
    case WM_CLOSE:
      // The web view goes before the window it lives in.
      if (c->host) c->host->close();
      c->host.reset();
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: {
      std::lock_guard g(c->lock);
      c->window = nullptr;
      PostQuitMessage(0);
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  // Icon resource 1, at the system's default sizes.
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool displayAvailable() { return true; }

void prepareDpiAwareness() {
  // Per-monitor version 2 exists from Windows 10 1703 on; older systems
  // keep the manifest's setting.
  using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
  const auto kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (auto set = win::systemFunction<SetProcessDpiAwarenessContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext"))
    set(kPerMonitorAwareV2);  // refused when already set, which is as good
}

std::unique_ptr<WebViewWindow> WebViewWindow::create(const WebViewOptions& options, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // The runtime first, so a PC without it never sees a window flash.
  auto runtime = webview2::findRuntime();
  if (!runtime) return fail(runtime.error());
  auto createEnvironment = webview2::loadRuntime(*runtime);
  if (!createEnvironment) return fail(createEnvironment.error());

  auto c = std::make_shared<Control>();
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return fail("COM cannot start on this thread: " + webview2::hresultText(com));
  c->comReady = true;
  // From here on the window's destructor undoes what was done.
  std::unique_ptr<WebViewWindow> window(new WebViewWindow(c));

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerWindowClass(instance)) return fail("the window class cannot be registered: " + win::systemMessage(GetLastError()));
  HWND hwnd = CreateWindowExW(0, kWindowClass, win::widen(options.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, options.width, options.height, nullptr, nullptr, instance, c.get());
  if (!hwnd) return fail("the window cannot be created: " + win::systemMessage(GetLastError()));
  {
    std::lock_guard g(c->lock);
    c->window = hwnd;
  }
  auto host = webview2::Host::create(*createEnvironment, hwnd, win::widen(options.userDataFolder), kCreationTimeout);
  if (!host) {
    // COM stays up: a late answer from the runtime may still arrive while
    // the message box that follows runs this thread's messages.
    c->comReady = false;
    return fail(host.error());
  }
  c->host = std::move(*host);
  return window;
}

WebViewWindow::~WebViewWindow() {
  if (c_->host) c_->host->close();
  c_->host.reset();
  if (HWND hwnd = windowOf(*c_)) DestroyWindow(hwnd);
  // A WM_QUIT left by the window's end must not close whatever message
  // box comes next.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  if (c_->comReady) CoUninitialize();
}

void WebViewWindow::showMaximised() {
  if (HWND hwnd = windowOf(*c_)) {
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    UpdateWindow(hwnd);
  }
}

void WebViewWindow::navigate(const std::string& url) {
  // A refused address leaves an empty window, which the user can close.
  if (c_->host) (void)c_->host->navigate(win::widen(url));
}

void WebViewWindow::run() {
  if (!windowOf(*c_)) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WebViewWindow::Remote::present() const {
  if (HWND hwnd = windowOf(*c_)) PostMessageW(hwnd, kPresentMessage, 0, 0);
}

void WebViewWindow::Remote::close() const {
  if (HWND hwnd = windowOf(*c_)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace norvane::platform
