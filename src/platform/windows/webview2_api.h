// The few WebView2 interfaces this program calls or implements, declared
// by us from their published vtable order; there is no SDK header here.
//
// Every interface derives from IUnknown (slots 0 to 2), so its own methods
// start at slot 3, in the order written, and each is one slot. The structs
// hold nothing but pure virtual methods and no destructor: under GCC a
// virtual destructor would add slots. An interface is declared only up to
// the last slot this program calls; nothing may be called past that end.
// The slot number of each method is written beside it.
//
// All of these objects belong to one single-threaded COM apartment: they
// are called, and call back, only on the thread that created them.
#pragma once

#include "platform/windows/wide.h"

#include <unknwn.h>

namespace norvane::platform::webview2 {

struct Environment;
struct Controller;
struct WebView;
struct Settings;

struct EventRegistrationToken {
  INT64 value;
};

enum MoveFocusReason : INT32 { kFocusProgrammatic = 0, kFocusNext = 1, kFocusPrevious = 2 };

// Implemented by us: told once when the environment is created or failed.
// `result` is borrowed; AddRef it to keep it.
struct EnvironmentCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Environment* result) = 0;  // 3
};

// Implemented by us: told once when the controller is created or failed.
struct ControllerCompletedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Controller* result) = 0;  // 3
};

struct Environment : IUnknown {
  // Adds the web view's child window to `parentWindow` before it returns;
  // the controller arrives later, through `handler`.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parentWindow,
                                                                 ControllerCompletedHandler* handler) = 0;  // 3
};

struct Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;                        // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;                         // 4
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;                              // 5
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;                               // 6, by value
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;                    // 7
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;                     // 8
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown* handler, EventRegistrationToken* token) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;  // 10
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;  // 11
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;                     // 12
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown* handler, EventRegistrationToken* token) = 0;  // 13
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown* handler, EventRegistrationToken* token) = 0;  // 15
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;         // 16
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown* handler, EventRegistrationToken* token) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;        // 18
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown* handler, EventRegistrationToken* token) = 0;  // 19
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;  // 20
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;                  // 21
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;                   // 22
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;                   // 23
  // Synchronous; shuts the browser down when nothing else uses it.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                               // 24
  // Out pointer, already AddRef'd.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(WebView** coreWebView2) = 0;              // 25
};

struct ProcessFailedEventHandler;
struct NewWindowRequestedEventHandler;

// Slots 6 to 24 and 27 to 43 are declared only so that the two events
// land in their places; this program never calls them.
struct WebView : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** settings) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;              // 5
  virtual HRESULT STDMETHODCALLTYPE unused6() = 0;                          // 6 NavigateToString
  virtual HRESULT STDMETHODCALLTYPE unused7() = 0;                          // 7
  virtual HRESULT STDMETHODCALLTYPE unused8() = 0;                          // 8
  virtual HRESULT STDMETHODCALLTYPE unused9() = 0;                          // 9
  virtual HRESULT STDMETHODCALLTYPE unused10() = 0;                         // 10
  virtual HRESULT STDMETHODCALLTYPE unused11() = 0;                         // 11
  virtual HRESULT STDMETHODCALLTYPE unused12() = 0;                         // 12
  virtual HRESULT STDMETHODCALLTYPE unused13() = 0;                         // 13
  virtual HRESULT STDMETHODCALLTYPE unused14() = 0;                         // 14
  virtual HRESULT STDMETHODCALLTYPE unused15() = 0;                         // 15
  virtual HRESULT STDMETHODCALLTYPE unused16() = 0;                         // 16
  virtual HRESULT STDMETHODCALLTYPE unused17() = 0;                         // 17
  virtual HRESULT STDMETHODCALLTYPE unused18() = 0;                         // 18
  virtual HRESULT STDMETHODCALLTYPE unused19() = 0;                         // 19
  virtual HRESULT STDMETHODCALLTYPE unused20() = 0;                         // 20
  virtual HRESULT STDMETHODCALLTYPE unused21() = 0;                         // 21
  virtual HRESULT STDMETHODCALLTYPE unused22() = 0;                         // 22
  virtual HRESULT STDMETHODCALLTYPE unused23() = 0;                         // 23
  virtual HRESULT STDMETHODCALLTYPE unused24() = 0;                         // 24
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailedEventHandler* handler,
                                                      EventRegistrationToken* token) = 0;  // 25
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;  // 26
  virtual HRESULT STDMETHODCALLTYPE unused27() = 0;                         // 27
  virtual HRESULT STDMETHODCALLTYPE unused28() = 0;                         // 28
  virtual HRESULT STDMETHODCALLTYPE unused29() = 0;                         // 29
  virtual HRESULT STDMETHODCALLTYPE unused30() = 0;                         // 30
  virtual HRESULT STDMETHODCALLTYPE unused31() = 0;                         // 31 Reload
  virtual HRESULT STDMETHODCALLTYPE unused32() = 0;                         // 32
  virtual HRESULT STDMETHODCALLTYPE unused33() = 0;                         // 33
  virtual HRESULT STDMETHODCALLTYPE unused34() = 0;                         // 34
  virtual HRESULT STDMETHODCALLTYPE unused35() = 0;                         // 35
  virtual HRESULT STDMETHODCALLTYPE unused36() = 0;                         // 36
  virtual HRESULT STDMETHODCALLTYPE unused37() = 0;                         // 37
  virtual HRESULT STDMETHODCALLTYPE unused38() = 0;                         // 38
  virtual HRESULT STDMETHODCALLTYPE unused39() = 0;                         // 39
  virtual HRESULT STDMETHODCALLTYPE unused40() = 0;                         // 40
  virtual HRESULT STDMETHODCALLTYPE unused41() = 0;                         // 41
  virtual HRESULT STDMETHODCALLTYPE unused42() = 0;                         // 42
  virtual HRESULT STDMETHODCALLTYPE unused43() = 0;                         // 43 Stop
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedEventHandler* handler,
                                                           EventRegistrationToken* token) = 0;  // 44
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;  // 45
};

