/*
 * Moves a repair to another status in one pass under the lock: load, date the move, adjust the
 * dates and reason that depend on the status, append a history event, save. The changes are made
 * to a local copy, so an error before the save leaves the stored repair alone.
 */
#include "domain/status_workflow.h"

#include "domain/repairs.h"
#include "base/text.h"

namespace norvane::domain {

Result<RepairAnswer> ChangeStatus(store::Store& store, const std::string& id, const StatusChangeInput& in) {
  const std::string& status = in.Status;
  const std::string& note = in.Note;
  const std::string& reason = in.Reason;
  const std::string& at = in.At;
  store::Store::Held held = store.lock();
  auto found = get(held, id);
  if (!found) return std::unexpected(found.error());
  Repair r = std::move(*found);
  if (status == r.Status) return answerWith(held, std::move(r));

  // A change is never dated before the one it follows.
  auto eventId = newID();
  if (!eventId) return std::unexpected(eventId.error());

  const Seconds prev = parseISO(r.StatusChangedAt).value_or(Seconds::min());
  const Seconds t = actionTime(at);
  // Strictly later than the last change: with 10:00:05 stored, an action at 10:00:03 is dated
  // 10:00:06. An unreadable stored date counts as the earliest time, so t stands.
  const std::string when = formatISO(t > prev ? t : prev + std::chrono::seconds{1});

  const std::string old = r.Status;
  r.Status = status;
  r.StatusChangedAt = when;
  if (status == "COMPLETED") {
    if (r.CompletedAt.empty()) r.CompletedAt = when;
  } else if (status == "PICKED_UP") {
    // A repair handed over without passing through COMPLETED gets both dates at once; an earlier
    // completion date stays.
    if (r.CompletedAt.empty()) r.CompletedAt = when;
    r.PickedUpAt = when;
  } else {
    r.CompletedAt.clear();
    r.PickedUpAt.clear();
  }
  const std::string why = trimSpace(reason);
  if (status == "NOT_REPAIRED") {
    if (!why.empty()) r.NotRepairedReason = why;
  } else if (old == "NOT_REPAIRED") {
    r.NotRepairedReason.clear();
  }
  std::string eventNote = trimSpace(note);
  if (eventNote.empty() && status == "NOT_REPAIRED") eventNote = why;
  r.History.push_back(StatusEvent{std::move(*eventId), old, status, eventNote, when});

  if (auto done = save(held, r); !done) return std::unexpected(done.error());
  return answerWith(held, std::move(r));
}

}  // namespace norvane::domain
