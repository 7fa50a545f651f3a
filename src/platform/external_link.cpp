/*
 * Accepts an address by its scheme, after refusing blanks and control bytes anywhere in it, and
 * for https also inspects the authority part.
 */
#include "platform/external_link.h"

#include <array>
#include <cctype>

namespace norvane::platform {
namespace {

// Only s is lowered, so prefix must already be in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool isExternalLink(std::string_view uri) {
  for (unsigned char c : uri)
    if (c <= 0x20 || c == 0x7f) return false;
  if (startsWithNoCase(uri, "https://")) {
    const std::string_view rest = uri.substr(8);
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    // A host is needed; a user name in front of it hides where it goes.
    return !authority.empty() && authority.front() != ':' && authority.find('@') == std::string_view::npos;
  }
  constexpr std::array<std::string_view, 3> kHandedOver = {"tel:", "sms:", "mailto:"};
  for (std::string_view scheme : kHandedOver)
    if (startsWithNoCase(uri, scheme)) return uri.size() > scheme.size();
  return false;
}

}  // namespace norvane::platform
