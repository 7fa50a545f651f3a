// The one top-level window of the program with a web view filling it.
// Windows: a plain Win32 window around Microsoft Edge WebView2. Linux: a GTK
// window around a WebKitGTK 4.1 web view. Either way the page gets neither
// the engine's default context menu nor its developer tools, and keeps its
// profile (storage, cookies, cache) in the user-data folder it is given.
//
// Everything except the Remote requests runs on the thread that created the
// window, which is also the one that runs its message loop.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace norvane::platform {

// True when a window can be shown at all: always on Windows; on Linux when
// DISPLAY or WAYLAND_DISPLAY is set.
bool displayAvailable();

// Per-monitor DPI awareness (version 2), set before any window exists.
// Windows only: GTK follows the display's scale by itself.
void prepareDpiAwareness();

struct WebViewOptions {
  std::string title;
  int width = 0;   // the size the window has when not maximised
  int height = 0;
  std::string userDataFolder;
  // The window icon as PNG images of several sizes. The Windows build
  // takes its icon from the executable's resources instead.
  std::vector<std::span<const unsigned char>> iconPngs;
};

class WebViewWindow {
 public:
  struct Control;

  // What other threads may ask of the window; each request is carried out
  // on the window's thread, and once the window is gone it does nothing.
  class Remote {
   public:
    // Shows the window (restoring it when minimised) and brings it forward.
    void present() const;
    // Closes the window as the user would, which ends run().
    void close() const;

   private:
    friend class WebViewWindow;
    explicit Remote(std::shared_ptr<Control> c) : c_(std::move(c)) {}
    std::shared_ptr<Control> c_;
  };

  // Creates the window (not shown yet) and its web view. Null when the web
  // view cannot be created (the engine's runtime is missing or cannot
  // start), with the reason in *error.
  static std::unique_ptr<WebViewWindow> create(const WebViewOptions& options, std::string* error);

  // Destroys the web view and then the window, if they still exist.
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  void showMaximised();
  void navigate(const std::string& url);
  // Runs the message loop until the window is closed.
  void run();
  Remote remote() const { return Remote(c_); }

 private:
  explicit WebViewWindow(std::shared_ptr<Control> c) : c_(std::move(c)) {}
  std::shared_ptr<Control> c_;
};

}  // namespace norvane::platform
