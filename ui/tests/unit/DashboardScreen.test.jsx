import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DashboardScreen } from '../../src/dashboard/DashboardScreen.jsx';
import { stubApi } from './support/fakeApi.js';

vi.mock('../../src/charts/StatusRing.jsx', () => ({
  StatusRing: ({ distribution, size }) => <div data-testid="status-ring" data-size={size}>{JSON.stringify(distribution)}</div>,
}));
vi.mock('../../src/charts/ProfitChart.jsx', () => ({
  ProfitChart: ({ days, height }) => <div data-testid="profit-chart" data-height={height} data-days={days.length} />,
}));
vi.mock('../../src/charts/MiniBars.jsx', () => ({
  MiniBars: ({ values }) => <div data-testid="mini-bars">{values.join(',')}</div>,
}));
vi.mock('../../src/repairs/list/RepairList.jsx', () => ({
  RepairList: ({ defaultPeriod, showNewButton, onRepairDeleted }) => (
    <div data-testid="repair-list" data-period={defaultPeriod} data-new={String(showNewButton)}>
      <button type="button" onClick={() => onRepairDeleted('r9')}>list remove</button>
    </div>
  ),
}));
vi.mock('../../src/repairs/drawer/RepairDrawer.jsx', () => ({
  RepairDrawer: ({ id, onChange, onDeleted }) => (id ? (
    <div data-testid="drawer" data-id={id}>
      <button type="button" onClick={() => onChange({ id, status: 'COMPLETED' })}>patch</button>
      <button type="button" onClick={() => onDeleted(id)}>remove</button>
    </div>
  ) : null),
}));
vi.mock('../../src/repairs/intake/IntakeDialog.jsx', () => ({ IntakeDialog: () => null }));

const day = (date, margin) => ({ date, margin, deposited: 0, completed: 0, notRepaired: 0, revenue: 0, collected: 0, partsCost: 0, otherCost: 0 });

const documentFor = (overrides = {}) => ({
  totals: { deposited: 7, completed: 4, notRepaired: 3, revenue: 12000, collected: 9000, partsCost: 2500, otherCost: 500, margin: 9000 },
  diffs: { deposited: 0, completed: -2, notRepaired: 3 },
  deltas: { margin: 12.5 },
  snapshot: { inProgress: 2, open: 5, ready: 2 },
  distribution: { DEPOSITED: 4, COMPLETED: 3 },
  days: [day('2026-12-15', 100), day('2026-12-16', 200), day('2026-12-17', 300), day('2026-12-18', 400), day('2026-12-19', 500), day('2026-12-20', 600)],
  latest: [{
    id: 'r1', reference: 'TR-0001', deviceModel: 'iPhone 11', status: 'DEPOSITED',
    statusChangedAt: '2026-12-21T12:42:10Z', customer: { name: 'Amine', phone: '0551234567' },
  }],
  ...overrides,
});

function stubServer(doc) {
  const calls = [];
  stubApi((method, path) => {
    calls.push(Object.fromEntries(new URL(path, 'http://local').searchParams));
    return [200, doc];
  });
  return calls;
}

const spaced = (el) => el.textContent.replace(/\s+/g, ' ').trim();
const figure = (card) => spaced(within(screen.getByTestId(card)).getByTestId('figure'));

async function showDashboard(doc = documentFor()) {
  const calls = stubServer(doc);
  render(<DashboardScreen />);
  await screen.findByTestId('card-balance');
  return calls;
}

