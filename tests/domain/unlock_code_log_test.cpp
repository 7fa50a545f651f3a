// An erased unlock code leaves no copy in the write-ahead log: right after
// the commit that erases it (pickup, deletion, an edit that replaces or
// clears it, a restore's sweep) the log is folded into the file and cut to
// nothing. Read the way an intruder with the key would: every block of the
// database file and of its -wal deciphered, the code searched as text.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "domain/editing.h"
#include "domain/intake.h"
#include "domain/notification.h"
#include "domain/payments.h"
#include "domain/repairs.h"
#include "domain/status_workflow.h"
#include "store/sql.h"
#include "domain/unlock_codes.h"
#include "support/db_helpers.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::domain {
namespace {

using namespace std::chrono_literals;

const std::string kErased = "Kp4-erase-8830";  // distinct from anything else a record holds
const std::string kKept = "2-4-6-8-9";         // a second device, still in the shop

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class UnlockCodeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = testing::openStore(path_);
    ASSERT_TRUE(store_);
  }
  void TearDown() override {
    if (store_) store_->Close();
  }

  std::string intake(const std::string& code) {
    CreateRepairInput in;
    in.DeviceModel = "Galaxy A52";
    in.Issue = "Écran";
    in.TechnicianName = "Karim";
    in.Price = 5000;
    in.UnlockCode = code;
    auto made = CreateRepair(*store_, in);
    EXPECT_TRUE(made) << made.error().text;
    return made ? made->repair.ID : std::string();
  }

  std::string log() const { return testing::decipheredFile(path_ + "-wal", testing::kTestKey); }
  std::string file() const { return testing::decipheredFile(path_, testing::kTestKey); }
  bool anywhere(const std::string& code) const { return holds(log(), code) || holds(file(), code); }

  testing::TempDir dir_;
  const std::string path_ = dir_.file("norvane.db");
  std::shared_ptr<store::Store> store_;
};

