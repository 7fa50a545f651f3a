// Pure rules behind the charts: what each one draws from the dashboard
// document, kept apart from recharts so they can be tested without a page.
//
// - ringData(distribution, statuses): counts (absent, negative or unreadable
//   counts are 0), their total, the slices to draw (count > 0, list order) and
//   a legend line (status, count, colour, share) for every listed status. A
//   share is Math.round(count * 100 / total), each line on its own, so the
//   shares may add up to 99 or 101; it is 0 when the total is 0.
// - miniBarHeights(values): the last five values as percentages of the box,
//   relative to the largest of them (taken as at least 1), never below 12%.
//   Negative or unreadable values sit on that 12% floor.
// - costOf(day): parts plus other costs.
// - profitPoints / moneyBarPoints: one chart point per day, in the order sent.
// - axisLayout(lang): Arabic reverses the day axis and puts values on the right.
import { STATUS_COLORS } from '../lib/statuses.js';

export const RING_STATUSES = ['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'COMPLETED', 'PICKED_UP', 'NOT_REPAIRED'];
export const RING_EMPTY_COLOR = '#E2E8F0';
export const RING_GAP_DEGREES = 1.5;
export const MINI_BAR_COUNT = 5;
export const MINI_BAR_FLOOR = 12;

const amount = (v) => {
  const x = typeof v === 'number' ? v : Number(v ?? NaN);
  return Number.isFinite(x) ? x : 0;
};

const countOf = (v) => Math.max(0, Math.round(amount(v)));

export function ringData(distribution, statuses = RING_STATUSES) {
  const counts = statuses.map((status) => ({
    status, count: countOf(distribution?.[status]), color: STATUS_COLORS[status],
  }));
  const total = counts.reduce((sum, c) => sum + c.count, 0);
  return {
    total,
    slices: counts.filter((c) => c.count > 0),
    legend: counts.map((c) => ({ ...c, share: total > 0 ? Math.round((c.count * 100) / total) : 0 })),
  };
}

// What the pie itself draws: a lone grey ring when there is nothing to count,
// and gaps only between two slices or more, so a single slice stays whole.
export function ringPie(ring) {
  if (ring.total === 0) {
    return { data: [{ key: 'empty', value: 1, fill: RING_EMPTY_COLOR }], paddingAngle: 0 };
  }
  return {
    data: ring.slices.map((s) => ({ key: s.status, value: s.count, fill: s.color })),
    paddingAngle: ring.slices.length > 1 ? RING_GAP_DEGREES : 0,
  };
}

export function miniBarHeights(values) {
  const shown = (Array.isArray(values) ? values : []).slice(-MINI_BAR_COUNT).map(amount);
  const largest = Math.max(1, ...shown);
  return shown.map((v) => Math.max(MINI_BAR_FLOOR, (v / largest) * 100));
}

export function costOf(day) {
  return amount(day?.partsCost) + amount(day?.otherCost);
}

const daysOf = (days) => (Array.isArray(days) ? days : []);

export function profitPoints(days, labelOf = String) {
  return daysOf(days).map((d) => ({ date: d.date, label: labelOf(d.date), margin: amount(d.margin) }));
}

export function moneyBarPoints(days, labelOf = String) {
  return daysOf(days).map((d) => ({
    date: d.date,
    label: labelOf(d.date),
    revenue: amount(d.revenue),
    collected: amount(d.collected),
    cost: costOf(d),
  }));
}

export function axisLayout(lang) {
  const rtl = lang === 'ar';
  return { reversed: rtl, valueSide: rtl ? 'right' : 'left' };
}
