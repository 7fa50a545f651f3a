// Which addresses the page may send out of the program: when the page asks
// for a new window or for an address the web view cannot show, the window
// never opens a second web view; it hands these to the system's default
// handler (a browser, the messaging or phone program, the mail program) and
// refuses everything else.
#pragma once

#include <string_view>

namespace norvane::platform {

// True for "https://" addresses with a host, and for "tel:", "sms:" and
// "mailto:" ones with something after the colon; schemes in any letter case.
// Addresses holding spaces or control bytes are refused: the engine hands
// over addresses already encoded, so these are not links a user clicked.
bool isExternalLink(std::string_view uri);

}  // namespace norvane::platform
