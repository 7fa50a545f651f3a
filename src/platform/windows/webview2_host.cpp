/*
 * Puts a WebView2 browser into a window and keeps it fitted there. Host::create makes one blocking
 * call out of two asynchronous creations: each completion handler writes into a shared Completion
 * while pumpUntil runs this thread's messages, and awaitCompletion then passes the reference on to
 * Host::Objects. Objects owns what has been created so far, so an early return from create closes
 * it all. Waiting and callbacks share one thread, which is why the shared state has no lock, and
 * why a wait that pumped no messages would never see its result.
 */
#include "platform/windows/webview2_host.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/external_link.h"

namespace norvane::platform::webview2 {
namespace {

// Nulls the pointer as well, so releasing twice is harmless and a null test tells whether the
// object is still there.
template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// What one asynchronous creation left for us. Shared with its completion
// handler, which may outlive our wait: after a timeout the result is
// released as it arrives.
template <class Result>
struct Completion {
  bool done = false;
  bool abandoned = false;
  // Stays E_PENDING until the handler runs; error and result mean something only once done is set.
  HRESULT error = E_PENDING;
  Result* result = nullptr;  // our reference
};

// Drops a result nobody will use. A controller is closed first, because releasing our reference
// alone does not ask the browser to shut down.
void discard(Controller* c) {
  c->Close();
  c->Release();
}
void discard(Environment* e) { e->Release(); }

// IUnknown for an object of ours with one interface: it answers IUnknown
// and `iid` only, and deletes itself at the last Release. It adds no slot
// in front of the interface's own.
template <class Derived, class Interface, const GUID& iid>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) final {
    if (!out) return E_POINTER;
    if (riid == kIidUnknown || riid == iid) {
      *out = static_cast<Interface*>(this);
      // The caller receives a reference of its own, as COM requires; a refused request nulls the
      // out pointer instead.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() final { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() final {
    const ULONG left = --refs_;
    // The cast to Derived is what runs the right destructor, since none here is virtual. It is
    // also why each derived class names this base as a friend: their destructors are private,
    // which keeps such objects off the stack.
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  // Starts at 1 for whoever called new. In create a handler goes from 1 to 2 when the runtime adds
  // its reference, back to 1 at our Release, and is deleted when the runtime lets go.
  std::atomic<ULONG> refs_{1};
};

// A completion handler: told once, then done.
template <class Interface, class Result, const GUID& iid>
class CompletionHandler final : public ComObject<CompletionHandler<Interface, Result, iid>, Interface, iid> {
 public:
  explicit CompletionHandler(std::shared_ptr<Completion<Result>> state) : state_(std::move(state)) {}

  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Result* result) override {
    Completion<Result>& s = *state_;
    if (s.done) return S_OK;  // a second call is not expected; ignore it
    if (result) result->AddRef();  // the runtime's pointer is only lent to us
    // The waiter has left and nobody will collect the result, so the reference just taken is given
    // back here.
    if (s.abandoned) {
      if (result) discard(result);
      s.done = true;
      return S_OK;
    }
    s.error = errorCode;
    s.result = result;
    s.done = true;
    return S_OK;
  }

 private:
  friend class ComObject<CompletionHandler, Interface, iid>;
  ~CompletionHandler() = default;
  std::shared_ptr<Completion<Result>> state_;
};

using EnvironmentHandler = CompletionHandler<EnvironmentCompletedHandler, Environment, kIidEnvironmentCompletedHandler>;
using ControllerHandler = CompletionHandler<ControllerCompletedHandler, Controller, kIidControllerCompletedHandler>;

// A string the runtime frees with CoTaskMemFree.
HRESULT giveString(const std::wstring& value, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, value.c_str(), bytes);
  return S_OK;
}

