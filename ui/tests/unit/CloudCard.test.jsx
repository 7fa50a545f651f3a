import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { refused, stubApi } from './support/fakeApi.js';
import { CloudCard } from '../../src/settings/CloudCard.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { setLang } from '../../src/lib/i18n.js';
import { notify } from '../../src/widgets/notify.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const DEFAULT = 'https://cloud.norvane-software.dz';
const LOCAL = { connected: false, address: DEFAULT, shop: '', lastSync: '', pending: 0, fromEnvironment: false };
const CONNECTED = { connected: true, address: DEFAULT, shop: 'Atelier El Harrach', lastSync: '', pending: 7, fromEnvironment: false };

// The fake program: `account` answers GET /cloud (a function of the calls
// so far may change it), `recover` the recovery's states in turn (the last
// one repeats), `answer` anything a case answers itself.
function serve({ account = LOCAL, recover = [{ state: 'idle', received: 0, total: 0, error: '' }], now = 3, answer = () => undefined } = {}) {
  let polls = 0;
  const calls = stubApi((method, path, body) => {
    const own = answer(method, path, body);
    if (own) return own;
    if (path === '/cloud') return [200, typeof account === 'function' ? account(calls) : account];
    if (path === '/cloud/recover' && method === 'GET') {
      const state = recover[Math.min(polls, recover.length - 1)];
      polls += 1;
      return [200, state];
    }
    if (path === '/cloud/recover') return [202, { ok: true }];
    if (path === '/cloud/connect') return [200, { ok: true, shop: 'Atelier El Harrach' }];
    if (path === '/cloud/disconnect') return [200, { ok: true }];
    if (path.startsWith('/repairs?')) return [200, { items: [], total: now, page: 1, pageSize: 1 }];
    return [404, { message: 'NOT_FOUND', statusCode: 404 }];
  });
  const posts = (path) => calls.filter((c) => c.method === 'POST' && c.path === path);
  return { calls, posts };
}

function show() {
  const onRestored = vi.fn();
  const reloadStatus = vi.fn();
  const user = userEvent.setup();
  render(
    <StatusContext.Provider value={{ status: null, reloadStatus }}>
      <CloudCard onRestored={onRestored} />
    </StatusContext.Provider>,
  );
  return { user, onRestored, reloadStatus };
}

const card = () => screen.getByTestId('cloud-card');
const button = (name) => within(card()).getByRole('button', { name });

