// Recording that the customer was told: one history event per channel per
// hour, "notifiedAt" the latest telling, whatever order the calls come in.
#include "domain/notification.h"

#include <gtest/gtest.h>

#include <chrono>

#include "domain/intake.h"
#include "domain/repairs.h"
#include "store/sql.h"
#include "support/db_helpers.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace norvane::domain {
namespace {

using namespace std::chrono_literals;

class Notified : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = testing::openStore(dir_.file("norvane.db"));
    ASSERT_TRUE(store_);
    CreateRepairInput in;
    in.DeviceModel = "Galaxy A52";
    in.Issue = "Écran";
    in.TechnicianName = "Karim";
    auto made = CreateRepair(*store_, in);
    ASSERT_TRUE(made) << made.error().text;
    id_ = made->repair.ID;
  }
  void TearDown() override {
    if (store_) store_->Close();
  }

  // The events that tell of a channel, as their times.
  std::vector<std::string> told(const Repair& r) const {
    std::vector<std::string> out;
    for (const StatusEvent& e : r.History)
      if (e.Note.starts_with("Client prévenu par")) out.push_back(e.Note.substr(e.Note.rfind(' ') + 1) + " " + e.CreatedAt);
    return out;
  }
  std::size_t storedBytes() {
    store::Store::Held held = store_->lock();
    store::Statement st(held.db(), "SELECT length(data) FROM repairs WHERE id=?");
    st.bind(1, id_);
    return st.step() ? static_cast<std::size_t>(st.integer(0)) : 0;
  }

  testing::TempDir dir_;
  std::shared_ptr<store::Store> store_;
  std::string id_;
};

TEST_F(Notified, OneEventPerChannelPerHourAndTheLatestTime) {
  // Minutes after a start five days ago, well inside the week an action
  // time may lie in.
  const Seconds start = std::chrono::floor<std::chrono::minutes>(nowSeconds()) - std::chrono::days{5};
  auto at = [&](int minutes) { return formatISO(start + std::chrono::minutes{minutes}); };
  struct Call {
    const char* channel;
    int minutes;
    bool newEvent;
    int notifiedAt;  // minutes, after the call
  };
  const Call calls[] = {
      {"whatsapp", 0, true, 0},     // the first
      {"whatsapp", 10, false, 10},  // within the hour: the time only
      {"whatsapp", 59, false, 59},
      {"sms", 30, true, 59},        // another channel has an hour of its own; an earlier time is not the latest
      {"sms", 80, false, 80},       // 50 minutes after the SMS at 30
      {"whatsapp", 60, true, 80},   // an hour after the first WhatsApp: a new one
      {"sms", 90, true, 90},        // an hour after the SMS at 30
      {"whatsapp", 30, false, 90},  // late from a queue: within the hour of both WhatsApp events, changes nothing
      {"whatsapp", -59, false, 90}, // 59 minutes before the first
      {"whatsapp", -60, true, 90},  // an hour before it: an event of its own, in the order told
      {"sms", 200, true, 200},
  };
  std::vector<std::string> want;
  std::size_t history = 0;
  for (const Call& c : calls) {
    const std::string label = std::string(c.channel) + " at " + std::to_string(c.minutes) + " min";
    auto answered = MarkNotified(*store_, id_, {c.channel, at(c.minutes)});
    ASSERT_TRUE(answered) << label << ": " << answered.error().text;
    const Repair& r = answered->repair;
    if (history == 0) history = r.History.size() - 1;  // the intake's own events
    if (c.newEvent) {
      want.push_back(std::string(std::string(c.channel) == "sms" ? "SMS" : "WhatsApp") + " " + at(c.minutes));
      ++history;
    }
    EXPECT_EQ(told(r), want) << label;
    EXPECT_EQ(r.History.size(), history) << label;
    EXPECT_EQ(r.NotifiedAt, at(c.notifiedAt)) << label;
    EXPECT_EQ(r.Status, "DEPOSITED") << label;
    auto stored = GetRepair(*store_, id_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->repair.NotifiedAt, r.NotifiedAt) << label << ": saved";
    EXPECT_EQ(stored->repair.History.size(), history) << label << ": saved";
  }
}

TEST_F(Notified, CallsWithoutEndWithinTheHourKeepTheRecordItsSize) {
  ASSERT_TRUE(MarkNotified(*store_, id_, {.Channel = "whatsapp"}));
  ASSERT_TRUE(MarkNotified(*store_, id_, {.Channel = "whatsapp"}));
  const std::size_t bytes = storedBytes();
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(MarkNotified(*store_, id_, {.Channel = "whatsapp"}));
  auto r = GetRepair(*store_, id_);
  ASSERT_TRUE(r);
  EXPECT_EQ(told(r->repair).size(), 1u);
  EXPECT_EQ(storedBytes(), bytes);
}

TEST_F(Notified, RefusalsChangeNothing) {
  const std::size_t bytes = storedBytes();
  for (const char* channel : {"email", "WhatsApp", ""}) {
    auto r = MarkNotified(*store_, id_, {.Channel = channel});
    ASSERT_FALSE(r) << channel;
    EXPECT_EQ(r.error().text, "INVALID_CHANNEL");
  }
  EXPECT_EQ(MarkNotified(*store_, "nothere", {.Channel = "sms"}).error().text, "REPAIR_NOT_FOUND");
  EXPECT_EQ(storedBytes(), bytes);
}

}  // namespace
}  // namespace norvane::domain