// The environment's options: the oldest runtime version whose interfaces
// we call, so the runtime knows what we expect; everything else default.
class Options final : public ComObject<Options, EnvironmentOptions, kIidEnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* v) override { return giveString(arguments_, v); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR v) override { return take(arguments_, v); }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* v) override { return giveString(language_, v); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR v) override { return take(language_, v); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* v) override { return giveString(target_, v); }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR v) override { return take(target_, v); }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = singleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    singleSignOn_ = allow;
    return S_OK;
  }

 private:
  friend class ComObject<Options, EnvironmentOptions, kIidEnvironmentOptions>;
  ~Options() = default;
  static HRESULT take(std::wstring& field, LPCWSTR v) {
    // A null string is stored as empty, because assigning a null pointer to a wstring is
    // undefined.
    field = v ? v : L"";
    return S_OK;
  }
  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_ = L"86.0.616.0";
  BOOL singleSignOn_ = FALSE;
};

enum class Wait { kDone, kTimedOut, kQuit };

// Runs this thread's messages until `done`, the deadline, or a WM_QUIT
// (posted again for the loop that owns it).
Wait pumpUntil(const bool& done, std::chrono::steady_clock::time_point deadline) {
  // The flag is a plain bool read again after each message: the handler that sets it runs inside
  // DispatchMessageW on this same thread. If it was set before the wait began, no message is taken
  // at all.
  while (!done) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // PeekMessageW has removed the quit message, so without this the owner's loop would never
        // end.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return Wait::kQuit;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (done) return Wait::kDone;
    }
    // Rounds down to whole milliseconds, so with 0.6 ms left the count is 0 and the wait ends as
    // timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Wait::kTimedOut;
    // With no handles to wait for, only a message or the timeout wakes this. MWMO_INPUTAVAILABLE
    // makes it return also for input that was already in the queue, which would otherwise be slept
    // on.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return Wait::kDone;
}

std::unexpected<HostError> failure(HostError::Stage stage, HRESULT code, std::string text) {
  return std::unexpected(HostError{stage, code, false, std::move(text)});
}

// Waits for one creation and returns its result with our reference, which the caller must then
// release. When the wait ends early the state is marked abandoned, so a late result is discarded
// by the handler, which shares the state and keeps it alive.
template <class Result>
std::expected<Result*, HostError> awaitCompletion(const std::shared_ptr<Completion<Result>>& state,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 HostError::Stage stage, const char* what) {
  switch (pumpUntil(state->done, deadline)) {
    case Wait::kDone:
      break;
    case Wait::kTimedOut:
      state->abandoned = true;
      // Sets the flag that failure() leaves false; the code stays S_OK because no call reported an
      // error.
      return std::unexpected(HostError{stage, S_OK, true, std::string(what) + " did not finish in time"});
    case Wait::kQuit:
      state->abandoned = true;
      return failure(stage, S_OK, std::string(what) + " was interrupted by the end of the program");
  }
  // Success without an object counts as a failure too, reported as E_POINTER; an object that came
  // along with an error is discarded.
  if (FAILED(state->error) || !state->result) {
    if (state->result) discard(state->result);
    state->result = nullptr;
    const HRESULT code = FAILED(state->error) ? state->error : E_POINTER;
    return failure(stage, code, std::string(what) + " failed: " + hresultText(code));
  }
  Result* r = state->result;
  // The reference now belongs to the caller alone, so the shared state must not keep a second
  // pointer to it.
  state->result = nullptr;
  return r;
}

// The web view's events, passed on to the owner's functions.
class ProcessFailedHandler final
    : public ComObject<ProcessFailedHandler, ProcessFailedEventHandler, kIidProcessFailedEventHandler> {
 public:
  explicit ProcessFailedHandler(std::function<void()> gone) : gone_(std::move(gone)) {}
  HRESULT STDMETHODCALLTYPE Invoke(WebView*, ProcessFailedEventArgs* args) override {
    ProcessFailedKind kind{};
    // Without a kind nothing is reported. The zero that kind starts with equals
    // kBrowserProcessExited, so it must not be used after a failed read.
    if (!args || FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    // Other processes (GPU, utilities) are restarted by the runtime itself.
    if ((kind == kBrowserProcessExited || kind == kRenderProcessExited) && gone_) gone_();
    return S_OK;
  }

 private:
  friend class ComObject<ProcessFailedHandler, ProcessFailedEventHandler, kIidProcessFailedEventHandler>;
  ~ProcessFailedHandler() = default;
  std::function<void()> gone_;
};

class NewWindowHandler final
    : public ComObject<NewWindowHandler, NewWindowRequestedEventHandler, kIidNewWindowRequestedEventHandler> {
 public:
  explicit NewWindowHandler(std::function<void(const std::wstring&)> open) : open_(std::move(open)) {}
  HRESULT STDMETHODCALLTYPE Invoke(WebView*, NewWindowRequestedEventArgs* args) override {
    if (!args) return S_OK;
    // Handled, whatever the address: the runtime then opens no window.
    args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri)) || !uri) return S_OK;
    // Copied first, so the runtime's string can be freed before the owner's function runs.
    const std::wstring address(uri);
    CoTaskMemFree(uri);
    // Only addresses that isExternalLink accepts reach the owner; for others the request simply
    // ends here.
    if (open_ && isExternalLink(win::narrow(address))) open_(address);
    return S_OK;
  }

 private:
  friend class ComObject<NewWindowHandler, NewWindowRequestedEventHandler, kIidNewWindowRequestedEventHandler>;
  ~NewWindowHandler() = default;
  std::function<void(const std::wstring&)> open_;
};

}  // namespace

