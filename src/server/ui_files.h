// The interface files compiled into the executable (from ui/dist at build
// time). Read-only for the life of the process.
#pragma once

#include <string_view>
#include <vector>

namespace norvane::server {

struct EmbeddedFile {
  std::string_view path;  // relative to ui/dist, with '/' separators
  const unsigned char* begin;
  const unsigned char* end;
};

const std::vector<EmbeddedFile>& embeddedUiFiles();

}  // namespace norvane::server
