import { describe, expect, it } from 'vitest';
import { MAX_CUSTOM_DAYS, customDays, customPeriodError } from '../../src/lib/periods.js';

describe('custom period length', () => {
  it('is the server bound, a year with its leap day', () => {
    expect(MAX_CUSTOM_DAYS).toBe(366);
  });

  it.each([
    ['one day', '2025-03-03', '2025-03-03', 1, null],
    ['a leap year, whole', '2024-01-01', '2024-12-31', 366, null],
    ['a common year and a day', '2025-01-01', '2026-01-01', 366, null],
    ['one day more', '2024-12-31', '2026-01-01', 367, 'PERIOD_TOO_LONG'],
    ['over a leap day', '2024-02-28', '2025-02-28', 367, 'PERIOD_TOO_LONG'],
    ['year 0 to 9999', '0000-01-01', '9999-12-31', 3652425, 'PERIOD_TOO_LONG'],
    ['reversed: nothing in it', '2025-03-03', '2020-01-01', -1887, null],
    ['a day missing', '', '2025-03-03', null, null],
    ['not a day', '2025-3-3', '2025-03-03', null, null],
    ['a day that does not exist', '2020-02-30', '2025-03-03', null, null],
  ])('%s: %s to %s', (_, from, to, days, error) => {
    expect(customDays(from, to)).toBe(days);
    expect(customPeriodError(from, to)).toBe(error);
  });
});