TEST_F(UnlockCodeLog, EveryWayACodeIsErasedEmptiesTheLogRightAfterItsCommit) {
  struct Case {
    const char* name;
    std::function<Status(store::Store&, const std::string& id)> erase;
    std::string after = {};  // the repair's code once erased, if any
  };
  auto asStatus = [](const auto& r) -> Status {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  auto edit = [&](std::string code) {
    return [=](store::Store& s, const std::string& id) {
      UpdateRepairInput in;
      in.UnlockCode = code;
      return asStatus(UpdateRepair(s, id, in));
    };
  };
  const Case cases[] = {
      {"pickup", [&](store::Store& s, const std::string& id) { return asStatus(ChangeStatus(s, id, {.Status = "PICKED_UP"})); }},
      {"deletion", [](store::Store& s, const std::string& id) { return DeleteRepair(s, id); }},
      {"an edit that replaces it", edit("1111"), "1111"},
      {"an edit that clears it", edit("")},
      {"a sweep of codes whose repair was handed back without the helpers",
       [](store::Store& s, const std::string& id) {
         store::Store::Held held = s.lock();
         store::Statement handed(held.db(), "UPDATE repairs SET status='PICKED_UP' WHERE id=?");
         handed.bind(1, id);
         if (auto st = handed.run(); !st) return st;
         return sweepUnlockCodes(held);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    std::filesystem::remove_all(dir_.path() / "norvane.db");
    for (const char* tail : {"-wal", "-shm"}) std::filesystem::remove(path_ + tail);
    SetUp();
    const std::string id = intake(kErased);
    intake(kKept);
    // A few writes after it, as a day at the counter makes.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(AddPayment(*store_, id, {.Amount = 100, .Method = "CASH"}));
    ASSERT_TRUE(anywhere(kErased)) << "the code is stored, and the search finds it";

    ASSERT_TRUE(c.erase(*store_, id));
    EXPECT_FALSE(holds(log(), kErased)) << "in the -wal";
    EXPECT_FALSE(holds(file(), kErased)) << "in the database file";
    EXPECT_EQ(std::filesystem::file_size(path_ + "-wal"), 0u);
    EXPECT_TRUE(anywhere(kKept)) << "the code of the device still in the shop stays";
    {
      store::Store::Held held = store_->lock();
      const auto now = unlockCodeOf(held, id);
      EXPECT_EQ(now.value_or(""), c.after);
    }

    // Later writes do not bring it back; a code put in its place stays.
    ASSERT_TRUE(MarkNotified(*store_, id, {.Channel = "sms"}));
    EXPECT_FALSE(anywhere(kErased));
    if (!c.after.empty()) {
      EXPECT_TRUE(anywhere(c.after));
    }
  }
}

TEST_F(UnlockCodeLog, AnotherCodeWrittenOrTheSameCodeAgainLeavesTheLogAlone) {
  const std::string id = intake(kKept);
  const std::string other = intake("");
  auto logSize = [&] { return std::filesystem::file_size(path_ + "-wal"); };
  const auto before = logSize();
  ASSERT_GT(before, 0u);
  UpdateRepairInput same;
  same.UnlockCode = kKept;
  ASSERT_TRUE(UpdateRepair(*store_, id, same));
  const auto afterSame = logSize();
  EXPECT_GT(afterSame, before) << "the same code again erased nothing: the log only grew";
  UpdateRepairInput first;
  first.UnlockCode = "5555";
  ASSERT_TRUE(UpdateRepair(*store_, other, first));
  EXPECT_GT(logSize(), afterSame) << "a first code erased nothing: the log only grew";
  store::Store::Held held = store_->lock();
  EXPECT_EQ(unlockCodeOf(held, id), kKept);
  EXPECT_EQ(unlockCodeOf(held, other), "5555");
}

// A reader on another connection (a backup reading its rows) started before
// the pickup still sees the code's pages: the checkpoint waits for it,
// under the lock, and empties the log once it is done.
TEST_F(UnlockCodeLog, APickupDuringAReadWaitsForTheReaderThenEmptiesTheLog) {
  const std::string id = intake(kErased);
  auto reader = store_->OpenReadConnection();
  ASSERT_TRUE(reader) << reader.error().text;
  ASSERT_TRUE(store::execScript(*reader, "BEGIN"));
  ASSERT_EQ(testing::query(*reader, "SELECT count(*) FROM unlock_codes"), (std::vector<std::vector<std::string>>{{"1"}}));

  std::mutex mu;
  std::condition_variable cv;
  bool returned = false;
  Status picked;
  std::thread pickup([&] {
    auto done = ChangeStatus(*store_, id, {.Status = "PICKED_UP"});
    std::lock_guard lock(mu);
    picked = done ? Status{} : std::unexpected(done.error());
    returned = true;
    cv.notify_all();
  });
  // The pickup has committed once a new reader no longer sees the code.
  sqlite3* probe = testing::openEncrypted(path_, testing::kTestKey, SQLITE_OPEN_READONLY);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(testing::eventually(
      [&] { return testing::query(probe, "SELECT count(*) FROM unlock_codes") == std::vector<std::vector<std::string>>{{"0"}}; },
      20s));
  sqlite3_close_v2(probe);
  {
    std::lock_guard lock(mu);
    EXPECT_FALSE(returned) << "the pickup answered while an older reader still held the log";
  }
  ASSERT_TRUE(store::execScript(*reader, "COMMIT"));
  sqlite3_close_v2(*reader);
  pickup.join();
  ASSERT_TRUE(picked) << picked.error().text;
  EXPECT_FALSE(holds(log(), kErased)) << "in the -wal";
  EXPECT_FALSE(holds(file(), kErased)) << "in the database file";
  EXPECT_EQ(std::filesystem::file_size(path_ + "-wal"), 0u);
}

// A reader that outlasts the busy timeout: the pickup still stands, and the
// next commit, once the reader is gone, empties the log.
TEST_F(UnlockCodeLog, AReaderPastTheBusyTimeoutDelaysTheEmptyingToTheNextCommit) {
  const std::string id = intake(kErased);
  auto reader = store_->OpenReadConnection();
  ASSERT_TRUE(reader) << reader.error().text;
  ASSERT_TRUE(store::execScript(*reader, "BEGIN"));
  ASSERT_EQ(testing::query(*reader, "SELECT count(*) FROM unlock_codes"), (std::vector<std::vector<std::string>>{{"1"}}));
  auto picked = ChangeStatus(*store_, id, {.Status = "PICKED_UP"});  // returns after the busy timeout
  ASSERT_TRUE(picked) << picked.error().text;
  EXPECT_EQ(picked->repair.Status, "PICKED_UP");
  EXPECT_TRUE(holds(log(), kErased)) << "the reader's state still needs the old pages";
  ASSERT_TRUE(store::execScript(*reader, "COMMIT"));
  sqlite3_close_v2(*reader);

  ASSERT_TRUE(MarkNotified(*store_, id, {.Channel = "whatsapp"}));
  EXPECT_FALSE(holds(log(), kErased)) << "in the -wal";
  EXPECT_FALSE(holds(file(), kErased)) << "in the database file";
  EXPECT_EQ(std::filesystem::file_size(path_ + "-wal"), 0u);
  // Emptied once: later commits let the log grow again.
  ASSERT_TRUE(MarkNotified(*store_, id, {.Channel = "sms"}));
  EXPECT_GT(std::filesystem::file_size(path_ + "-wal"), 0u);
}

}  // namespace
}  // namespace norvane::domain
