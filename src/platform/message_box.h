// The start-up messages: modal message boxes with the caption "Norvane
// Software" and no owner window; a failure has the error icon and one OK
// button.
// Windows: MessageBoxW. Linux: a GTK message dialog when a display can be
// opened, else the text on standard error.
#pragma once

#include <string>

namespace norvane::platform {

inline constexpr char kMessageBoxCaption[] = "Norvane Software";

// Shows `message` and returns when the user has dismissed it.
void showError(const std::string& message);

// A question with the warning icon and the buttons Oui and Non (Windows:
// the system's Yes and No); true only for yes. Without a display the
// message goes to standard error and the answer is no.
bool ask(const std::string& message);

}  // namespace norvane::platform
