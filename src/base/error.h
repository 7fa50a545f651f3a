// Failures as values. An Error's text is an upper-case code of ours
// ("REPAIR_NOT_FOUND") or the database's own message, passed on unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace norvane {

struct Error {
  std::string text;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> err(std::string text) { return std::unexpected(Error{std::move(text)}); }

}  // namespace norvane
