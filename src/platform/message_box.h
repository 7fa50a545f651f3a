// The start-up failure message: a modal message box with the error icon,
// one OK button and the caption "Norvane Software", with no owner window.
// Windows: MessageBoxW. Linux: a GTK message dialog when a display can be
// opened, else the text on standard error.
#pragma once

#include <string>

namespace norvane::platform {

inline constexpr char kMessageBoxCaption[] = "Norvane Software";

// Shows `message` and returns when the user has dismissed it.
void fatal(const std::string& message);

}  // namespace norvane::platform
