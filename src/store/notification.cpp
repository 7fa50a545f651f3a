/*
 * Records that a customer was told about a repair, as a history event and a notification time
 * saved together under one hold of the store lock.
 */
#include "store/notification.h"

#include "store/repairs.h"

namespace norvane::store {

Result<RepairAnswer> MarkNotified(Store& store, const std::string& id, const std::string& channel,
                                  const std::string& at) {
  std::string note;
  if (channel == "whatsapp") note = "Client prévenu par WhatsApp";
  else if (channel == "sms") note = "Client prévenu par SMS";
  else return err("INVALID_CHANNEL");

  Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  auto eventId = newID();
  if (!eventId) return std::unexpected(eventId.error());
  // One formatted time serves both the event and NotifiedAt, so the two always agree.
  const std::string when = formatISO(actionTime(at));
  r.History.push_back(StatusEvent{std::move(*eventId), r.Status, r.Status, note, when});
  r.NotifiedAt = when;
  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

}  // namespace norvane::store
