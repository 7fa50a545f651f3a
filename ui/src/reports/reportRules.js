// Pure rules of the reports page: its periods, the day table (newest first,
// one cost column) and the finance CSV (oldest first, parts and other costs
// apart).

export const REPORT_PERIODS = ['week', 'month', 'last7', 'last30', 'custom'];

// Day keys are "YYYY-MM-DD", so text order is calendar order.
export function tableRows(days) {
  return [...(days ?? [])]
    .sort((a, b) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0))
    .map((d) => ({ ...d, cost: (d.partsCost ?? 0) + (d.otherCost ?? 0) }));
}

// Colours of the day table: a loss red, a gain green, nothing neutral; a
// count of failures red only when there is one.
export const NEUTRAL = 'text-slate-400';
export function moneyTone(n) {
  if (typeof n !== 'number' || n === 0) return NEUTRAL;
  return n < 0 ? 'text-red-600' : 'text-emerald-600';
}
export function countTone(n) {
  return typeof n === 'number' && n > 0 ? 'text-red-600' : NEUTRAL;
}

const CSV_HEADER = [
  'common.date', 'store.totalRepairs', 'store.finished', 'store.notRepaired', 'store.revenue',
  'store.collected', 'store.partsCost', 'repair.costType.OTHER', 'store.profit',
];
const CSV_FIELDS = [
  'date', 'deposited', 'completed', 'notRepaired', 'revenue', 'collected', 'partsCost', 'otherCost', 'margin',
];

// The header in the current language, then the days as the server sent them.
export function financeCsvRows(days, t) {
  return [CSV_HEADER.map((key) => t(key)), ...(days ?? []).map((d) => CSV_FIELDS.map((f) => d[f]))];
}

export function financeFileName(today) {
  return `finances-${today}.csv`;
}
