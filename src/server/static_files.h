// Serving the embedded interface: exact paths only, no fallback page.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/ui_files.h"

namespace norvane::server {

// The interface's files by relative path ("index.html", "assets/app.js").
using UiTree = std::map<std::string, std::string_view, std::less<>>;

UiTree uiTreeFrom(const std::vector<EmbeddedFile>& files);

// The media type for a file name, by its extension.
std::string mediaType(std::string_view path);

// "/" serves index.html, "/index.html" redirects (301) to "/", a path that
// names a file serves it, anything else is a plain-text 404.
void serveStatic(const UiTree& ui, const httplib::Request& req, httplib::Response& res);

}  // namespace norvane::server
