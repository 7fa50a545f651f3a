// Pure rules of the device members (IMEI or serial, unlock code, condition
// at drop-off, warranty): the fixed list of condition codes, the IMEI check,
// the pattern's text, the warranty a field asks for and the one a repair
// shows, and the repair under warranty an intake should point at.
import { parseAmount } from '../../lib/format.js';

// The server's codes, in the order it stores and the ticket prints them.
export const CONDITION_CODES = Object.freeze([
  'SCREEN_SCRATCHED', 'SCREEN_CRACKED', 'BACK_CRACKED', 'FRAME_DENTED',
  'NO_POWER', 'WATER_DAMAGE', 'NO_SIM_TRAY', 'NO_BATTERY_COVER',
]);

export const MAX_IMEI = 40;
export const MAX_UNLOCK_CODE = 64;
export const MAX_WARRANTY_DAYS = 365;

// The Luhn check every IMEI's last digit satisfies.
export function luhnValid(digits) {
  let sum = 0;
  for (let i = 0; i < digits.length; i += 1) {
    let d = Number(digits[digits.length - 1 - i]);
    if (i % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

// A warning only for what looks like an IMEI (15 digits, spaces and dashes
// aside) yet fails the check: a serial number is kept without one.
export function imeiWarning(text) {
  const compact = String(text ?? '').replace(/[\s-]/g, '');
  return /^\d{15}$/.test(compact) && !luhnValid(compact);
}

// The dots of a 3×3 pattern (numbered 1 to 9, row by row) as stored: "1-5-9-6".
export const patternText = (dots) => dots.join('-');

// The dots of a stored code when it is a pattern, else null.
export function patternDots(code) {
  const text = String(code ?? '');
  if (!/^[1-9](-[1-9])*$/.test(text)) return null;
  const dots = text.split('-').map(Number);
  return new Set(dots).size === dots.length ? dots : null;
}

// A dot may follow the pattern's last one when it is not in it yet.
export const withDot = (dots, n) => (dots.includes(n) ? dots : [...dots, n]);

// The warranty field: blank follows the shop (null), else whole days 0 to 365.
// undefined when what was typed is neither.
export function warrantyValue(text) {
  if (String(text ?? '').trim() === '') return null;
  const n = parseAmount(text);
  if (n === null || !/^\s*\d+\s*$/.test(String(text)) || n < 0 || n > MAX_WARRANTY_DAYS) return undefined;
  return n;
}

export const warrantyProblem = (text) => (warrantyValue(text) === undefined ? 'device.warrantyInvalid' : null);

// The days a repair's warranty lasts: its own, else the shop's.
export function warrantyDays(repair, shopDays) {
  const own = repair?.warrantyDays;
  if (typeof own === 'number') return own;
  return typeof shopDays === 'number' ? shopDays : 0;
}

// The drawer's warranty line, as {key, date} ("YYYY-MM-DD") or null.
export function warrantyState(repair) {
  const until = repair?.warrantyUntil;
  if (typeof until !== 'string' || until === '') return null;
  return { key: repair.underWarranty === true ? 'device.warrantyUntil' : 'device.warrantyExpired', date: until };
}

// A shop day "YYYY-MM-DD" as a time inside that day, for the date formats.
export const dayTime = (day) => `${day}T12:00:00Z`;

const sameText = (a, b) => String(a ?? '').trim().replace(/\s+/g, ' ').toLowerCase()
  === String(b ?? '').trim().replace(/\s+/g, ' ').toLowerCase();

// What the server stores of a typed phone (Overview: normalizePhone).
export function storedPhone(text) {
  const digits = String(text ?? '').replace(/\D/g, '');
  if (digits.length >= 5 && digits.startsWith('00213')) return `0${digits.slice(5)}`;
  if (digits.length === 12 && digits.startsWith('213')) return `0${digits.slice(3)}`;
  return digits;
}

// Among the customer's repairs, the one of the same model still
// under warranty (the last day furthest away first), or null.
export function warrantyMatch(items, phone, model) {
  const wanted = storedPhone(phone);
  if (wanted.length < 3 || String(model ?? '').trim() === '') return null;
  const found = (items ?? []).filter((r) => r?.underWarranty === true && r.customer?.phone === wanted
    && sameText(r.deviceModel, model));
  found.sort((a, b) => String(b.warrantyUntil).localeCompare(String(a.warrantyUntil)));
  return found[0] ?? null;
}

// The body members of the device fields, for intake (blank ones left out)
// or for the edit (sent as typed so a field can be emptied; the unlock code
// only when a new one was typed, or "" when it is to be removed).
export function deviceBody(form, { edit = false } = {}) {
  const body = {};
  const imei = String(form.imei ?? '');
  const note = String(form.conditionNote ?? '');
  if (edit || imei.trim() !== '') body.imei = imei;
  const condition = CONDITION_CODES.filter((c) => (form.condition ?? []).includes(c));
  if (edit || condition.length > 0) body.condition = condition;
  if (edit || note.trim() !== '') body.conditionNote = note;
  const warranty = warrantyValue(form.warrantyDays);
  if (warranty !== undefined && (edit || warranty !== null)) body.warrantyDays = warranty;
  const code = String(form.unlockCode ?? '').trim();
  if (code !== '') body.unlockCode = code;
  else if (edit && form.removeUnlockCode) body.unlockCode = '';
  return body;
}

export const emptyDeviceForm = () => ({
  imei: '', unlockCode: '', unlockMode: 'text', condition: [], conditionNote: '', warrantyDays: '',
});

// The edit form's device fields from a repair; the unlock code starts empty
// (typing one replaces the stored one).
export const deviceForm = (repair) => ({
  ...emptyDeviceForm(),
  imei: repair?.imei ?? '',
  condition: Array.isArray(repair?.condition) ? repair.condition : [],
  conditionNote: repair?.conditionNote ?? '',
  warrantyDays: typeof repair?.warrantyDays === 'number' ? String(repair.warrantyDays) : '',
  removeUnlockCode: false,
});

// The unlock code is erased once the device is back with its owner.
export const unlockErased = (repair) => repair?.status === 'PICKED_UP';

// The panel's copy after an action: only reading one repair carries its
// unlock code, so the other replies keep the code shown before, or the one
// the edit just sent ("" removed it), until the device is handed back.
export function withUnlockCode(shown, updated, sentBody) {
  if (!updated || typeof updated !== 'object') return updated;
  const next = { ...updated };
  if (typeof updated.unlockCode === 'string' || unlockErased(updated)) return next;
  const sent = sentBody && Object.hasOwn(sentBody, 'unlockCode') ? String(sentBody.unlockCode).trim() : undefined;
  const code = sent !== undefined ? sent : shown?.unlockCode;
  if (typeof code === 'string' && code !== '') next.unlockCode = code;
  else delete next.unlockCode;
  return next;
}
