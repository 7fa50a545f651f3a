// Our WebView2 host and the program's window against the fake runtime
// (fake_webview2_runtime.c), which logs every call it gets by slot. These
// need a display: tests/windows/smoke.py runs them under Xvfb.
#include <gtest/gtest.h>

#include <thread>

#include "platform/webview_window.h"
#include "platform/windows/webview2_host.h"
#include "platform/windows/webview2_runtime.h"
#include "support/temp_dir.h"
#include "windows/webview2_fixture.h"

namespace norvane {
namespace {

namespace wv = platform::webview2;
using namespace std::chrono_literals;

// Each copy of the fake is a module of its own, known by its full path.
template <class Fn>
Fn fakeFunction(const std::wstring& library, const char* name) {
  // GetModuleHandleW finds only a module that is already loaded and adds no reference, so asking
  // for the log neither loads the fake nor keeps it alive.
  HMODULE fake = GetModuleHandleW(library.c_str());
  // Null when the module or the export is missing, so callers test the pointer before calling. The
  // step through void (*)() avoids the compiler's warning about casting between unlike function
  // types.
  return fake ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(fake, name))) : nullptr;
}

std::string fakeLog(const std::wstring& library) {
  auto log = fakeFunction<const char* (*)()>(library, "FakeWebView2Log");
  return log ? log() : "(the fake runtime is not loaded)";
}

// The fake's count of objects still referenced; -1 when it is not loaded, so a check for 0 cannot
// pass by accident.
int fakeLive(const std::wstring& library) {
  auto live = fakeFunction<int (*)()>(library, "FakeWebView2Live");
  return live ? live() : -1;
}

// The log holds `lines` in this order (other lines may come between).
void expectInOrder(const std::string& log, std::initializer_list<std::string> lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // The newline ties the match to the end of a log line, so "visible 1" cannot match "visible
    // 10". The start is not tied, and a longer line with the same ending would match too.
    const std::size_t found = log.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    // The next search starts at this line's newline, so one log line cannot satisfy two expected
    // ones.
    at = found + line.size();
  }
}

void expectNoMisuse(const std::string& log) {
  // Searched as plain substrings: the expected "options2 refused" passes because the word looked
  // for is "refuses".
  for (const char* bad : {"unexpected slot", "used after release", "closed controller used", "refuses", "answers anything"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\nlog:\n" << log;
}

// Runs this thread's message loop for about d, for callbacks that arrive through it. It removes a
// WM_QUIT like any other message, so it does not suit a test that needs the quit kept.
void pump(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Yields between rounds instead of spinning until the deadline.
    Sleep(5);
  }
}

// A plain hidden window for the host to live in.
class ParentWindow {
 public:
  // Each fixture registers the class again. From the second time on that fails because the class
  // already exists, which is harmless: the window is created by class name either way.
  ParentWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NorvaneHostTest";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"host test", WS_OVERLAPPEDWINDOW, 10, 10, 800, 600, nullptr,
                           nullptr, wc.hInstance, nullptr);
  }
  ~ParentWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
  HWND hwnd = nullptr;
};

// Sets up a runtime install in a temporary folder and registers it under scratch roots, then finds
// and loads it through the program's own code. The members outlive the test body, so the parent
// window still exists when a host local to a test is destroyed.
class WebView2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK exactly: S_FALSE would mean that COM was already initialised on this thread, such as by
    // an earlier test that did not balance its call.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_NE(parent.hwnd, nullptr) << "no window: is there a display?";
    testing::setUpdaterValue(scratch.machine(), false, L"pv", L"120.0.2210.91");
    const auto folder = testing::makeInstall(dir.path(), L"120.0.2210.91", testing::fakeRuntimeLibrary());
    testing::setUpdaterValue(scratch.machine(), true, L"EBWebView", folder.wstring());
    auto runtime = wv::findRuntime(scratch.roots());
    ASSERT_TRUE(runtime.has_value()) << runtime.error();
    library = runtime->library;
    auto create = wv::loadRuntime(*runtime);
    ASSERT_TRUE(create.has_value()) << create.error();
    createEnvironment = *create;
  }
  void TearDown() override {
    // The variable belongs to the whole process, so a mode left set would carry over into the next
    // test.
    SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", nullptr);
    CoUninitialize();
  }
  // Selects how the fake behaves; the tests set it before Host::create.
  static void mode(const wchar_t* m) { SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", m); }
  std::string fakeLog() const { return norvane::fakeLog(library); }
  int fakeLive() const { return norvane::fakeLive(library); }

  testing::ScratchRoots scratch;
  testing::TempDir dir;
  ParentWindow parent;
  wv::CreateEnvironmentFn createEnvironment = nullptr;
  // Path of the loaded DLL, the key by which fakeLog and fakeLive find this test's copy of the
  // fake.
  std::wstring library;
};

