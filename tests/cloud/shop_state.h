// What one shop's data looks like on either side, for the cloud service's
// fault and isolation tests: the desktop's records read from its encrypted
// database by norvane-dbtool, the service's read from PostgreSQL, a PC
// paired over the real pair route, and pushes built as the worker sends
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <string>

#include "cloud/program_harness.h"
#include "store/machine_key.h"
#include "support/postgres.h"

namespace norvane::cloudtest {

// A loopback port a service can come back on after it died (freePort).
inline int restartablePort() { return freePort(); }

// A record as one side holds it.
struct HeldRecord {
  Json data;
  bool deleted = false;
  std::string at;  // RFC 3339 UTC to the second
  bool operator==(const HeldRecord&) const = default;
};
using HeldRecords = std::map<std::string, HeldRecord>;  // by "kind:localId"

inline std::ostream& operator<<(std::ostream& os, const HeldRecord& h) {
  return os << h.at << (h.deleted ? " deleted " : " ") << h.data.dump().substr(0, 200);
}

// The desktop's repairs (their "at" is their updatedAt, as pushed) and,
// when withSettings, its settings (whose "at" the desktop does not keep:
// left empty), read from its database while it runs.
inline HeldRecords desktopRecords(const std::string& db, bool withSettings = true) {
  HeldRecords out;
  testing::TempDir dir;
  const std::string keyFile = dir.file("key");
  testing::writeFileBytes(keyFile, store::DBKey(store::MachineFingerprint()));
  std::string sql = "SELECT 'repair:' || id, data, deleted, updated_at FROM repairs";
  if (withSettings) sql += " UNION ALL SELECT 'settings:main', data, 0, '' FROM settings";
  const auto rows = testing::runProcess({testing::builtProgram("norvane-dbtool"), "--hexkey-file", keyFile, db, sql});
  EXPECT_EQ(rows.exitCode, 0) << rows.err;
  std::size_t at = 0;
  while (at < rows.out.size()) {
    const std::size_t end = rows.out.find('\n', at);
    const Json row = Json::parse(rows.out.substr(at, end - at));
    out[row[0]] = HeldRecord{Json::parse(row[1].get<std::string>()), row[2].get<int>() != 0, row[3]};
    at = end + 1;
  }
  return out;
}

// The service's records of one shop, read from its database; settings'
// "at" left empty when blankSettingsAt (the desktop keeps none to compare).
inline HeldRecords serviceRecords(const std::string& conninfo, const std::string& shopId, bool blankSettingsAt = true) {
  HeldRecords out;
  // The id goes into the text: it must be a shop id and nothing else.
  EXPECT_TRUE(std::regex_match(shopId, std::regex("[0-9a-f-]{36}"))) << shopId;
  const auto rows = testing::runSql(conninfo,
                                    "SELECT kind || ':' || local_id, data::text, deleted::text, "
                                    "to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"') FROM records "
                                    "WHERE shop_id = '" +
                                        shopId + "'");
  EXPECT_TRUE(rows.ok()) << rows.error;
  for (const auto& r : rows.rows) {
    HeldRecord h{Json::parse(*r[1]), *r[2] == "true", *r[3]};
    if (blankSettingsAt && *r[0] == "settings:main") h.at.clear();
    out[*r[0]] = std::move(h);
  }
  return out;
}

// Compares key by key, so that a failure names the records that differ
// (a few of them) rather than printing thousands.
inline void expectSameRecords(const HeldRecords& want, const HeldRecords& got, const std::string& what) {
  EXPECT_EQ(got.size(), want.size()) << what;
  int shown = 0;
  for (const auto& [key, held] : want) {
    auto it = got.find(key);
    if (it == got.end()) {
      ADD_FAILURE() << what << ": " << key << " missing";
    } else if (!(it->second == held)) {
      ADD_FAILURE() << what << ": " << key << "\n  want " << held << "\n  got  " << it->second;
    } else {
      continue;
    }
    if (++shown == 5) return;
  }
  for (const auto& [key, held] : got)
    if (!want.count(key) && shown++ < 5) ADD_FAILURE() << what << ": " << key << " should not be there";
}

// One number out of the database ("" becomes -1).
inline long long sqlNumber(const std::string& conninfo, const std::string& sql) {
  const auto r = testing::runSql(conninfo, sql);
  EXPECT_TRUE(r.ok()) << sql << ": " << r.error;
  const std::string v = r.one();
  return v.empty() ? -1 : std::stoll(v);
}

// A shop of a new owner, paired with fingerprint over the pair route of
// cloud: its id and the token.
struct PairedShop {
  std::string shopId, token, fingerprint, name;
};
inline PairedShop pairShop(const std::string& conninfo, const CloudProgram& cloud, const std::string& email,
                           const std::string& name, const std::string& fingerprint) {
  const PairingSetup setup = makeShop(conninfo, email, name);
  const Reply paired = cloud.post("/api/software/pair", Json{{"code", setup.code},
                                                             {"fingerprint", fingerprint},
                                                             {"deviceName", "COMPTOIR"},
                                                             {"os", "Windows 11 Pro"},
                                                             {"appVersion", "1.0.0"}});
  EXPECT_EQ(paired.status, 200) << paired;
  const Json j = paired.json();
  EXPECT_EQ(j.value("ok", false), true) << paired;
  return {setup.shopId, j.value("token", ""), fingerprint, name};
}

// 24 lowercase hexadecimal digits from n.
inline std::string hexId(long long n) {
  char id[25];
  std::snprintf(id, sizeof id, "%024llx", n);
  return id;
}

// A repair item as the worker sends one, its "notes" telling versions apart.
inline Json repairItem(const std::string& id, const std::string& at, const std::string& notes, bool deleted = false) {
  Json item = {{"kind", "repair"},
               {"localId", id},
               {"at", at},
               {"data",
                {{"id", id},
                 {"reference", "TR-" + id.substr(18)},
                 {"notes", notes},
                 {"status", "DEPOSITED"},
                 {"customerName", "Client " + id.substr(20)},
                 {"customerPhone", "0550" + id.substr(18)},
                 {"price", 4500},
                 {"updatedAt", at}}}};
  if (deleted) item["deleted"] = true;
  return item;
}

// The push envelope of a PC, keys in the worker's order.
inline Json pushBody(const std::string& token, const std::string& fingerprint, Json items) {
  return Json{{"appVersion", "1.0.0"},     {"deviceName", "COMPTOIR"}, {"fingerprint", fingerprint},
              {"items", std::move(items)}, {"os", "Windows 11 Pro"},   {"token", token}};
}

// {"ok":true,"accepted":N,"rejected":0,"error":""}
inline std::string acceptedAll(std::size_t n) {
  return "{\"ok\":true,\"accepted\":" + std::to_string(n) + ",\"rejected\":0,\"error\":\"\"}\n";
}

// {"ok":false,"error":CODE}
inline std::string refused(const std::string& code) { return "{\"ok\":false,\"error\":\"" + code + "\"}\n"; }

}  // namespace norvane::cloudtest
