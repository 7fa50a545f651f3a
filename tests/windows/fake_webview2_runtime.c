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

static char g_log[16384];
static int g_live;

static void logLine(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (strlen(g_log) + strlen(line) + 2 < sizeof g_log) {
    strcat(g_log, line);
    strcat(g_log, "\n");
  }
  /* A copy for tests that watch a whole program from outside. */
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("NORVANE_FAKE_WEBVIEW2_LOG", path, sizeof path);
  if (n > 0 && n < sizeof path) {
    FILE* f = fopen(path, "a");
    if (f) {
      fprintf(f, "%s\n", line);
      fclose(f);
    }
  }
}

static void utf8(const wchar_t* w, char* out, int size) {
  out[0] = 0;
  if (w) WideCharToMultiByte(CP_UTF8, 0, w, -1, out, size, NULL, NULL);
}

static void mode(char* out, DWORD size) {
  DWORD n = GetEnvironmentVariableA("NORVANE_FAKE_WEBVIEW2", out, size);
  if (n == 0 || n >= size) out[0] = 0;
}

static bool modeIs(const char* m) {
  char now[64];
  mode(now, sizeof now);
  return strcmp(now, m) == 0;
}

EXPORT const char* FakeWebView2Log(void) { return g_log; }
EXPORT int FakeWebView2Live(void) { return g_live; }

/* ------------------------------------------------------------ objects */

#define SLOTS 64

typedef struct Object {
  void** vtbl;
  LONG refs;
  const char* name;
  void* table[SLOTS];
  HWND parent;
  bool closed;
  struct Object* webView;
  struct Object* settings;
} Object;

typedef HRESULT(STDMETHODCALLTYPE* Trap)(Object*);

static bool alive(Object* self, const char* what) {
  if (self->refs <= 0) {
    logLine("used after release: %s.%s", self->name, what);
    return false;
  }
  return true;
}

#define TRAP(n)                                                        \
  static HRESULT STDMETHODCALLTYPE trap##n(Object* self) {             \
    logLine("unexpected slot: %s slot %d", self->name, n);             \
    return E_NOTIMPL;                                                  \
  }
TRAP(3) TRAP(4) TRAP(5) TRAP(6) TRAP(7) TRAP(8) TRAP(9) TRAP(10) TRAP(11) TRAP(12) TRAP(13) TRAP(14)
TRAP(15) TRAP(16) TRAP(17) TRAP(18) TRAP(19) TRAP(20) TRAP(21) TRAP(22) TRAP(23) TRAP(24) TRAP(25)
TRAP(26) TRAP(27) TRAP(28) TRAP(29) TRAP(30)
static Trap g_traps[] = {0, 0, 0, trap3, trap4, trap5, trap6, trap7, trap8, trap9, trap10, trap11,
                         trap12, trap13, trap14, trap15, trap16, trap17, trap18, trap19, trap20, trap21,
                         trap22, trap23, trap24, trap25, trap26, trap27, trap28, trap29, trap30};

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
  if (!alive(self, "Release")) return 0;
  LONG left = InterlockedDecrement(&self->refs);
  if (left == 0) {
    --g_live;
    logLine("freed %s", self->name);
    if (self->webView) objRelease(self->webView);
    if (self->settings) objRelease(self->settings);
  }
  return (ULONG)left;
}

static Object* newObject(const char* name) {
  Object* o = (Object*)calloc(1, sizeof(Object));
  o->vtbl = o->table;
  o->refs = 1;
  o->name = name;
  o->table[0] = (void*)objQueryInterface;
  o->table[1] = (void*)objAddRef;
  o->table[2] = (void*)objRelease;
  for (int i = 3; i < (int)(sizeof g_traps / sizeof g_traps[0]); ++i) o->table[i] = (void*)g_traps[i];
  ++g_live;
  return o;
}

/* Calls on the caller's objects (our host's handlers and options), by slot. */
typedef struct Foreign {
  void** vtbl;
} Foreign;
typedef HRESULT(STDMETHODCALLTYPE* QueryInterfaceFn)(Foreign*, REFIID, void**);
typedef ULONG(STDMETHODCALLTYPE* AddRefFn)(Foreign*);
typedef ULONG(STDMETHODCALLTYPE* ReleaseFn)(Foreign*);
typedef HRESULT(STDMETHODCALLTYPE* InvokeFn)(Foreign*, HRESULT, Object*);
typedef HRESULT(STDMETHODCALLTYPE* GetStringFn)(Foreign*, LPWSTR*);

