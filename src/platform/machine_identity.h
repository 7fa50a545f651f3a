// Sources of the machine's identity: the raw SMBIOS table, machine-wide
// registry strings and the computer's name. On Windows these are the
// firmware table, HKEY_LOCAL_MACHINE (64-bit view) and GetComputerNameW; on
// Linux the same questions are answered from /sys, /proc and /etc.
// None of these fails: a missing source gives an empty result. Safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::platform {

// The raw SMBIOS data as GetSystemFirmwareTable('RSMB') returns it: an 8-byte
// header (calling method, major, minor, revision, 4-byte length) followed by
// the structure table. Empty when unreadable.
std::vector<std::uint8_t> rawSmbiosTable();

// The string value `name` of the key `path` under HKEY_LOCAL_MACHINE, UTF-8,
// or empty. On Linux the keys the program reads are mapped to their nearest
// sources; any other key gives empty.
std::string regString(const std::string& path, const std::string& name);

// The computer's name, or empty.
std::string computerName();

}  // namespace norvane::platform