TEST_F(WebView2Host, CreatesConfiguresFollowsAndCloses) {
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile\\WebView2", 10s);
  ASSERT_TRUE(host.has_value()) << host.error() << "\n" << fakeLog();
  RECT client{};
  GetClientRect(parent.hwnd, &client);
  const std::string bounds = "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
  expectInOrder(fakeLog(), {"create check=1 type=0 folder=C:\\profile\\WebView2", "options target=86.0.616.0",
                            "options2 refused", "controller parent=window", "devtools 0", "contextmenus 0",
                            "statusbar 0", bounds, "visible 1"});

  ASSERT_TRUE((*host)->navigate(L"http://127.0.0.1:8080/?t=abc").has_value());
  EXPECT_FALSE((*host)->navigate(L"").has_value());  // refused by the runtime: reported, not ignored
  // The parent uses DefWindowProcW and tells the host nothing, so the test itself makes the calls
  // that a window procedure would make after a resize, minimise or move.
  SetWindowPos(parent.hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
  (*host)->fitParent(false);
  (*host)->fitParent(true);
  (*host)->parentMoved();
  (*host)->focus();
  (*host)->close();
  (*host)->close();  // a second close does nothing
  (*host)->focus();  // nor does anything after it
  GetClientRect(parent.hwnd, &client);
  // Starting at the navigate line skips the "visible 1" logged during creation, so the one matched
  // here has to come from fitParent(false), and "visible 0" from fitParent(true).
  expectInOrder(fakeLog(), {"navigate http://127.0.0.1:8080/?t=abc",
                            "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
                            "visible 1", "visible 0", "moved", "focus 0", "close parent=alive"});
  // Destroys the host before the final log and count are read; until then its own references could
  // still count as live.
  host->reset();
  const std::string log = fakeLog();
  expectNoMisuse(log);
  EXPECT_EQ(log.find("close parent=alive\nclose"), std::string::npos) << "closed twice\n" << log;
  EXPECT_EQ(fakeLive(), 0) << "objects still referenced\n" << log;
}

TEST_F(WebView2Host, EveryFailureIsReportedAndLeavesNothingBehind) {
  struct Case {
    const wchar_t* mode;
    const char* error;
  } cases[] = {
      {L"create-fails", "creating the WebView2 environment failed: 0x80070002"},
      {L"environment-fails", "creating the WebView2 environment failed: 0x80004005"},
      {L"controller-refused", "creating the WebView2 controller failed: 0x80070005"},
      {L"controller-fails", "creating the WebView2 controller failed: 0x8007139F"},
      {L"silent", "creating the WebView2 environment did not finish in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.mode));
    mode(c.mode);
    // The short limit matters for "silent", which ends only by timing out; the other modes report
    // an error code instead.
    auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 300ms);
    ASSERT_FALSE(host.has_value());
    EXPECT_NE(host.error().find(c.error), std::string::npos) << host.error();
    // Checked per case, so a leaked object is blamed on the mode that caused it.
    EXPECT_EQ(fakeLive(), 0) << fakeLog();
  }
  expectNoMisuse(fakeLog());
}

TEST_F(WebView2Host, ALateAnswerAfterTheTimeoutIsReleased) {
  mode(L"slow");
  // Gives up after 100 ms, before the slow fake answers. The callback then runs with no caller
  // waiting and has to release the environment itself.
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 100ms);
  ASSERT_FALSE(host.has_value());
  EXPECT_NE(host.error().find("did not finish in time"), std::string::npos) << host.error();
  pump(1500ms);  // the environment arrives meanwhile
  const std::string log = fakeLog();
  EXPECT_NE(log.find("freed environment"), std::string::npos) << log;
  EXPECT_EQ(fakeLive(), 0) << log;
  expectNoMisuse(log);
}

