import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, render, screen, waitFor, within } from '@testing-library/react';
import { StatusRing, RING_STATUSES } from '../../src/charts/StatusRing.jsx';
import { ProfitChart } from '../../src/charts/ProfitChart.jsx';
import { MoneyBarsChart, MONEY_BAR_COLORS } from '../../src/charts/MoneyBarsChart.jsx';
import { MiniBars } from '../../src/charts/MiniBars.jsx';
import { ChartTooltip } from '../../src/charts/ChartTooltip.jsx';
import { money, setLang } from '../../src/lib/i18n.js';
import { STATUS_COLORS } from '../../src/lib/statuses.js';

const flat = (s) => s.replace(/\s+/g, ' ').trim();

// happy-dom does no layout: give every element a width so ResponsiveContainer
// has something to measure and the day charts draw.
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 600 });
});
afterAll(() => {
  delete HTMLElement.prototype.clientWidth;
});
afterEach(() => act(() => setLang('fr')));

const sectorFills = (el) => [...el.querySelectorAll('.recharts-sector')].map((p) => p.getAttribute('fill'));

describe('StatusRing', () => {
  it('shows the total, every listed status with count and share, and one slice per counted status', async () => {
    render(<StatusRing distribution={{ QUEUED: 2, COMPLETED: 1, WAITING_PART: 5 }} />);
    const ring = screen.getByTestId('status-ring');
    expect(screen.getByTestId('ring-total').textContent).toBe('3');
    expect(screen.getByTestId('ring-total').style.fontSize).toBe('30px');
    expect(within(ring).getByText('Total')).toBeTruthy();
    const lines = [...ring.querySelectorAll('li')];
    expect(lines.map((li) => li.dataset.status)).toEqual(RING_STATUSES);
    expect(lines.map((li) => flat(li.textContent))).toEqual([
      'Déposé0(0%)', 'En attente2(67%)', 'En cours0(0%)', 'Terminé1(33%)', 'Récupéré0(0%)', 'Non réparé0(0%)',
    ]);
    expect(lines[1].querySelector('span').getAttribute('style')).toMatch(/#f5a524|rgb\(245, 165, 36\)/i);
    await waitFor(() => expect(sectorFills(ring)).toEqual([STATUS_COLORS.QUEUED, STATUS_COLORS.COMPLETED]));
    expect(ring.querySelector('svg').getAttribute('width')).toBe('128');
    // The first slice starts at the top of the 64 px outer radius and its arc
    // sweeps clockwise (SVG sweep flag 1).
    expect(flat(ring.querySelector('.recharts-sector').getAttribute('d'))).toMatch(/^M 64,0 A 64,64,0, [01],1,/);
  });

  it('with only WAITING_PART repairs draws one grey ring and every line at 0 (0%)', async () => {
    render(<StatusRing distribution={{ WAITING_PART: 4 }} size={100} />);
    const ring = screen.getByTestId('status-ring');
    expect(screen.getByTestId('ring-total').textContent).toBe('0');
    expect([...ring.querySelectorAll('li')].map((li) => flat(li.textContent).replace(/^\D+/, ''))).toEqual(
      RING_STATUSES.map(() => '0(0%)'),
    );
    await waitFor(() => expect(sectorFills(ring)).toEqual(['#E2E8F0']));
    expect(ring.querySelector('svg').getAttribute('width')).toBe('100');
  });

  it('a single status is one whole slice', async () => {
    render(<StatusRing distribution={{ PICKED_UP: 9 }} />);
    const ring = screen.getByTestId('status-ring');
    await waitFor(() => expect(sectorFills(ring)).toEqual([STATUS_COLORS.PICKED_UP]));
    expect(flat(ring.querySelector('[data-status="PICKED_UP"]').textContent)).toBe('Récupéré9(100%)');
  });

  it('speaks Arabic', async () => {
    act(() => setLang('ar'));
    render(<StatusRing distribution={{ DEPOSITED: 1 }} />);
    expect(screen.getByText('المجموع')).toBeTruthy();
    expect(screen.getByText('مُودَع')).toBeTruthy();
  });
});

const day = (date, margin, extra = {}) => ({ date, margin, revenue: 0, collected: 0, partsCost: 0, otherCost: 0, ...extra });
const dotXs = (el) => [...el.querySelectorAll('.recharts-area-dot')].map((c) => Number(c.getAttribute('cx')));

describe('ProfitChart', () => {
  it('draws a single point for a single day, in a left-to-right box of the given height', async () => {
    render(<ProfitChart days={[day('2026-01-05', 1000)]} height={230} />);
    const chart = screen.getByTestId('profit-chart');
    expect(chart.getAttribute('dir')).toBe('ltr');
    expect(chart.style.height).toBe('230px');
    await waitFor(() => expect(dotXs(chart)).toHaveLength(1));
    expect(chart.querySelector('.recharts-area-dot').getAttribute('r')).toBe('3.5');
    expect(chart.textContent).toContain('5 janv.');
    expect(chart.textContent).toContain('1K');
    const stops = [...chart.querySelectorAll('linearGradient stop')];
    expect(stops.map((x) => [x.getAttribute('stop-color'), x.getAttribute('stop-opacity')])).toEqual([
      ['#22C55E', '0.28'], ['#22C55E', '0'],
    ]);
    expect(chart.querySelector('.recharts-cartesian-grid-vertical')).toBeNull();
    expect(chart.querySelector('.recharts-cartesian-grid-horizontal line').getAttribute('stroke')).toBe('#EEF2F7');
    expect(chart.querySelector('.recharts-cartesian-axis-line')).toBeNull();
    for (const tick of chart.querySelectorAll('text.recharts-cartesian-axis-tick-value')) {
      expect([tick.getAttribute('font-size'), tick.getAttribute('fill')]).toEqual(['11', '#94A3B8']);
    }
  });

  it.each([
    ['fr', 'left', (xs) => xs[0] < xs[2]],
    ['ar', 'right', (xs) => xs[0] > xs[2]],
  ])('in %s the days run the reading way and the values sit on the %s', async (lang, side, inOrder) => {
    act(() => setLang(lang));
    const days = [day('2026-01-05', 100), day('2026-01-06', 300), day('2026-01-07', 200)];
    render(<ProfitChart days={days} height={260} />);
    const chart = screen.getByTestId('profit-chart');
    expect(chart.getAttribute('dir')).toBe('ltr');
    await waitFor(() => expect(dotXs(chart)).toHaveLength(3));
    expect(inOrder(dotXs(chart))).toBe(true);
    const valueTicks = () => chart.querySelectorAll(`text.recharts-cartesian-axis-tick-value[orientation="${side}"]`);
    await waitFor(() => expect(valueTicks().length).toBeGreaterThan(0));
  });

  it.each([[[]], [undefined]])('mounts with no days (%j)', (days) => {
    expect(() => render(<ProfitChart days={days} height={230} />)).not.toThrow();
    expect(screen.getByTestId('profit-chart')).toBeTruthy();
  });
});

describe('MoneyBarsChart', () => {
  it('draws revenue, collected and the summed cost per day with the legend in that order', async () => {
    const days = [day('2026-01-05', 0, { revenue: 1000, collected: 500, partsCost: 150, otherCost: 100 })];
    render(<MoneyBarsChart days={days} />);
    const chart = screen.getByTestId('money-bars');
    expect(chart.getAttribute('dir')).toBe('ltr');
    expect(chart.style.height).toBe('300px');
    const bars = () => [...chart.querySelectorAll('.recharts-rectangle')];
    const heights = () => bars().map((b) => Number(b.getAttribute('height')));
    await waitFor(() => expect(heights()).toHaveLength(3));
    expect(heights()[1] / heights()[0]).toBeCloseTo(0.5, 3);
    expect(heights()[2] / heights()[0]).toBeCloseTo(0.25, 3);
    expect(bars().map((b) => b.getAttribute('fill'))).toEqual([
      MONEY_BAR_COLORS.revenue, MONEY_BAR_COLORS.collected, MONEY_BAR_COLORS.cost,
    ]);
    expect(MONEY_BAR_COLORS).toEqual({ revenue: '#2F6BF2', collected: '#38D0F5', cost: '#F5A524' });
    expect(bars().every((b) => Number(b.getAttribute('width')) <= 18)).toBe(true);
    expect([...chart.querySelectorAll('.recharts-legend-item-text')].map((s) => s.textContent)).toEqual([
      "Chiffre d'affaires", 'Encaissé', 'Coût des pièces',
    ]);
  });

  it.each([[[]], [undefined]])('mounts with no days (%j)', (days) => {
    expect(() => render(<MoneyBarsChart days={days} height={200} />)).not.toThrow();
    expect(screen.getByTestId('money-bars').style.height).toBe('200px');
  });
});

describe('ChartTooltip', () => {
  const payload = [
    { dataKey: 'revenue', name: "Chiffre d'affaires", value: 5000, color: '#2F6BF2', payload: { label: '5 janv.' } },
    { dataKey: 'cost', name: 'Coût des pièces', value: 1200, color: '#F5A524', payload: { label: '5 janv.' } },
  ];

  it('shows the day label and each value as money', () => {
    const { container } = render(<ChartTooltip active payload={payload} money={money} named />);
    expect(container.textContent).toContain('5 janv.');
    expect(container.textContent).toContain(`Chiffre d'affaires${money(5000)}`);
    expect(container.textContent).toContain(money(1200));
  });

  it('leaves names out for a single series and shows nothing when inactive', () => {
    const { container, rerender } = render(<ChartTooltip active payload={payload.slice(0, 1)} money={money} />);
    expect(container.textContent).toBe(`5 janv.${money(5000)}`);
    rerender(<ChartTooltip active={false} payload={payload} money={money} />);
    expect(container.textContent).toBe('');
  });
});

describe('MiniBars', () => {
  it('draws the last five values left to right with the 12% floor', () => {
    act(() => setLang('ar'));
    render(<MiniBars values={[999, 0, 50, 100, -20, 25]} />);
    const box = screen.getByTestId('mini-bars');
    expect(box.getAttribute('dir')).toBe('ltr');
    expect([...box.children].map((b) => b.style.height)).toEqual(['12%', '50%', '100%', '12%', '25%']);
  });

  it('draws nothing for no values', () => {
    render(<MiniBars values={[]} />);
    expect(screen.getByTestId('mini-bars').children).toHaveLength(0);
  });
});
