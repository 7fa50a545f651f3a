// Our WebView2 host and the program's window against the fake runtime
// (fake_webview2_runtime.c), which logs every call it gets by slot. These
// need a display: tests/windows/smoke.py runs them under Xvfb.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "platform/webview_window.h"
#include "platform/windows/webview2_host.h"
#include "platform/windows/webview2_runtime.h"
#include "support/temp_dir.h"
#include "support/windows/webview2_fixture.h"

namespace norvane {
namespace {

namespace wv = platform::webview2;
using namespace std::chrono_literals;

// Each copy of the fake is a module of its own, known by its full path.
template <class Fn>
Fn fakeFunction(const std::wstring& library, const char* name) {
  // GetModuleHandleW takes no reference and loads nothing, so this finds the fake only while
  // something else keeps it loaded. A module that is not there and a name it does not export both
  // end as null, which the wrappers below turn into values of their own.
  HMODULE fake = GetModuleHandleW(library.c_str());
  return fake ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(fake, name))) : nullptr;
}

// The returned string is a copy, so a log taken earlier stays as it was while the fake goes on
// writing. Reading does not empty the log: later checks still see the lines of earlier steps.
std::string fakeLog(const std::wstring& library) {
  auto log = fakeFunction<const char* (*)()>(library, "FakeWebView2Log");
  return log ? log() : "(the fake runtime is not loaded)";
}

// The -1 keeps a missing fake from passing for the 0 that the tests expect once everything is
// released.
int fakeLive(const std::wstring& library) {
  auto live = fakeFunction<int (*)()>(library, "FakeWebView2Live");
  return live ? live() : -1;
}

// The page asking for a new window: 1 when our handler said handled.
int fakeRequestWindow(const std::wstring& library, const wchar_t* uri) {
  // The -2 stands apart from -1, which the fake itself answers once the handler has been removed.
  auto request = fakeFunction<int (*)(const wchar_t*)>(library, "FakeWebView2RequestWindow");
  return request ? request(uri) : -2;
}

// One of the web view's processes ending: 1 when a handler was told.
int fakeFailProcess(const std::wstring& library, int kind) {
  auto fail = fakeFunction<int (*)(int)>(library, "FakeWebView2FailProcess");
  return fail ? fail(kind) : -2;
}

// The log holds `lines` in this order (other lines may come between).
void expectInOrder(const std::string& log, std::initializer_list<std::string> lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // The added newline ties the match to the end of a line: "visible 1" would not be found in
    // "visible 10". The start is not tied, so an entry may also be the tail of a longer line.
    const std::size_t found = log.find(line + "\n", at);
    // ASSERT_NE leaves only this helper. The calling test runs on after a failure here.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    // The next search starts on the newline of the match, past its text, so the same line given
    // twice needs two separate entries in the log.
    at = found + line.size();
  }
}

