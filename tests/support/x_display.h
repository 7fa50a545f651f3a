// A private X display for tests that drive the real program's window:
// Xvfb on a display number it picks itself, the xdotool and ImageMagick
// commands the tests need, and screenshots read back as pixels.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace norvane::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A screenshot, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // The most frequent colour inside r.
  Rgb commonest(const Rect& r) const;
  // How many pixels inside r differ from `other` at the same place.
  long differing(const Image& other, const Rect& r) const;
  // Horizontal bands of rows inside r holding a pixel far from `background`
  // (lines of text, for a page), as [top, bottom) pairs.
  std::vector<std::pair<int, int>> inkBands(const Rect& r, Rgb background) const;
  // Pixels inside r that are clearly red (an error icon).
  long reddish(const Rect& r) const;
};

class XDisplay {
 public:
  // Starts Xvfb; ok() tells whether it came up, error() why not.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return !name_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }  // ":N"

  // Runs a program with DISPLAY set to this display.
  ProcessResult run(const std::vector<std::string>& argv) const;

  // Visible windows whose title is exactly `title`.
  std::vector<std::string> windowsTitled(const std::string& title) const;
  // Every visible window, top-level or not, named or not.
  std::vector<std::string> visibleWindows() const;
  std::optional<Rect> geometry(const std::string& window) const;

  // The whole screen; nullopt when it cannot be taken.
  std::optional<Image> screenshot() const;
  // Saves the whole screen as a PNG file.
  bool saveScreenshot(const std::string& path) const;

 private:
  // Visible windows whose name matches the regular expression.
  std::vector<std::string> visibleWindowsNamed(const std::string& pattern) const;

  std::unique_ptr<BackgroundProcess> server_;
  std::string name_, error_;
};


// A display number nothing listens on.
std::string unusedDisplayName();

}  // namespace norvane::testing
