// The per-run session token from the page address ("?t=…"), read once and kept
// in memory only.
export const sessionToken = new URLSearchParams(window.location.search).get('t') ?? '';
