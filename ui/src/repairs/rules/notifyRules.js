// Pure rules of telling a customer: which repairs have a message, whether
// the phone can receive one, how long ago the customer was told, which
// ready repairs wait for a word.
// The server writes the message and its links (GET /repairs/{id}/message);
// these rules only decide what the interface offers.
import { formatMoney } from '../../lib/format.js';
import { STATUS_GROUPS } from '../../lib/statuses.js';
import { internationalPhone } from '../../shared/phone.js';

export const MESSAGE_STATUSES = Object.freeze(['COMPLETED', 'NOT_REPAIRED']);
export const CHANNELS = Object.freeze(['whatsapp', 'sms']);
// {suivi}: the customer's tracking address, empty while the PC is connected to no account.
export const PLACEHOLDERS = Object.freeze(['client', 'appareil', 'reference', 'reste', 'magasin', 'telephone', 'horaires', 'suivi']);
// A ready repair that nobody has told for this long is marked.
export const OVERDUE_DAYS = 3;
const DAY_MS = 86400000;

// Why the customer cannot be told now (a key of notify.*), or null.
export function notifyBlock(repair) {
  const phone = repair?.customer?.phone ?? '';
  if (!MESSAGE_STATUSES.includes(repair?.status)) return 'notify.noMessageForStatus';
  if (String(phone).trim() === '') return 'notify.noPhone';
  if (internationalPhone(phone) === null) return 'notify.badPhone';
  return null;
}

// Since when the repair has been ready: its completion time, else the time
// it took its status.
const readySince = (r) => Date.parse(r?.completedAt || r?.statusChangedAt || '');

// A repair ready for three days or more whose customer was not told since.
export function notifyOverdue(repair, now = Date.now()) {
  if (repair?.status !== 'COMPLETED') return false;
  const since = readySince(repair);
  if (Number.isNaN(since) || now - since < OVERDUE_DAYS * DAY_MS) return false;
  const told = Date.parse(repair.notifiedAt || '');
  return Number.isNaN(told) || told < since;
}

// Whole days the repair has been ready (for the overdue mark's text).
export const readyDays = (repair, now = Date.now()) => Math.floor((now - readySince(repair)) / DAY_MS);

// "How long ago" as a key of notify.* and a number: minutes under an hour,
// hours under a day, then days.
export function agoParts(iso, now = Date.now()) {
  const then = Date.parse(iso ?? '');
  if (Number.isNaN(then)) return null;
  const minutes = Math.max(0, Math.floor((now - then) / 60000));
  if (minutes < 1) return { key: 'notify.agoNow', n: 0 };
  if (minutes < 60) return { key: 'notify.agoMinutes', n: minutes };
  if (minutes < 1440) return { key: 'notify.agoHours', n: Math.floor(minutes / 60) };
  return { key: 'notify.agoDays', n: Math.floor(minutes / 1440) };
}

// Still in the shop: open, or repaired and waiting to be picked up.
const IN_SHOP = new Set(STATUS_GROUPS.workshop);

// What the intake dialog tells about a phone already known: the repairs of
// that customer still in the shop and what they owe, or null when neither.
export function customerNotice(reply) {
  const items = Array.isArray(reply?.items) ? reply.items : [];
  const inShop = items.filter((r) => IN_SHOP.has(r.status)).length;
  const owed = Number(reply?.owed) || 0;
  if (inShop === 0 && owed <= 0) return null;
  return { inShop, owed };
}

// The template with its placeholders filled, by the server's rules: a known
// {name} takes its value, anything else stays as written; an empty value
// takes the spaces before it along, lines lose their end spaces and the
// trailing empty lines go. For the settings page's preview.
export function fillTemplate(text, values) {
  let out = '';
  const src = String(text ?? '');
  let i = 0;
  while (i < src.length) {
    const open = src.indexOf('{', i);
    if (open < 0) {
      out += src.slice(i);
      break;
    }
    out += src.slice(i, open);
    let close = open + 1;
    while (close < src.length && src[close] !== '{' && src[close] !== '}') close += 1;
    if (close >= src.length || src[close] === '{') {
      out += '{';
      i = open + 1;
      continue;
    }
    const name = src.slice(open + 1, close);
    if (!Object.hasOwn(values, name)) out += src.slice(open, close + 1);
    else if (values[name] === '' || values[name] === null || values[name] === undefined) out = out.replace(/ +$/, '');
    else out += values[name];
    i = close + 1;
  }
  return out.split('\n').map((line) => line.replace(/^ +| +$/g, '')).join('\n').replace(/[\n ]+$/, '');
}

// Sample values for the preview: the shop's own texts, an example repair;
// trackingAddress, the example's tracking address ("" when not connected).
export function previewValues(profile, lang, trackingAddress = '') {
  return {
    client: 'Amine',
    appareil: 'Galaxy A52',
    reference: `${profile?.refPrefix || 'TR'}-0042`,
    reste: formatMoney(lang, 2500),
    magasin: profile?.name ?? '',
    telephone: profile?.phone ?? '',
    horaires: profile?.openingHours ?? '',
    suivi: trackingAddress,
  };
}
