// The machine fingerprint and the database key derived from it. Nothing is
// cached or stored: both are computed at each start from the machine's own
// identity (firmware UUID, processor, install id), so a database copied to
// another machine cannot be opened there. None of these fails. Safe from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace norvane::store {

// Domain labels of the two digests. Changing either changes every key and
// makes every existing database unreadable.
inline constexpr char kFingerprintPrefix[] = "norvane-atelier|k3";
inline constexpr char kKeyPrefix[] = "Norvane.Desk/k3/shop-store/7e05d2b9|";

// The system UUID from raw SMBIOS data (8-byte header, then the structure
// table), as 32 lowercase hex digits in table order; empty when there is no
// usable type-1 structure (missing, truncated, all 0x00 or all 0xFF).
std::string parseSmbiosUUID(std::span<const std::uint8_t> raw);

// parseSmbiosUUID of this machine's firmware table.
std::string smbiosUUID();

// The fingerprint input text from its sources (exposed for tests): the
// UUID form when uuid is not empty, else the MachineGuid form.
std::string fingerprintInput(const std::string& uuid, const std::string& cpuName,
                             const std::string& cpuId, const std::string& machineGuid);

// 64 lowercase hex digits: SHA-256 of this machine's fingerprint input.
std::string MachineFingerprint();

// 64 lowercase hex digits: SHA-256 of kKeyPrefix followed by the fingerprint.
std::string DBKey(const std::string& fingerprint);

}  // namespace norvane::store
