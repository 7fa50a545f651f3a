import { describe, expect, it } from 'vitest';
import {
  NEUTRAL, REPORT_PERIODS, countTone, financeCsvRows, financeFileName, moneyTone, tableRows,
} from '../../src/reports/reportRules.js';
import { t } from '../../src/lib/i18n.js';

const day = (date, extra = {}) => ({
  date, deposited: 0, completed: 0, notRepaired: 0, revenue: 0, collected: 0, partsCost: 0, otherCost: 0, margin: 0, ...extra,
});

// As the server sends them: oldest first.
const days = [
  day('2026-11-29', { deposited: 3, completed: 1, notRepaired: 1, revenue: 5000, collected: 2000, partsCost: 1200, otherCost: 300, margin: 3500 }),
  day('2026-11-30', { deposited: 1, partsCost: 800, otherCost: 0, margin: -800 }),
  day('2026-12-01', { completed: 2, revenue: 9000, collected: 9000, otherCost: 450, margin: 8550 }),
];

describe('tableRows', () => {
  it('lists the newest day first with one cost column', () => {
    const rows = tableRows(days);
    expect(rows.map((r) => [r.date, r.cost])).toEqual([
      ['2026-12-01', 450], ['2026-11-30', 800], ['2026-11-29', 1500],
    ]);
    expect(rows[2]).toMatchObject({ deposited: 3, notRepaired: 1, revenue: 5000, collected: 2000, margin: 3500 });
  });

  it('leaves the received list untouched', () => {
    const copy = structuredClone(days);
    tableRows(days);
    expect(days).toEqual(copy);
  });

  it.each([[[]], [undefined]])('has no rows for %j', (input) => {
    expect(tableRows(input)).toEqual([]);
  });
});

describe('financeCsvRows', () => {
  it('starts with the nine translated labels, parts and other costs apart', () => {
    expect(financeCsvRows(days, t)[0]).toEqual([
      'Date', 'Téléphones déposés', 'Terminées', 'Non réparées', "Chiffre d'affaires",
      'Encaissé', 'Coût des pièces', 'Autre coût', 'Bénéfice',
    ]);
  });

  it('keeps the days oldest first with the date text as sent', () => {
    expect(financeCsvRows(days, t).slice(1)).toEqual([
      ['2026-11-29', 3, 1, 1, 5000, 2000, 1200, 300, 3500],
      ['2026-11-30', 1, 0, 0, 0, 0, 800, 0, -800],
      ['2026-12-01', 0, 2, 0, 9000, 9000, 0, 450, 8550],
    ]);
  });

  it('is the header alone without days', () => {
    expect(financeCsvRows([], t)).toHaveLength(1);
  });
});

describe('financeFileName and periods', () => {
  it('names the file after today', () => {
    expect(financeFileName('2026-12-21')).toBe('finances-2026-12-21.csv');
  });

  it('offers the multi-day periods only', () => {
    expect(REPORT_PERIODS).toEqual(['week', 'month', 'last7', 'last30', 'custom']);
  });
});

describe('day table colours', () => {
  const RED = 'text-red-600';
  const GREEN = 'text-emerald-600';
  it.each([
    [-13000, RED], [-1, RED], [0, NEUTRAL], [1, GREEN], [8550, GREEN], [undefined, NEUTRAL], [null, NEUTRAL],
  ])('money %s', (n, want) => expect(moneyTone(n)).toBe(want));
  it.each([
    [0, NEUTRAL], [1, RED], [4, RED], [undefined, NEUTRAL],
  ])('count of not repaired %s', (n, want) => expect(countTone(n)).toBe(want));
});
