// Giving a finished file its final name without ever replacing another.
// Safe from any thread.
#pragma once

#include <string>

#include "base/error.h"

namespace norvane::platform {

// The error text of renameNoReplace when `to` already exists.
inline constexpr char kNameTaken[] = "NAME_TAKEN";

// Renames the file `from` to `to` (UTF-8 paths, same folder or at least
// the same volume) only if nothing has that name yet, in one step that no
// other writer can come between: an existing file, even one created a
// moment before, is never replaced. Errors: kNameTaken when `to` exists
// (then `from` is left where it was), else the system's message.
Status renameNoReplace(const std::string& from, const std::string& to);

}  // namespace norvane::platform
