// The machine identity sources as the Windows build reads them: the
// firmware's SMBIOS table, the registry strings and the computer name.
// Prints which sources were found, never their values or the key, so the
// test log shows what the fingerprint was made of on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <string>

#include "crypto/primitives.h"
#include "platform/machine_identity.h"
#include "store/machine_key.h"

namespace norvane {
namespace {

constexpr char kCpuKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr char kCryptographyKey[] = "SOFTWARE\\Microsoft\\Cryptography";

bool isLowerHex(const std::string& s, std::size_t length) {
  return s.size() == length &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'); });
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", either case.
bool isGuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (s[i] == '-')) return false;
    if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

const char* found(bool yes) { return yes ? "found" : "missing"; }

TEST(WindowsIdentity, FirmwareTableIsWholeWhenPresent) {
  const std::vector<std::uint8_t> raw = platform::rawSmbiosTable();
  std::cout << "identity: SMBIOS table " << found(!raw.empty());
  if (raw.size() >= 8) {
    const std::uint32_t length = raw[4] | raw[5] << 8 | raw[6] << 16 | std::uint32_t(raw[7]) << 24;
    std::cout << " (version " << int(raw[1]) << "." << int(raw[2]) << ", " << length << " bytes)";
    // The header's length names exactly the structure bytes that follow it.
    EXPECT_EQ(length, raw.size() - 8);
  }
  const std::string uuid = store::parseSmbiosUUID(raw);
  std::cout << ", system UUID " << found(!uuid.empty()) << "\n";
  EXPECT_TRUE(uuid.empty() || isLowerHex(uuid, 32));
  EXPECT_EQ(store::smbiosUUID(), uuid) << "two reads of the firmware table disagree";
}

TEST(WindowsIdentity, RegistryStringsAndComputerName) {
  const std::string guid = platform::regString(kCryptographyKey, "MachineGuid");
  const std::string cpuName = platform::regString(kCpuKey, "ProcessorNameString");
  const std::string cpuId = platform::regString(kCpuKey, "Identifier");
  const std::string name = platform::computerName();
  std::cout << "identity: MachineGuid " << found(!guid.empty()) << ", ProcessorNameString "
            << found(!cpuName.empty()) << ", processor Identifier " << found(!cpuId.empty())
            << ", computer name " << found(!name.empty()) << "\n";
  // Every Windows installation, Wine's included, has these.
  EXPECT_TRUE(isGuid(guid)) << "MachineGuid is not a GUID (" << guid.size() << " characters)";
  EXPECT_FALSE(cpuId.empty());
  EXPECT_FALSE(name.empty());
  // Neither a missing key nor a missing value is an error: just empty.
  EXPECT_EQ(platform::regString("SOFTWARE\\Norvane\\NoSuchKey", "MachineGuid"), "");
  EXPECT_EQ(platform::regString(kCryptographyKey, "NoSuchValue"), "");
}

TEST(WindowsIdentity, FingerprintIsStableAndFromTheSourcesFound) {
  const std::string fp = store::MachineFingerprint();
  ASSERT_TRUE(isLowerHex(fp, 64));
  EXPECT_EQ(store::MachineFingerprint(), fp);
  const std::string uuid = store::smbiosUUID();
  std::cout << "identity: fingerprint made from " << (uuid.empty() ? "MachineGuid" : "the system UUID")
            << " and the processor strings\n";
  // The fingerprint is the digest of exactly the sources read above.
  const std::string input = store::fingerprintInput(
      uuid, platform::regString(kCpuKey, "ProcessorNameString"), platform::regString(kCpuKey, "Identifier"),
      uuid.empty() ? platform::regString(kCryptographyKey, "MachineGuid") : "");
  EXPECT_EQ(crypto::toHex(crypto::sha256(input)), fp);
  EXPECT_TRUE(isLowerHex(store::DBKey(fp), 64));
}

}  // namespace
}  // namespace norvane
