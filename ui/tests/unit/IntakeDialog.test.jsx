// The ticket prints from a frame of the page, which happy-dom gives a
// document only when asked to.
// @vitest-environment happy-dom
// @vitest-environment-options {"settings":{"enableIframePageLoading":true}}
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { IntakeDialog } from '../../src/repairs/intake/IntakeDialog.jsx';
import { Toaster } from '../../src/widgets/notify.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { setLang } from '../../src/lib/i18n.js';
import fixture from './fixtures/repair-view.json';
import { stubApi } from './support/fakeApi.js';

const NBSP = '\u00A0';

const json = (body, status = 200) => [status, body];
let calls = [];

// Serves the profile and the intake; every POST body is kept.
function serve({ profile = {}, create = () => json(fixture, 201) } = {}) {
  const posts = [];
  calls = stubApi((method, path, body) => {
    if (path === '/store/profile') return json({ name: 'Atelier', technicians: [], deviceModels: [], issuePresets: [], ...profile });
    if (path === '/repairs' && method === 'POST') {
      posts.push(body);
      return create();
    }
    return json({ statusCode: 404, message: 'NOT_FOUND' }, 404);
  });
  return posts;
}

const field = (name) => document.querySelector(`[name="${name}"]`);
const profileReads = () => calls.filter((c) => c.path === '/store/profile').length;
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
    setLang('fr');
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
    expect(field('deviceModel').placeholder).toBe('ex. iPhone 11');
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
    await waitFor(() => expect(field('deviceModel').placeholder).toBe('ex. Pixel 7'));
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
      customerLanguage: 'fr',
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
    ['DEVICE_REQUIRED', 'Indiquez le modèle du téléphone.'],
    ['SOME_FUTURE_CODE', 'Une erreur est survenue'],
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

  it('keeps its fields in groups, in the order Tab takes them, the buttons last', async () => {
    serve();
    show();
    await profileRead();
    await userEvent.setup().type(field('issue'), 'Flash');
    const dialog = screen.getByRole('dialog');
    const legends = [...dialog.querySelectorAll('fieldset legend')].map((l) => l.textContent);
    expect(legends).toEqual(['Appareil et panne', 'Client', 'Identification et état', 'État à la réception', 'Montants']);
    const order = [...dialog.querySelectorAll('input, textarea, button')]
      .filter((el) => el.tabIndex >= 0)
      .map((el) => el.name || el.textContent || el.getAttribute('aria-label'));
    expect(order).toEqual([
      'Fermer', 'deviceModel', 'issue', 'issue2', 'technicianName', 'customerName', 'customerPhone',
      'Français', 'Arabe',
      'imei', 'warrantyDays', 'Code', 'Schéma', 'unlockCode', ...Array(8).fill('condition'), 'conditionNote',
      'price', 'deposit', 'partLabel', 'partCost', 'notes', 'Annuler', 'Créer le dossier',
    ]);
    // The buttons stay under the scrolling body, out of it.
    const footer = screen.getByTestId('dialog-footer');
    expect(within(footer).getByText('Créer le dossier')).toBeTruthy();
    expect(screen.getByTestId('dialog-body').contains(footer)).toBe(false);
    expect(within(footer).getByText('Créer le dossier').getAttribute('form')).toBe(dialog.querySelector('form').id);
  });

  it.each([
    // Digits are isolated (U+2066 … U+2069): a placeholder is laid out in the
    // direction of its first letter, which would reverse "8 500" in Arabic.
    ['fr', { deviceModel: 'ex. iPhone 11', issue: 'ex. Flash, FRP, écran…', customerPhone: 'ex. \u20660551 23 45 67\u2069', price: `ex. \u20668${NBSP}500\u2069`, deposit: `ex. \u20662${NBSP}000\u2069`, partLabel: 'ex. Écran OLED', partCost: `ex. \u20663${NBSP}800\u2069` }],
    ['ar', { deviceModel: 'مثال: iPhone 11', issue: 'مثال: فلاش، FRP، شاشة…', customerPhone: 'مثال: \u20660551 23 45 67\u2069', price: `مثال: \u20668${NBSP}500\u2069`, deposit: `مثال: \u20662${NBSP}000\u2069`, partLabel: 'مثال: شاشة OLED', partCost: `مثال: \u20663${NBSP}800\u2069` }],
  ])('%s: every placeholder reads as an example', async (lang, want) => {
    setLang(lang);
    serve();
    show();
    await profileRead();
    for (const [name, text] of Object.entries(want)) expect([name, field(name).placeholder]).toEqual([name, text]);
  });

  it.each([
    ['fr', 'an empty form', {}, [], {
      deviceModel: 'Indiquez le modèle du téléphone.', issue: 'Indiquez la panne.',
      technicianName: 'Choisissez le réparateur qui prend le téléphone.',
    }, 'deviceModel'],
    ['ar', 'an empty form', {}, [], {
      deviceModel: 'أدخل طراز الهاتف.', issue: 'أدخل العطل.', technicianName: 'اختر المصلّح الذي يتكفّل بالهاتف.',
    }, 'deviceModel'],
    ['fr', 'a model only, the lone technician chosen', { deviceModel: 'iPhone 11' }, ['Karim'], {
      issue: 'Indiquez la panne.',
    }, 'issue'],
    ['fr', 'mistyped amounts', { deviceModel: 'iPhone 11', issue: 'Flash', technicianName: 'Ali', price: '8500DA', partCost: 'x' }, [], {
      price: 'Montant illisible : des chiffres seulement, ex. 8 500.', partCost: 'Montant illisible : des chiffres seulement, ex. 8 500.',
    }, 'price'],
    ['ar', 'a mistyped deposit', { deviceModel: 'iPhone 11', issue: 'Flash', technicianName: 'Ali', deposit: 'ألف' }, [], {
      deposit: 'مبلغ غير مقروء: أرقام فقط، مثال \u20668 500\u2069.',
    }, 'deposit'],
  ])('%s: %s is refused with our own messages under the fields', async (lang, _, typed, technicians, want, focused) => {
    setLang(lang);
    const posts = serve({ profile: { technicians } });
    const user = userEvent.setup();
    show();
    await profileRead();
    expect(screen.getByRole('dialog').querySelector('form').noValidate).toBe(true);
    for (const [name, text] of Object.entries(typed)) await user.type(field(name), text);
    await user.click(screen.getByText(lang === 'ar' ? 'إنشاء الملف' : 'Créer le dossier'));
    const messages = screen.getAllByTestId('field-message').map((m) => m.textContent);
    expect(messages).toEqual(Object.values(want));
    for (const name of Object.keys(want)) {
      if (name === 'technicianName') continue;
      expect(field(name).getAttribute('aria-invalid')).toBe('true');
      expect(document.getElementById(field(name).getAttribute('aria-describedby')).textContent).toBe(want[name]);
    }
    expect(document.activeElement).toBe(field(focused));
    expect(posts).toHaveLength(0);
  });

  it('takes a message away once its field is typed in, leaving the others', async () => {
    serve();
    const user = userEvent.setup();
    show();
    await profileRead();
    await user.click(screen.getByText('Créer le dossier'));
    expect(screen.getAllByTestId('field-message')).toHaveLength(3);
    await user.type(field('issue'), 'F');
    expect(screen.getAllByTestId('field-message').map((m) => m.textContent))
      .toEqual(['Indiquez le modèle du téléphone.', 'Choisissez le réparateur qui prend le téléphone.']);
    expect(field('issue').getAttribute('aria-invalid')).toBeNull();
  });

  it.each([
    ['fr', '8500', `8${NBSP}500`],
    ['ar', '8500', `8${NBSP}500`],
    ['ar', '1234567', `1${NBSP}234${NBSP}567`],
    ['fr', '8500DA', '8500DA'],
  ])('%s: an amount typed %j reads %j left to right once left', async (lang, typed, shown) => {
    setLang(lang);
    serve();
    const user = userEvent.setup();
    show();
    await profileRead();
    for (const name of ['price', 'deposit', 'partCost']) {
      expect(field(name).getAttribute('dir')).toBe('ltr');
      await user.type(field(name), typed);
      await user.tab();
      expect(field(name).value).toBe(shown);
    }
  });

  it('sends amounts regrouped on leaving them as the same numbers', async () => {
    const posts = serve({ profile: { technicians: ['Karim'] } });
    const user = userEvent.setup();
    show();
    await screen.findByRole('button', { name: 'Karim' });
    await fillRequired(user);
    await user.type(field('price'), '8500');
    await user.type(field('deposit'), '2000');
    await user.click(screen.getByText('Créer le dossier'));
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0]).toMatchObject({ price: 8500, deposit: 2000 });
  });
});

