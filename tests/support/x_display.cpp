#include "support/x_display.h"

#include "support/find_program.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace norvane::testing {
namespace {

using namespace std::chrono_literals;

int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Reads a binary PPM (P6, maxval 255) as ImageMagick writes it.
std::optional<Image> readPpm(const std::string& bytes) {
  std::size_t pos = 0;
  auto token = [&]() -> std::string {
    while (pos < bytes.size()) {
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    std::size_t start = pos;
    while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
    return bytes.substr(start, pos - start);
  };
  if (token() != "P6") return std::nullopt;
  Image img;
  img.width = std::atoi(token().c_str());
  img.height = std::atoi(token().c_str());
  if (token() != "255" || img.width <= 0 || img.height <= 0) return std::nullopt;
  ++pos;  // the one whitespace byte before the raster
  const std::size_t count = static_cast<std::size_t>(img.width) * img.height;
  if (bytes.size() < pos + 3 * count) return std::nullopt;
  img.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    img.pixels[i] = {static_cast<std::uint8_t>(bytes[pos + 3 * i]), static_cast<std::uint8_t>(bytes[pos + 3 * i + 1]),
                     static_cast<std::uint8_t>(bytes[pos + 3 * i + 2])};
  }
  return img;
}

Rect clip(const Image& img, const Rect& r) {
  Rect c = r;
  c.width = std::max(0, std::min(r.x + r.width, img.width) - r.x);
  c.height = std::max(0, std::min(r.y + r.height, img.height) - r.y);
  return c;
}

}  // namespace

Rgb Image::commonest(const Rect& r) const {
  std::map<std::uint32_t, long> counts;
  const Rect c = clip(*this, r);
  for (int y = c.y; y < c.y + c.height; ++y)
    for (int x = c.x; x < c.x + c.width; ++x) {
      Rgb p = at(x, y);
      ++counts[(p.r << 16) | (p.g << 8) | p.b];
    }
  std::uint32_t best = 0;
  long most = -1;
  for (auto [k, n] : counts)
    if (n > most) best = k, most = n;
  return {static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 8), static_cast<std::uint8_t>(best)};
}

long Image::differing(const Image& other, const Rect& r) const {
  const Rect c = clip(*this, r);
  long n = 0;
  for (int y = c.y; y < c.y + c.height; ++y)
    for (int x = c.x; x < c.x + c.width; ++x)
      if (x >= other.width || y >= other.height || at(x, y) != other.at(x, y)) ++n;
  return n;
}

std::vector<std::pair<int, int>> Image::inkBands(const Rect& r, Rgb background) const {
  const Rect c = clip(*this, r);
  std::vector<std::pair<int, int>> bands;
  int top = -1;
  for (int y = c.y; y < c.y + c.height; ++y) {
    bool ink = false;
    for (int x = c.x; x < c.x + c.width && !ink; ++x) ink = distance(at(x, y), background) > 200;
    if (ink && top < 0) top = y;
    if (!ink && top >= 0) {
      bands.emplace_back(top, y);
      top = -1;
    }
  }
  if (top >= 0) bands.emplace_back(top, c.y + c.height);
  return bands;
}

long Image::reddish(const Rect& r) const {
  const Rect c = clip(*this, r);
  long n = 0;
  for (int y = c.y; y < c.y + c.height; ++y)
    for (int x = c.x; x < c.x + c.width; ++x) {
      Rgb p = at(x, y);
      if (p.r > 150 && p.g < 80 && p.b < 80) ++n;
    }
  return n;
}

XDisplay::XDisplay() {
  const std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed (scripts/setup installs it)";
    return;
  }
  // -displayfd makes the server choose a free number and print it once it
  // accepts clients, so parallel tests never race for a number.
  server_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                               "-noreset"},
      EnvChanges{});
  std::string number;
  eventually(
      [&] {
        std::string out = server_->out();
        if (out.find('\n') == std::string::npos) return !server_->running();
        number = out.substr(0, out.find('\n'));
        return true;
      },
      20s);
  if (number.empty()) {
    error_ = "Xvfb did not start: " + server_->err();
    server_.reset();
    return;
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() {
  if (server_) server_->stop(SIGTERM, 10s);
}

ProcessResult XDisplay::run(const std::vector<std::string>& argv) const {
  std::vector<std::string> full = argv;
  if (!full.empty() && full[0].find('/') == std::string::npos) full[0] = findProgram(full[0]);
  return runProcess(full, {{"DISPLAY", name_}});
}

std::vector<std::string> XDisplay::windowsTitled(const std::string& title) const {
  return visibleWindowsNamed("^" + title + "$");
}

std::vector<std::string> XDisplay::visibleWindows() const { return visibleWindowsNamed(""); }

std::vector<std::string> XDisplay::visibleWindowsNamed(const std::string& pattern) const {
  auto r = run({"xdotool", "search", "--onlyvisible", "--name", pattern});
  std::vector<std::string> ids;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) ids.push_back(line);
  return ids;
}

std::optional<Rect> XDisplay::geometry(const std::string& window) const {
  auto r = run({"xdotool", "getwindowgeometry", "--shell", window});
  if (r.exitCode != 0) return std::nullopt;
  std::map<std::string, int> v;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return Rect{v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]};
}

std::optional<Image> XDisplay::screenshot() const {
  TempDir dir;
  const std::string file = dir.file("screen.ppm");
  if (run({"import", "-window", "root", "-depth", "8", "ppm:" + file}).exitCode != 0) return std::nullopt;
  return readPpm(readFileBytes(file));
}

bool XDisplay::saveScreenshot(const std::string& path) const {
  return run({"import", "-window", "root", "png:" + path}).exitCode == 0;
}

std::string unusedDisplayName() {
  for (int n = 4000; n < 5000; ++n) {
    struct stat st {};
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
  }
  return ":4999";
}

}  // namespace norvane::testing
