import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { refused, stubApi } from './support/fakeApi.js';
import { WelcomeFlow } from '../../src/frame/WelcomeFlow.jsx';
import { GuideTour } from '../../src/frame/GuideTour.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { notify } from '../../src/widgets/notify.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const ADDRESS = 'https://cloud.norvane-software.dz';
const idle = { state: 'idle', received: 0, total: 0, error: '' };
const running = (received, total) => ({ state: 'running', received, total, error: '' });

// The fake program of a first run: `repairs` in the store, the recovery's
// states in turn (the last repeats; `restart` starts them again at each
// POST), `answer` for anything a case answers itself.
function serve({ repairs = 0, states = [idle], afterStart = null, answer = () => undefined, connected = false } = {}) {
  let queue = states;
  let polls = 0;
  const calls = stubApi((method, path, body) => {
    const own = answer(method, path, body);
    if (own) return own;
    if (path.startsWith('/repairs?')) return [200, { items: [], total: repairs, page: 1, pageSize: 1 }];
    if (path === '/cloud') return [200, { connected, address: ADDRESS, shop: '', lastSync: '', pending: 0, fromEnvironment: false }];
    if (path === '/cloud/recover' && method === 'GET') {
      const s = queue[Math.min(polls, queue.length - 1)];
      polls += 1;
      return [200, s];
    }
    if (path === '/cloud/recover') {
      if (afterStart) { queue = afterStart(); polls = 0; }
      return [202, { ok: true }];
    }
    if (path === '/store/profile') return [200, { name: '', phone: '', technicians: [], deviceModels: [], issuePresets: [] }];
    if (path === '/guide/seen') return [200, { ok: true }];
    return [404, { message: 'NOT_FOUND', statusCode: 404 }];
  });
  const posts = (path) => calls.filter((c) => c.method === 'POST' && c.path === path);
  return { calls, posts };
}

function show() {
  const onDone = vi.fn();
  const user = userEvent.setup();
  render(
    <StatusContext.Provider value={{ status: { pinEnabled: false }, reloadStatus: () => {} }}>
      <WelcomeFlow onDone={onDone} />
    </StatusContext.Provider>,
  );
  return { user, onDone };
}

const OFFER = 'Récupérer les données de mon magasin';
// By its test id: the shop's card shows a spinner, a progress bar too, while it loads.
const bar = () => screen.getByTestId('recover-progress');
const barOf = () => [bar().getAttribute('aria-valuenow'), bar().getAttribute('aria-valuemax'), screen.getByTestId('recover-running').textContent];

