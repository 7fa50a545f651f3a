import { describe, expect, it } from 'vitest';
import {
  comparisonKey, diffLine, lastMargins, marginDeltaText, periodQuery,
} from '../../src/dashboard/dashboardRules.js';

describe('comparisonKey', () => {
  it.each([
    ['today', 'common.vsYesterday'],
    ['yesterday', 'common.vsPrevious'],
    ['week', 'common.vsPrevious'],
    ['last30', 'common.vsPrevious'],
    ['custom', 'common.vsPrevious'],
  ])('%s compares %s', (period, key) => {
    expect(comparisonKey(period)).toBe(key);
  });
});

describe('diffLine', () => {
  it.each([
    [0, false, '▲', '+0', true],
    [5, false, '▲', '+5', true],
    [-2, false, '▼', '-2', false],
    [0, true, '▲', '+0', true],
    [3, true, '▲', '+3', false],
    [-2, true, '▼', '-2', true],
  ])('%i (inverted %s) is %s %s, good %s', (v, inverted, arrow, text, good) => {
    expect(diffLine(v, { inverted })).toEqual({ arrow, text, good });
  });

  it('treats a missing difference as no change', () => {
    expect(diffLine(undefined)).toEqual({ arrow: '▲', text: '+0', good: true });
  });
});

describe('marginDeltaText', () => {
  it.each([
    [null, null],
    [undefined, null],
    [0, '+0%'],
    [12.5, '+12.5%'],
    [-3, '-3%'],
    [-33.3, '-33.3%'],
  ])('%s gives %s', (delta, want) => {
    expect(marginDeltaText(delta)).toBe(want);
  });
});

describe('lastMargins', () => {
  const day = (margin) => ({ date: 'x', margin });
  it.each([
    [[], []],
    [[day(4)], [4]],
    [[1, 2, 3, 4, 5, 6, 7].map(day), [3, 4, 5, 6, 7]],
    [[day(-500), day(0)], [-500, 0]],
  ])('%j keeps the last five margins in order', (days, want) => {
    expect(lastMargins(days)).toEqual(want);
  });

  it('reads no days as none', () => {
    expect(lastMargins(undefined)).toEqual([]);
  });
});

describe('periodQuery', () => {
  it.each([
    [{ period: 'today' }, { period: 'today' }],
    [{ period: 'last7', from: '2026-01-01', to: '2026-01-05' }, { period: 'last7' }],
    [{ period: 'custom', from: '2026-01-01', to: '2026-01-05' }, { period: 'custom', from: '2026-01-01', to: '2026-01-05' }],
  ])('%j asks %j', (value, want) => {
    expect(periodQuery(value)).toEqual(want);
  });
});
