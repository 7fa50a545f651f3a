// What a barcode scanner (or a hurried hand) typed, read back as a repair
// reference. References are the shop's prefix, "-" and a number of at least
// four digits ("TR-0034"); the number alone ("0034", "34") names one too.
//
// A scanner left on its default US layout on a PC set to French AZERTY sends
// the US keys' positions, which AZERTY reads as other characters: the number
// row gives & é " ' ( - è _ ç à for 1 to 0, the US "-" key gives ")", and the
// letters A, Q, Z, W and M move ("TR-0034" arrives as "TR)àà\"'"). One of the
// number-row characters or ")" in the text tells that it came that way; only
// then is a "-" read as the 6 it stands for.
//
// decodeScan(text) → { prefix, number, text } or null when the text is no
// reference (a number alone of more than seven digits is none): prefix in
// capitals or null for a bare number, number as an integer, text the
// reference as it should have been typed.
// referenceParts(reference) → { prefix, number } of a stored reference, or null.
//
// A 2D scanner reading a ticket's QR code types the customer's tracking
// address instead: any http(s) address whose path ends in /s/ and the
// repair's tracking code. decodeTrackingAddress(text) → that code in
// capitals, or null. Through the same wrong layout the address arrives as
// "httpsM!!host:dw!s!…" (":" "/" "." land on M ! :), which is read back too.

const AZERTY_DIGITS = { '&': '1', é: '2', '"': '3', "'": '4', '(': '5', '-': '6', è: '7', _: '8', ç: '9', à: '0' };
// Where each US letter key lands on AZERTY, read backwards; ")" is the US "-".
const AZERTY_OTHERS = { ')': '-', q: 'a', a: 'q', w: 'z', z: 'w', Q: 'A', A: 'Q', W: 'Z', Z: 'W', ',': 'm', '?': 'M' };
const AZERTY_MARK = /[&é"'(è_çà)]/;

const unshift = (text) => [...text].map((c) => AZERTY_DIGITS[c] ?? AZERTY_OTHERS[c] ?? c).join('');

// A prefix is one run without spaces and may hold dashes itself ("TR-2024-0034");
// the number is what follows the last dash.
const REFERENCE = /^(?:(\S+)-)?(\d{1,15})$/;
// A number alone is a reference only while it is short: ten digits are a
// phone number, which the search fields look up as such.
const BARE_DIGITS_MAX = 7;

export function decodeScan(text) {
  let s = String(text ?? '').trim().replace(/^#\s*/, '');
  if (AZERTY_MARK.test(s)) s = unshift(s);
  const m = REFERENCE.exec(s.toUpperCase());
  if (!m) return null;
  const number = Number(m[2]);
  if (!Number.isSafeInteger(number)) return null;
  const prefix = m[1] ?? null;
  if (!prefix && m[2].length > BARE_DIGITS_MAX) return null;
  const digits = String(number).padStart(4, '0');
  return { prefix, number, text: prefix ? `${prefix}-${digits}` : digits };
}

// 21 characters of an alphabet without look-alikes (no 0, 1, I, L, O).
export const TRACKING_ALPHABET = '23456789ABCDEFGHJKMNPQRSTUVWXYZ';
const TRACKING_LENGTH = 21;
const TRACKING_PATH = new RegExp(`/s/([0-9A-Za-z]{${TRACKING_LENGTH}})/?$`);
const AZERTY_URL_MARK = /^https?M!!/;
const AZERTY_URL = { ...AZERTY_DIGITS, ...AZERTY_OTHERS, M: ':', '!': '/', ':': '.', ';': ',' };

export function decodeTrackingAddress(text) {
  let s = String(text ?? '').trim();
  if (AZERTY_URL_MARK.test(s)) s = [...s].map((c) => AZERTY_URL[c] ?? c).join('');
  let url;
  try {
    url = new URL(s);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const m = TRACKING_PATH.exec(url.pathname);
  if (!m) return null;
  const code = m[1].toUpperCase();
  return [...code].every((c) => TRACKING_ALPHABET.includes(c)) ? code : null;
}

export function referenceParts(reference) {
  const m = REFERENCE.exec(String(reference ?? '').trim().toUpperCase());
  if (!m || !m[1]) return null;
  return { prefix: m[1], number: Number(m[2]) };
}
