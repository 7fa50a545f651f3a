// The catalogue of the program's error codes (base/error_codes.def): for
// each, its wire text and the HTTP status it is answered with. The French
// and Arabic texts live in the interface's dictionaries, under "errors".
//
// The enumerators are the codes with a k in front (ErrorCode::kREPAIR_NOT_FOUND):
// a bare code may be a system header's macro (winbase.h defines
// BACKUP_INVALID), which a prefix can never be.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvane {

enum class ErrorCode {
#define NORVANE_ERROR(CODE, STATUS) k##CODE,
#include "base/error_codes.def"
#undef NORVANE_ERROR
};

struct ErrorEntry {
  ErrorCode code;
  std::string_view text;  // the reply's "message", byte for byte
  int status;
};

// In the order of the .def file, so that an entry sits at its code's value.
inline constexpr ErrorEntry kErrorCatalogue[] = {
#define NORVANE_ERROR(CODE, STATUS) {ErrorCode::k##CODE, #CODE, STATUS},
#include "base/error_codes.def"
#undef NORVANE_ERROR
};

constexpr const ErrorEntry& errorEntry(ErrorCode code) { return kErrorCatalogue[static_cast<std::size_t>(code)]; }
constexpr std::string_view wireText(ErrorCode code) { return errorEntry(code).text; }
constexpr int httpStatus(ErrorCode code) { return errorEntry(code).status; }

// The entry an error's text names: the text itself ("REPAIR_NOT_FOUND"),
// or a code followed by ": " and a detail ("BACKUP_INVALID: meta.json: not
// a JSON object"). nullptr for any other text (a database's or the
// system's own message), and for a code only as a prefix of a longer word.
constexpr const ErrorEntry* findErrorEntry(std::string_view text) {
  const std::size_t colon = text.find(": ");
  const std::string_view code = colon == std::string_view::npos ? text : text.substr(0, colon);
  for (const ErrorEntry& entry : kErrorCatalogue)
    if (entry.text == code) return &entry;
  return nullptr;
}

}  // namespace norvane
