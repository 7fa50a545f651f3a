import { describe, expect, it } from 'vitest';
import {
  RING_EMPTY_COLOR, RING_STATUSES, axisLayout, costOf, miniBarHeights, moneyBarPoints, profitPoints, ringData, ringPie,
} from '../../src/charts/chartRules.js';
import { STATUS_COLORS } from '../../src/lib/statuses.js';

const shares = (ring) => Object.fromEntries(ring.legend.map((l) => [l.status, l.share]));
const counts = (ring) => Object.fromEntries(ring.legend.map((l) => [l.status, l.count]));

describe('ringData', () => {
  it('leaves WAITING_PART out of the default list', () => {
    expect(RING_STATUSES).toEqual(['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'COMPLETED', 'PICKED_UP', 'NOT_REPAIRED']);
  });

  it.each([
    ['only unlisted WAITING_PART repairs', { WAITING_PART: 7 }],
    ['an empty distribution', {}],
    ['no distribution', undefined],
    ['null', null],
    ['unreadable and negative counts', { DEPOSITED: 'x', QUEUED: -3, COMPLETED: null }],
  ])('%s: total 0, every legend line at 0 with a share of 0, no slice', (_, distribution) => {
    const ring = ringData(distribution, RING_STATUSES);
    expect(ring.total).toBe(0);
    expect(ring.slices).toEqual([]);
    expect(ring.legend.map((l) => l.status)).toEqual(RING_STATUSES);
    expect(ring.legend.every((l) => l.count === 0 && l.share === 0)).toBe(true);
  });

  it('counts only the listed statuses, slices in list order (not the distribution order) with their colours', () => {
    const ring = ringData({ NOT_REPAIRED: 1, WAITING_PART: 9, DEPOSITED: 2, COMPLETED: 1 }, RING_STATUSES);
    expect(ring.total).toBe(4);
    expect(ring.slices).toEqual([
      { status: 'DEPOSITED', count: 2, color: STATUS_COLORS.DEPOSITED },
      { status: 'COMPLETED', count: 1, color: STATUS_COLORS.COMPLETED },
      { status: 'NOT_REPAIRED', count: 1, color: STATUS_COLORS.NOT_REPAIRED },
    ]);
    expect(counts(ring)).toEqual({ DEPOSITED: 2, QUEUED: 0, IN_PROGRESS: 0, COMPLETED: 1, PICKED_UP: 0, NOT_REPAIRED: 1 });
    expect(shares(ring)).toEqual({ DEPOSITED: 50, QUEUED: 0, IN_PROGRESS: 0, COMPLETED: 25, PICKED_UP: 0, NOT_REPAIRED: 25 });
    expect(ring.legend.every((l) => l.color === STATUS_COLORS[l.status])).toBe(true);
  });

  it.each([
    // Each line is rounded on its own: thirds give 33 three times (99 in all).
    [{ DEPOSITED: 1, QUEUED: 1, IN_PROGRESS: 1 }, { DEPOSITED: 33, QUEUED: 33, IN_PROGRESS: 33 }],
    [{ DEPOSITED: 1, QUEUED: 2 }, { DEPOSITED: 33, QUEUED: 67 }],
    [{ DEPOSITED: 1, QUEUED: 199 }, { DEPOSITED: 1, QUEUED: 100 }],
    [{ DEPOSITED: 1, QUEUED: 7 }, { DEPOSITED: 13, QUEUED: 88 }],
    [{ PICKED_UP: 5 }, { PICKED_UP: 100 }],
  ])('shares of %j round to whole percents', (distribution, want) => {
    const ring = ringData(distribution, RING_STATUSES);
    for (const [status, share] of Object.entries(want)) expect(shares(ring)[status], status).toBe(share);
  });

  it('follows the list it is given', () => {
    const ring = ringData({ WAITING_PART: 3, QUEUED: 1 }, ['WAITING_PART', 'QUEUED']);
    expect(ring.total).toBe(4);
    expect(ring.slices.map((s) => s.status)).toEqual(['WAITING_PART', 'QUEUED']);
    expect(ring.slices[0].color).toBe(STATUS_COLORS.WAITING_PART);
  });
});

describe('ringPie', () => {
  it.each([
    ['nothing counted: one whole grey ring', {}, [[RING_EMPTY_COLOR, 1]], 0],
    ['a single slice stays a whole ring', { QUEUED: 4 }, [[STATUS_COLORS.QUEUED, 4]], 0],
    ['two slices or more get the 1.5 degree gap', { QUEUED: 4, PICKED_UP: 1 },
      [[STATUS_COLORS.QUEUED, 4], [STATUS_COLORS.PICKED_UP, 1]], 1.5],
  ])('%s', (_, distribution, wantSlices, wantGap) => {
    const pie = ringPie(ringData(distribution, RING_STATUSES));
    expect(pie.data.map((d) => [d.fill, d.value])).toEqual(wantSlices);
    expect(pie.paddingAngle).toBe(wantGap);
  });
});

describe('miniBarHeights', () => {
  it.each([
    ['the largest is 100%, others in proportion', [50, 100, 25], [50, 100, 25]],
    ['never below 12%', [1, 100], [12, 100]],
    ['exactly 12% is kept', [12, 100], [12, 100]],
    ['only the last five values', [1000, 10, 20, 30, 40, 50], [20, 40, 60, 80, 100]],
    ['the largest of the shown five sets the scale', [900, 1, 1, 1, 1, 2], [50, 50, 50, 50, 100]],
    ['all zero: every bar on the floor', [0, 0, 0], [12, 12, 12]],
    ['values below 1 are scaled against 1', [0.5, 0.25], [50, 25]],
    ['negative values sit on the floor', [-500, 200, -1], [12, 100, 12]],
    ['all negative: every bar on the floor', [-5, -10], [12, 12]],
    ['unreadable values count as 0', [null, 'x', 40], [12, 12, 100]],
    ['numeric texts are read', ['20', 40], [50, 100]],
    ['no values', [], []],
    ['absent values', undefined, []],
  ])('%s', (_, values, want) => {
    const got = miniBarHeights(values);
    expect(got).toHaveLength(want.length);
    got.forEach((h, i) => expect(h).toBeCloseTo(want[i], 6));
  });
});

describe('costOf', () => {
  it.each([
    [{ partsCost: 1500, otherCost: 200 }, 1700],
    [{ partsCost: 1500 }, 1500],
    [{ otherCost: 300, partsCost: null }, 300],
    [{}, 0],
    [undefined, 0],
  ])('%j costs %i', (day, want) => {
    expect(costOf(day)).toBe(want);
  });
});

describe('day points', () => {
  const days = [
    { date: '2026-01-05', margin: 1200, revenue: 5000, collected: 3000, partsCost: 800, otherCost: 100 },
    { date: '2026-01-06', margin: -300, revenue: 0, collected: 0, partsCost: 300, otherCost: 0 },
  ];
  const label = (d) => `L${d}`;

  it('profit: one point per day in the order sent, labelled, valued by the margin', () => {
    expect(profitPoints(days, label)).toEqual([
      { date: '2026-01-05', label: 'L2026-01-05', margin: 1200 },
      { date: '2026-01-06', label: 'L2026-01-06', margin: -300 },
    ]);
    expect(profitPoints([days[0]], label)).toHaveLength(1);
  });

  it('money bars: revenue, collected and the summed cost per day', () => {
    expect(moneyBarPoints(days, label)).toEqual([
      { date: '2026-01-05', label: 'L2026-01-05', revenue: 5000, collected: 3000, cost: 900 },
      { date: '2026-01-06', label: 'L2026-01-06', revenue: 0, collected: 0, cost: 300 },
    ]);
  });

  it.each([[undefined], [null], [[]]])('no days (%j) give no points', (d) => {
    expect(profitPoints(d, label)).toEqual([]);
    expect(moneyBarPoints(d, label)).toEqual([]);
  });
});

describe('axisLayout', () => {
  it.each([
    ['fr', { reversed: false, valueSide: 'left' }],
    ['ar', { reversed: true, valueSide: 'right' }],
  ])('%s', (lang, want) => {
    expect(axisLayout(lang)).toEqual(want);
  });
});
