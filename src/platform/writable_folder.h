// A folder the program is about to hand to a component that will write
// there (the web view's profile): made when missing and tried with a file,
// so that a folder that cannot be written is told by name, before the
// component fails for a reason it does not say.
#pragma once

#include <expected>
#include <string>

namespace norvane::platform {

// Creates `path` as makeDirs does, then creates and removes a small file in
// it. The system's reason when either fails.
std::expected<void, std::string> prepareWritableFolder(const std::string& path);

}  // namespace norvane::platform