// Each of these phrases marks a broken rule in the fake's log. EXPECT rather than ASSERT, so one
// run names every phrase it finds.
void expectNoMisuse(const std::string& log) {
  for (const char* bad : {"unexpected slot", "used after release", "closed controller used", "refuses", "answers anything",
                          "handlers left", "added twice", "removed without"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad << "\nlog:\n" << log;
}

// Counts matches that do not overlap. `what` must not be empty, because the search would then
// never move forward.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Runs this thread's messages until `done` holds; false at the deadline.
template <class Done>
bool pumpUntil(Done done, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds returns true without
  // taking a single message.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    // The queue is emptied before the wait below, which wakes for new input and not for messages
    // already seen. A WM_QUIT would be removed here like any other message, so a test that needs
    // it must not wait with this function.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Waits on no handles, only for input, and for 20 ms at most. The limit lets `done` be asked
    // again even when no message comes, as when it depends on something other than this thread's
    // queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}


// A plain hidden window for the host to live in.
class ParentWindow {
 public:
  ParentWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NorvaneHostTest";
    // The result is not looked at: from the second test on the class is already registered, the
    // call fails, and CreateWindowExW still finds the class by its name.
    RegisterClassExW(&wc);
    // Without WS_VISIBLE the window stays hidden. 800 by 600 is the outer size, frame included, so
    // the tests ask for the client area instead of counting on these numbers.
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"host test", WS_OVERLAPPEDWINDOW, 10, 10, 800, 600, nullptr,
                           nullptr, wc.hInstance, nullptr);
  }
  ~ParentWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
  HWND hwnd = nullptr;
};

class WebView2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    // S_OK is asked for exactly. A thread that is already initialised answers S_FALSE, so a
    // CoInitializeEx left unbalanced by an earlier test shows up here.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_NE(parent.hwnd, nullptr) << "no window: is there a display?";
    testing::setUpdaterValue(scratch.machine(), false, L"pv", L"120.0.2210.91");
    const auto folder = testing::makeInstall(dir.path(), L"120.0.2210.91", testing::fakeRuntimeLibrary());
    // The folder goes into the registry only after makeInstall has built it, and findRuntime below
    // then reads both values from the scratch roots, not from the machine's own registry.
    testing::setUpdaterValue(scratch.machine(), true, L"EBWebView", folder.wstring());
    auto runtime = wv::findRuntime(scratch.roots());
    ASSERT_TRUE(runtime.has_value()) << runtime.error();
    // The path is kept because it is the key to this copy of the fake: fakeLog() and fakeLive()
    // look the module up by it.
    library = runtime->library;
    auto create = wv::loadRuntime(*runtime);
    ASSERT_TRUE(create.has_value()) << create.error();
    createEnvironment = *create;
  }
  void TearDown() override {
    // The variable belongs to the whole process. Left set, it would hand this test's mode to the
    // next one.
    SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", nullptr);
    // The hosts are locals of the test bodies, so they are gone before COM is shut down here. The
    // parent window is a member and goes later, with the fixture.
    CoUninitialize();
  }
  static void mode(const wchar_t* m) { SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", m); }
  std::string fakeLog() const { return norvane::fakeLog(library); }
  int fakeLive() const { return norvane::fakeLive(library); }

  testing::ScratchRoots scratch;
  testing::TempDir dir;
  ParentWindow parent;
  wv::CreateEnvironmentFn createEnvironment = nullptr;
  std::wstring library;
};

TEST_F(WebView2Host, CreatesConfiguresFollowsAndCloses) {
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile\\WebView2", 10s);
  ASSERT_TRUE(host.has_value()) << host.error().text << "\n" << fakeLog();
  RECT client{};
  GetClientRect(parent.hwnd, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. They are read
  // from the window because the frame's thickness depends on the system.
  const std::string bounds = "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
  // "options2 refused" comes before the controller is made: the host must carry on when the
  // runtime does not offer that newer interface.
  expectInOrder(fakeLog(), {"create check=1 type=0 folder=C:\\profile\\WebView2", "options target=86.0.616.0",
                            "options2 refused", "controller parent=window", "devtools 0", "contextmenus 0",
                            "statusbar 0", "newwindow added", "processfailed added", bounds, "visible 1"});

  ASSERT_TRUE((*host)->navigate(L"http://127.0.0.1:8080/?t=abc").has_value());
  EXPECT_FALSE((*host)->navigate(L"").has_value());  // refused by the runtime: reported, not ignored
  // The parent has only DefWindowProcW, which tells the host nothing of the new size. The new
  // bounds reach the log through the fitParent calls that follow: with false the view is shown,
  // with true it is hidden.
  SetWindowPos(parent.hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
  (*host)->fitParent(false);
  (*host)->fitParent(true);
  (*host)->parentMoved();
  (*host)->focus();
  (*host)->close();
  (*host)->close();  // a second close does nothing
  (*host)->focus();  // nor does anything after it
  GetClientRect(parent.hwnd, &client);
  // The list starts with the navigation, so the bounds and "visible 1" after it cannot be matched
  // by the lines logged during creation. The handlers must be removed before the close, and the
  // close must come while the parent still exists.
  expectInOrder(fakeLog(), {"navigate http://127.0.0.1:8080/?t=abc",
                            "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
                            "visible 1", "visible 0", "moved", "focus 0", "processfailed removed",
                            "newwindow removed", "close parent=alive"});
  // Destroys the host inside its result, so that whatever references it still held are dropped
  // before the live objects are counted.
  host->reset();
  const std::string log = fakeLog();
  expectNoMisuse(log);
  EXPECT_EQ(log.find("close parent=alive\nclose"), std::string::npos) << "closed twice\n" << log;
  EXPECT_EQ(fakeLive(), 0) << "objects still referenced\n" << log;
}

TEST_F(WebView2Host, EveryFailureIsReportedAndLeavesNothingBehind) {
  using Stage = wv::HostError::Stage;
  // `error` is searched for in the text, the other fields must match exactly. E_FAIL is 0x80004005
  // and E_ACCESSDENIED is 0x80070005, so text and code give the same number. The silent case has
  // no failure code to report: its code stays S_OK and only timedOut marks it as a failure.
  struct Case {
    const wchar_t* mode;
    const char* error;
    Stage stage;
    HRESULT code;
    bool timedOut;
  } cases[] = {
      {L"create-fails", "creating the WebView2 environment failed: 0x80070002", Stage::kEnvironment,
       static_cast<HRESULT>(0x80070002), false},
      {L"environment-fails", "creating the WebView2 environment failed: 0x80004005", Stage::kEnvironment, E_FAIL, false},
      {L"controller-refused", "creating the WebView2 controller failed: 0x80070005", Stage::kController, E_ACCESSDENIED,
       false},
      {L"controller-fails", "creating the WebView2 controller failed: 0x8007139F", Stage::kController,
       static_cast<HRESULT>(0x8007139F), false},
      {L"silent", "creating the WebView2 environment did not finish in time", Stage::kEnvironment, S_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.mode));
    mode(c.mode);
    // Only the silent mode is meant to use up the 300 ms. The others fail through an answer, and
    // one that came too late would show as a wrong timedOut.
    auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 300ms);
    ASSERT_FALSE(host.has_value());
    EXPECT_NE(host.error().text.find(c.error), std::string::npos) << host.error().text;
    EXPECT_EQ(host.error().stage, c.stage);
    EXPECT_EQ(host.error().code, c.code);
    EXPECT_EQ(host.error().timedOut, c.timedOut);
    // Counted inside the loop, so that a leak is put down to the mode that caused it and not to a
    // later one.
    EXPECT_EQ(fakeLive(), 0) << fakeLog();
  }
  // One copy of the fake serves all the cases and its log keeps growing, so a single check at the
  // end covers them all.
  expectNoMisuse(fakeLog());
}

