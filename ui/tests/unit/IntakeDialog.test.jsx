// The ticket prints from a frame of the page, which happy-dom gives a
// document only when asked to.
// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"enableIframePageLoading":true}}
import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { IntakeDialog } from '../../src/repairs/IntakeDialog.jsx';
import { Toaster } from '../../src/widgets/notify.jsx';
import { StatusContext } from '../../src/frame/StatusContext.js';
import fixture from './fixtures/repair-view.json';

const json = (body, status = 200) => new Response(JSON.stringify(body), { status });

// Serves the profile and the intake; every POST body is kept.
function serve({ profile = {}, create = () => json(fixture, 201) } = {}) {
  const posts = [];
  vi.stubGlobal('fetch', vi.fn(async (url, init = {}) => {
    if (url === '/api/store/profile') return json({ name: 'Atelier', technicians: [], deviceModels: [], issuePresets: [], ...profile });
    if (url === '/api/repairs' && init.method === 'POST') {
      posts.push(JSON.parse(init.body));
      return create();
    }
    return json({ statusCode: 404, message: 'NOT_FOUND' }, 404);
  }));
  return posts;
}

const field = (name) => document.querySelector(`[name="${name}"]`);
const profileReads = () => fetch.mock.calls.filter(([url]) => url === '/api/store/profile').length;
const profileRead = (times = 1) => waitFor(() => expect(profileReads()).toBe(times));

function show(props = {}) {
  const onCreated = vi.fn();
  const onClose = vi.fn();
  const utils = render(
    <StatusContext.Provider value={{ status: { storeName: 'Atelier Amine' } }}>
      <IntakeDialog open onClose={onClose} onCreated={onCreated} {...props} />
      <Toaster />
    </StatusContext.Provider>,
  );
  return { ...utils, onCreated, onClose };
}

async function fillRequired(user, { technician } = {}) {
  await user.type(field('deviceModel'), 'iPhone 11');
  await user.type(field('issue'), 'Écran cassé');
  if (technician) await user.type(field('technicianName'), technician);
}

