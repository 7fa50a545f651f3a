/*
 * Turns the embedded files into a map of views and answers requests from it by exact lookup.
 * uiTreeFrom builds the map, serveStatic searches it with the request path less its leading slash,
 * and mediaType labels the bytes sent. A lookup touches only the map and never the disk.
 */
#include "server/static_files.h"

namespace norvane::server {

UiTree uiTreeFrom(const std::vector<EmbeddedFile>& files) {
  UiTree tree;
  // The views point into the embedded bytes and copy nothing, so those bytes must outlive the
  // tree. If two entries share a path, emplace keeps the first.
  for (const EmbeddedFile& f : files)
    tree.emplace(std::string(f.path),
                 std::string_view(reinterpret_cast<const char*>(f.begin),
                                  static_cast<std::size_t>(f.end - f.begin)));
  return tree;
}

std::string mediaType(std::string_view path) {
  static const std::map<std::string_view, std::string_view> types = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has its dot at 2 and its slash
  // at 4, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot));
  // tolower is undefined for negative values, hence the cast to unsigned char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : std::string(it->second);
}

void serveStatic(const UiTree& ui, const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/index.html") {
    res.status = 301;
    res.set_header("Location", "/");
    return;
  }
  // substr(1) would throw on an empty path, so that case starts at 0 and is refused below.
  const std::string name = req.path == "/" ? "index.html" : req.path.substr(req.path.empty() ? 0 : 1);
  auto it = ui.find(name);
  if (req.path.empty() || req.path[0] != '/' || it == ui.end()) {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
    return;
  }
  res.status = 200;
  res.set_content(it->second.data(), it->second.size(), mediaType(it->first).c_str());
}

}  // namespace norvane::server