// Which process ended. Only the first two take the page with them.
enum ProcessFailedKind : INT32 {
  kBrowserProcessExited = 0,
  kRenderProcessExited = 1,
  kRenderProcessUnresponsive = 2,
};

struct ProcessFailedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* kind) = 0;  // 3
};

// Implemented by us. Both arguments are borrowed for the call.
struct ProcessFailedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, ProcessFailedEventArgs* args) = 0;  // 3
};

struct NewWindowRequestedEventArgs : IUnknown {
  // CoTaskMemFree the string.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;                  // 3
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(WebView* newWindow) = 0;     // 4
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(WebView** newWindow) = 0;    // 5
  // TRUE: no window opens and the page's window.open returns null.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;             // 6
};

// Implemented by us. Both arguments are borrowed for the call.
struct NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(WebView* sender, NewWindowRequestedEventArgs* args) = 0;  // 3
};

// Changes apply from the next top-level navigation: set them before Navigate.
struct Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;                 // 3
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;                  // 4
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;             // 5
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;              // 6
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;  // 7
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;   // 8
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;              // 9
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;               // 10
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;              // 11
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;               // 12
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;   // 13
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;    // 14
};

// Implemented by us and handed to the creation function. Strings we give
// out are allocated with CoTaskMemAlloc; the runtime frees them.
struct EnvironmentOptions : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;          // 3
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;          // 4
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                            // 5
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                            // 6
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;      // 7
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;      // 8
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// Interface identifiers.
inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidEnvironment = {0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
inline constexpr GUID kIidController = {0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
inline constexpr GUID kIidWebView = {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr GUID kIidSettings = {0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr GUID kIidEnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr GUID kIidControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr GUID kIidEnvironmentOptions = {
    0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
inline constexpr GUID kIidProcessFailedEventHandler = {
    0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
inline constexpr GUID kIidNewWindowRequestedEventHandler = {
    0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};

// The runtime's own creation function, exported by name from its
// EmbeddedBrowserWebView.dll. runtimeType 0 is an installed (evergreen)
// runtime. The handler is called later, on this thread, from its message
// loop.
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool checkRunningInstance, int runtimeType,
                                                        PCWSTR userDataFolder, IUnknown* environmentOptions,
                                                        EnvironmentCompletedHandler* handler);
inline constexpr char kCreateEnvironmentExport[] = "CreateWebViewEnvironmentWithOptionsInternal";

}  // namespace norvane::platform::webview2
