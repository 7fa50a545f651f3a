import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { refused, stubApi } from './support/fakeApi.js';
import { StatusControl } from '../../src/repairs/StatusControl.jsx';
import { notify } from '../../src/widgets/notify.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const repairWith = (changes) => ({ ...structuredClone(fixture), ...changes });
const completed = repairWith({ status: 'COMPLETED', price: 5000, amountPaid: 2000, balance: 3000, paymentStatus: 'PARTIAL' });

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
  afterEach(() => vi.unstubAllGlobals());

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

  it('a completed repair with money owed asks about the full price, records it, then hands it back', async () => {
    const calls = serve(completed);
    const { main, user, onChange } = show(completed);
    expect(main.textContent).toBe('Récupéré');
    await user.click(main);
    const dialog = screen.getByRole('dialog', { name: 'Remise au client' });
    expect(within(dialog).getByText('TR-0001 · iPhone 11')).toBeTruthy();
    expect(within(dialog).getByTestId('pickup-question').textContent)
      .toBe('Le client a-t-il payé la totalité (5\u00A0000 DA) ?');
    expect(calls).toHaveLength(0);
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

  it.each([
    ['1 250,6', 1251],
    ['800', 800],
    ['0', 0],
  ])('the partial path sends %j as paid %i, then the status', async (typed, paid) => {
    const calls = serve(completed);
    const { main, user } = show(completed);
    await user.click(main);
    const amount = screen.getByRole('textbox');
    expect(document.activeElement).toBe(amount);
    expect(amount.placeholder).toBe('2000');
    if (typed) await user.type(amount, typed);
    await user.click(screen.getByRole('button', { name: 'Confirmer la remise' }));
    await waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[0].body).toStrictEqual({ paid });
    expect(calls[1].body).toStrictEqual({ status: 'PICKED_UP' });
  });

  it('the partial path with no amount keeps what was paid and changes only the status', async () => {
    const calls = serve(completed);
    const { main, user } = show(completed);
    await user.click(main);
    await user.click(screen.getByRole('button', { name: 'Confirmer la remise' }));
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].body).toStrictEqual({ status: 'PICKED_UP' });
  });

  it('the partial path refuses a mistyped amount and sends nothing', async () => {
    const calls = serve(completed);
    const { main, user } = show(completed);
    await user.click(main);
    await user.type(screen.getByRole('textbox'), 'beaucoup');
    await user.click(screen.getByRole('button', { name: 'Confirmer la remise' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(calls).toHaveLength(0);
    expect(screen.getByRole('textbox').getAttribute('aria-invalid')).toBe('true');
  });

  it('the partial path shows a refused amount and still changes the status', async () => {
    const calls = serve(completed, (m, path) => (path.endsWith('/paid') ? refused('PAYMENT_LOCKED') : undefined));
    const { main, user, onChange } = show(completed);
    await user.click(main);
    await user.type(screen.getByRole('textbox'), '100');
    await user.click(screen.getByRole('button', { name: 'Confirmer la remise' }));
    await waitFor(() => expect(calls).toHaveLength(2));
    await waitFor(() => expect(onChange).toHaveBeenCalledTimes(1));
    expect(notify).toHaveBeenCalledWith('Dossier entièrement payé : plus aucune modification possible.', 'err');
    expect(notify).toHaveBeenCalledWith('TR-0001 → Récupéré');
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

  it('shows a spinner instead of the check while the request runs', async () => {
    let release;
    vi.stubGlobal('fetch', () => new Promise((resolve) => { release = resolve; }));
    const { main, user, onChange } = show(fixture);
    expect(within(main).queryByRole('progressbar')).toBeNull();
    await user.click(main);
    await waitFor(() => expect(within(main).getByRole('progressbar')).toBeTruthy());
    expect(main.disabled).toBe(true);
    release(new Response(JSON.stringify({ ...fixture, status: 'QUEUED' })));
    await waitFor(() => expect(within(main).queryByRole('progressbar')).toBeNull());
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ status: 'QUEUED' }));
  });

  it('a refused change shows the error and reports nothing', async () => {
    serve(fixture, () => refused('REPAIR_NOT_FOUND'));
    const { main, user, onChange } = show(fixture);
    await user.click(main);
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Une erreur est survenue', 'err'));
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