TEST_F(WebView2Host, ALateAnswerAfterTheTimeoutIsReleased) {
  mode(L"slow");
  // The limit is shorter than the slow mode's delay, so create gives up while its request is still
  // open and the answer finds nobody waiting.
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 100ms);
  ASSERT_FALSE(host.has_value());
  EXPECT_NE(host.error().text.find("did not finish in time"), std::string::npos) << host.error().text;
  // Once create has returned, nothing else runs this thread's messages, so the test has to pump
  // them for the late answer to come in.
  ASSERT_TRUE(pumpUntil([&] { return fakeLog().find("freed environment") != std::string::npos; }))
      << "the late environment was never released\n" << fakeLog();  // the environment arrives meanwhile
  const std::string log = fakeLog();
  EXPECT_NE(log.find("freed environment"), std::string::npos) << log;
  EXPECT_EQ(fakeLive(), 0) << log;
  expectNoMisuse(log);
}

TEST_F(WebView2Host, AQuitMessageEndsTheWaitAndIsKept) {
  mode(L"silent");
  // Posted before create, so the quit is already pending when the wait begins. The silent mode
  // never answers and the limit is 10 s, which leaves the quit as the only thing that can end the
  // wait early.
  PostQuitMessage(7);
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 10s);
  ASSERT_FALSE(host.has_value());
  EXPECT_NE(host.error().text.find("interrupted"), std::string::npos) << host.error().text;
  MSG msg;
  // The filter lets through WM_QUIT alone. It has to be there still, with its exit code 7, for the
  // program's own message loop to end with the right code. Taking it out also keeps it from the
  // tests that follow.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WebView2Host, NoNewWindowEverOpensAndOnlyLinksGoToTheSystem) {
  std::vector<std::wstring> opened;
  wv::HostEvents events;
  // The lambda holds a reference to `opened`, which is declared before the host and so outlives
  // it.
  events.openExternally = [&](const std::wstring& uri) { opened.push_back(uri); };
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 10s, std::move(events));
  ASSERT_TRUE(host.has_value()) << host.error().text << "\n" << fakeLog();
  // `opened` says whether the address is handed to the system. Web links, tel, sms and mailto are.
  // The page's own local address, files, scripts, other schemes and the empty address are not.
  struct Case {
    const wchar_t* uri;
    bool opened;
  } cases[] = {
      {L"https://wa.me/213550123456?text=Votre%20t%C3%A9l%C3%A9phone", true},
      {L"tel:+213550123456", true},
      {L"sms:+213550123456?body=Bonjour", true},
      {L"mailto:atelier@example.org", true},
      {L"about:blank", false},
      {L"http://127.0.0.1:8080/?t=0123", false},
      {L"file:///C:/Windows/win.ini", false},
      {L"javascript:alert(1)", false},
      {L"ms-settings:privacy", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.uri));
    opened.clear();
    // 1 is expected for refused addresses too: a request left unhandled would make the runtime
    // open a window of its own.
    EXPECT_EQ(fakeRequestWindow(library, c.uri), 1) << "the runtime would open a window\n" << fakeLog();
    // Comparing whole vectors checks that the address was passed on once and unchanged, escapes
    // included, or not at all.
    EXPECT_EQ(opened, c.opened ? std::vector<std::wstring>{c.uri} : std::vector<std::wstring>{});
  }
  (*host)->close();
  // -1 is the fake's own answer for having no handler. A fake that was no longer loaded would give
  // -2.
  EXPECT_EQ(fakeRequestWindow(library, L"https://example.org/"), -1) << "the handler outlived the web view";
  host->reset();
  expectNoMisuse(fakeLog());
  EXPECT_EQ(fakeLive(), 0) << fakeLog();
}

