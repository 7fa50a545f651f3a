#include "platform/webview_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstring>

#include "platform/external_link.h"
#include "platform/folders.h"
#include "platform/writable_folder.h"

namespace norvane::platform {

// Touched only on the window's thread; other threads reach it through idle
// callbacks, which run there too.
struct WebViewWindow::Control {
  GtkWidget* window = nullptr;  // null once destroyed, by us or by anyone else
  GtkWidget* view = nullptr;
  WebKitWebsiteDataManager* data = nullptr;
  WebKitWebContext* context = nullptr;
  bool looping = false;
};

namespace {

using Control = WebViewWindow::Control;

// Carries a strong reference to the control block into one idle callback.
void onWindowThread(const std::shared_ptr<Control>& c, void (*action)(Control&)) {
  struct Job {
    std::shared_ptr<Control> c;
    void (*action)(Control&);
  };
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* job = static_cast<Job*>(p);
        if (job->c->window) job->action(*job->c);
        delete job;
        return G_SOURCE_REMOVE;
      },
      new Job{c, action});
}

void onDestroy(GtkWidget*, gpointer p) {
  auto* c = static_cast<Control*>(p);
  c->window = nullptr;
  c->view = nullptr;
  if (c->looping) gtk_main_quit();
}

// The page gets no engine menu at all, as on the shop's Windows PC.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// The engine shows these itself; a frame sent to any other scheme would
// end on the engine's error page in place of the interface.
bool engineShows(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // lower case
  if (!scheme) return false;
  for (const char* shown : {"http", "https", "file", "data", "blob", "about"})
    if (std::strcmp(scheme, shown) == 0) return true;
  return false;
}

// Only the addresses isExternalLink allows leave the program, through
// GIO's default handler for their scheme: the address is never part of a
// command line of ours. A failure (no handler installed) leaves the page
// as it was.
void handOver(WebKitWebView* view, const char* uri) {
  if (!uri || !isExternalLink(uri)) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri, GDK_CURRENT_TIME, &error))
    g_error_free(error);
}

const char* requestedUri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

// The page never gets a second web view: window.open comes here (links
// with a target of their own are turned away in onDecidePolicy first).
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  handOver(view, requestedUri(action));
  return nullptr;
}

// Links with a target of their own, and navigations. WebKitGTK does not
// say which frame a navigation is for, so the rule for addresses the engine
// cannot show holds in every frame; the interface never sends one of its
// own frames to such an address. Responses keep the engine's own rule.
gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  const char* uri = requestedUri(
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && engineShows(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  handOver(view, uri);
  return TRUE;
}

void setIcons(GtkWindow* window, const std::vector<std::span<const unsigned char>>& pngs) {
  GList* icons = nullptr;
  for (auto png : pngs) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader))
        icons = g_list_append(icons, g_object_ref(pb));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (icons) gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// GDK ends the process on the spot (status 1) at any X error nobody
// trapped, which would skip closing the database. A window destroyed under
// us (a killed session, a tool destroying it) makes the toolkit and the web
// view send a few more requests about it, and those fail. One trap left open
// for the life of the process catches whatever the toolkit's own, inner
// traps do not.
void survivePendingRequestsOnVanishedWindows() {
#ifdef GDK_WINDOWING_X11
  static bool trapped = false;
  GdkDisplay* display = gdk_display_get_default();
  if (trapped || !display || !GDK_IS_X11_DISPLAY(display)) return;
  gdk_x11_display_error_trap_push(display);
  trapped = true;
#endif
}

}  // namespace

bool displayAvailable() { return !getEnv("DISPLAY").empty() || !getEnv("WAYLAND_DISPLAY").empty(); }

void prepareDpiAwareness() {}

std::unique_ptr<WebViewWindow> WebViewWindow::create(const WebViewOptions& options, WebViewFailure* failure) {
  auto fail = [failure](WebViewFailure::Kind kind, std::string why) {
    if (failure) *failure = {kind, std::move(why)};
    return nullptr;
  };
  // The engine's libraries are linked in, so what can fail here is the
  // display connection the toolkit needs.
  if (!gtk_init_check(nullptr, nullptr)) return fail(WebViewFailure::Kind::kEngineMissing, "the display cannot be opened");
  if (!options.userDataFolder.empty())
    if (auto writable = prepareWritableFolder(options.userDataFolder); !writable)
      return fail(WebViewFailure::Kind::kProfileFolder, writable.error());
  survivePendingRequestsOnVanishedWindows();
  auto c = std::make_shared<Control>();
  const std::string& folder = options.userDataFolder;
  c->data = webkit_website_data_manager_new(
      "base-data-directory", folder.empty() ? nullptr : folder.c_str(), "base-cache-directory",
      folder.empty() ? nullptr : joinPath({folder, "Cache"}).c_str(), nullptr);
  if (!folder.empty())
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(c->data),
                                                 joinPath({folder, "cookies.sqlite"}).c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  c->context = webkit_web_context_new_with_website_data_manager(c->data);
  c->view = webkit_web_view_new_with_context(c->context);

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(c->view));
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Whether or not a click started it, a request for a new window reaches
  // onCreate, which decides what becomes of it.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  c->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(c->window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(c->window), options.width, options.height);
  setIcons(GTK_WINDOW(c->window), options.iconPngs);
  gtk_container_add(GTK_CONTAINER(c->window), c->view);

  g_signal_connect(c->view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
  g_signal_connect(c->view, "create", G_CALLBACK(onCreate), nullptr);
  g_signal_connect(c->view, "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  g_signal_connect(c->window, "destroy", G_CALLBACK(onDestroy), c.get());
  return std::unique_ptr<WebViewWindow>(new WebViewWindow(std::move(c)));
}

WebViewWindow::~WebViewWindow() {
  if (c_->view) gtk_widget_destroy(c_->view);
  if (c_->window) gtk_widget_destroy(c_->window);
  g_object_unref(c_->context);
  g_object_unref(c_->data);
}

void WebViewWindow::showMaximised() {
  if (!c_->window) return;
  gtk_window_maximize(GTK_WINDOW(c_->window));
  gtk_widget_show_all(c_->window);
  // The web view keeps the keyboard focus whenever the window has it.
  gtk_widget_grab_focus(c_->view);
}

void WebViewWindow::navigate(const std::string& url) {
  if (c_->view) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(c_->view), url.c_str());
}

std::optional<WebViewFailure> WebViewWindow::run() {
  if (!c_->window) return std::nullopt;
  c_->looping = true;
  gtk_main();
  c_->looping = false;
  return std::nullopt;
}

void WebViewWindow::Remote::present() const {
  if (!c_) return;
  onWindowThread(c_, [](Control& c) {
    gtk_window_deiconify(GTK_WINDOW(c.window));
    gtk_window_present(GTK_WINDOW(c.window));
  });
}

void WebViewWindow::Remote::close() const {
  if (!c_) return;
  onWindowThread(c_, [](Control& c) { gtk_window_close(GTK_WINDOW(c.window)); });
}

}  // namespace norvane::platform
