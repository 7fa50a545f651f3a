import { describe, expect, it } from 'vitest';
import {
  formatAgo, formatDate, formatDateTime, formatDayLabel, formatMoney, formatNum, formatSize, formatTime, parseAmount, tidyAmount,
  todayInShop,
} from '../../src/lib/format.js';

// The narrow space the French locale would use; amounts no longer carry it.
const NNBSP = '\u202F';
const NBSP = '\u00A0';

describe('numbers and money', () => {
  it.each([
    ['fr', 1500, {}, `1${NBSP}500 DA`],
    ['fr', 1234567, {}, `1${NBSP}234${NBSP}567 DA`],
    ['fr', -2500, {}, `-2${NBSP}500 DA`],
    ['fr', 0, {}, '0 DA'],
    ['fr', 999, {}, '999 DA'],
    ['ar', 1500, {}, `1${NBSP}500 د.ج`],
    ['ar', 8500, {}, `8${NBSP}500 د.ج`],
    ['ar', 1234567, {}, `1${NBSP}234${NBSP}567 د.ج`],
    ['fr', 1500, { compact: true }, '2K'],
    ['fr', 1499, { compact: true }, '1K'],
    ['fr', 999, { compact: true }, '999 DA'],
    ['fr', -999, { compact: true }, '-999 DA'],
    ['fr', 2_500_000, { compact: true }, '2.5M'],
    ['fr', 3_000_000, { compact: true }, '3M'],
    ['ar', 3_000_000, { compact: true }, '3M'],
    ['fr', -1_200_000, { compact: true }, '-1.2M'],
    ['fr', 999_999, { compact: true }, '1000K'],
    ['fr', null, {}, '—'],
    ['fr', undefined, { compact: true }, '—'],
  ])('money %s %s %j', (lang, n, opts, want) => {
    expect(formatMoney(lang, n, opts)).toBe(want);
  });

  it.each([
    ['fr', 1234567, `1${NBSP}234${NBSP}567`],
    ['ar', 1234567, `1${NBSP}234${NBSP}567`],
    ['fr', 1000, `1${NBSP}000`],
    ['ar', 1000, `1${NBSP}000`],
    ['fr', 12.6, '13'],
    ['fr', null, '—'],
    ['ar', undefined, '—'],
  ])('num %s %s', (lang, n, want) => {
    expect(formatNum(lang, n)).toBe(want);
  });

  // Every amount text must read back as the same amount, and none may carry
  // the locales' own separators (the dot reads as a decimal point).
  it.each([['fr'], ['ar']])('%s amounts read back and carry neither a narrow space nor a dot', (lang) => {
    for (const n of [0, 7, 999, 1000, 8500, 12345, 999999, 1234567, -2500]) {
      const text = formatNum(lang, n);
      expect(text).not.toMatch(/[\u202F.]/);
      expect(parseAmount(text)).toBe(n);
    }
  });
});

describe('file sizes', () => {
  const MB = 1024 * 1024;
  it.each([
    ['fr', 0, '0 o'],
    ['fr', 1, '1 Ko'],
    ['fr', 12345, '12 Ko'],
    ['fr', 1024 * 1023, `1${NBSP}023 Ko`],
    ['ar', 1024 * 1023, `1${NBSP}023 ك.ب`],
    // Just under a megabyte would round to 1024 Ko.
    ['fr', MB - 100, '1 Mo'],
    ['fr', MB, '1 Mo'],
    ['fr', 3_500_000, '3,3 Mo'],
    ['fr', 256 * MB, '256 Mo'],
    ['ar', 12345, '12 ك.ب'],
    ['ar', 3_500_000, '3,3 م.ب'],
    ['ar', 0, '0 بايت'],
    ['fr', null, '—'],
    ['fr', -1, '—'],
    ['fr', 'x', '—'],
  ])('%s %s bytes', (lang, bytes, want) => {
    expect(formatSize(lang, bytes)).toBe(want);
  });
});

describe('dates in the shop zone', () => {
  // 23:30 UTC is already the next day in Algiers (UTC+1).
  const late = '2026-12-21T23:30:00Z';
  it.each([
    [formatDate, late, '22/12/2026'],
    [formatTime, late, '00:30'],
    [formatTime, '2026-06-01T13:05:09Z', '14:05'],
    [formatDateTime, late, '22/12/2026 00:30'],
    [formatDate, '', '—'],
    [formatDate, null, '—'],
    [formatTime, 'not a time', '—'],
    [formatDateTime, undefined, '—'],
  ])('%o of %s', (fn, v, want) => {
    expect(fn(v)).toBe(want);
  });

  it.each([
    ['fr', '2026-12-21', '21 déc.'],
    ['fr', '2026-01-01', '1 janv.'],
    ['ar', '2026-12-21', '21 ديسمبر'],
  ])('dayLabel %s %s never shifts the day', (lang, day, want) => {
    expect(formatDayLabel(lang, day)).toBe(want);
  });

  it('today is counted in the shop zone', () => {
    expect(todayInShop(new Date('2026-12-31T23:30:00Z'))).toBe('2027-01-01');
    expect(todayInShop(new Date('2026-12-31T22:59:59Z'))).toBe('2026-12-31');
  });
});

describe('ago', () => {
  const now = Date.parse('2026-12-21T12:00:00Z');
  const t = (key, v) => (key === 'common.justNow' ? 'now' : `${key}:${v.n}`);
  it.each([
    ['fr', 30, 'now'],
    ['fr', 59, 'now'],
    ['fr', 60, 'common.minutesAgo:1'],
    ['fr', -120, 'now'],
    ['fr', 29, 'now'],
    ['fr', 5 * 60, 'common.minutesAgo:5'],
    ['fr', 5 * 60 + 31, 'common.minutesAgo:6'],
    ['fr', 59 * 60, 'common.minutesAgo:59'],
    ['fr', 2 * 3600, '21 déc., 11:00'],
    ['ar', 2 * 3600, '21 ديسمبر، 11:00'],
  ])('%s %s seconds ago', (lang, seconds, want) => {
    expect(formatAgo(lang, new Date(now - seconds * 1000).toISOString(), t, now)).toBe(want);
  });
  it('a missing time is a dash', () => {
    expect(formatAgo('fr', null, t, now)).toBe('—');
  });
});

describe('typed amounts', () => {
  it.each([
    ['3 800', 3800],
    [`3${NNBSP}800`, 3800],
    ['3\u00A0800', 3800],
    ['12,5', 13],
    ['12,4', 12],
    ['1,5,5', null],
    ['  42 ', 42],
    ['-300', -300],
    ['', null],
    ['   ', null],
    ['abc', null],
    ['12abc', null],
    [null, null],
  ])('%j gives %j', (text, want) => {
    expect(parseAmount(text)).toBe(want);
  });

  it.each([
    ['fr', '8500', `8${NBSP}500`],
    ['ar', '8500', `8${NBSP}500`],
    ['fr', '8 500', `8${NBSP}500`],
    ['ar', `1${NNBSP}234567`, `1${NBSP}234${NBSP}567`],
    ['fr', ' 42 ', '42'],
    ['fr', '12,5', '13'],
    ['fr', '0', '0'],
    ['fr', '', ''],
    ['ar', '   ', '   '],
    ['fr', '8500DA', '8500DA'],
    ['ar', '1,5,5', '1,5,5'],
    ['fr', null, ''],
  ])('%s: %j is left as %j', (lang, text, want) => {
    expect(tidyAmount(lang, text)).toBe(want);
  });
});
