// The customer's tracking code: how it is drawn and read back, given at
// intake and kept by every later write, found again from its text, and
// given at once to the repairs still in the shop that have none.
#include "domain/tracking_code.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>

#include "crypto/primitives.h"
#include "domain/repairs.h"
#include "support/failing_random.h"
#include "support/repair_calls.h"

namespace norvane::repairtest {
namespace {

using domain::kTrackingAlphabet;
using domain::kTrackingLength;

// Holds only for the exact stored form. Lower case fails here, although normalizeTrackingCode
// accepts it as input.
bool wellFormed(const std::string& code) {
  return code.size() == kTrackingLength &&
         code.find_first_not_of(kTrackingAlphabet) == std::string::npos;
}

// A source whose draws are scripted: the n-th call fills its buffer with
// the n-th list's bytes, repeated.
class ScriptedRandom {
 public:
  // source is a static member and gets no object, so the script and the count live in function
  // statics. The constructor resets both before it installs source. Two live instances would share
  // one script, the later replacing the earlier's, so keep one at a time.
  explicit ScriptedRandom(std::vector<std::vector<std::uint8_t>> draws) {
    script() = std::move(draws);
    calls() = 0;
    crypto::setRandomSourceForTesting(&source);
  }
  ~ScriptedRandom() { crypto::setRandomSourceForTesting(nullptr); }
  static std::size_t used() { return calls(); }

