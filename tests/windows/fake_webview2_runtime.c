/* A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll, for
 * tests of our host on machines without the runtime. Written in C with
 * vtables filled slot by slot from the published slot numbers, so that a
 * method our C++ declarations put in the wrong place lands in a trap that
 * says which slot was called.
 *
 * Behaviour is chosen per call by the environment variable
 * NORVANE_FAKE_WEBVIEW2:
 *   (unset)            everything succeeds, answers come through a timer
 *   create-fails       the creation function returns 0x80070002
 *   environment-fails  the environment handler gets E_FAIL and no object
 *   controller-refused CreateCoreWebView2Controller returns E_ACCESSDENIED
 *   controller-fails   the controller handler gets 0x8007139F
 *   silent             the environment handler is never called
 *   slow               the environment arrives after 500 ms
 *   crash              after the first navigation the browser process
 *                      "exits": the web view's process-failed handler is
 *                      told once
 *   crash,then-fails   the same, and every later environment fails
 *   new-windows        after the first navigation the page asks for new
 *                      windows on a few addresses (NEW_WINDOW_URIS)
 *
 * Every call is written to a log the test reads back (FakeWebView2Log),
 * and appended to the file NORVANE_FAKE_WEBVIEW2_LOG names, if any.
 * Objects are never freed, only marked released, so a use after the last
 * Release is logged rather than crashing. */
#include <windows.h>
#include <objbase.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __declspec(dllexport)

/* Starts empty and is only ever appended to here, so it holds the history since the DLL was
   loaded. */
static char g_log[16384];
/* Raised by newObject and lowered when an object's count reaches zero. A test that finds it above
   zero after shutdown knows that a reference is still held somewhere. */
static int g_live;

/* A formatted line longer than 511 characters is cut by vsnprintf; the cut line then goes to both
   destinations. */
static void logLine(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  /* The 2 covers the newline and the terminating null. A line that does not fit is left out of
     memory whole but still reaches the file: with 16000 characters stored, a line of 381 is kept
     and one of 382 is not. */
  if (strlen(g_log) + strlen(line) + 2 < sizeof g_log) {
    strcat(g_log, line);
    strcat(g_log, "\n");
  }
  /* A copy for tests that watch a whole program from outside. */
  char path[MAX_PATH];
  /* The call returns 0 when the variable is unset, and the size it needs when the buffer is too
     small, so both tests must pass before path holds a usable name. */
  DWORD n = GetEnvironmentVariableA("NORVANE_FAKE_WEBVIEW2_LOG", path, sizeof path);
  if (n > 0 && n < sizeof path) {
    /* Opening and closing the file around each line puts the line on file at once, so an outside
       watcher can follow along and a sudden end of the process loses nothing already logged. */
    FILE* f = fopen(path, "a");
    if (f) {
      fprintf(f, "%s\n", line);
      fclose(f);
    }
  }
}

/* Null input gives an empty string, which lets callers log optional strings without a check of
   their own. The size must be at least 1. */
static void utf8(const wchar_t* w, char* out, int size) {
  out[0] = 0;
  if (w) WideCharToMultiByte(CP_UTF8, 0, w, -1, out, size, NULL, NULL);
}

/* Read afresh on each query, so a change to the variable inside the process affects the next call.
   An unset or overlong value counts as no mode at all. */
static void mode(char* out, DWORD size) {
  DWORD n = GetEnvironmentVariableA("NORVANE_FAKE_WEBVIEW2", out, size);
  if (n == 0 || n >= size) out[0] = 0;
}