describe('IntakeDialog closing with typed data', () => {
  afterEach(() => {
    setLang('fr');
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const ways = {
    Escape: () => fireEvent.keyDown(document.activeElement, { key: 'Escape' }),
    'a press outside': () => fireEvent.mouseDown(screen.getByRole('dialog').parentElement),
    'the cross': () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' })),
    'Cancel': () => fireEvent.click(screen.getByText('Annuler')),
  };

  it.each(Object.keys(ways))('%s with nothing typed closes at once, the lone technician chosen', async (way) => {
    serve({ profile: { technicians: ['Karim'] } });
    const { onClose } = show();
    const karim = await screen.findByRole('button', { name: 'Karim' });
    await waitFor(() => expect(karim.getAttribute('aria-pressed')).toBe('true'));
    ways[way]();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each(Object.keys(ways))('%s with a field typed asks first; keeping returns to the form as typed', async (way) => {
    serve();
    const user = userEvent.setup();
    const { onClose } = show();
    await profileRead();
    await user.type(field('customerName'), 'Amine');
    ways[way]();
    const question = screen.getByRole('alertdialog');
    expect(question.textContent).toContain('Abandonner les modifications ?');
    expect(onClose).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(within(question).getByText('Continuer la saisie'));
    await user.click(within(question).getByText('Continuer la saisie'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(field('customerName').value).toBe('Amine');
    expect(document.activeElement).toBe(field('customerName'));
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ['fr', 'Abandonner', 'Abandonner les modifications ?'],
    ['ar', 'تخلَّ عنها', 'التخلّي عن التعديلات؟'],
  ])('%s: discarding closes the dialog', async (lang, button, title) => {
    setLang(lang);
    serve();
    const user = userEvent.setup();
    const { onClose } = show();
    await profileRead();
    await user.type(field('deviceModel'), 'Pixel');
    fireEvent.keyDown(document.activeElement, { key: 'Escape' });
    const question = screen.getByRole('alertdialog');
    expect(question.textContent).toContain(title);
    await user.click(within(question).getByText(button));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('Escape on the question only answers "keep editing"', async () => {
    serve();
    const user = userEvent.setup();
    const { onClose } = show();
    await profileRead();
    await user.type(field('notes'), 'rayé');
    fireEvent.keyDown(document.activeElement, { key: 'Escape' });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    fireEvent.keyDown(document.activeElement, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('the result view closes without asking', async () => {
    serve();
    const user = userEvent.setup();
    const { onClose } = show();
    await profileRead();
    await fillRequired(user, { technician: 'Jean' });
    await user.click(screen.getByText('Créer le dossier'));
    await screen.findByText('Imprimer le ticket');
    fireEvent.keyDown(document.activeElement, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