// Owns one reference to each COM object, while the parent window is only borrowed. Members are
// filled in the order create obtains them, and closeAll copes with any of them still being null.
struct Host::Objects {
  HWND parent = nullptr;
  Environment* environment = nullptr;
  Controller* controller = nullptr;
  WebView* webView = nullptr;
  EventRegistrationToken processFailed{};
  EventRegistrationToken newWindow{};
  // Set only once the event was added, so closeAll never removes a handler with a token that was
  // not issued.
  bool processFailedAdded = false;
  bool newWindowAdded = false;

  // Our handlers go first, so none is called during the close; Close then
  // shuts the browser down and drops its references; then ours go, newest
  // first.
  void closeAll() {
    // Runs from Host::close and again from the destructor. The second run finds null pointers and
    // cleared flags and does nothing.
    if (webView && processFailedAdded) webView->remove_ProcessFailed(processFailed);
    if (webView && newWindowAdded) webView->remove_NewWindowRequested(newWindow);
    processFailedAdded = newWindowAdded = false;
    if (controller) controller->Close();
    release(webView);
    release(controller);
    release(environment);
  }
  ~Objects() { closeAll(); }
};

// Gives the code as eight hex digits, followed by the system's text when there is one: E_POINTER
// starts as 0x80004003. That takes ten characters and a final zero, which fits the buffer.
std::string hresultText(HRESULT hr) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(hr));
  const std::string text = win::systemMessage(static_cast<DWORD>(hr));
  return text.empty() ? std::string(hex) : std::string(hex) + " (" + text + ")";
}