describe('CloudCard', () => {
  beforeEach(() => vi.mocked(notify).mockClear());
  afterEach(() => { vi.unstubAllGlobals(); setLang('fr'); });

  it('not connected: the address comes prefilled, the code goes as typed, and the card turns to the account', async () => {
    let connected = false;
    const { posts } = serve({
      account: () => (connected ? CONNECTED : LOCAL),
      answer: (m, path) => { if (path === '/cloud/connect') connected = true; return undefined; },
    });
    const { user } = show();
    const address = await screen.findByLabelText('Adresse du service');
    expect(within(card()).getByRole('heading').textContent).toBe('Compte en ligne');
    expect(address.value).toBe(DEFAULT);
    expect(button('Connecter ce PC').disabled).toBe(true);
    await user.clear(address);
    await user.type(address, ' http://127.0.0.1:8080 ');
    await user.type(screen.getByLabelText("Code d'appairage"), 'k7qm 4xpa');
    await user.click(button('Connecter ce PC'));
    await waitFor(() => expect(posts('/cloud/connect')).toHaveLength(1));
    expect(posts('/cloud/connect')[0].body).toEqual({ address: 'http://127.0.0.1:8080', code: 'k7qm 4xpa' });
    expect((await screen.findByTestId('cloud-shop')).textContent).toBe('Atelier El Harrach');
    expect(notify).toHaveBeenCalledWith('Ce PC est connecté au compte de Atelier El Harrach');
    expect(screen.queryByLabelText("Code d'appairage")).toBeNull();
  });

  it.each([
    ['PAIRING_CODE_INVALID', 'fr', "Code d'appairage inconnu ou déjà utilisé : vérifiez-le, ou créez-en un nouveau dans la console du service."],
    ['PAIRING_CODE_EXPIRED', 'fr', "Ce code d'appairage a expiré (il vaut 15 minutes) : créez-en un nouveau dans la console du service."],
    ['CLOUD_UNREACHABLE', 'fr', "Le service en ligne ne répond pas : vérifiez la connexion Internet et l'adresse du service, puis réessayez."],
    ['CLOUD_REFUSED', 'fr', 'Le service en ligne a refusé la demande : vérifiez que votre compte est actif, ou contactez votre fournisseur du service.'],
    ['ADDRESS_INVALID', 'fr', 'Adresse du service invalide : elle commence par https:// (http:// seulement pour ce PC lui-même).'],
    ['PAIRING_CODE_INVALID', 'ar', 'رمز الربط غير معروف أو سبق استعماله: تحقق منه، أو أنشئ رمزًا جديدًا من لوحة تحكم الخدمة.'],
    ['CLOUD_UNREACHABLE', 'ar', 'الخدمة على الإنترنت لا تجيب: تحقق من الاتصال بالإنترنت ومن عنوان الخدمة، ثم أعد المحاولة.'],
  ])('a refused connection (%s, %s) says what happened and keeps what was typed', async (code, lang, text) => {
    setLang(lang);
    serve({ answer: (m, path) => (path === '/cloud/connect' ? refused(code) : undefined) });
    const { user } = show();
    const field = await screen.findByRole('textbox', { name: lang === 'fr' ? "Code d'appairage" : 'رمز الربط' });
    await user.type(field, 'K7QM-4XPA');
    await user.click(within(card()).getByRole('button', { name: lang === 'fr' ? 'Connecter ce PC' : 'ربط هذا الحاسوب' }));
    expect((await screen.findByTestId('cloud-error')).textContent).toBe(text);
    expect(field.value).toBe('K7QM-4XPA');
    // Typing again clears the old reason.
    await user.type(field, 'X');
    expect(screen.queryByTestId('cloud-error')).toBeNull();
  });

  it('connected: the shop, the last accepted push and what waits; "Déconnecter" asks first, then forgets the access', async () => {
    let connected = true;
    const lastSync = new Date(Date.now() - 5 * 60000).toISOString();
    const { posts } = serve({
      account: () => (connected ? { ...CONNECTED, lastSync } : LOCAL),
      answer: (m, path) => { if (path === '/cloud/disconnect') connected = false; return undefined; },
    });
    const { user } = show();
    expect((await screen.findByTestId('cloud-shop')).textContent).toBe('Atelier El Harrach');
    expect(screen.getByTestId('cloud-last-sync').textContent).toBe('il y a 5 min');
    expect(screen.getByTestId('cloud-pending').textContent).toBe('7');
    expect(screen.getByTestId('cloud-address').textContent).toBe(DEFAULT);

    await user.click(button('Déconnecter'));
    const confirm = screen.getByTestId('cloud-disconnect-confirm');
    expect(confirm.textContent).toContain('Toutes les réparations restent sur ce PC');
    expect(posts('/cloud/disconnect')).toHaveLength(0);
    // One "Déconnecter" on the card at a time: the confirmation's.
    expect(within(card()).getAllByRole('button', { name: 'Déconnecter' })).toHaveLength(1);
    await user.click(within(confirm).getByRole('button', { name: 'Annuler' }));
    expect(screen.queryByTestId('cloud-disconnect-confirm')).toBeNull();

    await user.click(button('Déconnecter'));
    await user.click(within(screen.getByTestId('cloud-disconnect-confirm')).getByRole('button', { name: 'Déconnecter' }));
    await waitFor(() => expect(posts('/cloud/disconnect')).toHaveLength(1));
    await screen.findByLabelText("Code d'appairage");
    expect(screen.queryByTestId('cloud-shop')).toBeNull();
  });

  it('connected, nothing accepted yet: says so', async () => {
    serve({ account: CONNECTED });
    show();
    expect((await screen.findByTestId('cloud-last-sync')).textContent).toBe("Aucun pour l'instant");
  });

  it.each([
    ['connected', { ...CONNECTED, fromEnvironment: true }],
    ['not connected', { ...LOCAL, fromEnvironment: true }],
  ])('set by the environment (%s): says the variables decide and offers neither connect nor disconnect', async (_, account) => {
    serve({ account });
    show();
    expect((await screen.findByTestId('cloud-environment')).textContent).toContain('NORVANE_SERVER et NORVANE_TOKEN');
    expect(within(card()).queryByRole('button', { name: 'Connecter ce PC' })).toBeNull();
    expect(within(card()).queryByRole('button', { name: 'Déconnecter' })).toBeNull();
    expect(screen.queryByLabelText("Code d'appairage")).toBeNull();
  });

  it.each([
    [3, 'Une sauvegarde de sécurité de l\'état actuel sera d\'abord créée.'],
    [0, 'Le magasin ne contient aucune réparation : aucune sauvegarde de sécurité n\'est nécessaire.'],
  ])('recovery on a store of %i repairs: the restore’s warning, the progress, then the page shows the data', async (now, safety) => {
    const { posts } = serve({
      now,
      recover: [
        { state: 'idle', received: 0, total: 0, error: '' },
        { state: 'running', received: 200, total: 450, error: '' },
        { state: 'done', received: 450, total: 450, error: '', repairs: 440 },
      ],
    });
    const { user, onRestored, reloadStatus } = show();
    await user.click(await within(card()).findByRole('button', { name: 'Récupérer les données de mon magasin' }));
    expect((await screen.findByTestId('restore-safety')).textContent).toBe(safety);
    expect(screen.getByTestId('recover-notice').textContent)
      .toContain('Les réparations et les informations du magasin seront remplacées par celles de votre compte en ligne.');
    // The connect form gives way: one pair of fields on the card.
    expect(screen.getAllByLabelText("Code d'appairage")).toHaveLength(1);
    expect(screen.getByLabelText('Adresse du service').value).toBe(DEFAULT);
    await user.type(screen.getByLabelText("Code d'appairage"), 'K7QM4XPA');
    await user.click(button('Remplacer par les données du compte'));
    await waitFor(() => expect(posts('/cloud/recover')).toHaveLength(1));
    expect(posts('/cloud/recover')[0].body).toEqual({ address: DEFAULT, code: 'K7QM4XPA' });
    await waitFor(() => expect(onRestored).toHaveBeenCalledTimes(1));
    expect(reloadStatus).toHaveBeenCalled();
    expect(notify).toHaveBeenCalledWith('Données du magasin récupérées — réparations : 440');
    expect(await within(card()).findByRole('button', { name: 'Récupérer les données de mon magasin' })).toBeTruthy();
  });
});
