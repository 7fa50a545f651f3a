// What the frame says of the cloud worker's state.
//
// line: the sidebar's quiet indicator: 'local' when this PC is connected to
// no account (its data stay here), 'refused' while the account refuses the
// pushes (the data no longer reach it), else 'online' or 'offline'.
// strip: the banner, only when the staff must do something about it:
//   'refused'  the cloud answers but refuses the pushes (its reason in error;
//              TOKEN_REPLACED: another PC took the account over);
//   'stalled'  changes wait and nothing reached the cloud for a day, or ever.
// Anything else (up to date, sending, a short outage) shows no banner: the
// worker retries by itself. Nor does the time before the worker's first try
// since start ("attempted" false): not being online yet is no news then.

export const STALLED_AFTER_MS = 24 * 60 * 60 * 1000;

export function syncView(state, now = Date.now()) {
  if (!state) return { line: null, strip: null };
  if (!state.cloud) return { line: 'local', strip: null };
  const line = state.online ? 'online' : 'offline';
  const pending = Number(state.pending) || 0;
  if (state.error) return { line: 'refused', strip: { kind: 'refused', error: String(state.error), pending } };
  if (!state.online && pending > 0 && state.attempted !== false) {
    const last = state.lastSync ? Date.parse(state.lastSync) : NaN;
    if (Number.isNaN(last)) return { line, strip: { kind: 'stalled', since: '', pending } };
    if (now - last >= STALLED_AFTER_MS) return { line, strip: { kind: 'stalled', since: state.lastSync, pending } };
  }
  return { line, strip: null };
}

// The refusal that means another PC now holds the account's access.
export const TOKEN_REPLACED = 'TOKEN_REPLACED';
