// The one top-level window of the program with a web view filling it.
// Windows: a plain Win32 window around Microsoft Edge WebView2. Linux: a GTK
// window around a WebKitGTK 4.1 web view. Either way the page gets neither
// the engine's default context menu nor its developer tools, and keeps its
// profile (storage, cookies, cache) in the user-data folder it is given.
// The page never opens a second window: what it asks to open in one (and,
// on Linux, a main-frame address the engine cannot show) goes to the
// system's default handler when isExternalLink accepts it, and nowhere
// otherwise.
//
// Everything except the Remote requests runs on the thread that created the
// window, which is also the one that runs its message loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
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
  // Called on the window's thread when the user's session ends (log-off,
  // shut-down), once the web view is closed: the system may end the process
  // as soon as it returns. The window then closes, which ends run().
  // Windows only; on Linux a session's end arrives as a stop signal.
  std::function<void()> onSessionEnd;
};

// Why there is no web view, for the message the user gets.
struct WebViewFailure {
  enum class Kind {
    kEngineMissing,   // no usable engine is installed
    kProfileFolder,   // the user-data folder cannot be created or written to
    kEngineRefused,   // the engine is there but would not start
    kViewRefused,     // the engine started but gave no web view
    kTimedOut,        // the engine did not answer in time
  };
  Kind kind = Kind::kEngineMissing;
  std::string detail;  // the system's or the engine's own words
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

  // Creates the window (not shown yet) and its web view, after making sure
  // the user-data folder exists and takes a file. Null when the web view
  // cannot be had, with the reason in *failure.
  static std::unique_ptr<WebViewWindow> create(const WebViewOptions& options, WebViewFailure* failure);

  // Destroys the web view and then the window, if they still exist.
  ~WebViewWindow();
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  void showMaximised();
  void navigate(const std::string& url);
  // Runs the message loop until the window is closed. When the engine's
  // browser or page process dies, the web view is made again once, on the
  // last address navigated to; if that fails the window closes and the
  // failure is returned.
  std::optional<WebViewFailure> run();
  Remote remote() const { return Remote(c_); }

 private:
  explicit WebViewWindow(std::shared_ptr<Control> c) : c_(std::move(c)) {}
  std::shared_ptr<Control> c_;
};

}  // namespace norvane::platform
