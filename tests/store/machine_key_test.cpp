/*
 * Checks how a machine's identity is read and turned into a database key. The first tests build
 * firmware tables byte by byte: structure() makes one entry, systemInfo() puts a UUID into it,
 * raw() adds the header and cut() shortens the result before parseSmbiosUUID walks it. The later
 * ones compare the fingerprint text and a key with fixed values, then check the real machine's
 * fingerprint by its form, as its value differs between machines.
 */
#include "store/machine_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::store {
namespace {

using Table = std::vector<std::uint8_t>;

// Sixteen different bytes, so a wrong offset or a swapped pair shows in the result. The expected
// text has them in stored order, with no byte swapping of the leading UUID fields.
const Table kUuid = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// A structure: type, length of the formatted area, handle, the rest of the
// formatted area zero, then its string set ("" gives the two-zero ending of
// a structure without strings).
Table structure(std::uint8_t type, std::uint8_t length, const std::vector<std::string>& strings) {
  // The four writes below need length to be at least 4, which is why the "length below four" case
  // spells out its bytes instead.
  Table s(length, 0);
  s[0] = type;
  s[1] = length;
  s[2] = 0x34;
  s[3] = 0x12;
  for (const std::string& str : strings) {
    s.insert(s.end(), str.begin(), str.end());
    s.push_back(0);
  }
  if (strings.empty()) s.push_back(0);
  s.push_back(0);
  return s;
}

Table systemInfo(const Table& uuid, const std::vector<std::string>& strings = {"Maker", "Model"}) {
  Table s = structure(1, 0x1b, strings);
  // The UUID fills bytes 8 to 23 of the 27-byte formatted area, so the strings behind it stay
  // untouched.
  std::copy(uuid.begin(), uuid.end(), s.begin() + 8);
  return s;
}

// The 8-byte header in front of the structures, as the firmware call gives it.
Table raw(const std::vector<Table>& structures) {
  Table body;
  for (const Table& s : structures) body.insert(body.end(), s.begin(), s.end());
  Table out(8 + body.size(), 0);
  out[1] = 3;
  out[2] = 4;
  auto n = static_cast<std::uint32_t>(body.size());
  // The body length goes in low byte first: one systemInfo with its default strings is 27 + 6 + 6
  // + 1 = 40 bytes, stored as 28 00 00 00 in hex.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  std::copy(body.begin(), body.end(), out.begin() + 8);
  return out;
}

Table cut(Table t, std::size_t n) {
  t.resize(n);
  return t;
}

TEST(SmbiosUuid, WalksTheStructureTable) {
  const std::string want = "00112233445566778899aabbccddeeff";
  const Table bios = structure(0, 0x18, {"Vendor Inc.", "1.2.3", "01/01/2020"});
  const Table noStrings = structure(0x20, 0x0b, {});
  const Table zero(16, 0x00), ones(16, 0xff);
  const Table first = raw({systemInfo(kUuid)});

  struct Case {
    const char* name;
    Table table;
    std::string want;
  };
  // The cuts count from the 8-byte header. At 8 + 20 only 12 UUID bytes are left; at 8 + 24 the
  // UUID is whole but the 27-byte area is not, and the result is still empty; at 8 + 0x1b the area
  // is complete and its missing strings do not matter. Strings in front of type 1 do matter, since
  // the walk must find their end to reach the next structure.
  const Case cases[] = {
      {"uuid in the first structure", first, want},
      {"after a structure with strings", raw({bios, systemInfo(kUuid)}), want},
      {"after a structure without strings", raw({noStrings, systemInfo(kUuid)}), want},
      {"after both kinds", raw({bios, noStrings, bios, systemInfo(kUuid, {})}), want},
      {"all zero uuid", raw({systemInfo(zero)}), ""},
      {"all 0xff uuid", raw({bios, systemInfo(ones)}), ""},
      {"an unusable uuid ends the walk", raw({systemInfo(zero), systemInfo(kUuid)}), ""},
      {"no type 1 structure", raw({bios, noStrings}), ""},
      {"empty data", {}, ""},
      {"shorter than the header", {0, 3, 4}, ""},
      {"header only", raw({}), ""},
      {"cut inside the uuid", cut(first, 8 + 20), ""},
      {"cut right after the uuid, inside the formatted area", cut(first, 8 + 24), ""},
      {"cut right after the formatted area", cut(first, 8 + 0x1b), want},
      {"cut inside the strings before type 1", cut(raw({bios, systemInfo(kUuid)}), 8 + 0x18 + 4), ""},
      {"length below four", raw({structure(0, 0x18, {}), Table{0x01, 0x02, 0, 0, 0, 0}}), ""},
      {"length beyond the end", cut(raw({structure(0, 0xf0, {})}), 8 + 0x20), ""},
      {"strings without an ending", cut(raw({structure(0, 0x18, {"abc"})}), 8 + 0x18 + 4), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parseSmbiosUUID(c.table), c.want) << c.name;
}

TEST(SmbiosUuid, TheHeaderLengthIsNotTrusted) {
  Table t = raw({systemInfo(kUuid)});
  t[4] = t[5] = t[6] = t[7] = 0xff;  // claims more than there is
  EXPECT_EQ(parseSmbiosUUID(t), "00112233445566778899aabbccddeeff");
}

TEST(Fingerprint, InputForms) {
  struct Case {
    std::string uuid, name, id, guid, want;
  };
  // A non-empty uuid leaves the guid out altogether. Without one the guid form is used even if the
  // guid is empty, and the separators stay in place around empty values.
  const Case cases[] = {
      {"00112233445566778899aabbccddeeff", "Intel(R) Core(TM) i5", "Intel64 Family 6", "ignored",
       "norvane-atelier|k3|hw:00112233445566778899aabbccddeeff|cpu:Intel(R) Core(TM) i5|Intel64 Family 6"},
      {"", "AMD Ryzen 5", "AMD64 Family 23", "4c4c4544-0042",
       "norvane-atelier|k3|guid:4c4c4544-0042|cpu:AMD Ryzen 5|AMD64 Family 23"},
      {"", "", "", "", "norvane-atelier|k3|guid:|cpu:|"},
  };
  for (const Case& c : cases) EXPECT_EQ(fingerprintInput(c.uuid, c.name, c.id, c.guid), c.want);
}

TEST(Fingerprint, KnownDigests) {
  // A fixed digest catches a changed derivation, which the repeat-call checks in
  // ThisMachineIsStable would let through.
  EXPECT_EQ(DBKey(std::string(64, '0')),
            "3f5635de1c626b100556a7ce2732f3bebdd8b1273659fcd1640841968d93b68f");
  EXPECT_EQ(std::string(kFingerprintPrefix).size(), 18u);
  EXPECT_EQ(std::string(kKeyPrefix).size(), 36u);
}

TEST(Fingerprint, ThisMachineIsStable) {
  const std::string fp = MachineFingerprint();
  ASSERT_EQ(fp.size(), 64u);
  EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(MachineFingerprint(), fp);
  EXPECT_EQ(DBKey(fp), DBKey(fp));
  EXPECT_NE(DBKey(fp), fp);
}

}  // namespace
}  // namespace norvane::store
