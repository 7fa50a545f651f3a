import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { ReportTable } from '../../src/reports/ReportTable.jsx';
import { tableRows } from '../../src/reports/reportRules.js';

const day = (date, extra) => ({
  date, deposited: 1, completed: 0, notRepaired: 0, revenue: 0, collected: 0, partsCost: 0, otherCost: 0, margin: 0, ...extra,
});

describe('ReportTable colours', () => {
  // [the day, its margin's colour, its "not repaired" count's colour]
  const cases = [
    [day('2026-12-01', { margin: -13000, partsCost: 13000 }), 'text-red-600', 'text-slate-400'],
    [day('2026-12-02', { margin: 8550, notRepaired: 2 }), 'text-emerald-600', 'text-red-600'],
    [day('2026-12-03', {}), 'text-slate-400', 'text-slate-400'],
  ];
  it.each(cases)('%o', (d, marginTone, failedTone) => {
    render(<ReportTable rows={tableRows([d])} />);
    const row = screen.getByTestId('report-row');
    const cells = row.querySelectorAll('td');
    const margin = screen.getByTestId('report-margin');
    expect(margin.className).toContain(marginTone);
    for (const other of ['text-red-600', 'text-emerald-600', 'text-slate-400'].filter((c) => c !== marginTone)) {
      expect(margin.className).not.toContain(other);
    }
    expect(cells[3].className).toContain(failedTone);
    if (failedTone !== 'text-red-600') expect(cells[3].className).not.toContain('text-red-600');
  });
});