describe('the first run’s recovery', () => {
  beforeEach(() => vi.mocked(notify).mockClear());
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['an empty store', 0, true],
    ['a store with repairs', 5, false],
  ])('%s: the recovery is offered beside the shop’s first card: %s', async (_, repairs, offered) => {
    const { calls } = serve({ repairs });
    show();
    await screen.findByTestId('welcome-shop');
    await waitFor(() => expect(calls.some((c) => c.path.startsWith('/repairs?'))).toBe(true));
    const query = new URLSearchParams(calls.find((c) => c.path.startsWith('/repairs?')).path.split('?')[1]);
    expect([query.get('period'), query.get('pageSize')]).toEqual(['all', '1']);
    if (offered) await screen.findByRole('button', { name: OFFER });
    else await waitFor(() => expect(calls.some((c) => c.path === '/cloud')).toBe(true));
    expect(Boolean(screen.queryByRole('button', { name: OFFER }))).toBe(offered);
  });

  it('runs with its progress bar, then tells how many came back and goes on to the frame', async () => {
    const { posts } = serve({
      afterStart: () => [running(0, 0), running(120, 300), running(300, 300), { state: 'done', received: 300, total: 300, error: '', repairs: 298 }],
    });
    const { user, onDone } = show();
    await user.click(await screen.findByRole('button', { name: OFFER }));
    const address = screen.getByLabelText('Adresse du service');
    await waitFor(() => expect(address.value).toBe(ADDRESS));
    await user.type(screen.getByLabelText("Code d'appairage"), ' k7qm 4xpa ');
    await user.click(screen.getByRole('button', { name: 'Récupérer' }));
    await screen.findByTestId('recover-progress');
    expect(bar().getAttribute('role')).toBe('progressbar');
    await waitFor(() => expect(barOf()).toEqual(['120', '300', expect.stringContaining('120 / 300')]));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(posts('/cloud/recover')[0].body).toEqual({ address: ADDRESS, code: ' k7qm 4xpa ' });
    expect(notify).toHaveBeenCalledWith('Données du magasin récupérées — réparations : 298');
    expect(posts('/guide/seen')).toHaveLength(1);
  });

  it('failed: its reason and the form again, where a second try completes', async () => {
    let tries = 0;
    const { posts } = serve({
      afterStart: () => {
        tries += 1;
        return tries === 1
          ? [running(50, 300), { state: 'failed', received: 50, total: 300, error: 'CLOUD_UNREACHABLE' }]
          : [running(300, 300), { state: 'done', received: 300, total: 300, error: '', repairs: 300 }];
      },
    });
    const { user, onDone } = show();
    await user.click(await screen.findByRole('button', { name: OFFER }));
    await user.type(screen.getByLabelText("Code d'appairage"), 'K7QM4XPA');
    await user.click(screen.getByRole('button', { name: 'Récupérer' }));
    const alert = await screen.findByTestId('recover-error');
    expect(alert.textContent).toBe("La récupération n'a pas abouti. Rien n'a été modifié sur ce PC."
      + "Le service en ligne ne répond pas : vérifiez la connexion Internet et l'adresse du service, puis réessayez.");
    expect(screen.queryByTestId('recover-progress')).toBeNull();
    expect(onDone).not.toHaveBeenCalled();
    await user.clear(screen.getByLabelText("Code d'appairage"));
    await user.type(screen.getByLabelText("Code d'appairage"), 'M9XP2RTA');
    await user.click(screen.getByRole('button', { name: 'Récupérer' }));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(posts('/cloud/recover').map((c) => c.body.code)).toEqual(['K7QM4XPA', 'M9XP2RTA']);
  });

  it.each([
    ['PAIRING_CODE_INVALID', "Code d'appairage inconnu ou déjà utilisé : vérifiez-le, ou créez-en un nouveau dans la console du service."],
    ['ADDRESS_INVALID', 'Adresse du service invalide : elle commence par https:// (http:// seulement pour ce PC lui-même).'],
    ['RESTORE_RUNNING', "Une restauration est déjà en cours : attendez qu'elle se termine. Rien n'a été modifié."],
  ])('refused before starting (%s): the reason, the form kept', async (code, text) => {
    serve({ answer: (m, path) => (m === 'POST' && path === '/cloud/recover' ? refused(code) : undefined) });
    const { user } = show();
    await user.click(await screen.findByRole('button', { name: OFFER }));
    await user.type(screen.getByLabelText("Code d'appairage"), 'nope');
    await user.click(screen.getByRole('button', { name: 'Récupérer' }));
    expect((await screen.findByTestId('recover-error')).textContent).toContain(text);
    expect(screen.getByLabelText("Code d'appairage").value).toBe('nope');
  });

  it('a recovery running when the page loads shows its progress at once', async () => {
    serve({ states: [running(40, 90), running(60, 90)] });
    show();
    await screen.findByTestId('recover-progress');
    expect(screen.queryByTestId('welcome-shop')).toBeNull();
    await waitFor(() => expect(barOf()).toEqual(['60', '90', expect.stringContaining('60 / 90')]));
  });

  it('the way back leads to the shop’s card', async () => {
    serve();
    const { user } = show();
    await user.click(await screen.findByRole('button', { name: OFFER }));
    await user.click(screen.getByRole('button', { name: 'Annuler' }));
    await screen.findByTestId('welcome-shop');
  });
});

describe('the guide’s last slide', () => {
  afterEach(() => vi.unstubAllGlobals());
  const lastSlide = async (props) => {
    const user = userEvent.setup();
    const onFinish = vi.fn();
    render(<GuideTour onFinish={onFinish} {...props} />);
    for (let i = 0; i < 4; i += 1) await user.click(screen.getByRole('button', { name: 'Suivant' }));
    return { user, onFinish, body: screen.getByTestId('guide-body').textContent };
  };

  it('connected: the data go to the account, nothing to do', async () => {
    const { body } = await lastSlide({ connected: true });
    expect(body).toBe("Vos données sont sur ce PC et envoyées automatiquement à votre compte en ligne dès qu'Internet est disponible.");
    expect(screen.queryByRole('link')).toBeNull();
  });

  it('not connected: the data stay here, and the link opens the account card', async () => {
    const { user, onFinish, body } = await lastSlide({});
    expect(body).toContain('Vos données restent sur ce PC');
    expect(body).not.toContain('envoyées');
    const link = screen.getByRole('link', { name: 'Voir le compte en ligne' });
    expect(link.getAttribute('href')).toBe('#/parametres');
    await user.click(link);
    expect(onFinish).toHaveBeenCalledWith('parametres');
  });

  it('the first run passes on whether the PC is connected', async () => {
    serve({ repairs: 2, connected: true });
    const user = userEvent.setup();
    render(
      <StatusContext.Provider value={{ status: { pinEnabled: false }, reloadStatus: () => {} }}>
        <WelcomeFlow onDone={() => {}} />
      </StatusContext.Provider>,
    );
    // Once the shop's form is there (its loading card has a skip of its own).
    await waitFor(() => expect(document.querySelector('input[name="name"]')).not.toBe(null));
    await user.click(screen.getByTestId('welcome-shop-skip'));
    await user.click(await screen.findByRole('button', { name: 'Suivant' }));
    await screen.findByTestId('guide');
    for (let i = 0; i < 4; i += 1) await user.click(within(screen.getByTestId('guide')).getByRole('button', { name: 'Suivant' }));
    expect(screen.getByTestId('guide-body').textContent).toContain('envoyées automatiquement à votre compte en ligne');
  });
});
