// Number, money and date texts. Pure functions of the language so they can be
// tested without a page; the translation service binds them to the current
// language.

export const SHOP_TIME_ZONE = 'Africa/Algiers';
// Dates and times read the same in both languages: always the French locale.
const DATE_LOCALE = 'fr-DZ';

export function numberLocale(lang) {
  return lang === 'ar' ? 'ar-DZ-u-nu-latn' : 'fr-DZ';
}

const missing = (v) => v === null || v === undefined || v === '';

function toNumber(n) {
  if (missing(n)) return null;
  const x = typeof n === 'number' ? n : Number(n);
  return Number.isFinite(x) ? x : null;
}

// Digit groups are parted by a no-break space in both languages: the locales'
// own separators are a narrow space Inter draws almost invisibly (French) and
// a dot that reads as a decimal point (Arabic). It does not break a line and
// the amount parsers below read it back.
export const GROUP_SEPARATOR = '\u00A0';

function grouped(lang, x, maximumFractionDigits) {
  return new Intl.NumberFormat(numberLocale(lang), { maximumFractionDigits })
    .formatToParts(x)
    .map((p) => (p.type === 'group' ? GROUP_SEPARATOR : p.value))
    .join('');
}

export function formatNum(lang, n) {
  const x = toNumber(n);
  if (x === null) return '—';
  return grouped(lang, x, 0);
}

export function currencySign(lang) {
  return lang === 'ar' ? 'د.ج' : 'DA';
}

export function formatMoney(lang, n, options = {}) {
  const x = toNumber(n);
  if (x === null) return '—';
  if (options.compact && Math.abs(x) >= 1000) {
    if (Math.abs(x) >= 1_000_000) return `${(x / 1_000_000).toFixed(1).replace(/\.0$/, '')}M`;
    return `${Math.round(x / 1000)}K`;
  }
  return `${formatNum(lang, x)} ${currencySign(lang)}`;
}

// File sizes in binary units, as the system's file manager shows them: whole
// kilobytes (at least 1 for a file that is not empty), megabytes to one decimal.
const SIZE_UNITS = { fr: ['o', 'Ko', 'Mo'], ar: ['بايت', 'ك.ب', 'م.ب'] };

export function formatSize(lang, bytes) {
  const x = toNumber(bytes);
  if (x === null || x < 0) return '—';
  const [byteUnit, kb, mb] = SIZE_UNITS[lang] ?? SIZE_UNITS.fr;
  if (x === 0) return `0 ${byteUnit}`;
  if (x < 1024 * 1024) {
    // 1023.6 KB would round to "1024 Ko": that much is shown as 1 MB.
    const k = Math.max(1, Math.round(x / 1024));
    if (k < 1024) return `${formatNum(lang, k)} ${kb}`;
  }
  return `${grouped(lang, x / (1024 * 1024), 1)} ${mb}`;
}

function toDate(v) {
  if (missing(v)) return null;
  const d = v instanceof Date ? v : new Date(v);
  return Number.isNaN(d.getTime()) ? null : d;
}

const dateFormat = new Intl.DateTimeFormat(DATE_LOCALE, {
  timeZone: SHOP_TIME_ZONE, day: '2-digit', month: '2-digit', year: 'numeric',
});
const timeFormat = new Intl.DateTimeFormat(DATE_LOCALE, {
  timeZone: SHOP_TIME_ZONE, hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
});

export function formatDate(v) {
  const d = toDate(v);
  return d ? dateFormat.format(d) : '—';
}

export function formatTime(v) {
  const d = toDate(v);
  return d ? timeFormat.format(d) : '—';
}

export function formatDateTime(v) {
  const d = toDate(v);
  return d ? `${dateFormat.format(d)} ${timeFormat.format(d)}` : '—';
}

// A calendar day ("2026-12-21") labelled in UTC so the day never shifts.
export function formatDayLabel(lang, day) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day ?? ''));
  if (!m) return String(day ?? '');
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return new Intl.DateTimeFormat(numberLocale(lang), { timeZone: 'UTC', day: 'numeric', month: 'short' }).format(d);
}

// `t` gives the "just now" and "{n} minutes ago" texts of the language.
export function formatAgo(lang, v, t, now = Date.now()) {
  const d = toDate(v);
  if (!d) return '—';
  const exact = (now - d.getTime()) / 60000;
  // Half a minute is still "just now": rounding first would call it 1 minute.
  if (exact < 1) return t('common.justNow');
  const minutes = Math.round(exact);
  if (minutes < 60) return t('common.minutesAgo', { n: minutes });
  return new Intl.DateTimeFormat(numberLocale(lang), {
    timeZone: SHOP_TIME_ZONE, day: '2-digit', month: 'short', hour: '2-digit', minute: '2-digit', hourCycle: 'h23',
  }).format(d);
}

// Today's date in the shop's zone as "YYYY-MM-DD".
export function todayInShop(now = new Date()) {
  const parts = new Intl.DateTimeFormat('en-CA', {
    timeZone: SHOP_TIME_ZONE, year: 'numeric', month: '2-digit', day: '2-digit',
  }).formatToParts(now);
  const get = (type) => parts.find((p) => p.type === type).value;
  return `${get('year')}-${get('month')}-${get('day')}`;
}

// Amounts typed by the user: spaces go, the first comma is the decimal point,
// the value is rounded to whole dinars. Anything that is not a number (the
// empty text included) is null, which the JSON body carries as null.
// Direction marks go too: an Arabic negative amount is written with one.
export function parseAmount(text) {
  const cleaned = String(text ?? '').replace(/[\s\u200E\u200F\u061C\u2066-\u2069]+/g, '').replace(',', '.');
  if (cleaned === '') return null;
  const x = Number(cleaned);
  return Number.isFinite(x) ? Math.round(x) : null;
}

// An amount field's text once the user leaves it: a readable amount is shown
// grouped as everywhere else ("8500" reads "8 500"); anything else is kept
// as typed so the user can see and correct it.
export function tidyAmount(lang, text) {
  const x = parseAmount(text);
  return x === null ? String(text ?? '') : formatNum(lang, x);
}

// Text was typed but does not read as an amount ("8500DA"): refused where it
// would otherwise erase a price or an amount paid.
export function unreadableAmount(text) {
  return String(text ?? '').trim() !== '' && parseAmount(text) === null;
}
