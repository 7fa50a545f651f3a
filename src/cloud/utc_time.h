// Instants as the cloud service reads and writes them: RFC 3339 texts in
// UTC. Pure functions; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::cloud {

using Micros = std::chrono::sys_time<std::chrono::microseconds>;

// Strict RFC 3339 in UTC: "YYYY-MM-DDTHH:MM:SS", an optional fraction of 1
// to 9 digits, then "Z" (a lower-case "t" or "z" is accepted), years 0001
// to 9999. Digits past the microsecond are dropped. nullopt for anything
// else: another offset, impossible dates, a leap second, spaces.
std::optional<Micros> parseUtc(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ", with ".ffffff" before the "Z" when t is not a
// whole second; what parseUtc reads back to the same instant.
std::string formatUtc(Micros t);

// now at microsecond precision.
Micros toMicros(std::chrono::system_clock::time_point now);

}  // namespace norvane::cloud