static const GUID kIidEnvironmentOptions = {0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
static const GUID kIidEnvironmentOptions2 = {0xFF85C98A, 0x1BA7, 0x4A6B, {0x90, 0xC8, 0x2B, 0x75, 0x2C, 0x89, 0xE9, 0xE2}};
static const GUID kIidEnvironmentHandler = {0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
static const GUID kIidControllerHandler = {0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
static const GUID kIidUnrelated = {0x12345678, 0x1234, 0x1234, {0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34}};

/* Both handler identities must answer, and an unrelated one must not. */
static void checkHandler(Foreign* h, const GUID* own, const char* name) {
  QueryInterfaceFn qi = (QueryInterfaceFn)h->vtbl[0];
  void* got = NULL;
  if (qi(h, own, &got) != S_OK || got == NULL) logLine("handler %s refuses its own interface", name);
  if (got) ((ReleaseFn)((Foreign*)got)->vtbl[2])((Foreign*)got);
  got = (void*)1;
  if (qi(h, &kIidUnrelated, &got) != E_NOINTERFACE || got != NULL) logLine("handler %s answers anything", name);
}

/* ------------------------------------------------------------ settings */

static HRESULT STDMETHODCALLTYPE putStatusBar(Object* self, BOOL v) {
  alive(self, "put_IsStatusBarEnabled");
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

static HRESULT STDMETHODCALLTYPE navigate(Object* self, LPCWSTR uri) {
  alive(self, "Navigate");
  char text[400];
  utf8(uri, text, sizeof text);
  logLine("navigate %s", text);
  return uri && uri[0] ? S_OK : E_INVALIDARG;
}

/* ------------------------------------------------------------ controller */

static bool usable(Object* self, const char* what) {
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
  logLine("close parent=%s", IsWindow(self->parent) ? "alive" : "gone");
  self->closed = true;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE getCoreWebView2(Object* self, Object** out) {
  if (!usable(self, "get_CoreWebView2")) return E_UNEXPECTED;
  if (!self->webView) {
    self->webView = newObject("webview");
    self->webView->table[3] = (void*)getSettings;
    self->webView->table[5] = (void*)navigate;
  }
  objAddRef(self->webView);
  *out = self->webView;
  return S_OK;
}

/* ------------------------------------------------------------ environment */

static Foreign* g_pendingEnvironment;
static Foreign* g_pendingController;
static Object* g_pendingControllerObject;
static HRESULT g_controllerError;

/* Calls a handler as the runtime does: the object is lent for the call. */
static void answer(Foreign* handler, HRESULT error, Object* result) {
  ((InvokeFn)handler->vtbl[3])(handler, error, result);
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
  if (modeIs("controller-refused")) return E_ACCESSDENIED;
  checkHandler(handler, &kIidControllerHandler, "controller");
  ((AddRefFn)handler->vtbl[1])(handler);
  g_pendingController = handler;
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
  SetTimer(NULL, 0, 10, controllerTimer);
  return S_OK;
}

static void CALLBACK environmentTimer(HWND w, UINT m, UINT_PTR id, DWORD t) {
  (void)w, (void)m, (void)t;
  KillTimer(NULL, id);
  Foreign* h = g_pendingEnvironment;
  g_pendingEnvironment = NULL;
  if (!h) return;
  if (modeIs("environment-fails")) {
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
      CoTaskMemFree(target);
      ((ReleaseFn)o->vtbl[2])(o);
    } else {
      logLine("options refuse their interface");
    }
    void* o2 = (void*)1;
    if (((QueryInterfaceFn)options->vtbl[0])(options, &kIidEnvironmentOptions2, &o2) == E_NOINTERFACE && !o2)
      logLine("options2 refused");
  }
  if (modeIs("create-fails")) return (HRESULT)0x80070002;
  checkHandler(handler, &kIidEnvironmentHandler, "environment");
  ((AddRefFn)handler->vtbl[1])(handler);
  g_pendingEnvironment = handler;
  if (!modeIs("silent")) SetTimer(NULL, 0, modeIs("slow") ? 500 : 10, environmentTimer);
  return S_OK;
}
