import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { SyncBanner } from '../../src/frame/SyncBanner.jsx';
import { Sidebar } from '../../src/frame/Sidebar.jsx';
import { SyncStateProvider } from '../../src/frame/SyncStateContext.jsx';
import { STALLED_AFTER_MS, syncView } from '../../src/frame/syncRules.js';

const NOW = Date.parse('2026-12-21T12:00:00Z');
const HOURS_AGO = (h) => new Date(NOW - h * 3600 * 1000).toISOString();

describe('syncView', () => {
  it.each([
    ['before the first reply', null, null, null],
    ['no cloud account, whatever else', { cloud: false, online: false, pending: 9, lastSync: '', error: 'X' }, 'local', null],
    ['up to date', { cloud: true, online: true, pending: 0, lastSync: HOURS_AGO(1) }, 'online', null],
    ['sending', { cloud: true, online: true, pending: 12, lastSync: HOURS_AGO(1) }, 'online', null],
    ['a short outage with changes waiting', { cloud: true, online: false, pending: 3, lastSync: HOURS_AGO(2) }, 'offline', null],
    ['offline a day, nothing waiting', { cloud: true, online: false, pending: 0, lastSync: HOURS_AGO(48) }, 'offline', null],
    ['offline a day with changes waiting', { cloud: true, online: false, pending: 3, lastSync: HOURS_AGO(24) }, 'offline', 'stalled'],
    ['never sent with changes waiting', { cloud: true, online: false, pending: 1, lastSync: '', attempted: true }, 'offline', 'stalled'],
    ['at start, before the first try, never sent', { cloud: true, online: false, pending: 1, lastSync: '', attempted: false }, 'offline', null],
    ['at start, before the first try, a day since', { cloud: true, online: false, pending: 3, lastSync: HOURS_AGO(48), attempted: false }, 'offline', null],
    ['a refusal', { cloud: true, online: false, pending: 1, lastSync: HOURS_AGO(1), error: 'SHOP_SUSPENDED' }, 'offline', 'refused'],
  ])('%s', (_, state, line, strip) => {
    const view = syncView(state, NOW);
    expect(view.line).toBe(line);
    expect(view.strip?.kind ?? null).toBe(strip);
  });

  it('counts a day from the last accepted push', () => {
    const state = (ms) => ({ cloud: true, online: false, pending: 1, lastSync: new Date(NOW - ms).toISOString() });
    expect(syncView(state(STALLED_AFTER_MS - 1000), NOW).strip).toBe(null);
    expect(syncView(state(STALLED_AFTER_MS), NOW).strip.since).toBe(new Date(NOW - STALLED_AFTER_MS).toISOString());
  });
});

describe('the frame’s sync indicators', () => {
  afterEach(() => vi.unstubAllGlobals());
  const show = async (state) => {
    const fetch = vi.fn(async () => new Response(JSON.stringify(state)));
    vi.stubGlobal('fetch', fetch);
    render(
      <SyncStateProvider>
        <Sidebar page="dashboard" onNavigate={() => {}} storeName="" pinEnabled={false} onLock={() => {}} />
        <SyncBanner />
      </SyncStateProvider>,
    );
    await waitFor(() => screen.getByTestId('connection'));
    return { fetch, line: screen.getByTestId('connection').textContent, banner: screen.queryByTestId('sync-banner')?.textContent ?? null };
  };

  it.each([
    ['no cloud account', { cloud: false, online: false, pending: 4, lastSync: '' }, 'Données sur ce PC', null],
    ['up to date', { cloud: true, online: true, pending: 0, lastSync: '2026-12-21T08:05:00Z' }, 'En ligne', null],
    ['refused', { cloud: true, online: false, pending: 2, lastSync: '', error: 'SHOP_SUSPENDED' }, 'Hors ligne',
      'Le serveur cloud refuse les envois (SHOP_SUSPENDED) : vos données restent sur ce PC. Contactez votre fournisseur du service.'],
    ['never sent', { cloud: true, online: false, pending: 3, lastSync: '' }, 'Hors ligne',
      "Rien n'a encore pu être envoyé au serveur · 3 en attente — vérifiez la connexion Internet."],
    ['stalled', { cloud: true, online: false, pending: 3, lastSync: '2026-01-05T08:05:00Z' }, 'Hors ligne',
      'Aucun envoi au serveur depuis le 05/01/2026 09:05 · 3 en attente — vérifiez la connexion Internet.'],
  ])('%s', async (_, state, line, banner) => {
    const got = await show(state);
    expect(got.line).toBe(line);
    expect(got.banner).toBe(banner);
    // One poller feeds both.
    expect(got.fetch).toHaveBeenCalledTimes(1);
  });

  it('claims nothing until the first reply', () => {
    vi.stubGlobal('fetch', () => new Promise(() => {}));
    render(<SyncStateProvider><Sidebar page="dashboard" onNavigate={() => {}} /><SyncBanner /></SyncStateProvider>);
    expect(screen.queryByTestId('connection')).toBe(null);
    expect(screen.queryByTestId('sync-banner')).toBe(null);
  });
});
