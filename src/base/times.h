// Stored instants: RFC 3339 texts in UTC with whole seconds and "Z", so two
// stored times compare correctly as texts. Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace norvane {

using Seconds = std::chrono::sys_seconds;

// The current time, e.g. "2025-03-01T09:05:07Z".
std::string nowISO();
Seconds nowSeconds();

// t as "YYYY-MM-DDTHH:MM:SSZ" (years 0000 to 9999).
std::string formatISO(Seconds t);

// Strict RFC 3339: "YYYY-MM-DDTHH:MM:SS", optional fraction, then "Z" or
// "+HH:MM"/"-HH:MM" (a lower-case "t" or "z" is accepted). Fractions are
// dropped. nullopt for anything else, including impossible dates.
std::optional<Seconds> parseISO(std::string_view text);

}  // namespace norvane
