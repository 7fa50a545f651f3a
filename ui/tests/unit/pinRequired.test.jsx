import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { stubApi } from './support/fakeApi.js';
import { App } from '../../src/App.jsx';
import { setLang } from '../../src/lib/i18n.js';

vi.mock('../../src/charts/ProfitChart.jsx', () => ({ ProfitChart: () => <div data-testid="profit-chart" /> }));
vi.mock('../../src/charts/MoneyBarsChart.jsx', () => ({ MoneyBarsChart: () => <div data-testid="money-bars" /> }));

const dashboard = { totals: { deposited: 1, revenue: 8500, collected: 2000, partsCost: 0, otherCost: 0, margin: 8500 }, days: [] };
const page = { items: [], total: 0, page: 1, pageSize: 25, summary: {} };

// The fake program: the session is `locked` until a right PIN ("2468") is
// verified with it; while locked every session call answers 423.
function serve({ pinEnabled, locked }) {
  const state = { locked };
  const calls = stubApi((method, path, body) => {
    if (path === '/status') return [200, { pinEnabled, guideSeen: true, appVersion: '1.0.0', storeName: 'Atelier' }];
    if (path === '/sync/state') return [200, { online: true, pending: 0, lastSync: '' }];
    if (path === '/pin/verify') {
      const ok = body?.pin === '2468';
      if (ok) state.locked = false;
      return [200, { ok }];
    }
    if (path === '/session/lock') { state.locked = true; return [200, { ok: true }]; }
    if (state.locked) return [423, { message: 'PIN_REQUIRED', statusCode: 423 }];
    if (path.startsWith('/store/dashboard')) return [200, dashboard];
    return [200, page];
  });
  return { state, calls };
}

async function unlock(pin) {
  const input = await screen.findByLabelText('Entrez votre code PIN pour continuer');
  fireEvent.change(input, { target: { value: pin } });
  fireEvent.submit(screen.getByTestId('lock-screen'));
}

describe('the frame and the PIN the server asks for', () => {
  beforeEach(() => {
    setLang('fr');
    window.location.hash = '#/rapports';
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    window.location.hash = '';
  });

  it('a call refused with 423 shows the lock screen; unlocking returns to the same page, loaded', async () => {
    // The interface thinks itself open, the server does not (a PIN set by
    // another program since the page loaded).
    const { calls } = serve({ pinEnabled: false, locked: true });
    render(<App />);
    await screen.findByTestId('lock-screen');
    expect(screen.queryByRole('main')).toBe(null);
    await unlock('2468');
    await screen.findByTestId('tile-revenue');
    expect(document.querySelector('main [data-page="rapports"]')).not.toBe(null);
    const verify = calls.filter((c) => c.path === '/pin/verify');
    expect(verify).toEqual([{ method: 'POST', path: '/pin/verify', body: { pin: '2468' } }]);
  });

  it('with a PIN set the page load locks the session on the server; so does "lock now"', async () => {
    const { state, calls } = serve({ pinEnabled: true, locked: false });
    render(<App />);
    await screen.findByTestId('lock-screen');
    await waitFor(() => expect(state.locked).toBe(true));
    expect(calls.filter((c) => c.path === '/session/lock')).toHaveLength(1);
    await unlock('2468');
    await screen.findByTestId('tile-revenue');
    expect(state.locked).toBe(false);
    fireEvent.click(screen.getByTestId('lock-now'));
    await screen.findByTestId('lock-screen');
    await waitFor(() => expect(state.locked).toBe(true));
    expect(calls.filter((c) => c.path === '/session/lock')).toHaveLength(2);
  });
});
