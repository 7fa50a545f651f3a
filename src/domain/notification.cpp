/*
 * Records that a customer was told about their repair. MarkNotified decides two things separately,
 * whether the history gains an event and whether NotifiedAt moves forward, and saves when either
 * holds.
 */
#include "domain/notification.h"

#include <chrono>

#include "domain/repairs.h"

namespace norvane::domain {
namespace {

// Whether the history already tells of this channel within an hour of
// when, either side: a call from a client's queue may come late.
bool toldWithinTheHour(const Repair& r, const std::string& note, Seconds when) {
  for (const StatusEvent& e : r.History) {
    // The note's exact wording identifies the channel, so changing it in MarkNotified would stop
    // older events from matching. Equal statuses set a telling apart from a real status change.
    if (e.Note != note || e.FromStatus != e.ToStatus) continue;
    const auto t = parseISO(e.CreatedAt);
    // Both bounds are strict: after a telling at 10:00, one at 10:59 is a repeat and one at 11:00
    // is new.
    if (t && *t > when - kNotifiedEventGap && *t < when + kNotifiedEventGap) return true;
  }
  return false;
}

}  // namespace

Result<RepairAnswer> MarkNotified(store::Store& store, const std::string& id, const NotifiedInput& in) {
  const std::string& channel = in.Channel;
  const std::string& at = in.At;
  std::string note;
  if (channel == "whatsapp") note = "Client prévenu par WhatsApp";
  else if (channel == "sms") note = "Client prévenu par SMS";
  else return err("INVALID_CHANNEL");

  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  const Seconds when = actionTime(at);
  const bool newEvent = !toldWithinTheHour(r, note, when);
  const auto told = parseISO(r.NotifiedAt);
  // A late call for 10:00 when NotifiedAt is 12:00 can still add its event, but leaves NotifiedAt
  // alone.
  const bool later = !told || when > *told;
  if (!newEvent && !later) return answerWith(held, std::move(r));  // nothing to record
  if (newEvent) {
    auto eventId = newID();
    if (!eventId) return std::unexpected(eventId.error());
    r.History.push_back(StatusEvent{std::move(*eventId), r.Status, r.Status, note, formatISO(when)});
  }
  if (later) r.NotifiedAt = formatISO(when);
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

}  // namespace norvane::domain
