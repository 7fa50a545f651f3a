// Pure rules of the dashboard: the comparison label, the difference and
// margin-change texts, the mini chart's values and the query of a period.

// The translation key naming what the differences are measured against.
export function comparisonKey(period) {
  return period === 'today' ? 'common.vsYesterday' : 'common.vsPrevious';
}

// A difference from the previous period: the arrow, the signed text and
// whether it is good news. More of a bad thing (not repaired) is inverted:
// only no change or fewer is good.
export function diffLine(v, { inverted = false } = {}) {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : 0;
  const up = n >= 0;
  return {
    arrow: up ? '▲' : '▼',
    text: up ? `+${n}` : String(n),
    good: inverted ? n <= 0 : up,
  };
}

// The margin's percentage change, or null when it has none (nothing before).
export function marginDeltaText(delta) {
  if (delta === null || delta === undefined) return null;
  return `${delta >= 0 ? '+' : ''}${delta}%`;
}

// The margins of the last five chart days, oldest first.
export function lastMargins(days) {
  return (days ?? []).slice(-5).map((d) => d?.margin ?? 0);
}

// The PeriodPicker value as the dashboard route reads it.
export function periodQuery(value) {
  if (value?.period === 'custom') return { period: 'custom', from: value.from, to: value.to };
  return { period: value?.period ?? 'today' };
}