// Must run on the thread that will own the web view. The waits dispatch every message of this
// thread, so the parent's window procedure can be called before there is a Host to pass anything
// to.
std::expected<std::unique_ptr<Host>, HostError> Host::create(CreateEnvironmentFn createEnvironment, HWND parent,
                                                             const std::wstring& userDataFolder,
                                                             std::chrono::milliseconds timeout, HostEvents events) {
  using Stage = HostError::Stage;
  // One deadline covers both waits: with a timeout of 30 s, an environment that takes 20 s leaves
  // 10 s for the controller.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto o = std::make_unique<Objects>();
  o->parent = parent;

  auto envState = std::make_shared<Completion<Environment>>();
  {
    auto* handler = new EnvironmentHandler(envState);
    auto* options = new Options();
    // The runtime keeps its own references to both for as long as it needs.
    const HRESULT hr = createEnvironment(true, 0, userDataFolder.empty() ? nullptr : userDataFolder.c_str(),
                                         options, handler);
    // Our references go before the result is checked, so neither object leaks when the call fails.
    options->Release();
    handler->Release();
    if (FAILED(hr)) return failure(Stage::kEnvironment, hr, "creating the WebView2 environment failed: " + hresultText(hr));
  }
  auto environment = awaitCompletion(envState, deadline, Stage::kEnvironment, "creating the WebView2 environment");
  if (!environment) return std::unexpected(environment.error());
  o->environment = *environment;

  auto controllerState = std::make_shared<Completion<Controller>>();
  {
    auto* handler = new ControllerHandler(controllerState);
    const HRESULT hr = o->environment->CreateCoreWebView2Controller(parent, handler);
    handler->Release();
    if (FAILED(hr)) return failure(Stage::kController, hr, "creating the WebView2 controller failed: " + hresultText(hr));
  }
  auto controller = awaitCompletion(controllerState, deadline, Stage::kController, "creating the WebView2 controller");
  if (!controller) return std::unexpected(controller.error());
  o->controller = *controller;

  HRESULT hr = o->controller->get_CoreWebView2(&o->webView);
  if (FAILED(hr) || !o->webView) {
    const HRESULT code = FAILED(hr) ? hr : E_POINTER;
    return failure(Stage::kController, code, "the WebView2 controller gave no web view: " + hresultText(code));
  }
  Settings* settings = nullptr;
  hr = o->webView->get_Settings(&settings);
  if (FAILED(hr) || !settings) {
    const HRESULT code = FAILED(hr) ? hr : E_POINTER;
    return failure(Stage::kSettings, code, "the WebView2 settings cannot be read: " + hresultText(code));
  }
  // The status bar would show link addresses, and with them the session token.
  for (auto put : {&Settings::put_AreDevToolsEnabled, &Settings::put_AreDefaultContextMenusEnabled,
                   &Settings::put_IsStatusBarEnabled}) {
    // The first failure ends the loop and stays in hr, so the settings object is released on both
    // paths before the error is returned.
    hr = (settings->*put)(FALSE);
    if (FAILED(hr)) break;
  }
  settings->Release();
  if (FAILED(hr)) return failure(Stage::kSettings, hr, "the WebView2 settings cannot be applied: " + hresultText(hr));

  // Before the first navigation, so the page can never open a window.
  {
    auto* handler = new NewWindowHandler(std::move(events.openExternally));
    hr = o->webView->add_NewWindowRequested(handler, &o->newWindow);
    handler->Release();
    if (FAILED(hr)) return failure(Stage::kSettings, hr, "the WebView2 new-window event cannot be handled: " + hresultText(hr));
    o->newWindowAdded = true;
  }
  {
    auto* handler = new ProcessFailedHandler(std::move(events.processGone));
    hr = o->webView->add_ProcessFailed(handler, &o->processFailed);
    handler->Release();
    if (FAILED(hr)) return failure(Stage::kSettings, hr, "the WebView2 process-failed event cannot be handled: " + hresultText(hr));
    o->processFailedAdded = true;
  }

  auto host = std::unique_ptr<Host>(new Host(std::move(o)));
  // Gives the view its first size, or hides it if the parent is already minimised.
  host->fitParent(IsIconic(parent));
  return host;
}

Host::Host(std::unique_ptr<Objects> o) : o_(std::move(o)) {}

// Defined here because deleting Objects needs its full definition.
Host::~Host() = default;

// A minimised parent only hides the view and leaves its bounds alone. Otherwise the new size is
// set before the view is shown, so it does not appear at the old one.
void Host::fitParent(bool minimised) {
  if (!o_->controller) return;
  if (minimised) {
    o_->controller->put_IsVisible(FALSE);
    return;
  }
  RECT client{};
  GetClientRect(o_->parent, &client);
  o_->controller->put_Bounds(client);
  o_->controller->put_IsVisible(TRUE);
}

// Moving the parent leaves its client rectangle unchanged, so fitParent would have nothing new to
// tell; the controller has to be notified separately.
void Host::parentMoved() {
  if (o_->controller) o_->controller->NotifyParentWindowPositionChanged();
}

void Host::focus() {
  if (o_->controller) o_->controller->MoveFocus(kFocusProgrammatic);
}

std::expected<void, std::string> Host::navigate(const std::wstring& url) {
  if (!o_->webView) return std::unexpected(std::string("the web view is closed"));
  // Success means only that the navigation was started, not that the page has loaded.
  const HRESULT hr = o_->webView->Navigate(url.c_str());
  if (FAILED(hr)) return std::unexpected("navigating failed: " + hresultText(hr));
  return {};
}

// The Host stays usable as an object: navigate then returns an error, and the other calls do
// nothing.
void Host::close() { o_->closeAll(); }

}  // namespace norvane::platform::webview2
