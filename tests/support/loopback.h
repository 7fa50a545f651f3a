// One raw exchange with a server on loopback, for tests where the exact
// bytes on the wire matter: POSIX sockets on Linux, winsock on Windows.
#pragma once

#include <functional>
#include <string>

namespace norvane::testing {

// Connects to 127.0.0.1:port, writes `request` as is and returns every
// byte received until the server closes the connection, `complete` says
// the bytes so far are enough, or 5 s pass without data.
std::string exchangeOnLoopback(int port, const std::string& request,
                               const std::function<bool(const std::string&)>& complete);

}  // namespace norvane::testing
