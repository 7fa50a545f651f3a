// Preloaded into the program by the window tests (LD_PRELOAD): the window's
// first page becomes the one that NORVANE_TEST_FIRST_PAGE names, so a test
// can put a page of its own in the real program's window. The program
// itself is the one the shop runs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

typedef struct _WebKitWebView WebKitWebView;
typedef void (*LoadUri)(WebKitWebView*, const char*);

// The engine's processes and whatever the program launches run unchanged.
__attribute__((constructor)) static void notForChildren(void) { unsetenv("LD_PRELOAD"); }

void webkit_web_view_load_uri(WebKitWebView* view, const char* uri) {
  static LoadUri real;
  if (!real) real = (LoadUri)dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  const char* page = getenv("NORVANE_TEST_FIRST_PAGE");
  real(view, page && *page ? page : uri);
}
