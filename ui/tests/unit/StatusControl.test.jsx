import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { refused, stubApi } from './support/fakeApi.js';
import { StatusControl } from '../../src/repairs/controls/StatusControl.jsx';
import { notify } from '../../src/widgets/notify.jsx';
import { setLang } from '../../src/lib/i18n.js';
import { Dialog } from '../../src/widgets/Dialog.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const repairWith = (changes) => ({ ...structuredClone(fixture), ...changes });
const completed = repairWith({ status: 'COMPLETED', price: 5000, amountPaid: 2000, balance: 3000, paymentStatus: 'PARTIAL' });
const NBSP = '\u00A0';
const text = (el) => el.textContent.replace(/\u2068|\u2069/g, '');

// A fake API: `answer(method, path, body)` gives [status, reply]; by default
// every call succeeds with the repair, its status set when one was sent.
const serve = (repair, answer = () => undefined) =>
  stubApi((method, path, body) =>
    answer(method, path, body) ?? [200, { ...repair, ...(body?.status ? { status: body.status } : {}) }]);

function show(repair) {
  const onChange = vi.fn();
  const user = userEvent.setup();
  render(<StatusControl repair={repair} onChange={onChange} />);
  return { onChange, user, main: screen.getByTestId('next-step') };
}

const openMenu = (user) => user.click(screen.getByRole('button', { name: 'Changer le statut' }));