describe('DashboardScreen', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('asks today and shows the card figures compared with yesterday', async () => {
    const calls = await showDashboard();
    expect(calls).toEqual([{ period: 'today' }]);
    expect(document.querySelector('[data-page="dashboard"]')).not.toBeNull();
    expect(figure('card-deposited')).toBe('7');
    expect(figure('card-completed')).toBe('4');
    expect(figure('card-open')).toBe('5');
    expect(figure('card-notRepaired')).toBe('3');
    expect(spaced(within(screen.getByTestId('card-open')).getByTestId('ready'))).toBe('2 prêts à récupérer');

    const diffs = screen.getAllByTestId('diff');
    expect(diffs.map((d) => [spaced(d), d.dataset.good])).toEqual([
      ['▲ +0 vs hier', 'true'],
      ['▼ -2 vs hier', 'false'],
      ['▲ +3 vs hier', 'false'],
    ]);
  });

  it('shows the balance with parts and other costs together and the last five margins', async () => {
    await showDashboard();
    const balance = screen.getByTestId('card-balance');
    const text = spaced(balance).replace(/[\u202f\u00a0]/g, ' ');
    expect(text).toContain('12 000 DA');
    expect(text).toContain('3 000 DA');
    expect(text).toContain('9 000 DA');
    expect(spaced(within(balance).getByTestId('collected')).replace(/[\u202f\u00a0]/g, ' ')).toBe('Encaissé : 9 000 DA');
    expect(within(balance).getByTestId('mini-bars').textContent).toBe('200,300,400,500,600');
    expect(spaced(within(balance).getByTestId('margin-delta'))).toBe('+12.5% vs hier');
  });

  it('hides the percentage when the margin has no change to show', async () => {
    await showDashboard(documentFor({ deltas: { margin: null } }));
    expect(screen.queryByTestId('margin-delta')).toBeNull();
    expect(screen.getByTestId('card-balance').textContent).not.toContain('%');
  });

  it('another period asks it and compares with the previous period', async () => {
    const calls = await showDashboard();
    const user = userEvent.setup();
    await user.selectOptions(screen.getByRole('combobox'), 'week');
    await waitFor(() => expect(calls.at(-1)).toEqual({ period: 'week' }));
    await waitFor(() => expect(spaced(screen.getAllByTestId('diff')[0])).toBe('▲ +0 vs période préc.'));
  });

  it('places the charts and today\'s list; a latest line opens the drawer whose changes reload', async () => {
    const calls = await showDashboard();
    expect(screen.getByTestId('status-ring').dataset.size).toBe('128');
    expect(screen.getByTestId('profit-chart').dataset.height).toBe('230');
    expect(screen.getByTestId('repair-list').dataset).toMatchObject({ period: 'today', new: 'false' });
    expect(screen.getByText('Voir tout').getAttribute('href')).toBe('#/reparations');

    const user = userEvent.setup();
    const line = screen.getByTestId('latest-item');
    expect(spaced(line)).toContain('iPhone 11');
    expect(spaced(line)).toContain('0551 23 45 67');
    await user.click(line);
    expect(screen.getByTestId('drawer').dataset.id).toBe('r1');
    await user.click(screen.getByText('patch'));
    await waitFor(() => expect(calls).toHaveLength(2));
  });

  it.each([
    ['the drawer', async (user) => {
      await user.click(screen.getByTestId('latest-item'));
      await user.click(screen.getByText('remove'));
    }],
    ["today's list", (user) => user.click(screen.getByText('list remove'))],
  ])('a deletion from %s reloads the figures', async (_, remove) => {
    const calls = await showDashboard();
    const user = userEvent.setup();
    await remove(user);
    await waitFor(() => expect(calls).toHaveLength(2));
  });

  it('a failed first load says so and loads again on Réessayer', async () => {
    let fail = true;
    stubApi(() => (fail ? [500, { message: 'database is closed', statusCode: 500 }] : [200, documentFor()]));
    const user = userEvent.setup();
    render(<DashboardScreen />);
    const failed = await screen.findByTestId('load-failed');
    expect(failed.textContent).toContain('Le chargement a échoué.');
    fail = false;
    await user.click(within(failed).getByRole('button', { name: 'Réessayer' }));
    await screen.findByTestId('card-balance');
    expect(screen.queryByTestId('load-failed')).toBeNull();
  });
});
