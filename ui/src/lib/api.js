// The JSON API client. `apiRequest` carries the session token and raises
// ApiError on failure; `publicRequest` serves the few routes answered without a
// session and gives the reply whatever its status. While a PIN is set the
// server answers the session's calls 423 "PIN_REQUIRED" until the PIN is
// verified with the session (`verifyPin`); such a reply tells the listeners
// of `onPinRequired` (the frame, which shows the lock screen) before it is
// raised as usual.
import { sessionToken } from './session.js';
import { t } from './i18n.js';

const pinRequiredListeners = new Set();

// Calls `listener` on every 423 reply; gives the function that stops it.
export function onPinRequired(listener) {
  pinRequiredListeners.add(listener);
  return () => { pinRequiredListeners.delete(listener); };
}

export class ApiError extends Error {
  constructor(status, code, data) {
    super(code);
    this.name = 'ApiError';
    this.status = status;
    this.code = code;
    this.data = data;
  }
}

export function queryText(query) {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(query ?? {})) {
    if (v === null || v === undefined || v === '') continue;
    params.append(k, String(v));
  }
  const s = params.toString();
  return s ? `?${s}` : '';
}

async function readJson(res) {
  try {
    return await res.json();
  } catch {
    return undefined;
  }
}

// `body` goes as JSON; `bytes` (a Blob, a File or an ArrayBuffer) goes as it
// is, with `contentType`, without being read into memory first.
export async function apiRequest(path, { method = 'GET', query, body, bytes, contentType } = {}) {
  const headers = { 'X-Session': sessionToken };
  const init = { method, headers };
  if (bytes !== undefined) {
    headers['Content-Type'] = contentType ?? 'application/octet-stream';
    init.body = bytes;
  } else if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const res = await fetch(`/api${path}${queryText(query)}`, init);
  if (res.status === 423) for (const listener of [...pinRequiredListeners]) listener();
  if (!res.ok) {
    const data = await readJson(res);
    let code = data && typeof data === 'object' ? data.message : undefined;
    if (Array.isArray(code)) code = code[0];
    if (code === undefined || code === null || code === '') code = 'ERROR';
    throw new ApiError(res.status, String(code), data && typeof data === 'object' ? data : {});
  }
  if (res.status === 204) return undefined;
  return res.json();
}

export async function publicRequest(path, body) {
  const init = body === undefined
    ? { method: 'GET' }
    : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
  const res = await fetch(`/api${path}`, init);
  return res.json();
}

// The lock screen's check: public, but sent with the session, so that a
// right PIN opens this session on the server and the guess counts in the
// window's own bucket, out of reach of other programs' wrong guesses.
// Gives the reply whatever its status.
export async function verifyPin(pin) {
  const res = await fetch('/api/pin/verify', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Session': sessionToken },
    body: JSON.stringify({ pin }),
  });
  return res.json();
}

// Shuts the session on the server as the lock screen shows; a failure
// changes nothing (the screen is locked either way).
export async function lockSession() {
  try {
    await apiRequest('/session/lock', { method: 'POST' });
  } catch {
    // The lock screen stands without it.
  }
}

// Accepts an ApiError or a bare code (the resource loader keeps the code).
export function errorText(error) {
  const code = typeof error === 'string' ? error : (error?.code ?? error?.message);
  const key = `errors.${code}`;
  const text = t(key);
  return text === key ? t('common.error') : text;
}