TEST_F(WebView2Host, TellsOnlyOfProcessesThatTakeThePageWithThem) {
  int gone = 0;
  wv::HostEvents events;
  events.processGone = [&] { ++gone; };
  auto host = wv::Host::create(createEnvironment, parent.hwnd, L"C:\\profile", 10s, std::move(events));
  ASSERT_TRUE(host.has_value()) << host.error().text << "\n" << fakeLog();
  // `kind` is the number passed to the handler, and `told` says whether the host passes the event
  // on. A renderer that hangs still has its page, and a frame's or the GPU's process can end
  // without taking the page along.
  struct Case {
    int kind;
    const char* name;
    bool told;
  } cases[] = {
      {0, "browser process exited", true},   {1, "render process exited", true},
      {2, "render process unresponsive", false}, {3, "frame render process exited", false},
      {6, "GPU process exited", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gone = 0;
    // The handler is called for every kind, hence 1 each time. The choice between them is made in
    // the host, which the count below shows.
    ASSERT_EQ(fakeFailProcess(library, c.kind), 1) << fakeLog();
    EXPECT_EQ(gone, c.told ? 1 : 0);
  }
  host->reset();
  expectNoMisuse(fakeLog());
  EXPECT_EQ(fakeLive(), 0) << fakeLog();
}

// The program's own window on the per-user registration the updater would
// write, in this user's real HKCU. Skipped where a runtime is installed,
// so a real one is never touched.
class WebViewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without an argument findRuntime looks in the real registry. A skip here leaves out the test
    // body, but TearDown still runs.
    if (wv::findRuntime().has_value()) GTEST_SKIP() << "a WebView2 runtime is installed here";
    options.userDataFolder = dir.file("profile");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", nullptr);
    // Only keys this test wrote are deleted. After a skip `registered` is still false, so an
    // installed runtime keeps its registration.
    if (registered) testing::deleteUpdaterKeys(HKEY_CURRENT_USER);
  }
  void registerFake() {
    const auto folder = testing::makeInstall(dir.path(), L"120.0.2210.91", testing::fakeRuntimeLibrary());
    testing::setUpdaterValue(HKEY_CURRENT_USER, false, L"pv", L"120.0.2210.91");
    testing::setUpdaterValue(HKEY_CURRENT_USER, true, L"EBWebView", folder.wstring());
    registered = true;
    // The window finds the runtime by itself and does not say where, so the path is put together
    // here. It must name the file that gets loaded, or fakeLog() finds no module.
    library = (folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").wstring();
  }
  std::string fakeLog() const { return norvane::fakeLog(library); }
  // Finds the window by class and title, so the title must stay the same as the one in `options`.
  static HWND mainWindow() { return FindWindowW(L"NorvaneSoftwareWindow", L"Norvane Software"); }

  testing::TempDir dir;
  platform::WebViewOptions options{"Norvane Software", 1366, 820, "", {}, {}};
  platform::WebViewFailure failure;
  std::wstring library;
  bool registered = false;
};

