// The program's window on Windows: a plain resizable top-level window whose
// client area a WebView2 web view fills (platform/windows/webview2_host.h),
// on a runtime found without Microsoft's loader
// (platform/windows/webview2_runtime.h).
#include "platform/webview_window.h"

#include "platform/windows/webview2_host.h"
#include "platform/windows/webview2_runtime.h"
#include "platform/windows/wide.h"
#include "platform/writable_folder.h"

#include <objbase.h>
#include <shellapi.h>

#include <mutex>

namespace norvane::platform {

struct WebViewWindow::Control {
  std::mutex lock;
  HWND window = nullptr;  // null once destroyed; guarded by `lock`
  bool comReady = false;
  // The rest belongs to the window's thread.
  std::unique_ptr<webview2::Host> host;
  webview2::CreateEnvironmentFn createEnvironment = nullptr;
  std::wstring userDataFolder;
  std::wstring address;  // the last one navigated to
  std::function<void()> onSessionEnd;
  std::chrono::steady_clock::time_point lastRemade{};
  bool remade = false;
  std::optional<WebViewFailure> failure;  // why the window closed, if not by the user
};

namespace {

using Control = WebViewWindow::Control;

constexpr wchar_t kWindowClass[] = L"NorvaneSoftwareWindow";
constexpr UINT kPresentMessage = WM_APP + 1;
constexpr UINT kRemakeMessage = WM_APP + 2;
// How long the runtime may take to start its browser and give us a web
// view; a slow disk at the first start takes a few seconds.
constexpr std::chrono::seconds kCreationTimeout{60};
// A web view that dies again this soon after being made again is not
// made a third time: something is wrong beyond one crash.
constexpr std::chrono::minutes kRemakeSpacing{1};

HWND windowOf(Control& c) {
  std::lock_guard g(c.lock);
  return c.window;
}

WebViewFailure failureOf(const webview2::HostError& e) {
  using Kind = WebViewFailure::Kind;
  if (e.timedOut) return {Kind::kTimedOut, e.text};
  if (e.stage != webview2::HostError::Stage::kEnvironment) return {Kind::kViewRefused, e.text};
  switch (static_cast<DWORD>(e.code)) {
    case 0x80070002:  // ERROR_FILE_NOT_FOUND: the runtime's files are gone
    case 0x8007064E:  // ERROR_PRODUCT_UNINSTALLED
      return {Kind::kEngineMissing, e.text};
    case 0x80070005:  // E_ACCESSDENIED
    case 0x80070050:  // ERROR_FILE_EXISTS
    case 0x80070070:  // ERROR_DISK_FULL
      return {Kind::kProfileFolder, e.text};
    default:
      return {Kind::kEngineRefused, e.text};
  }
}

// Only the addresses isExternalLink accepted reach here; the system opens
// them with the user's browser, messaging or mail program.
void openExternally(const std::wstring& uri) {
  ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::expected<std::unique_ptr<webview2::Host>, webview2::HostError> makeHost(Control& c, HWND hwnd) {
  webview2::HostEvents events;
  // The runtime calls this from inside its own code: the host is replaced
  // later, from the message queue.
  events.processGone = [hwnd] { PostMessageW(hwnd, kRemakeMessage, 0, 0); };
  events.openExternally = openExternally;
  return webview2::Host::create(c.createEnvironment, hwnd, c.userDataFolder, kCreationTimeout, std::move(events));
}

void closeHost(Control& c) {
  if (c.host) c.host->close();
  c.host.reset();
}

// The browser or the page died: a new web view on the same address, once;
// when that fails the window closes with the reason.
void remakeWebView(Control& c, HWND hwnd) {
  closeHost(c);
  const auto now = std::chrono::steady_clock::now();
  if (c.remade && now - c.lastRemade < kRemakeSpacing) {
    c.failure = WebViewFailure{WebViewFailure::Kind::kViewRefused,
                               "the WebView2 browser process ended again right after it was restarted"};
    DestroyWindow(hwnd);
    return;
  }
  c.remade = true;
  c.lastRemade = now;
  auto host = makeHost(c, hwnd);
  if (!windowOf(c)) return;  // closed while the runtime was asked
  if (!host) {
    c.failure = failureOf(host.error());
    DestroyWindow(hwnd);
    return;
  }
  c.host = std::move(*host);
  if (!c.address.empty()) (void)c.host->navigate(c.address);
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
    case kRemakeMessage:
      remakeWebView(*c, hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing to ask the user: everything is saved as it happens
    case WM_ENDSESSION:
      // The system may end the process as soon as this returns, so all of
      // the closing happens here; the window then goes as on WM_CLOSE.
      if (wParam) {
        closeHost(*c);
        if (c->onSessionEnd) c->onSessionEnd();
        DestroyWindow(hwnd);
      }
      return 0;
    case WM_CLOSE:
      // The web view goes before the window it lives in.
      closeHost(*c);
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

std::unique_ptr<WebViewWindow> WebViewWindow::create(const WebViewOptions& options, WebViewFailure* failure) {
  using Kind = WebViewFailure::Kind;
  auto fail = [failure](Kind kind, std::string why) {
    if (failure) *failure = {kind, std::move(why)};
    return nullptr;
  };
  // The runtime first, so a PC without it never sees a window flash.
  auto runtime = webview2::findRuntime();
  if (!runtime) return fail(Kind::kEngineMissing, runtime.error());
  auto createEnvironment = webview2::loadRuntime(*runtime);
  if (!createEnvironment) return fail(Kind::kEngineMissing, createEnvironment.error());
  if (auto writable = prepareWritableFolder(options.userDataFolder); !writable)
    return fail(Kind::kProfileFolder, writable.error());

  auto c = std::make_shared<Control>();
  c->createEnvironment = *createEnvironment;
  c->userDataFolder = win::widen(options.userDataFolder);
  c->onSessionEnd = options.onSessionEnd;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return fail(Kind::kEngineRefused, "COM cannot start on this thread: " + webview2::hresultText(com));
  c->comReady = true;
  // From here on the window's destructor undoes what was done.
  std::unique_ptr<WebViewWindow> window(new WebViewWindow(c));

  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerWindowClass(instance))
    return fail(Kind::kViewRefused, "the window class cannot be registered: " + win::systemMessage(GetLastError()));
  HWND hwnd = CreateWindowExW(0, kWindowClass, win::widen(options.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, options.width, options.height, nullptr, nullptr, instance, c.get());
  if (!hwnd) return fail(Kind::kViewRefused, "the window cannot be created: " + win::systemMessage(GetLastError()));
  {
    std::lock_guard g(c->lock);
    c->window = hwnd;
  }
  auto host = makeHost(*c, hwnd);
  if (!host) {
    // COM stays up: a late answer from the runtime may still arrive while
    // the message box that follows runs this thread's messages.
    c->comReady = false;
    const WebViewFailure why = failureOf(host.error());
    return fail(why.kind, why.detail);
  }
  c->host = std::move(*host);
  return window;
}

WebViewWindow::~WebViewWindow() {
  closeHost(*c_);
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
  c_->address = win::widen(url);
  // A refused address leaves an empty window, which the user can close.
  if (c_->host) (void)c_->host->navigate(c_->address);
}

std::optional<WebViewFailure> WebViewWindow::run() {
  if (!windowOf(*c_)) return c_->failure;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return c_->failure;
}

void WebViewWindow::Remote::present() const {
  if (HWND hwnd = windowOf(*c_)) PostMessageW(hwnd, kPresentMessage, 0, 0);
}

void WebViewWindow::Remote::close() const {
  if (HWND hwnd = windowOf(*c_)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace norvane::platform