 private:
  static std::vector<std::vector<std::uint8_t>>& script() {
    static std::vector<std::vector<std::uint8_t>> s;
    return s;
  }
  static std::size_t& calls() {
    static std::size_t n = 0;
    return n;
  }
  static bool source(std::span<std::uint8_t> out) {
    // A draw past the end of the script fails like a broken source, so code that asks for too many
    // draws gets an error rather than reading beyond the list.
    if (calls() >= script().size()) return false;
    const std::vector<std::uint8_t>& bytes = script()[calls()++];
    // The list is repeated to fill whatever size is asked for: {248, 0, 255, 1} in a buffer of six
    // gives 248, 0, 255, 1, 248, 0. A list must not be empty, since its size is the divisor.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = bytes[i % bytes.size()];
    return true;
  }
};

// Gives count consecutive bytes starting at from itself: run(217, 21) is 217 to 237. Keep from +
// count at 256 or less, as run(248, 8) just does, or the cast wraps round to 0.
std::vector<std::uint8_t> run(unsigned from, unsigned count) {
  std::vector<std::uint8_t> v;
  for (unsigned b = from; b < from + count; ++b) v.push_back(static_cast<std::uint8_t>(b));
  return v;
}

// The alphabet has 31 characters, so a byte b below 8 * 31 = 248 stands for character b % 31: 0,
// 31 and 217 all give the first one. Were 248 to 255 used too, the first eight characters would
// have nine bytes each out of 256 and the others eight.
TEST(TrackingCode, BytesPastTheLastWholeRoundOfTheAlphabetAreDrawnAgain) {
  const std::string first21(kTrackingAlphabet.substr(0, kTrackingLength));
  const struct {
    const char* name;
    std::vector<std::vector<std::uint8_t>> draws;
    std::string want;
  } cases[] = {
      {"byte n is the n-th character", {run(0, 21)}, first21},
      {"31 more is the same character", {run(31, 21)}, first21},
      {"the last round: 217 to 247", {run(217, 21)}, first21},
      // 248 to 255 would favour the first eight characters: never used.
      {"a draw of nothing but 248 to 255, then another", {run(248, 8), run(0, 21)}, first21},
      // Half of each draw kept: the code needs a second one.
      {"rejected bytes between kept ones", {{248, 0, 255, 1}, {250, 0, 252, 1}}, "232323232323232323232"},
  };
  for (const auto& c : cases) {
    ScriptedRandom scripted(c.draws);
    auto code = domain::newTrackingCode();
    ASSERT_TRUE(code) << c.name;
    EXPECT_EQ(*code, c.want.substr(0, kTrackingLength)) << c.name;
    // Pins the number of draws, which depends on the buffer size. In the last case every second
    // byte is kept, so with equal buffers two draws make 21 characters only if each buffer has 22
    // to 41 bytes. The first must also keep an even number, or the second would not go on in step
    // with the 2, 3 pattern. A new buffer size in newTrackingCode may need new scripts here.
    EXPECT_EQ(ScriptedRandom::used(), c.draws.size()) << c.name;
  }
}

// Each character about as often as any other over many codes (9 standard
// deviations of room either way: a fault is far outside it, chance never).
TEST(TrackingCode, EveryCharacterComesAboutEquallyOften) {
  std::map<char, int> seen;
  const int codes = 2000;
  for (int i = 0; i < codes; ++i) {
    auto code = domain::newTrackingCode();
    ASSERT_TRUE(code);
    for (char c : *code) ++seen[c];
  }
  // The map has entries only for characters that were seen, so the loop below would pass over one
  // that never came up. The size check catches that.
  ASSERT_EQ(seen.size(), kTrackingAlphabet.size());
  // 2000 codes of 21 characters are 42000 draws over 31 characters, about 1355 each. The bounds
  // below are then about 1016 and 1694.
  const double expected = codes * kTrackingLength / static_cast<double>(kTrackingAlphabet.size());
  for (const auto& [c, n] : seen) {
    EXPECT_GT(n, expected * 0.75) << c;
    EXPECT_LT(n, expected * 1.25) << c;
  }
}

TEST(TrackingCode, DrawnCodesAreWellFormedAndDistinct) {
  std::set<std::string> codes;
  for (int i = 0; i < 2000; ++i) {
    auto code = domain::newTrackingCode();
    ASSERT_TRUE(code);
    EXPECT_TRUE(wellFormed(*code)) << *code;
    codes.insert(*code);
  }
  // The set drops repeats, so one duplicate would make it smaller than 2000. With 31 to the power
  // 21 possible codes, about 2 to the power 104, a chance repeat is not a practical concern.
  EXPECT_EQ(codes.size(), 2000u);
}

TEST(TrackingCode, AFailingRandomSourceGivesNoCode) {
  // The argument is the number of draws that succeed first. With 0 the very first fails, and the
  // caller must get the error and not a short or predictable code.
  testing::FailingRandom failing(0);
  auto code = domain::newTrackingCode();
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().text, "RANDOM_SOURCE_FAILED");
}

// Letters are raised to upper case, but look-alikes are refused, not mapped: a zero is not read as
// some other character. The refused texts with a wrong character are 21 bytes long, so it is the
// alphabet check that stops them and not the length.
TEST(TrackingCode, TextIsACodeOnlyAsTwentyOneCharactersOfTheAlphabetInEitherCase) {
  const struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"23456789ABCDEFGHJKMNP", "23456789ABCDEFGHJKMNP"},
      {"23456789abcdefghjkmnp", "23456789ABCDEFGHJKMNP"},
      {"QrStUvWxYz23456789aBc", "QRSTUVWXYZ23456789ABC"},
      {"23456789ABCDEFGHJKMN", std::nullopt},    // 20
      {"23456789ABCDEFGHJKMNPQ", std::nullopt},  // 22
      {"03456789ABCDEFGHJKMNP", std::nullopt},   // zero
      {"O3456789ABCDEFGHJKMNP", std::nullopt},   // letter O
      {"I3456789ABCDEFGHJKMNP", std::nullopt},   // I
      {"l3456789ABCDEFGHJKMNP", std::nullopt},   // lower-case L
      {"1345678 ABCDEFGHJKMNP", std::nullopt},
      {"2345-789ABCDEFGHJKMNP", std::nullopt},
      {"23456789ABCDEFGHJKMN\xC3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(domain::normalizeTrackingCode(c.text), c.want) << c.text;
}

// The stored record of a repair, decoded.
domain::Repair stored(LiveServer& s, const std::string& id) {
  // domain::get works under the store's lock. The guard ends with this function, so the lock is
  // not kept across the requests a test sends next.
  store::Store::Held held = s.store().lock();
  auto r = domain::get(held, id);
  EXPECT_TRUE(r) << id;
  // A missing record has already failed the test above. The empty Repair lets the caller's
  // remaining checks run instead of reading a value that is not there.
  return r.value_or(domain::Repair{});
}

TEST(TrackingCodeApi, GivenAtIntakeKeptByEveryWriteAndQueuedWithTheRecord) {
  LiveServer s;
  const Json first = intake(s, {{"price", 3000}});
  const Json second = intake(s);
  const std::string id = first["id"], code = first["trackingCode"];
  EXPECT_TRUE(wellFormed(code)) << first.dump();
  EXPECT_NE(second["trackingCode"], code);
  EXPECT_EQ(stored(s, id).TrackingCode, code);
  EXPECT_EQ(Json::parse(queued(s, id))["data"]["trackingCode"], code);

  // The writes are kept as functions so that each is sent only in the loop, after the checks on
  // the one before. They all act on the same repair, so their order matters. The edit sends a
  // well-formed code of its own: it must succeed and leave the repair's code as it was.
  const struct {
    const char* name;
    std::function<Reply()> write;
  } writes[] = {
      {"edit", [&] { return act(s, "PATCH", id, "", {{"notes", "vitre"}, {"trackingCode", "23456789ABCDEFGHJKMNP"}}); }},
      {"status", [&] { return act(s, "POST", id, "status", {{"status", "COMPLETED"}}); }},
      {"payment", [&] { return act(s, "POST", id, "payments", {{"amount", 500}}); }},
      {"cost", [&] { return act(s, "POST", id, "costs", {{"type", "PART"}, {"label", "Ecran"}, {"amount", 900}}); }},
      {"notified", [&] { return act(s, "POST", id, "notified", {{"channel", "whatsapp"}}); }},
      {"picked up", [&] { return act(s, "POST", id, "status", {{"status", "PICKED_UP"}}); }},
  };
  for (const auto& w : writes) {
    const Reply r = w.write();
    ASSERT_EQ(r.status, 200) << w.name << ": " << r;
    EXPECT_EQ(r.json()["trackingCode"], code) << w.name;
    EXPECT_EQ(stored(s, id).TrackingCode, code) << w.name;
    EXPECT_EQ(Json::parse(queued(s, id))["data"]["trackingCode"], code) << w.name;
  }
  // The list carries the view as it is.
  const Json list = s.call("GET", "/api/repairs?period=all").json();
  // With exactly two items, the one that is not the first repair can only be the second, which the
  // comparison below relies on.
  ASSERT_EQ(list["items"].size(), 2u);
  for (const Json& item : list["items"]) EXPECT_EQ(item["trackingCode"], item["id"] == id ? first["trackingCode"] : second["trackingCode"]);
}

TEST(TrackingCodeApi, TheRouteFindsTheLiveRepairWhateverTheLetterCase) {
  LiveServer s;
  const Json kept = intake(s, {{"unlockCode", "1234"}});
  const Json deleted = intake(s);
  const std::string code = kept["trackingCode"];
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Json whole = s.call("GET", "/api/repairs/" + std::string(kept["id"])).json();
  ASSERT_EQ(whole["unlockCode"], "1234");
  // The unlock code is the only field taken out before the comparison, so any other field missing
  // from the tracking reply, or added to it, fails the test.
  whole.erase("unlockCode");

  for (const std::string& asked : {code, lower}) {
    const Reply r = s.call("GET", "/api/tracking/" + asked);
    ASSERT_EQ(r.status, 200) << asked << ": " << r;
    EXPECT_EQ(r.json(), whole) << "the view, without the customer's unlock code";
  }
  ASSERT_EQ(act(s, "DELETE", deleted["id"], "").status, 200);
  std::string other = code;
  // Swaps the first character for another one of the alphabet, so the text is still a well-formed
  // code and is refused because no repair has it, not because of its shape.
  other[0] = other[0] == '2' ? '3' : '2';
  // A deleted repair's code, an unknown code, texts one character short or long, the id, the
  // reference and nothing at all must give the very same reply. A caller cannot tell from it
  // whether a code once existed.
  const std::string refused[] = {std::string(deleted["trackingCode"]), other, code.substr(1), code + "2",
                                 std::string(kept["id"]), std::string(kept["reference"]), ""};
  for (const std::string& asked : refused) {
    const Reply r = s.call("GET", "/api/tracking/" + asked);
    EXPECT_EQ(r.status, 404) << asked;
    EXPECT_EQ(r.json(), (Json{{"message", "REPAIR_NOT_FOUND"}, {"statusCode", 404}})) << asked;
  }
  EXPECT_EQ(s.call("POST", "/api/tracking/" + code, "{}").status, 404);
}

// Records written before codes existed, as those programs wrote them.
std::string writeWithoutCode(LiveServer& s, const std::string& status, bool deleted = false) {
  // Saved directly instead of through intake, which would give a code. TrackingCode is left at its
  // empty default.
  domain::Repair r;
  r.ID = domain::newID().value();
  r.Reference = "TR-" + r.ID.substr(0, 4);
  r.DeviceModel = "Redmi Note 8";
  r.Issue = "Batterie";
  r.Status = status;
  r.PaymentStatus = "UNPAID";
  r.CreatedAt = r.StatusChangedAt = nowISO();
  r.Deleted = deleted;
  store::Store::Held held = s.store().lock();
  EXPECT_TRUE(domain::save(held, r));
  return r.ID;
}

TEST(TrackingCodeApi, RepairsStillInTheShopGetOneInOneStepQueuedForTheCloud) {
  LiveServer s;
  // The flag says whether the repair must receive a code. Four are true, the count expected from
  // the call below; a repair picked up or deleted is passed over.
  const std::map<std::string, bool> repairs = {
      {writeWithoutCode(s, "DEPOSITED"), true},  {writeWithoutCode(s, "IN_PROGRESS"), true},
      {writeWithoutCode(s, "COMPLETED"), true},  {writeWithoutCode(s, "NOT_REPAIRED"), true},
      {writeWithoutCode(s, "PICKED_UP"), false}, {writeWithoutCode(s, "DEPOSITED", true), false},
  };
  const Json withCode = intake(s);
  // Saving the records queued them as well. The queue is emptied first, so that whatever is found
  // in it later was put there by GiveTrackingCodes.
  ASSERT_TRUE(store::clearBatch(s.store(), store::takeBatch(s.store(), 10000)));
  const std::string before = stored(s, withCode["id"]).UpdatedAt;

  auto given = domain::GiveTrackingCodes(s.store());
  ASSERT_TRUE(given) << given.error().text;
  EXPECT_EQ(*given, 4);
  std::set<std::string> codes;
  for (const auto& [id, gets] : repairs) {
    const domain::Repair r = stored(s, id);
    if (!gets) {
      EXPECT_EQ(r.TrackingCode, "") << r.Status;
      EXPECT_EQ(queued(s, id), "") << r.Status;
      continue;
    }
    EXPECT_TRUE(wellFormed(r.TrackingCode)) << r.Status;
    codes.insert(r.TrackingCode);
    EXPECT_EQ(Json::parse(queued(s, id))["data"]["trackingCode"], r.TrackingCode) << r.Status;
    // Found at once: the model follows the step.
    const Reply found = s.call("GET", "/api/tracking/" + r.TrackingCode);
    EXPECT_EQ(found.status, 200) << r.Status;
    EXPECT_EQ(found.json()["id"], id);
  }
  EXPECT_EQ(codes.size(), 4u);
  EXPECT_EQ(stored(s, withCode["id"]).TrackingCode, withCode["trackingCode"]);
  EXPECT_EQ(stored(s, withCode["id"]).UpdatedAt, before) << "a repair with a code is not written again";
  EXPECT_EQ(queued(s, withCode["id"]), "");

  // A second run finds nothing left to do: the four have their codes, and the picked-up and
  // deleted ones still do not count.
  auto again = domain::GiveTrackingCodes(s.store());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0);
}

TEST(TrackingCodeApi, ARandomSourceFailingMidwayGivesNoneAtAll) {
  LiveServer s;
  const std::string a = writeWithoutCode(s, "DEPOSITED"), b = writeWithoutCode(s, "QUEUED");
  ASSERT_TRUE(store::clearBatch(s.store(), store::takeBatch(s.store(), 10000)));
  // Starts as a success, so the check for failure below passes only if the call's own error was
  // stored. It is declared outside the block to outlive the failing source.
  Result<int> given = 0;
  {
    testing::FailingRandom failing(1);  // the first code only
    given = domain::GiveTrackingCodes(s.store());
  }
  ASSERT_FALSE(given);
  EXPECT_EQ(given.error().text, "RANDOM_SOURCE_FAILED");
  // One code had been drawn before the source failed, yet neither repair may keep one: the codes
  // are saved together or not at all.
  EXPECT_EQ(stored(s, a).TrackingCode, "");
  EXPECT_EQ(stored(s, b).TrackingCode, "");
  EXPECT_TRUE(store::takeBatch(s.store(), 10000).empty()) << "nothing was queued";
}

}  // namespace
}  // namespace norvane::repairtest