TEST_F(WebViewWindowTest, OpensMaximisedOnTheRuntimeAndClosesItFirst) {
  // Tried before the fake is registered. The same process must find the runtime a moment later, so
  // a failed search must not be remembered.
  EXPECT_EQ(platform::WebViewWindow::create(options, &failure), nullptr);
  EXPECT_EQ(failure.kind, platform::WebViewFailure::Kind::kEngineMissing);
  EXPECT_EQ(failure.detail, "the WebView2 runtime is not installed");

  registerFake();
  auto window = platform::WebViewWindow::create(options, &failure);
  ASSERT_NE(window, nullptr) << failure.detail << "\n" << fakeLog();
  HWND hwnd = mainWindow();
  ASSERT_NE(hwnd, nullptr);
  // WS_OVERLAPPEDWINDOW is several bits. Comparing the masked style with the whole value asks for
  // all of them, where a plain test for nonzero would accept any one.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

  window->showMaximised();
  window->navigate("http://127.0.0.1:9/?t=0123");
  EXPECT_TRUE(IsZoomed(hwnd));
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement needs the length filled in beforehand.
  placement.length = sizeof placement;
  GetWindowPlacement(hwnd, &placement);
  // The window is maximised now, so its current size is the screen's. The normal position holds
  // the size it will be restored to, which must be the 1366 by 820 asked for.
  EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 1366);
  EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 820);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The focus is taken away first, so that giving it back is a real change and the window gets
  // WM_SETFOCUS. That is what puts "focus 0" in the log.
  SetFocus(nullptr);
  SetFocus(hwnd);

  // Closed from another thread, as a stop request does; the request waits
  // in the window's queue until run() takes it.
  const auto remote = window->remote();
  // Joined before run() starts, so the request is certain to have been made by then.
  std::thread([remote] { remote.close(); }).join();
  EXPECT_EQ(window->run(), std::nullopt);
  EXPECT_FALSE(IsWindow(hwnd));
  // `remote` is a separate object and outlives the window on purpose: the next call checks that it
  // copes with that.
  window.reset();
  remote.close();  // the window is gone: nothing happens

  const std::string log = fakeLog();
  expectInOrder(log, {"create check=1 type=0 folder=" + options.userDataFolder, "devtools 0", "contextmenus 0",
                      "bounds 0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
                      "navigate http://127.0.0.1:9/?t=0123", "focus 0", "close parent=alive"});
  expectNoMisuse(log);
  EXPECT_EQ(fakeLive(library), 0) << log;
}

TEST_F(WebViewWindowTest, AProfileFolderThatCannotBeWrittenIsNamedBeforeTheRuntimeIsAsked) {
  // With a usable runtime registered, the folder is the only thing left that can fail.
  registerFake();
  // A file where the folder should be.
  { std::ofstream(dir.file("profile")) << "x"; }
  EXPECT_EQ(platform::WebViewWindow::create(options, &failure), nullptr);
  EXPECT_EQ(failure.kind, platform::WebViewFailure::Kind::kProfileFolder);
  EXPECT_NE(failure.detail.find("in the way"), std::string::npos) << failure.detail;
  EXPECT_EQ(mainWindow(), nullptr);
  // Holds whether or not the fake has been loaded by now, since the text fakeLog() gives for a
  // missing module does not contain "create " either.
  EXPECT_EQ(fakeLog().find("create "), std::string::npos) << fakeLog();
}

TEST_F(WebViewWindowTest, EachRefusalOfTheRuntimeIsToldApart) {
  registerFake();
  using Kind = platform::WebViewFailure::Kind;
  // Failures of the environment are told apart by their code, while both controller failures count
  // as the view being refused.
  struct Case {
    const wchar_t* mode;
    Kind kind;
  } cases[] = {
      {L"create-fails", Kind::kEngineMissing},  // 0x80070002: its files are gone
      {L"environment-fails", Kind::kEngineRefused},
      {L"controller-refused", Kind::kViewRefused},
      {L"controller-fails", Kind::kViewRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::narrow(c.mode));
    SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", c.mode);
    EXPECT_EQ(platform::WebViewWindow::create(options, &failure), nullptr);
    EXPECT_EQ(failure.kind, c.kind) << failure.detail;
    EXPECT_FALSE(failure.detail.empty());
    // Checked in each round, because a window left by one case would be found by the search in the
    // next.
    EXPECT_EQ(mainWindow(), nullptr) << "the window outlived the failure";
  }
}

