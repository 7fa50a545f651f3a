/*
 * Walks the raw firmware table for the UUID, joins it with processor texts from the registry and
 * hashes twice: the joined text gives the fingerprint, and the fingerprint behind a label gives
 * the database key. Without a usable UUID, the MachineGuid takes its place. A change to a
 * separator, a label or the order of the joined texts gives another key.
 */
#include "store/machine_key.h"

#include <algorithm>

#include "crypto/primitives.h"
#include "platform/machine_identity.h"

namespace norvane::store {

namespace {
constexpr char kCpuKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr char kCryptographyKey[] = "SOFTWARE\\Microsoft\\Cryptography";
}  // namespace

std::string parseSmbiosUUID(std::span<const std::uint8_t> raw) {
  if (raw.size() < 8) return {};
  // The header's own length field is not trusted; the size read is.
  std::span<const std::uint8_t> t = raw.subspan(8);
  const std::size_t end = t.size();
  std::size_t pos = 0;
  while (pos + 4 < end) {
    const std::uint8_t type = t[pos];
    const std::size_t len = t[pos + 1];
    // A length below 4 would not even cover the structure's own header, so the walk gives up.
    if (len < 4) return {};
    const std::size_t strings = pos + len;
    if (strings > end) return {};
    // The UUID fills bytes 8 to 23 of the structure, so 24 bytes must remain from pos.
    if (type == 1 && pos + 24 <= end) {
      auto uuid = t.subspan(pos + 8, 16);
      const bool allZero = std::all_of(uuid.begin(), uuid.end(), [](auto b) { return b == 0x00; });
      const bool allOnes = std::all_of(uuid.begin(), uuid.end(), [](auto b) { return b == 0xFF; });
      if (allZero || allOnes) return {};
      return crypto::toHex(uuid);
    }
    // The string set ends at the first double zero; without one the walk is over.
    std::size_t next = end;
    // A structure of length 27 at pos 0 with no strings has its zeros at 27 and 28, so the next
    // one starts at 29.
    for (std::size_t i = strings; i + 1 < end; ++i) {
      if (t[i] == 0 && t[i + 1] == 0) {
        next = i + 2;
        break;
      }
    }
    pos = next;
  }
  return {};
}

std::string smbiosUUID() {
  std::vector<std::uint8_t> raw = platform::rawSmbiosTable();
  return parseSmbiosUUID(raw);
}

std::string fingerprintInput(const std::string& uuid, const std::string& cpuName,
                             const std::string& cpuId, const std::string& machineGuid) {
  const std::string cpu = cpuName + "|" + cpuId;
  if (!uuid.empty()) return std::string(kFingerprintPrefix) + "|hw:" + uuid + "|cpu:" + cpu;
  return std::string(kFingerprintPrefix) + "|guid:" + machineGuid + "|cpu:" + cpu;
}

std::string MachineFingerprint() {
  const std::string uuid = smbiosUUID();
  // Read only as the fallback: with a UUID present, a changed MachineGuid leaves the fingerprint
  // as it was.
  const std::string guid = uuid.empty() ? platform::regString(kCryptographyKey, "MachineGuid") : "";
  const std::string input =
      fingerprintInput(uuid, platform::regString(kCpuKey, "ProcessorNameString"),
                       platform::regString(kCpuKey, "Identifier"), guid);
  return crypto::toHex(crypto::sha256(input));
}

std::string DBKey(const std::string& fingerprint) {
  return crypto::toHex(crypto::sha256(std::string(kKeyPrefix) + fingerprint));
}

}  // namespace norvane::store
