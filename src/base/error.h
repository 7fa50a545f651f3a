// Failures as values. An Error's text is an upper-case code of ours
// (base/error_codes.def: "REPAIR_NOT_FOUND", or "BACKUP_INVALID: why") or
// the database's own message, passed on unchanged.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "base/error_codes.h"

namespace norvane {

struct Error {
  std::string text;

  // True when the text is that code, alone or with its ": detail".
  bool is(ErrorCode code) const {
    const ErrorEntry* entry = findErrorEntry(text);
    return entry && entry->code == code;
  }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> err(std::string text) { return std::unexpected(Error{std::move(text)}); }
inline std::unexpected<Error> err(ErrorCode code) { return err(std::string(wireText(code))); }
// "CODE: detail", for a code whose cause is worth keeping in the text.
inline std::unexpected<Error> err(ErrorCode code, std::string_view detail) {
  std::string text(wireText(code));
  text += ": ";
  text += detail;
  return err(std::move(text));
}

}  // namespace norvane