describe('IntakeDialog', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    document.querySelectorAll('iframe').forEach((f) => f.remove());
  });

  it('shows nothing while closed', () => {
    serve();
    const { container } = render(<IntakeDialog open={false} onClose={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('focuses the model first and offers the built-in lists when the shop has none', async () => {
    serve();
    show();
    await profileRead();
    expect(screen.getByRole('dialog').textContent).toContain('Nouvelle réparation');
    expect(document.activeElement).toBe(field('deviceModel'));
    expect(field('deviceModel').placeholder).toBe('iPhone 11');
    const models = document.getElementById(field('deviceModel').getAttribute('list'));
    expect(models.querySelectorAll('option')).toHaveLength(14);
    const issues = document.getElementById(field('issue').getAttribute('list'));
    expect([...issues.querySelectorAll('option')].at(-1).value).toBe('Ne s\u2019allume pas');
    expect(field('technicianName').maxLength).toBe(40);
    expect(field('technicianName').placeholder).toBe('Nom du réparateur');
    expect(field('customerPhone').type).toBe('tel');
    for (const name of ['price', 'deposit', 'partCost']) expect(field(name).inputMode).toBe('numeric');
  });

  it('offers the shop lists once loaded', async () => {
    serve({ profile: { deviceModels: ['Pixel 7', 'Nokia 3310'], issuePresets: ['Micro'] } });
    show();
    await waitFor(() => expect(field('deviceModel').placeholder).toBe('Pixel 7'));
    const issues = document.getElementById(field('issue').getAttribute('list'));
    expect([...issues.querySelectorAll('option')].map((o) => o.value)).toEqual(['Micro']);
  });

  it('shows issue 2 once an issue is typed and issue 3 once issue 2 is', async () => {
    serve();
    const user = userEvent.setup();
    show();
    expect(field('issue2')).toBeNull();
    expect(field('issue3')).toBeNull();
    await user.type(field('issue'), 'Flash');
    expect(field('issue2')).not.toBeNull();
    expect(field('issue3')).toBeNull();
    await user.type(field('issue2'), 'FRP');
    expect(field('issue3')).not.toBeNull();
    await user.clear(field('issue'));
    expect(field('issue2')).toBeNull();
    expect(field('issue3')).toBeNull();
  });

  it.each([
    ['no shop technician and a blank name', [], '   '],
    ['two shop technicians and none chosen', ['Karim', 'Yacine'], null],
  ])('refuses %s before sending anything', async (_, technicians, typed) => {
    const posts = serve({ profile: { technicians } });
    const user = userEvent.setup();
    show();
    await profileRead();
    await fillRequired(user, { technician: typed });
    await user.click(screen.getByText('Créer le dossier'));
    expect(screen.getByText('Choisissez le réparateur qui prend le téléphone.')).toBeTruthy();
    expect(posts).toHaveLength(0);
  });

  it('preselects the lone technician and sends the form', async () => {
    const posts = serve({ profile: { technicians: ['Karim'] } });
    const user = userEvent.setup();
    show();
    const karim = await screen.findByRole('button', { name: 'Karim' });
    await waitFor(() => expect(karim.getAttribute('aria-pressed')).toBe('true'));
    await fillRequired(user);
    await user.type(field('price'), '8 500');
    await user.type(field('partLabel'), 'Écran OLED');
    await user.type(field('partCost'), '3 800');
    await user.click(screen.getByText('Créer le dossier'));
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0]).toEqual({
      deviceModel: 'iPhone 11', issue: 'Écran cassé', technicianName: 'Karim', price: 8500, partCost: 3800, partLabel: 'Écran OLED',
    });
  });

  it('toggles between two shop technicians', async () => {
    const posts = serve({ profile: { technicians: ['Karim', 'Yacine'] } });
    const user = userEvent.setup();
    show();
    const yacine = await screen.findByRole('button', { name: 'Yacine' });
    expect(yacine.getAttribute('aria-pressed')).toBe('false');
    await user.click(yacine);
    expect(yacine.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Karim' }).getAttribute('aria-pressed')).toBe('false');
    await fillRequired(user);
    await user.click(screen.getByText('Créer le dossier'));
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0].technicianName).toBe('Yacine');
  });

  it('turns into the result view on success and prints from there', async () => {
    serve();
    const user = userEvent.setup();
    const { onCreated } = show();
    await profileRead();
    await fillRequired(user, { technician: '  Jean  ' });
    await user.click(screen.getByText('Créer le dossier'));
    await screen.findByText('Imprimer le ticket');
    expect(onCreated).toHaveBeenCalledWith(fixture);
    expect(screen.getByRole('dialog').querySelector('h2').textContent).toBe('TR-0001');
    expect(screen.getByText('Référence')).toBeTruthy();
    expect(screen.getAllByRole('status').at(-1).textContent).toBe('Dossier TR-0001 créé');
    expect(field('deviceModel')).toBeNull();

    const open = vi.spyOn(window, 'open');
    await user.click(screen.getByText('Imprimer le ticket'));
    expect(open).not.toHaveBeenCalled();
    const frames = document.querySelectorAll('iframe[data-deposit-ticket]');
    expect(frames).toHaveLength(1);
    const doc = frames[0].contentDocument;
    expect(doc.querySelector('h1').textContent).toBe('Atelier Amine');
    expect(doc.querySelector('.ref').textContent).toBe('TR-0001');

    await user.click(screen.getByText('Nouvelle réparation'));
    expect(field('deviceModel').value).toBe('');
    expect(field('technicianName').value).toBe('');
  });

  it.each([
    ['INVALID_TECHNICIAN', 'Ce réparateur ne fait pas partie du magasin.'],
    ['DEVICE_REQUIRED', 'Une erreur est survenue'],
  ])('shows the text of %s and keeps the fields', async (code, text) => {
    const posts = serve({ create: () => json({ statusCode: 400, message: code }, 400) });
    const user = userEvent.setup();
    const { onCreated } = show();
    await profileRead();
    await fillRequired(user, { technician: 'Ali' });
    await user.type(field('notes'), 'coque rayée');
    await user.click(screen.getByText('Créer le dossier'));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(posts).toHaveLength(1);
    expect(onCreated).not.toHaveBeenCalled();
    expect(field('deviceModel').value).toBe('iPhone 11');
    expect(field('technicianName').value).toBe('Ali');
    expect(field('notes').value).toBe('coque rayée');
    expect(screen.getByText('Créer le dossier').disabled).toBe(false);
  });

  it('shows a spinner and refuses a second press while sending', async () => {
    let answer;
    const posts = serve({ create: () => new Promise((r) => { answer = () => r(json(fixture, 201)); }) });
    const user = userEvent.setup();
    show();
    await profileRead();
    await fillRequired(user, { technician: 'Jean' });
    await user.click(screen.getByText('Créer le dossier'));
    await waitFor(() => expect(screen.getByRole('progressbar')).toBeTruthy());
    expect(screen.getByText('Créer le dossier').closest('button').disabled).toBe(true);
    await user.click(screen.getByText('Créer le dossier'));
    answer();
    await screen.findByText('Imprimer le ticket');
    expect(posts).toHaveLength(1);
  });

  it('empties everything when opened again', async () => {
    serve({ create: () => json({ statusCode: 400, message: 'INVALID_TECHNICIAN' }, 400) });
    const user = userEvent.setup();
    const { rerender } = show();
    await profileRead();
    await fillRequired(user, { technician: 'Ali' });
    await user.click(screen.getByText('Créer le dossier'));
    await screen.findByRole('alert');
    const again = (open) => (
      <StatusContext.Provider value={{ status: null }}>
        <IntakeDialog open={open} onClose={() => {}} />
      </StatusContext.Provider>
    );
    rerender(again(false));
    rerender(again(true));
    expect(field('deviceModel').value).toBe('');
    expect(field('issue').value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
    await profileRead(2);
  });
});