/* The mode is a comma-separated list of words. */
static bool modeIs(const char* m) {
  char now[128];
  mode(now, sizeof now);
  size_t n = strlen(m);
  /* Whole words are compared, length first, so "crash" does not match a longer word that begins
     with it. For "crash,then-fails" and m "then-fails", the first word has length 5 against 10, p
     moves past the comma, and the second word matches. Spaces are not skipped. */
  for (const char* p = now; *p;) {
    const char* end = strchr(p, ',');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == n && strncmp(p, m, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

/* Hands out the live buffer, not a copy: the text behind the pointer grows with later calls, and
   the caller must not free it. */
EXPORT const char* FakeWebView2Log(void) { return g_log; }
EXPORT int FakeWebView2Live(void) { return g_live; }

/* ------------------------------------------------------------ objects */

#define SLOTS 64

/* One layout serves every fake COM object; which slots are filled in decides what it is. vtbl has
   to stay the first member, because COM callers find the method table through the object's first
   pointer. The table sits inside the object, so each kind can replace slots without touching the
   others. */
typedef struct Object {
  void** vtbl;
  /* Starts at 1 for the creator. Zero marks the object as released, while its memory stays
     readable for alive(). */
  LONG refs;
  const char* name;
  void* table[SLOTS];
  /* Set on controllers only, and not owned: the host may destroy the window first, which
     closeController reports. */
  HWND parent;
  bool closed;
  /* This and settings are owned references, created on first request and given up in objRelease. */
  struct Object* webView;
  struct Object* settings;
  struct Foreign* processFailed; /* the web view's handlers, referenced */
  struct Foreign* newWindow;
  BOOL handled;                  /* new-window arguments */
  /* Borrowed from the caller of FakeWebView2RequestWindow for the length of the event; getUri
     hands out copies. */
  const wchar_t* uri;
  int kind;                      /* process-failed arguments */
} Object;

typedef HRESULT(STDMETHODCALLTYPE* Trap)(Object*);

/* Only reports; the caller decides whether to go on. Many methods ignore the result and still
   answer, while objRelease, usable and closeController stop. */
static bool alive(Object* self, const char* what) {
  if (self->refs <= 0) {
    logLine("used after release: %s.%s", self->name, what);
    return false;
  }
  return true;
}

/* A function reached through a vtable is not told its slot, so each slot needs a function of its
   own with the number built in: TRAP(5) defines trap5, which logs "slot 5". */
#define TRAP(n)                                                        \
  static HRESULT STDMETHODCALLTYPE trap##n(Object* self) {             \
    logLine("unexpected slot: %s slot %d", self->name, n);             \
    return E_NOTIMPL;                                                  \
  }
/* Starts at 3 because slots 0 to 2 belong to IUnknown, which newObject fills with real functions. */
TRAP(3) TRAP(4) TRAP(5) TRAP(6) TRAP(7) TRAP(8) TRAP(9) TRAP(10) TRAP(11) TRAP(12) TRAP(13) TRAP(14)
TRAP(15) TRAP(16) TRAP(17) TRAP(18) TRAP(19) TRAP(20) TRAP(21) TRAP(22) TRAP(23) TRAP(24) TRAP(25)
TRAP(26) TRAP(27) TRAP(28) TRAP(29) TRAP(30) TRAP(31) TRAP(32) TRAP(33) TRAP(34) TRAP(35) TRAP(36)
TRAP(37) TRAP(38) TRAP(39) TRAP(40) TRAP(41) TRAP(42) TRAP(43) TRAP(44) TRAP(45) TRAP(46) TRAP(47)
TRAP(48) TRAP(49) TRAP(50) TRAP(51) TRAP(52) TRAP(53) TRAP(54) TRAP(55) TRAP(56) TRAP(57) TRAP(58)
TRAP(59) TRAP(60) TRAP(61) TRAP(62) TRAP(63)
static Trap g_traps[] = {0, 0, 0, trap3, trap4, trap5, trap6, trap7, trap8, trap9, trap10, trap11,
                         trap12, trap13, trap14, trap15, trap16, trap17, trap18, trap19, trap20, trap21,
                         trap22, trap23, trap24, trap25, trap26, trap27, trap28, trap29, trap30, trap31,
                         trap32, trap33, trap34, trap35, trap36, trap37, trap38, trap39, trap40, trap41,
                         trap42, trap43, trap44, trap45, trap46, trap47, trap48, trap49, trap50, trap51,
                         trap52, trap53, trap54, trap55, trap56, trap57, trap58, trap59, trap60, trap61,
                         trap62, trap63};

/* Refuses every interface, IUnknown included, and clears the output as COM requires on failure. */
static HRESULT STDMETHODCALLTYPE objQueryInterface(Object* self, REFIID riid, void** out) {
  (void)riid;
  alive(self, "QueryInterface");
  if (out) *out = NULL;
  return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE objAddRef(Object* self) {
  alive(self, "AddRef");
  return (ULONG)InterlockedIncrement(&self->refs);
}

static ULONG STDMETHODCALLTYPE objRelease(Object* self) {
  /* Stopping here keeps a surplus Release from pushing the count below zero or lowering g_live
     twice. */
  if (!alive(self, "Release")) return 0;
  LONG left = InterlockedDecrement(&self->refs);
  if (left == 0) {
    --g_live;
    logLine("freed %s", self->name);
    /* Releases cascade: a controller gives up its web view, and a web view its settings. A child
       to which the host still holds a reference lives on with that one. */
    if (self->webView) objRelease(self->webView);
    if (self->settings) objRelease(self->settings);
    /* The host is expected to remove its handlers before the last Release. Any that remain are
       reported, not released. */
    if (self->processFailed || self->newWindow) logLine("handlers left on %s", self->name);
  }
  return (ULONG)left;
}

/* The caller owns the one initial reference. calloc leaves the children, handlers and flags null
   or false, which the lazy getters and handler checks rely on. */
static Object* newObject(const char* name) {
  Object* o = (Object*)calloc(1, sizeof(Object));
  o->vtbl = o->table;
  o->refs = 1;
  o->name = name;
  o->table[0] = (void*)objQueryInterface;
  o->table[1] = (void*)objAddRef;
  o->table[2] = (void*)objRelease;
  /* The index in g_traps is the slot number, so slots 3 to 63 all start as traps. Implemented
     methods must be written into the table after this call. */
  for (int i = 3; i < (int)(sizeof g_traps / sizeof g_traps[0]); ++i) o->table[i] = (void*)g_traps[i];
  ++g_live;
  return o;
}

/* Calls on the caller's objects (our host's handlers and options), by slot. */
typedef struct Foreign {
  /* The host's object layout is unknown beyond this pointer, so calls go by slot number: 0 to 2
     are IUnknown, and 3 is Invoke on the handlers. */
  void** vtbl;
} Foreign;
typedef HRESULT(STDMETHODCALLTYPE* QueryInterfaceFn)(Foreign*, REFIID, void**);
typedef ULONG(STDMETHODCALLTYPE* AddRefFn)(Foreign*);
typedef ULONG(STDMETHODCALLTYPE* ReleaseFn)(Foreign*);
/* Completion handlers take an error code and a result; event handlers use the same slot with other
   arguments, see EventInvokeFn. */
typedef HRESULT(STDMETHODCALLTYPE* InvokeFn)(Foreign*, HRESULT, Object*);
typedef HRESULT(STDMETHODCALLTYPE* GetStringFn)(Foreign*, LPWSTR*);

static const GUID kIidEnvironmentOptions = {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
/* Asked for only to see it refused; the creation function logs the refusal. */
static const GUID kIidEnvironmentOptions2 = {0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}};
static const GUID kIidEnvironmentHandler = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
static const GUID kIidControllerHandler = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
static const GUID kIidProcessFailedHandler = {0x79E0AEA4, 0x990B, 0x42D9, {0xAA, 0x1D, 0x0F, 0xCC, 0x2E, 0x5B, 0xC7, 0xF1}};
static const GUID kIidNewWindowHandler = {0xD4C185FE, 0xC81C, 0x4989, {0x97, 0xAF, 0x2D, 0x3F, 0xA7, 0xAB, 0x56, 0x51}};
/* Belongs to no interface the host could implement, so a QueryInterface that accepts it accepts
   anything. */
static const GUID kIidUnrelated = {0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}};

/* Both handler identities must answer, and an unrelated one must not. */
static void checkHandler(Foreign* h, const GUID* own, const char* name) {
  QueryInterfaceFn qi = (QueryInterfaceFn)h->vtbl[0];
  void* got = NULL;
  /* Success needs both parts: S_OK with a null pointer is reported too. */
  if (qi(h, own, &got) != S_OK || got == NULL) logLine("handler %s refuses its own interface", name);
  /* A successful QueryInterface adds a reference, which must be returned or the handler would
     outlive its last real owner. */
  if (got) ((ReleaseFn)((Foreign*)got)->vtbl[2])((Foreign*)got);
  /* Preset to a non-null value so that a refusal that forgets to clear the output is noticed; COM
     requires null there. */
  got = (void*)1;
  if (qi(h, &kIidUnrelated, &got) != E_NOINTERFACE || got != NULL) logLine("handler %s answers anything", name);
}

/* ------------------------------------------------------------ settings */

static HRESULT STDMETHODCALLTYPE putStatusBar(Object* self, BOOL v) {
  alive(self, "put_IsStatusBarEnabled");
  /* The BOOL is printed as the raw number, so a test sees exactly what the host passed. */
  logLine("statusbar %d", v);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE putDevTools(Object* self, BOOL v) {
  alive(self, "put_AreDevToolsEnabled");
  logLine("devtools %d", v);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE putContextMenus(Object* self, BOOL v) {
  alive(self, "put_AreDefaultContextMenusEnabled");
  logLine("contextmenus %d", v);
  return S_OK;
}

/* ------------------------------------------------------------ web view */

static HRESULT STDMETHODCALLTYPE getSettings(Object* self, Object** out) {
  alive(self, "get_Settings");
  /* Created once per web view, so repeated calls return the same object. The view keeps the first
     reference and the caller gets another: the count is 2 after the first call. */
  if (!self->settings) {
    self->settings = newObject("settings");
    self->settings->table[10] = (void*)putStatusBar;
    self->settings->table[12] = (void*)putDevTools;
    self->settings->table[14] = (void*)putContextMenus;
  }
  objAddRef(self->settings);
  *out = self->settings;
  return S_OK;
}

/* Event handlers receive the sender and the event arguments, unlike the error and result of
   InvokeFn. */
typedef HRESULT(STDMETHODCALLTYPE* EventInvokeFn)(Foreign*, Object*, Object*);

static HRESULT STDMETHODCALLTYPE getUri(Object* self, LPWSTR* out) {
  alive(self, "get_Uri");
  /* Counts the terminator: "about:blank" has 11 characters, so 12 two-byte units make 24 bytes.
     The copy comes from the COM task allocator because the caller frees it with CoTaskMemFree. */
  size_t bytes = (wcslen(self->uri) + 1) * sizeof(wchar_t);
  *out = (LPWSTR)CoTaskMemAlloc(bytes);
  memcpy(*out, self->uri, bytes);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE putHandled(Object* self, BOOL v) {
  alive(self, "put_Handled");
  self->handled = v;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE getKind(Object* self, int* out) {
  alive(self, "get_ProcessFailedKind");
  *out = self->kind;
  return S_OK;
}

/* Holds no reference. Users therefore check refs first, which still works after the last Release
   because the memory is kept. */
static Object* g_webView; /* the newest web view, for the calls below */
/* Stops later navigations from arming another crash and switches on "then-fails". It is never
   reset. */
static bool g_crashed;    /* a process has failed since this copy was loaded */

/* The page asks for a new window at `uri`: 1 when our handler marked it
 * handled (no window opens), 0 when not, -1 when no handler is there. */
EXPORT int FakeWebView2RequestWindow(const wchar_t* uri) {
  Object* view = g_webView;
  if (!view || view->refs <= 0 || !view->newWindow) return -1;
  Object* args = newObject("newwindow-args");
  args->uri = uri;
  args->table[3] = (void*)getUri;
  args->table[6] = (void*)putHandled;
  ((EventInvokeFn)view->newWindow->vtbl[3])(view->newWindow, view, args);
  /* Read as soon as Invoke returns, so the handler must set Handled during the call; a later
     change has no effect on the result. */
  int handled = args->handled ? 1 : 0;
  char text[400];
  utf8(uri, text, sizeof text);
  logLine("newwindow %s handled=%d", text, handled);
  objRelease(args);
  return handled;
}

/* One of the web view's processes ends with `kind`: 1 when a handler was
 * told, 0 when none is there. */
EXPORT int FakeWebView2FailProcess(int kind) {
  Object* view = g_webView;
  if (!view || view->refs <= 0 || !view->processFailed) return 0;
  logLine("process failed kind=%d", kind);
  /* Set before the handler runs, so that a handler that navigates or creates a new environment
     from inside the call already meets the state after the crash. */
  g_crashed = true;
  Object* args = newObject("processfailed-args");
  args->kind = kind;
  args->table[3] = (void*)getKind;
  ((EventInvokeFn)view->processFailed->vtbl[3])(view->processFailed, view, args);
  objRelease(args);
  return 1;
}

static void CALLBACK crashTimer(HWND w, UINT m, UINT_PTR id, DWORD t) {
  (void)w, (void)m, (void)t;
  /* A timer set without a window repeats until killed, so killing it first makes it fire once. Its
     callbacks arrive through the message loop of the thread that set it, which the host must
     therefore keep running. */
  KillTimer(NULL, id);
  FakeWebView2FailProcess(0);
}

/* One https address with a query, then three with other schemes, so that the log shows the host's
   decision for each kind. */
static const wchar_t* const NEW_WINDOW_URIS[] = {L"https://example.org/wa?text=Bonjour", L"about:blank",
                                                 L"file:///C:/windows/win.ini", L"javascript:alert(1)"};

static void CALLBACK newWindowTimer(HWND w, UINT m, UINT_PTR id, DWORD t) {
  (void)w, (void)m, (void)t;
  KillTimer(NULL, id);
  for (size_t i = 0; i < sizeof NEW_WINDOW_URIS / sizeof NEW_WINDOW_URIS[0]; ++i)
    FakeWebView2RequestWindow(NEW_WINDOW_URIS[i]);
  /* Marks the end of the batch: once this line appears, all the requests above have been made and
     their results logged. */
  logLine("new windows asked");
}

static HRESULT STDMETHODCALLTYPE navigate(Object* self, LPCWSTR uri) {
  alive(self, "Navigate");
  char text[400];
  utf8(uri, text, sizeof text);
  logLine("navigate %s", text);
  /* Goes through a timer so that Navigate returns before the failure is reported, and is skipped
     once a failure has been delivered. */
  if (modeIs("crash") && !g_crashed) SetTimer(NULL, 0, 50, crashTimer);
  if (modeIs("new-windows")) SetTimer(NULL, 0, 50, newWindowTimer);
  /* A null or empty address is logged like any other, then refused. */
  return uri && uri[0] ? S_OK : E_INVALIDARG;
}

/* Shared by both events. Each has room for one handler, on which a reference is held until
   removeHandler. The token is a fixed 7, so that removal can tell a token given out here from one
   never filled in. */
static HRESULT addHandler(Object* self, Foreign** slot, Foreign* handler, const GUID* iid, const char* name,
                          INT64* token) {
  alive(self, name);
  if (*slot) logLine("%s added twice", name);
  checkHandler(handler, iid, name);
  ((AddRefFn)handler->vtbl[1])(handler);
  *slot = handler;
  *token = 7;
  logLine("%s added", name);
  return S_OK;
}

static HRESULT removeHandler(Object* self, Foreign** slot, const char* name, INT64 token) {
  alive(self, name);
  /* Needs a registered handler and the token from addHandler; otherwise nothing is released.
     Clearing the slot afterwards makes a second removal fail here too. */
  if (!*slot || token != 7) {
    logLine("%s removed without being added", name);
    return E_INVALIDARG;
  }
  ((ReleaseFn)(*slot)->vtbl[2])(*slot);
  *slot = NULL;
  logLine("%s removed", name);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE addProcessFailed(Object* self, Foreign* h, INT64* token) {
  return addHandler(self, &self->processFailed, h, &kIidProcessFailedHandler, "processfailed", token);
}
static HRESULT STDMETHODCALLTYPE removeProcessFailed(Object* self, INT64 token) {
  return removeHandler(self, &self->processFailed, "processfailed", token);
}
static HRESULT STDMETHODCALLTYPE addNewWindow(Object* self, Foreign* h, INT64* token) {
  return addHandler(self, &self->newWindow, h, &kIidNewWindowHandler, "newwindow", token);
}
static HRESULT STDMETHODCALLTYPE removeNewWindow(Object* self, INT64 token) {
  return removeHandler(self, &self->newWindow, "newwindow", token);
}

/* ------------------------------------------------------------ controller */

static bool usable(Object* self, const char* what) {
  /* Tests for release before closure, so the log tells the two mistakes apart. Callers return
     E_UNEXPECTED for either. */
  if (!alive(self, what)) return false;
  if (self->closed) logLine("closed controller used: %s", what);
  return !self->closed;
}

static HRESULT STDMETHODCALLTYPE putIsVisible(Object* self, BOOL v) {
  if (!usable(self, "put_IsVisible")) return E_UNEXPECTED;
  logLine("visible %d", v);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE putBounds(Object* self, RECT r) {
  if (!usable(self, "put_Bounds")) return E_UNEXPECTED;
  /* Logs position and size instead of corners: a RECT of 10,20,110,70 gives "bounds 10,20 100x50". */
  logLine("bounds %ld,%ld %ldx%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE moveFocus(Object* self, int reason) {
  if (!usable(self, "MoveFocus")) return E_UNEXPECTED;
  logLine("focus %d", reason);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE parentMoved(Object* self) {
  if (!usable(self, "NotifyParentWindowPositionChanged")) return E_UNEXPECTED;
  logLine("moved");
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE closeController(Object* self) {
  if (!alive(self, "Close")) return E_UNEXPECTED;
  /* Shows whether the host closed the controller before or after destroying its window. */
  logLine("close parent=%s", IsWindow(self->parent) ? "alive" : "gone");
  /* Closing does not release: the host's references still count, and it must give them up
     separately. */
  self->closed = true;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE getCoreWebView2(Object* self, Object** out) {
  if (!usable(self, "get_CoreWebView2")) return E_UNEXPECTED;
  if (!self->webView) {
    /* The numbers are vtable slots; any other method the host calls on the view ends in a trap.
       The controller keeps the first reference and the caller gets its own below. */
    self->webView = newObject("webview");
    self->webView->table[3] = (void*)getSettings;
    self->webView->table[5] = (void*)navigate;
    self->webView->table[25] = (void*)addProcessFailed;
    self->webView->table[26] = (void*)removeProcessFailed;
    self->webView->table[44] = (void*)addNewWindow;
    self->webView->table[45] = (void*)removeNewWindow;
    g_webView = self->webView;
  }
  objAddRef(self->webView);
  *out = self->webView;
  return S_OK;
}

/* ------------------------------------------------------------ environment */

static Foreign* g_pendingEnvironment;
/* The request waits here between the creating call and its timer, holding the reference taken on
   the handler. */
static Foreign* g_pendingController;
/* Carries the new controller's first reference, which answer() gives up; null when the creation is
   to fail. */
static Object* g_pendingControllerObject;
static HRESULT g_controllerError;

/* Calls a handler as the runtime does: the object is lent for the call. */
static void answer(Foreign* handler, HRESULT error, Object* result) {
  ((InvokeFn)handler->vtbl[3])(handler, error, result);
  /* Drops the reference from newObject. A handler that wants to keep the object must have called
     AddRef: the count then goes 1, 2, 1. Otherwise the object is released here. */
  if (result) objRelease(result);
  ((ReleaseFn)handler->vtbl[2])(handler);
}

static void CALLBACK controllerTimer(HWND w, UINT m, UINT_PTR id, DWORD t) {
  (void)w, (void)m, (void)t;
  KillTimer(NULL, id);
  Foreign* h = g_pendingController;
  g_pendingController = NULL;
  if (h) answer(h, g_controllerError, g_pendingControllerObject);
  g_pendingControllerObject = NULL;
}

static HRESULT STDMETHODCALLTYPE createController(Object* self, HWND parent, Foreign* handler) {
  alive(self, "CreateCoreWebView2Controller");
  logLine("controller parent=%s", IsWindow(parent) ? "window" : "none");
  /* Fails in the call itself, before the handler is referenced or a timer set, so the handler is
     never told. */
  if (modeIs("controller-refused")) return E_ACCESSDENIED;
  checkHandler(handler, &kIidControllerHandler, "controller");
  ((AddRefFn)handler->vtbl[1])(handler);
  g_pendingController = handler;
  /* Here the call itself still returns S_OK and the error reaches the host only through the
     handler, the other path it has to deal with. */
  if (modeIs("controller-fails")) {
    g_controllerError = (HRESULT)0x8007139F;
    g_pendingControllerObject = NULL;
  } else {
    g_controllerError = S_OK;
    Object* c = newObject("controller");
    c->parent = parent;
    c->table[4] = (void*)putIsVisible;
    c->table[6] = (void*)putBounds;
    c->table[12] = (void*)moveFocus;
    c->table[23] = (void*)parentMoved;
    c->table[24] = (void*)closeController;
    c->table[25] = (void*)getCoreWebView2;
    g_pendingControllerObject = c;
  }
  /* The delay lets this call return before the handler runs, so the host has to cope with an
     answer that comes later from its message loop. */
  SetTimer(NULL, 0, 10, controllerTimer);
  return S_OK;
}

static void CALLBACK environmentTimer(HWND w, UINT m, UINT_PTR id, DWORD t) {
  (void)w, (void)m, (void)t;
  KillTimer(NULL, id);
  Foreign* h = g_pendingEnvironment;
  /* Cleared before answering, so a handler that asks for another environment during the call can
     store its request without it being wiped afterwards. */
  g_pendingEnvironment = NULL;
  if (!h) return;
  /* "then-fails" has no effect until a failure has been delivered. With "crash,then-fails" the
     first environment succeeds, the crash follows the navigation, and the next environment gets
     E_FAIL. */
  if (modeIs("environment-fails") || (modeIs("then-fails") && g_crashed)) {
    answer(h, E_FAIL, NULL);
    return;
  }
  Object* env = newObject("environment");
  env->table[3] = (void*)createController;
  answer(h, S_OK, env);
}

/* The twin built with FAKE_WITHOUT_EXPORT keeps the function private. */
#ifdef FAKE_WITHOUT_EXPORT
#define CREATE_EXPORT static __attribute__((unused))
#else
#define CREATE_EXPORT EXPORT
#endif

/* Records the arguments and probes the options before looking at the mode, so these lines appear
   even when creation fails. Otherwise it keeps the handler and leaves the answer to
   environmentTimer. */
CREATE_EXPORT HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance,
                                                                              int runtimeType,
                                                                              PCWSTR userDataFolder,
                                                                              Foreign* options,
                                                                              Foreign* handler) {
  char folder[400];
  utf8(userDataFolder, folder, sizeof folder);
  logLine("create check=%d type=%d folder=%s", checkRunningInstance ? 1 : 0, runtimeType, folder);
  if (options) {
    Foreign* o = NULL;
    if (((QueryInterfaceFn)options->vtbl[0])(options, &kIidEnvironmentOptions, (void**)&o) == S_OK && o) {
      LPWSTR target = NULL;
      char text[64];
      ((GetStringFn)o->vtbl[7])(o, &target);
      utf8(target, text, sizeof text);
      logLine("options target=%s", text);
      /* The getter's string is freed here, so the host must allocate it with the COM task
         allocator. A null target is logged as empty text and freed without effect. */
      CoTaskMemFree(target);
      ((ReleaseFn)o->vtbl[2])(o);
    } else {
      logLine("options refuse their interface");
    }
    /* Non-null to begin with, so "options2 refused" is logged only if the host both returns
       E_NOINTERFACE and clears the pointer. */
    void* o2 = (void*)1;
    if (((QueryInterfaceFn)options->vtbl[0])(options, &kIidEnvironmentOptions2, &o2) == E_NOINTERFACE && !o2)
      logLine("options2 refused");
  }
  /* Returns before the handler is checked or referenced, so the host gets only the error code and
     no callback. */
  if (modeIs("create-fails")) return (HRESULT)0x80070002;
  checkHandler(handler, &kIidEnvironmentHandler, "environment");
  ((AddRefFn)handler->vtbl[1])(handler);
  g_pendingEnvironment = handler;
  /* In "silent" mode the handler stays referenced and unanswered, which tests how the host waits. */
  if (!modeIs("silent")) SetTimer(NULL, 0, modeIs("slow") ? 500 : 10, environmentTimer);
  return S_OK;
}