TEST_F(WebViewWindowTest, ADeadBrowserIsReplacedOnTheSameAddress) {
  registerFake();
  auto window = platform::WebViewWindow::create(options, &failure);
  ASSERT_NE(window, nullptr) << failure.detail << "\n" << fakeLog();
  window->showMaximised();
  window->navigate("http://127.0.0.1:9/?t=0123");
  // Kind 0 is the browser process exiting, and 1 means the window's handler was told of it.
  ASSERT_EQ(fakeFailProcess(library, 0), 1) << fakeLog();
  // The replacement needs this thread's messages, so the test pumps until the address has been
  // opened a second time. The newline in the text keeps a longer address from being counted.
  ASSERT_TRUE(pumpUntil([&] { return occurrences(fakeLog(), "navigate http://127.0.0.1:9/?t=0123\n") == 2; }))
      << "no second navigation after the crash\n" << fakeLog();
  // Everything after the first entry must come from the replacement. The old web view is closed
  // before the new environment is created on the same profile folder.
  expectInOrder(fakeLog(), {"process failed kind=0", "processfailed removed", "close parent=alive",
                            "create check=1 type=0 folder=" + options.userDataFolder, "controller parent=window",
                            "navigate http://127.0.0.1:9/?t=0123"});
  window->remote().close();
  EXPECT_EQ(window->run(), std::nullopt);
  window.reset();
  expectNoMisuse(fakeLog());
  EXPECT_EQ(fakeLive(library), 0) << fakeLog();
}

TEST_F(WebViewWindowTest, ABrowserThatCannotBeReplacedClosesTheWindowWithTheReason) {
  registerFake();
  // Set before create because in this mode the first creation works and a later one fails.
  SetEnvironmentVariableW(L"NORVANE_FAKE_WEBVIEW2", L"then-fails");
  auto window = platform::WebViewWindow::create(options, &failure);
  ASSERT_NE(window, nullptr) << failure.detail << "\n" << fakeLog();
  HWND hwnd = mainWindow();
  window->navigate("http://127.0.0.1:9/?t=0123");
  ASSERT_EQ(fakeFailProcess(library, 0), 1) << fakeLog();
  // Nobody asks this window to close, so run() returns only if the failed replacement ends it, and
  // what it returns is the reason.
  const auto ended = window->run();
  ASSERT_TRUE(ended.has_value()) << fakeLog();
  EXPECT_EQ(ended->kind, platform::WebViewFailure::Kind::kEngineRefused) << ended->detail;
  EXPECT_FALSE(IsWindow(hwnd));
  window.reset();
  expectNoMisuse(fakeLog());
  EXPECT_EQ(fakeLive(library), 0) << fakeLog();
}

TEST_F(WebViewWindowTest, TheEndOfTheSessionClosesTheWebViewThenTellsTheProgram) {
  registerFake();
  std::string atSessionEnd;
  // Takes a copy of the log at the moment of the call, which shows what had already been closed
  // when the program was told.
  options.onSessionEnd = [&] { atSessionEnd = fakeLog(); };
  auto window = platform::WebViewWindow::create(options, &failure);
  ASSERT_NE(window, nullptr) << failure.detail << "\n" << fakeLog();
  HWND hwnd = mainWindow();
  window->showMaximised();
  // SendMessageW returns only after the window procedure has finished, so each check below sees
  // the full effect of its message without any pumping.
  EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_TRUE(IsWindow(hwnd)) << "asking is not ending";
  SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // the end was called off
  EXPECT_TRUE(atSessionEnd.empty());
  SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_NE(atSessionEnd.find("close parent=alive"), std::string::npos) << "the program was told before the web view closed\n"
                                                                      << atSessionEnd;
  EXPECT_FALSE(IsWindow(hwnd));
  // The window is already gone, so run() must return at once instead of waiting for messages that
  // will not come.
  EXPECT_EQ(window->run(), std::nullopt);
  window.reset();
  expectNoMisuse(fakeLog());
}

}  // namespace
}  // namespace norvane
