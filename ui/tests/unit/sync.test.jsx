import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { SyncBanner } from '../../src/frame/SyncBanner.jsx';
import { Sidebar } from '../../src/frame/Sidebar.jsx';
import { SyncStateProvider } from '../../src/frame/SyncStateContext.jsx';
import { STALLED_AFTER_MS, syncView } from '../../src/frame/syncRules.js';
import { stubApi } from './support/fakeApi.js';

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
    ['a refusal', { cloud: true, online: false, pending: 1, lastSync: HOURS_AGO(1), error: 'SHOP_SUSPENDED' }, 'refused', 'refused'],
    ['another PC took the account over', { cloud: true, online: true, pending: 1, lastSync: HOURS_AGO(1), error: 'TOKEN_REPLACED' }, 'refused', 'refused'],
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
    const calls = stubApi(() => [200, state]);
    render(
      <SyncStateProvider>
        <Sidebar page="dashboard" onNavigate={() => {}} storeName="" pinEnabled={false} onLock={() => {}} />
        <SyncBanner />
      </SyncStateProvider>,
    );
    await waitFor(() => screen.getByTestId('connection'));
    return { calls, line: screen.getByTestId('connection').textContent, banner: screen.queryByTestId('sync-banner')?.textContent ?? null };
  };

  it.each([
    ['no cloud account', { cloud: false, online: false, pending: 4, lastSync: '' }, 'Données sur ce PC seulement', null, true],
    ['up to date', { cloud: true, online: true, pending: 0, lastSync: '2026-12-21T08:05:00Z' },
      'Données envoyées à votre compte · En ligne', null, false],
    ['connected, before the first try', { cloud: true, online: false, attempted: false, pending: 2, lastSync: '' },
      "Envoi à votre compte au retour d'Internet · Hors ligne", null, false],
    ['refused', { cloud: true, online: false, pending: 2, lastSync: '', error: 'SHOP_SUSPENDED' }, 'Envois refusés par votre compte',
      'Votre compte en ligne refuse les envois (SHOP_SUSPENDED) : vos données restent sur ce PC. Contactez votre fournisseur du service.'
      + 'Voir le compte en ligne', true],
    ['another PC took the account over', { cloud: true, online: true, pending: 2, lastSync: '', error: 'TOKEN_REPLACED' },
      'Compte repris par un autre PC',
      "Un autre PC a été connecté au compte en ligne de ce magasin et a pris la place de celui-ci : ce PC n'y envoie plus rien, "
      + "ses données restent ici. Pour reconnecter ce PC, créez un nouveau code d'appairage dans la console du service et "
      + "saisissez-le dans Paramètres › Compte en ligne (l'autre PC sera alors déconnecté).Voir le compte en ligne", true],
    ['never sent', { cloud: true, online: false, pending: 3, lastSync: '' }, "Envoi à votre compte au retour d'Internet · Hors ligne",
      "Rien n'a encore pu être envoyé au serveur · 3 en attente — vérifiez la connexion Internet.", false],
    ['stalled', { cloud: true, online: false, pending: 3, lastSync: '2026-01-05T08:05:00Z' }, "Envoi à votre compte au retour d'Internet · Hors ligne",
      'Aucun envoi au serveur depuis le 05/01/2026 09:05 · 3 en attente — vérifiez la connexion Internet.', false],
  ])('%s', async (_, state, line, banner, toCard) => {
    const got = await show(state);
    expect(got.line).toBe(line);
    expect(got.banner).toBe(banner);
    // What the staff can act on leads to the account card.
    const connection = screen.getByTestId('connection');
    expect(connection.tagName === 'A' ? connection.getAttribute('href') : null).toBe(toCard ? '#/parametres' : null);
    if (banner?.endsWith('Voir le compte en ligne')) expect(screen.getByTestId('sync-banner-card').getAttribute('href')).toBe('#/parametres');
    // One poller feeds both.
    expect(got.calls).toHaveLength(1);
  });

  it('the line of a PC connected to no account opens the settings page', async () => {
    stubApi(() => [200, { cloud: false, online: false, pending: 0, lastSync: '' }]);
    const onNavigate = vi.fn();
    render(<SyncStateProvider><Sidebar page="dashboard" onNavigate={onNavigate} /></SyncStateProvider>);
    const line = await screen.findByTestId('connection');
    line.click();
    expect(onNavigate).toHaveBeenCalledWith('parametres');
  });

  it('claims nothing until the first reply', () => {
    stubApi(() => new Promise(() => {}));
    render(<SyncStateProvider><Sidebar page="dashboard" onNavigate={() => {}} /><SyncBanner /></SyncStateProvider>);
    expect(screen.queryByTestId('connection')).toBe(null);
    expect(screen.queryByTestId('sync-banner')).toBe(null);
  });
});