describe('StatusControl', () => {
  beforeEach(() => vi.mocked(notify).mockClear());
  afterEach(() => { vi.unstubAllGlobals(); setLang('fr'); });

  it.each([
    ['DEPOSITED', 'En attente'],
    ['QUEUED', 'En cours'],
    ['IN_PROGRESS', 'Terminé'],
    ['WAITING_PART', 'En cours'],
  ])('from %s the main button moves on to "%s" at once', async (status, label) => {
    const repair = repairWith({ status });
    const calls = serve(repair);
    const { main, user, onChange } = show(repair);
    expect(main.textContent).toBe(label);
    expect(main.title).toBe(`Étape suivante : ${label}`);
    await user.click(main);
    await waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(calls).toHaveLength(1);
    expect(calls[0].method).toBe('POST');
    expect(calls[0].path).toBe(`/repairs/${repair.id}/status`);
    expect(notify).toHaveBeenCalledWith(`TR-0001 → ${label}`);
  });

  it.each([
    ['fr', { price: 5000, amountPaid: 2000, balance: 3000 }, 'Remise au client',
      [`Prix réparation5${NBSP}000 DA`, `Versé2${NBSP}000 DA`, `Reste à payer3${NBSP}000 DA`],
      `Le client a-t-il payé le reste (3${NBSP}000 DA) ?`],
    ['fr', { price: 28000, amountPaid: 1000, balance: 27000 }, 'Remise au client',
      [`Prix réparation28${NBSP}000 DA`, `Versé1${NBSP}000 DA`, `Reste à payer27${NBSP}000 DA`],
      `Le client a-t-il payé le reste (27${NBSP}000 DA) ?`],
    ['fr', { price: 800, amountPaid: 0, balance: 800 }, 'Remise au client',
      ['Prix réparation800 DA', 'Versé0 DA', 'Reste à payer800 DA'],
      'Le client a-t-il payé le reste (800 DA) ?'],
    ['ar', { price: 28000, amountPaid: 1000, balance: 27000 }, 'تسليم للزبون',
      [`سعر التصليح28${NBSP}000 د.ج`, `المدفوع1${NBSP}000 د.ج`, `المتبقي للدفع27${NBSP}000 د.ج`],
      `هل دفع الزبون المبلغ المتبقي (27${NBSP}000 د.ج)؟`],
  ])('%s: the pickup dialog for %j shows the price, what was paid and what is left', async (lang, money, title, figures, question) => {
    setLang(lang);
    const repair = { ...completed, ...money };
    const calls = serve(repair);
    const { main, user } = show(repair);
    await user.click(main);
    const dialog = screen.getByRole('dialog', { name: title });
    expect(within(dialog).getByText('TR-0001 · iPhone 11')).toBeTruthy();
    const figureTexts = within(dialog).getByTestId('pickup-figures').children;
    expect([...figureTexts].map((f) => text(f).replace(/\s/g, ' '))).toEqual(figures.map((f) => f.replace(/\s/g, ' ')));
    expect(text(within(dialog).getByTestId('pickup-question')).replace(/\s/g, ' ')).toBe(question.replace(/\s/g, ' '));
    // Nothing is typed or sent before a choice; no field waits for a bare Enter.
    expect(within(dialog).queryByRole('textbox')).toBeNull();
    await user.keyboard('{Enter}');
    expect(calls).toHaveLength(0);
  });

  it('"yes" records the full price, then hands it back', async () => {
    const calls = serve(completed);
    const { main, user, onChange } = show(completed);
    expect(main.textContent).toBe('Récupéré');
    await user.click(main);
    const dialog = screen.getByRole('dialog', { name: 'Remise au client' });
    await user.click(within(dialog).getByRole('button', { name: 'Oui, payé en totalité' }));
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', `/repairs/${completed.id}/paid`, { paid: 5000 }],
      ['POST', `/repairs/${completed.id}/status`, { status: 'PICKED_UP' }],
    ]);
    await waitFor(() => expect(onChange.mock.lastCall[0].status).toBe('PICKED_UP'));
    expect(notify).toHaveBeenCalledWith('TR-0001 → Récupéré');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('the full path ignores a refused amount and still hands the device back', async () => {
    const calls = serve(completed, (m, path) => (path.endsWith('/paid') ? refused('PAYMENT_LOCKED') : undefined));
    const { main, user, onChange } = show(completed);
    await user.click(main);
    await user.click(screen.getByRole('button', { name: 'Oui, payé en totalité' }));
    await waitFor(() => expect(calls).toHaveLength(2));
    await waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(notify.mock.calls.filter(([, kind]) => kind === 'err')).toEqual([]);
  });

  const answerNo = async (user) => {
    await user.click(screen.getByRole('button', { name: 'Non, pas en totalité' }));
    const amount = screen.getByRole('textbox', { name: 'Montant reçu maintenant' });
    expect(document.activeElement).toBe(amount);
    return amount;
  };

  it.each([
    ['1 250,6', 1251, `Restera dû : 1${NBSP}749 DA`],
    ['800', 800, `Restera dû : 2${NBSP}200 DA`],
    ['3000', 3000, 'Restera dû : 0 DA'],
  ])('"no": %j received now is sent as a payment of %i, then the status', async (typed, amount, note) => {
    const calls = serve(completed);
    const { main, user } = show(completed);
    await user.click(main);
    const field = await answerNo(user);
    await user.type(field, typed);
    expect(text(screen.getByTestId('pickup-note'))).toBe(note);
    await user.keyboard('{Enter}');
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', `/repairs/${completed.id}/payments`, { amount }],
      ['POST', `/repairs/${completed.id}/status`, { status: 'PICKED_UP' }],
    ]);
  });

  it.each([
    ['fr', '', 'Encaisser et remettre', 'Saisissez le montant reçu, ou choisissez « Remettre sans paiement ».'],
    ['fr', '0', 'Encaisser et remettre', 'Saisissez le montant reçu, ou choisissez « Remettre sans paiement ».'],
    ['fr', 'beaucoup', 'Encaisser et remettre', 'Montant illisible : tapez des chiffres, par exemple 1 500.'],
    ['fr', '-100', 'Encaisser et remettre', 'Montant illisible : tapez des chiffres, par exemple 1 500.'],
    ['fr', '3001', 'Encaisser et remettre', `Il ne reste que 3${NBSP}000 DA à payer.`],
    ['ar', '', 'تسجيل الدفع والتسليم', 'أدخل المبلغ المستلم، أو اختر «التسليم بدون دفع».'],
    ['ar', '5000', 'تسجيل الدفع والتسليم', `المتبقي للدفع 3${NBSP}000 د.ج فقط.`],
  ])('%s: "no" with %j received refuses on Enter and on %s, sending nothing', async (lang, typed, submit, message) => {
    setLang(lang);
    const calls = serve(completed);
    const { main, user } = show(completed);
    await user.click(main);
    await user.click(screen.getByRole('button', { name: lang === 'ar' ? 'لا، ليس بالكامل' : 'Non, pas en totalité' }));
    const field = screen.getByRole('textbox');
    if (typed) await user.type(field, typed);
    await user.keyboard('{Enter}');
    await user.click(screen.getByRole('button', { name: submit }));
    expect(text(screen.getByRole('alert')).replace(/\s/g, ' ')).toBe(message.replace(/\s/g, ' '));
    expect(field.getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(calls).toHaveLength(0);
  });

  it('"hand back without payment" changes only the status, leaving what was paid', async () => {
    const calls = serve(completed);
    const { main, user, onChange } = show(completed);
    await user.click(main);
    await answerNo(user);
    await user.click(screen.getByRole('button', { name: 'Remettre sans paiement' }));
    await waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(calls).toEqual([{ method: 'POST', path: `/repairs/${completed.id}/status`, body: { status: 'PICKED_UP' } }]);
  });

  it('a refused payment is shown and the device stays: nothing is handed back unpaid by accident', async () => {
    const calls = serve(completed, (m, path) => (path.endsWith('/payments') ? refused('PAYMENT_LOCKED') : undefined));
    const { main, user, onChange } = show(completed);
    await user.click(main);
    await user.type(await answerNo(user), '100');
    await user.click(screen.getByRole('button', { name: 'Encaisser et remettre' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Dossier entièrement payé : plus aucune modification possible.', 'err'));
    expect(calls.map((c) => c.path)).toEqual([`/repairs/${completed.id}/payments`]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    ['the question', false],
    ['the amount field', true],
  ])('Escape closes the pickup dialog from %s, even inside a row that keeps its keys', async (_, no) => {
    const calls = serve(completed);
    const user = userEvent.setup();
    render(<table><tbody><tr><td onKeyDown={(e) => e.stopPropagation()}><StatusControl repair={completed} onChange={() => {}} /></td></tr></tbody></table>);
    await user.click(screen.getByTestId('next-step'));
    if (no) await answerNo(user);
    else screen.getByRole('button', { name: 'Oui, payé en totalité' }).focus();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(calls).toHaveLength(0);
  });

  it.each([
    ['without a price', { price: null, balance: 0 }],
    ['with nothing owed', { price: 5000, amountPaid: 5000, balance: 0, paymentStatus: 'PAID' }],
  ])('a completed repair %s is handed back at once', async (_, changes) => {
    const repair = { ...completed, ...changes };
    const calls = serve(repair);
    const { main, user } = show(repair);
    await user.click(main);
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]).toEqual({ method: 'POST', path: `/repairs/${repair.id}/status`, body: { status: 'PICKED_UP' } });
  });

  it.each(['PICKED_UP', 'NOT_REPAIRED'])('%s: the main button is disabled, the menu offers the others', async (status) => {
    const repair = repairWith({ status });
    serve(repair);
    const { main, user } = show(repair);
    expect(main.textContent).toBe('Mettre à jour');
    expect(main.disabled).toBe(true);
    await openMenu(user);
    const items = within(screen.getByRole('menu')).getAllByRole('menuitem');
    expect(items.map((i) => i.dataset.status)).toEqual([
      'DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED', 'PICKED_UP', 'NOT_REPAIRED',
    ]);
    expect(items.filter((i) => i.disabled).map((i) => i.dataset.status)).toEqual([status]);
    expect(items[0].textContent).toBe('Téléphone déposé');
  });

  it.each([
    ['', { status: 'NOT_REPAIRED' }],
    ['   ', { status: 'NOT_REPAIRED' }],
    ['Pièce indisponible', { status: 'NOT_REPAIRED', reason: 'Pièce indisponible' }],
  ])('not repaired with the reason %j sends %j', async (reason, body) => {
    const calls = serve(fixture);
    const { user, onChange } = show(fixture);
    await openMenu(user);
    await user.click(screen.getByRole('menuitem', { name: 'Non réparé' }));
    const dialog = screen.getByRole('dialog', { name: 'Non réparé' });
    expect(within(dialog).getByText('TR-0001 · iPhone 11')).toBeTruthy();
    const input = within(dialog).getByLabelText('Raison (facultative)');
    expect(input.placeholder).toBe('Pièce indisponible…');
    if (reason) await user.type(input, reason);
    await user.click(within(dialog).getByRole('button', { name: 'Confirmer' }));
    await waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(calls[0].body).toStrictEqual(body);
  });

  it('choosing another status changes it at once; picked up with money owed asks first', async () => {
    const repair = { ...completed, status: 'IN_PROGRESS' };
    const calls = serve(repair);
    const { user } = show(repair);
    await openMenu(user);
    await user.click(screen.getByRole('menuitem', { name: 'Récupéré par le client' }));
    expect(screen.getByRole('dialog', { name: 'Remise au client' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Fermer' }));
    expect(calls).toHaveLength(0);
    await openMenu(user);
    await user.click(screen.getByRole('menuitem', { name: 'En attente de pièce' }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].body).toStrictEqual({ status: 'WAITING_PART' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the menu closes on a press outside the control', async () => {
    serve(fixture);
    const { user } = show(fixture);
    await openMenu(user);
    expect(screen.getByRole('menu')).toBeTruthy();
    await user.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
    await openMenu(user);
    await openMenu(user);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  // The fixture is DEPOSITED, so that item is disabled and skipped.
  it.each([
    ['', 'QUEUED'],
    ['{ArrowDown}', 'IN_PROGRESS'],
    ['{ArrowDown}{ArrowDown}{ArrowDown}', 'COMPLETED'],
    ['{ArrowUp}', 'NOT_REPAIRED'],
    ['{End}', 'NOT_REPAIRED'],
    ['{End}{ArrowDown}', 'QUEUED'],
    ['{ArrowDown}{ArrowDown}{Home}', 'QUEUED'],
    ['{ArrowUp}{ArrowUp}{ArrowDown}', 'NOT_REPAIRED'],
  ])('the open menu moves with %j to %s, and Enter picks it', async (keys, want) => {
    const calls = serve(fixture);
    const { user } = show(fixture);
    await openMenu(user);
    if (keys) await user.keyboard(keys);
    expect(document.activeElement.dataset.status).toBe(want);
    expect(screen.getByRole('menu')).toBeTruthy();
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('menu')).toBeNull();
    if (want === 'NOT_REPAIRED') {
      expect(screen.getByRole('dialog', { name: 'Non réparé' })).toBeTruthy();
    } else {
      await waitFor(() => expect(calls).toHaveLength(1));
      expect(calls[0].body).toStrictEqual({ status: want });
    }
  });

  it.each([
    ['{ArrowDown}', 'QUEUED'],
    ['{ArrowUp}', 'NOT_REPAIRED'],
  ])('%s on the chevron opens the menu on %s', async (key, want) => {
    serve(fixture);
    const { user } = show(fixture);
    screen.getByRole('button', { name: 'Changer le statut' }).focus();
    await user.keyboard(key);
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(document.activeElement.dataset.status).toBe(want);
  });

  const holders = {
    'a row that keeps its keys': (control) => (
      <table><tbody><tr><td onKeyDown={(e) => e.stopPropagation()}>{control}</td></tr></tbody></table>
    ),
    'an open drawer': (control) => <Dialog open onClose={drawerClosed} title="Dossier">{control}</Dialog>,
  };
  const drawerClosed = vi.fn();

  it.each(Object.keys(holders))('Escape closes the menu inside %s, and only the menu', async (holder) => {
    drawerClosed.mockClear();
    const calls = serve(fixture);
    const user = userEvent.setup();
    render(holders[holder](<StatusControl repair={fixture} onChange={() => {}} />));
    await openMenu(user);
    await user.keyboard('{ArrowDown}{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Changer le statut' }));
    expect(drawerClosed).not.toHaveBeenCalled();
    expect(calls).toHaveLength(0);
  });

  // A scroll alone is the page moving (the browser brings a half-visible
  // button into view as it is pressed): the menu stays with its button. The
  // user's wheel or finger is what closes it.
  it.each([
    ['a scroll of the page', () => fireEvent.scroll(window), true],
    ['a scroll of the table around it', () => fireEvent.scroll(screen.getByTestId('holder')), true],
    ['the wheel', () => fireEvent.wheel(document.body), false],
    ['the wheel over the table', () => fireEvent.wheel(screen.getByTestId('holder')), false],
    ['a finger', () => fireEvent.touchMove(document.body), false],
    ['the wheel over the menu', () => fireEvent.wheel(screen.getByRole('menu')), true],
    ['a resized window', () => fireEvent(window, new Event('resize')), false],
    ['Page Down', () => fireEvent.keyDown(document.activeElement, { key: 'PageDown' }), false],
  ])('after opening, %s leaves the menu open: %s', async (_, act, stays) => {
    serve(fixture);
    const user = userEvent.setup();
    render(<div data-testid="holder" style={{ overflow: 'auto' }}><StatusControl repair={fixture} onChange={() => {}} /></div>);
    await openMenu(user);
    act();
    await new Promise((r) => requestAnimationFrame(r));
    expect(Boolean(screen.queryByRole('menu'))).toBe(stays);
  });

  it('shows a spinner instead of the check while the request runs', async () => {
    let release;
    stubApi(() => new Promise((resolve) => { release = resolve; }));
    const { main, user, onChange } = show(fixture);
    expect(within(main).queryByRole('progressbar')).toBeNull();
    await user.click(main);
    await waitFor(() => expect(within(main).getByRole('progressbar')).toBeTruthy());
    expect(main.disabled).toBe(true);
    release([200, { ...fixture, status: 'QUEUED' }]);
    await waitFor(() => expect(within(main).queryByRole('progressbar')).toBeNull());
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ status: 'QUEUED' }));
  });

  it('a refused change shows the error and reports nothing', async () => {
    serve(fixture, () => refused('REPAIR_NOT_FOUND'));
    const { main, user, onChange } = show(fixture);
    await user.click(main);
    await waitFor(() => expect(notify).toHaveBeenCalledWith("Ce dossier de réparation n'existe plus : il a peut-être été supprimé.", 'err'));
    expect(onChange).not.toHaveBeenCalled();
  });

  it('presses inside the control, its menu and its dialogs do not reach the row around it', async () => {
    const calls = serve(fixture);
    const onRow = vi.fn();
    const user = userEvent.setup();
    render(<div onClick={onRow}><StatusControl repair={fixture} onChange={() => {}} /></div>);
    await user.click(screen.getByTestId('next-step'));
    await waitFor(() => expect(calls).toHaveLength(1));
    await openMenu(user);
    await user.click(screen.getByRole('menuitem', { name: 'Non réparé' }));
    await user.click(screen.getByLabelText('Raison (facultative)'));
    await user.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(onRow).not.toHaveBeenCalled();
  });
});