TEST_F(WebView2Host, AQuitMessageEndsTheWaitAndIsKept) {
  mode(L"silent");
  // Posted before create, so the wait meets it at once. The silent fake gives no answer, so an
  // "interrupted" error well within the 10 s shows that the quit ended the wait.
  PostQuitMessage(7);
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 10s);
  ASSERT_FALSE(host.has_value());
  EXPECT_NE(host.error().find("interrupted"), std::string::npos) << host.error();
  MSG msg;
  // The quit must be back in the queue with its exit code, or the program's main loop would miss
  // it. Removing it here also keeps it from reaching later tests on this thread.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

// The program's own window on the per-user registration the updater would
// write, in this user's real HKCU. Skipped where a runtime is installed,
// so a real one is never touched.
TEST(WebViewWindow, OpensMaximisedOnTheRuntimeAndClosesItFirst) {
  if (wv::findRuntime().has_value()) GTEST_SKIP() << "a WebView2 runtime is installed here";
  testing::TempDir dir;
  const platform::WebViewOptions options{"Norvane Software", 1366, 820, dir.file("profile"), {}};

  // First without any registration: create must return null and say why.
  std::string error;
  EXPECT_EQ(platform::WebViewWindow::create(options, &error), nullptr);
  EXPECT_EQ(error, "the WebView2 runtime is not installed");

  // Deletes the keys from the real HKCU even when an ASSERT leaves the test early. Declared before
  // the window, it is destroyed after it.
  struct Registration {
    Registration(const std::filesystem::path& folder) {
      testing::setUpdaterValue(HKEY_CURRENT_USER, false, L"pv", L"120.0.2210.91");
      testing::setUpdaterValue(HKEY_CURRENT_USER, true, L"EBWebView", folder.wstring());
    }
    ~Registration() { testing::deleteUpdaterKeys(HKEY_CURRENT_USER); }
  } registration(testing::makeInstall(dir.path(), L"120.0.2210.91", testing::fakeRuntimeLibrary()));
  // Must name the same file that the runtime lookup arrives at, since the fake's log is found by
  // module path.
  const std::wstring library =
      (dir.path() / L"120.0.2210.91" / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring();
  auto fakeLog = [&] { return norvane::fakeLog(library); };

  auto window = platform::WebViewWindow::create(options, &error);
  ASSERT_NE(window, nullptr) << error << "\n" << fakeLog();
  HWND hwnd = FindWindowW(L"NorvaneSoftwareWindow", L"Norvane Software");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  window->showMaximised();
  window->navigate("http://127.0.0.1:9/?t=0123");
  EXPECT_TRUE(IsZoomed(hwnd));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  // A maximised window keeps its restore size in rcNormalPosition, so the requested 1366x820 can
  // be checked while it is zoomed.
  GetWindowPlacement(hwnd, &placement);
  EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 1366);
  EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 820);
  RECT client{};
  GetClientRect(hwnd, &client);
  // Dropping the focus first makes the next call a real change; a window that already has the
  // focus gets no WM_SETFOCUS, and "focus 0" might not be logged.
  SetFocus(nullptr);
  SetFocus(hwnd);

  // Closed from another thread, as a stop request does.
  const auto remote = window->remote();
  // The delay gives run() time to enter its loop, so the close arrives from another thread while
  // messages are being handled. The remote is captured by value and does not depend on the window
  // object.
  std::thread closer([remote] {
    std::this_thread::sleep_for(300ms);
    remote.close();
  });
  window->run();
  closer.join();
  EXPECT_FALSE(IsWindow(hwnd));
  window.reset();
  remote.close();  // the window is gone: nothing happens

  const std::string log = fakeLog();
  // "close parent=alive" comes last: the browser is closed while its window still exists. The
  // bounds are those of the maximised client area measured above.
  expectInOrder(log, {"create check=1 type=0 folder=" + options.userDataFolder, "devtools 0", "contextmenus 0",
                      "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
                      "navigate http://127.0.0.1:9/?t=0123", "focus 0", "close parent=alive"});
  expectNoMisuse(log);
  EXPECT_EQ(fakeLive(library), 0) << log;
}

}  // namespace
}  // namespace norvane
