/*
 * Answers Windows-style questions about the machine from Linux files. regString compares the
 * registry path and name with a fixed set and sends each match to a reader for cpuinfo, os-release
 * or the machine id; rawSmbiosTable builds a Windows-shaped buffer from the firmware files under
 * /sys. Sources are read afresh on each call, with no state kept in between, and a file that
 * cannot be opened reads as an empty string.
 */
#include "platform/machine_identity.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

namespace norvane::platform {
namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  std::size_t b = s.find_first_not_of(ws);
  // Blank input ends here, since substr throws when its start is npos.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first processor's "key : value" lines of /proc/cpuinfo.
std::string cpuinfoField(const std::string& key) {
  std::istringstream in(readFile("/proc/cpuinfo"));
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty()) break;  // end of the first processor's block
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (trim(line.substr(0, colon)) == key) return trim(line.substr(colon + 1));
  }
  return {};
}

// Windows spells the processor identifier "Intel64 Family 6 Model 85
// Stepping 7"; build the same shape from cpuinfo so the text is as stable.
std::string processorIdentifier() {
  std::string family = cpuinfoField("cpu family");
  // Processors whose cpuinfo lacks this field, as on ARM, get an empty identifier rather than a
  // half-filled one.
  if (family.empty()) return {};
  std::string vendor = cpuinfoField("vendor_id");
  if (vendor == "GenuineIntel") vendor = "Intel64";
  else if (vendor == "AuthenticAMD") vendor = "AMD64";
  return vendor + " Family " + family + " Model " + cpuinfoField("model") + " Stepping " +
         cpuinfoField("stepping");
}

std::string osReleaseField(const std::string& key) {
  std::istringstream in(readFile("/etc/os-release"));
  std::string line;
  while (std::getline(in, line)) {
    // Matching from column 0 with the equals sign included keeps a search for NAME off the
    // PRETTY_NAME= line.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string v = trim(line.substr(key.size() + 1));
    // The size test keeps a lone quote from counting as its own closing pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> rawSmbiosTable() {
  std::string table = readFile("/sys/firmware/dmi/tables/DMI");
  if (table.empty() || table.size() > UINT32_MAX) return {};
  // Prepend the header Windows puts in front, so one parser reads both.
  std::vector<std::uint8_t> out(8 + table.size());
  std::string entry = readFile("/sys/firmware/dmi/tables/smbios_entry_point");
  // The version sits one byte later behind the longer _SM3_ mark; with neither mark the version
  // bytes stay 0.
  if (entry.size() >= 8 && entry.compare(0, 4, "_SM_") == 0) {
    out[1] = static_cast<std::uint8_t>(entry[6]);
    out[2] = static_cast<std::uint8_t>(entry[7]);
  } else if (entry.size() >= 9 && entry.compare(0, 5, "_SM3_") == 0) {
    out[1] = static_cast<std::uint8_t>(entry[7]);
    out[2] = static_cast<std::uint8_t>(entry[8]);
  }
  auto n = static_cast<std::uint32_t>(table.size());
  // Little-endian length: a table of 0x1234 bytes is stored as 34 12 00 00.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::copy(table.begin(), table.end(), out.begin() + 8);
  return out;
}

std::string regString(const std::string& path, const std::string& name) {
  if (path == "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0") {
    if (name == "ProcessorNameString") return cpuinfoField("model name");
    if (name == "Identifier") return processorIdentifier();
    return {};
  }
  if (path == "SOFTWARE\\Microsoft\\Cryptography" && name == "MachineGuid") {
    std::string id = trim(readFile("/etc/machine-id"));
    return id.empty() ? trim(readFile("/var/lib/dbus/machine-id")) : id;
  }
  if (path == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion" && name == "ProductName")
    return osReleaseField("PRETTY_NAME");
  return {};
}

std::string computerName() {
  char buf[256] = {};
  // Offering one byte less keeps the final zero, so buf still ends as a C string.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

}  // namespace norvane::platform
