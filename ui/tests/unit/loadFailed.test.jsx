import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { stubApi } from './support/fakeApi.js';
import { CustomersScreen } from '../../src/customers/CustomersScreen.jsx';
import { RepairList } from '../../src/repairs/list/RepairList.jsx';
import { WorkshopBoard } from '../../src/repairs/list/WorkshopBoard.jsx';
import { RepairDrawer } from '../../src/repairs/drawer/RepairDrawer.jsx';
import { ReportsScreen } from '../../src/reports/ReportsScreen.jsx';
import { SettingsScreen } from '../../src/settings/SettingsScreen.jsx';

vi.mock('../../src/charts/ProfitChart.jsx', () => ({ ProfitChart: () => <div data-testid="profit-chart" /> }));
vi.mock('../../src/charts/MoneyBarsChart.jsx', () => ({ MoneyBarsChart: () => <div data-testid="money-bars" /> }));

const page = (items) => ({ items, total: items.length, page: 1, pageSize: 25, summary: {} });
const profile = { name: 'Atelier Amine', technicians: [], deviceModels: [], issuePresets: [], showQuoteToCustomer: true };
const dashboard = { totals: { deposited: 1, revenue: 8500, collected: 2000, partsCost: 0, otherCost: 0, margin: 8500 }, days: [] };

// What every screen asks besides the load under test, always answered.
function background(path) {
  if (path === '/store/profile') return profile;
  if (path === '/status') return { pinEnabled: false, appVersion: '1.0.0' };
  if (path.startsWith('/backup/list')) return { items: [] };
  return page([]);
}

// Each screen, the load whose first reply fails, that load's good reply and
// what shows once it arrived.
const screens = [
  ['customers', () => <CustomersScreen />, '/store/customers',
    page([{ name: 'Amine', phone: '0551234567', repairs: 1, last: '' }]), () => screen.findByTestId('customer-row')],
  ['history list', () => <RepairList />, '/repairs', page([fixture]), () => screen.findByTestId('repair-row')],
  ['board', () => <WorkshopBoard />, '/repairs', page([fixture]), () => screen.findByTestId('board-card')],
  ['reports', () => <ReportsScreen />, '/store/dashboard', dashboard, () => screen.findByTestId('tile-revenue')],
  ['settings', () => <SettingsScreen />, '/store/profile', profile, () => screen.findByDisplayValue('Atelier Amine')],
  ['repair drawer', () => <RepairDrawer id={fixture.id} onClose={() => {}} />, `/repairs/${fixture.id}`, fixture,
    () => screen.findByTestId('finance-card')],
];

describe('a failed first load', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each(screens)('%s: shows Réessayer, which loads again and shows the data', async (_, view, path, reply, shown) => {
    let fail = true;
    const calls = stubApi((method, fullPath) => {
      const bare = fullPath.split('?')[0];
      if (bare === path) return fail ? [500, { message: 'ERROR', statusCode: 500 }] : [200, reply];
      return [200, background(bare)];
    });
    const asked = () => calls.filter((c) => c.path.split('?')[0] === path).length;
    const user = userEvent.setup();
    render(view());

    const failed = await screen.findByTestId('load-failed');
    expect(failed.textContent).toContain('Le chargement a échoué.');
    const before = asked();
    fail = false;
    await user.click(within(failed).getByRole('button', { name: 'Réessayer' }));
    await shown();
    expect(asked()).toBe(before + 1);
    expect(screen.queryByTestId('load-failed')).toBeNull();
  });
});
