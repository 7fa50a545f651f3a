import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { refused, stubApi } from './support/fakeApi.js';
import { RepairDrawer } from '../../src/repairs/drawer/RepairDrawer.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { notify } from '../../src/widgets/notify.jsx';
import { printDepositTicket } from '../../src/repairs/print/depositTicket.js';
import { printPickupReceipt } from '../../src/repairs/print/pickupReceipt.js';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));
vi.mock('../../src/repairs/print/depositTicket.js', () => ({ printDepositTicket: vi.fn() }));
vi.mock('../../src/repairs/print/pickupReceipt.js', () => ({ printPickupReceipt: vi.fn() }));

const ID = fixture.id;
const repairWith = (changes = {}) => ({ ...structuredClone(fixture), ...changes });
const fullyPaid = repairWith({ price: 5000, amountPaid: 5000, balance: 0, paymentStatus: 'PAID' });
// A fake API. GET of the repair answers `repair`, the shop profile lists
// `technicians`; `answer(method, path, body)` may give [status, reply] for
// any call, else the call succeeds with `repair`.
function serve(repair, { answer = () => undefined, technicians = [], profile = {} } = {}) {
  const calls = stubApi((method, path, body) => {
    const result = answer(method, path, body);
    if (!result && path === '/store/profile') return [200, { technicians, deviceModels: [], issuePresets: [], ...profile }];
    return result ?? [200, repair];
  });
  const actions = () => calls.filter((c) => !(c.method === 'GET'));
  return { calls, actions };
}

function open(props = {}) {
  const onChange = vi.fn();
  const onClose = vi.fn();
  const onDeleted = vi.fn();
  const user = userEvent.setup();
  const view = (id) => (
    <StatusContext.Provider value={{ status: { storeName: 'Atelier Amine' }, reloadStatus: () => {} }}>
      <RepairDrawer id={id} onClose={onClose} onChange={onChange} onDeleted={onDeleted} {...props} />
    </StatusContext.Provider>
  );
  const utils = render(view(ID));
  return { onChange, onClose, onDeleted, user, reopen: (id) => utils.rerender(view(id)) };
}

const loaded = () => screen.findByTestId('finance-card');
const tile = (name) => screen.getByTestId(name).textContent;
const field = (name) => document.querySelector(`[name="${name}"]`);
const editDetails = (user) => user.click(within(screen.getByTestId('details-card')).getByRole('button', { name: 'Modifier' }));

describe('RepairDrawer', () => {
  beforeEach(() => {
    vi.mocked(notify).mockClear();
    vi.mocked(printDepositTicket).mockClear();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('loads the repair each time it opens, with a spinner until it arrives', async () => {
    const { calls } = serve(fixture);
    const { reopen } = open();
    expect(screen.getByRole('progressbar')).toBeTruthy();
    expect(screen.getByTestId('drawer-model').textContent).toBe('…');
    await loaded();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(screen.getByTestId('drawer-model').textContent).toBe('iPhone 11');
    expect(screen.getByText('#TR-0001')).toBeTruthy();
    reopen(null);
    expect(screen.queryByRole('dialog')).toBeNull();
    reopen(ID);
    await loaded();
    expect(calls.filter((c) => c.path === `/repairs/${ID}`).map((c) => c.method)).toEqual(['GET', 'GET']);
  });

  it('a failed load shows the error', async () => {
    serve(fixture, { answer: () => [404, { message: 'NOT_FOUND', statusCode: 404 }] });
    open();
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Élément introuvable.', 'err'));
    expect(screen.queryByTestId('finance-card')).toBeNull();
  });

  it('shows the details and prints with the remembered shop name', async () => {
    serve(repairWith({ customer: { id: ID, name: null, phone: '0551234567' }, technicianName: null }));
    const { user } = open();
    await loaded();
    const details = screen.getByTestId('details-card');
    expect(within(details).getByText('Écran cassé  +  Batterie', { normalizer: (s) => s })).toBeTruthy();
    expect(within(details).getByText('Client anonyme')).toBeTruthy();
    expect(within(details).getByRole('link', { name: 'Appeler' })).toBeTruthy();
    expect(within(details).getByText('Atelier Amine')).toBeTruthy();
    await user.click(within(details).getByRole('button', { name: 'Imprimer le ticket' }));
    expect(printDepositTicket).toHaveBeenCalledWith(expect.objectContaining({ id: ID }), 'Atelier Amine', 'fr', { showQuote: true, shopWarrantyDays: 0, trackingAddress: '' });
  });

  it.each([
    [{ showQuoteToCustomer: true }, true],
    [{ showQuoteToCustomer: false }, false],
    [{}, true],
  ])('the shop profile %j prints the ticket with showQuote %s', async (profile, showQuote) => {
    const { calls } = serve(fixture, { profile });
    const { user } = open();
    await loaded();
    await waitFor(() => expect(calls.some((c) => c.path === '/store/profile')).toBe(true));
    const button = screen.getByRole('button', { name: 'Imprimer le ticket' });
    await waitFor(async () => {
      vi.mocked(printDepositTicket).mockClear();
      await user.click(button);
      expect(printDepositTicket).toHaveBeenCalledWith(expect.anything(), 'Atelier Amine', 'fr', { showQuote, shopWarrantyDays: 0, trackingAddress: '' });
    });
  });

  it.each(['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED', 'NOT_REPAIRED'])(
    'a repair in %s offers no pickup receipt',
    async (status) => {
      serve(repairWith({ status }));
      open();
      await loaded();
      expect(screen.getByRole('button', { name: 'Imprimer le ticket' })).toBeTruthy();
      expect(screen.queryByRole('button', { name: 'Imprimer le reçu' })).toBeNull();
    },
  );

  it('a picked-up repair prints its pickup receipt with the remembered shop name', async () => {
    vi.mocked(printPickupReceipt).mockClear();
    serve(repairWith({ status: 'PICKED_UP' }));
    const { user } = open();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Imprimer le reçu' }));
    expect(printPickupReceipt).toHaveBeenCalledWith(expect.objectContaining({ id: ID, status: 'PICKED_UP' }), 'Atelier Amine', 'fr');
    expect(printDepositTicket).not.toHaveBeenCalled();
  });

  it.each([
    ['connected, with a code', { connected: true }, 'K7QM4XPA2RT8WZC3NHJE5', 'https://cloud.example.dz/s/K7QM4XPA2RT8WZC3NHJE5'],
    ['connected, a repair without a code', { connected: true }, '', ''],
    ['not connected', { connected: false }, 'K7QM4XPA2RT8WZC3NHJE5', ''],
    ['the account unreadable', null, 'K7QM4XPA2RT8WZC3NHJE5', ''],
  ])('%s: the ticket prints with the tracking address %j', async (_, account, trackingCode, address) => {
    const { calls } = serve(repairWith({ trackingCode }), {
      answer: (m, path) => {
        if (path !== '/cloud') return undefined;
        return account ? [200, { address: 'https://cloud.example.dz/', shop: 'Atelier', pending: 0, fromEnvironment: false, ...account }] : [500, { message: 'ERROR' }];
      },
    });
    const { user } = open();
    await loaded();
    await waitFor(() => expect(calls.some((c) => c.path === '/cloud')).toBe(true));
    const button = screen.getByRole('button', { name: 'Imprimer le ticket' });
    await waitFor(async () => {
      vi.mocked(printDepositTicket).mockClear();
      await user.click(button);
      expect(printDepositTicket).toHaveBeenCalledWith(expect.anything(), 'Atelier Amine', 'fr', { showQuote: true, shopWarrantyDays: 0, trackingAddress: address });
    });
  });

  it("prints with the repair's own shop name when it has one", async () => {
    serve(repairWith({ store: { id: 'local', name: 'Phone Fix', phone: '' } }));
    const { user } = open();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Imprimer le ticket' }));
    expect(printDepositTicket).toHaveBeenCalledWith(expect.anything(), 'Phone Fix', 'fr', { showQuote: true, shopWarrantyDays: 0, trackingAddress: '' });
  });

  it('an edit that empties the price sends null and then shows no billed price', async () => {
    const { actions } = serve(fixture, {
      answer: (m) => (m === 'PATCH' ? [200, repairWith({ price: null, margin: null, balance: 0 })] : undefined),
    });
    const { user, onChange } = open();
    await loaded();
    expect(tile('billed-tile')).toContain('8\u00A0500 DA');
    await editDetails(user);
    expect(field('price').value).toBe('8500');
    await user.clear(field('price'));
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(actions()).toHaveLength(1));
    expect(actions()[0]).toEqual({
      method: 'PATCH',
      path: `/repairs/${ID}`,
      body: {
        deviceModel: 'iPhone 11',
        issue: 'Écran cassé',
        issue2: 'Batterie',
        issue3: '',
        customerName: 'Amine',
        customerPhone: '0551234567',
        notes: '',
        technicianName: 'Karim',
        price: null,
        imei: '',
        condition: [],
        conditionNote: '',
        warrantyDays: null,
      },
    });
    await waitFor(() => expect(tile('billed-tile')).toBe('Prix facturé—'));
    expect(notify).toHaveBeenCalledWith('Modifications enregistrées');
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ price: null }));
    expect(field('price')).toBeNull();
  });

  it.each([
    ['  Yacine  ', '1 250,6', { technicianName: 'Yacine', price: 1251 }],
    ['', '9000', { price: 9000 }],
    ['   ', '0', { price: 0 }],
  ])('the technician %j and the price %j are sent as %j', async (technician, price, want) => {
    const { actions } = serve(fixture);
    const { user } = open();
    await loaded();
    await editDetails(user);
    expect(field('technicianName').maxLength).toBe(40);
    expect(field('technicianName').placeholder).toBe('Nom du réparateur');
    await user.clear(field('technicianName'));
    if (technician) await user.type(field('technicianName'), technician);
    await user.clear(field('price'));
    await user.type(field('price'), price);
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(actions()).toHaveLength(1));
    const { body } = actions()[0];
    expect(body.technicianName).toBe(want.technicianName);
    expect('technicianName' in body).toBe('technicianName' in want);
    expect(body.price).toBe(want.price);
  });

  it('refuses a mistyped price instead of removing it', async () => {
    const { actions } = serve(fixture);
    const { user } = open();
    await loaded();
    await editDetails(user);
    await user.clear(field('price'));
    await user.type(field('price'), '8500DA');
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await new Promise((r) => setTimeout(r, 20));
    expect(actions()).toHaveLength(0);
    expect(field('price').getAttribute('aria-invalid')).toBe('true');
  });

  it("offers the shop's technicians as toggles and cancel returns to the view", async () => {
    const { actions } = serve(fixture, { technicians: ['Karim', 'Yacine'] });
    const { user } = open();
    await loaded();
    await editDetails(user);
    const karim = await screen.findByRole('button', { name: 'Karim' });
    expect(karim.getAttribute('aria-pressed')).toBe('true');
    await user.click(screen.getByRole('button', { name: 'Yacine' }));
    expect(karim.getAttribute('aria-pressed')).toBe('false');
    await user.click(screen.getByRole('button', { name: 'Annuler' }));
    expect(field('deviceModel')).toBeNull();
    await editDetails(user);
    await user.click(await screen.findByRole('button', { name: 'Yacine' }));
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(actions()).toHaveLength(1));
    expect(actions()[0].body.technicianName).toBe('Yacine');
  });

  it.each([
    ['partly paid', fixture, { locked: false, editPaid: true, payBalance: true, partialTip: true }],
    ['fully paid with a price', fullyPaid, { locked: true, editPaid: false, payBalance: false, partialTip: false }],
    ['paid without a price', repairWith({ price: null, balance: 0, margin: null, paymentStatus: 'PAID' }),
      { locked: false, editPaid: false, payBalance: false, partialTip: false, form: true }],
    ['unpaid without a price', repairWith({ price: null, amountPaid: 0, balance: 0, payments: [], paymentStatus: 'UNPAID' }),
      { locked: false, editPaid: true, payBalance: false, partialTip: false }],
  ])('%s: lock notice, payment form and paid edit link', async (_, repair, want) => {
    serve(repair);
    open();
    await loaded();
    const finance = screen.getByTestId('finance-card');
    expect(Boolean(within(finance).queryByTestId('payment-locked'))).toBe(want.locked);
    expect(Boolean(within(finance).queryByTestId('payment-form'))).toBe(!want.locked);
    expect(Boolean(field('paymentAmount'))).toBe(!want.locked);
    expect(Boolean(within(screen.getByTestId('paid-tile')).queryByRole('button', { name: 'Modifier' }))).toBe(want.editPaid);
    expect(Boolean(within(finance).queryByRole('button', { name: 'Encaisser le solde' }))).toBe(want.payBalance);
    expect(Boolean(within(finance).queryByRole('img', { name: 'Paiement partiel' }))).toBe(want.partialTip);
    expect(within(finance).getByTestId('payment-status').textContent).toBe(
      { PAID: 'Payé', PARTIAL: 'Partiel', UNPAID: 'Non payé' }[repair.paymentStatus],
    );
  });

  it('shows the money tiles, the margin red when negative', async () => {
    serve(repairWith({ margin: -1200, totalCost: 3800 }));
    open();
    await loaded();
    expect(tile('cost-tile')).toBe('Coût3\u00A0800 DA');
    expect(screen.getByTestId('margin-tile').querySelector('.text-red-600').textContent).toBe('-1\u00A0200 DA');
    expect(tile('remaining-tile')).toContain('6\u00A0500 DA');
    expect(screen.getAllByTestId('cost-row')[0].textContent).toContain('Écran OLED · Pièce');
    expect(screen.getAllByTestId('payment-row')[0].textContent).toContain('Espèces');
    expect(screen.getAllByTestId('payment-row')[0].textContent).toContain('+2\u00A0000 DA');
  });

  it.each([
    ['OTHER', 'Transport', '1 250,6', { type: 'OTHER', label: 'Transport', amount: 1251 }],
    ['PART', '  ', '300', { type: 'PART', amount: 300 }],
  ])('adding a cost of type %s sends {type, label, amount} and resets the form', async (type, label, amount, body) => {
    const { actions } = serve(fixture);
    const { user, onChange } = open();
    await loaded();
    expect(field('costType').value).toBe('PART');
    await user.selectOptions(field('costType'), type);
    await user.type(field('costLabel'), label);
    await user.type(field('costAmount'), amount);
    await user.click(screen.getByRole('button', { name: 'Coûts +' }));
    await waitFor(() => expect(actions()).toHaveLength(1));
    expect(actions()[0]).toStrictEqual({ method: 'POST', path: `/repairs/${ID}/costs`, body });
    await waitFor(() => expect(field('costAmount').value).toBe(''));
    expect(field('costLabel').value).toBe('');
    expect(field('costType').value).toBe('PART');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['costAmount', 'Coûts +'],
    ['paymentAmount', 'Encaisser'],
  ])('nothing is sent while %s holds no amount', async (name, button) => {
    const { actions } = serve(fixture);
    const { user } = open();
    await loaded();
    await user.click(screen.getByRole('button', { name: button }));
    await user.type(field(name), 'abc');
    await user.click(screen.getByRole('button', { name: button }));
    expect(actions()).toEqual([]);
  });

  it.each([
    ['removing a cost', () => screen.getAllByTestId('cost-row')[0], 'DELETE', `/costs/${fixture.costs[0].id}`],
    ['removing a payment', () => screen.getAllByTestId('payment-row')[0], 'DELETE', `/payments/${fixture.payments[0].id}`],
  ])('%s', async (_, row, method, suffix) => {
    const { actions } = serve(fixture);
    const { user } = open();
    await loaded();
    await user.click(within(row()).getByRole('button', { name: /^Supprimer — / }));
    await waitFor(() => expect(actions()).toHaveLength(1));
    expect(actions()[0]).toEqual({ method, path: `/repairs/${ID}${suffix}`, body: undefined });
  });

  it('adds a payment, empties the field and shows the returned copy; pays the balance', async () => {
    const after = repairWith({ amountPaid: 2500, balance: 6000 });
    const { actions } = serve(fixture, { answer: (m, path) => (path.endsWith('/payments') ? [200, after] : undefined) });
    const { user, onChange } = open();
    await loaded();
    await user.type(field('paymentAmount'), '500');
    await user.click(screen.getByRole('button', { name: 'Encaisser' }));
    await waitFor(() => expect(tile('paid-tile')).toContain('2\u00A0500 DA'));
    expect(actions()[0]).toEqual({ method: 'POST', path: `/repairs/${ID}/payments`, body: { amount: 500 } });
    expect(field('paymentAmount').value).toBe('');
    expect(onChange).toHaveBeenLastCalledWith(after);
    await user.click(screen.getByRole('button', { name: 'Encaisser le solde' }));
    await waitFor(() => expect(actions()).toHaveLength(2));
    expect(actions()[1]).toEqual({ method: 'POST', path: `/repairs/${ID}/pay-balance`, body: undefined });
  });

  it('edits the amount paid from the tile, prefilled, and cancel keeps it', async () => {
    const { actions } = serve(fixture, { answer: (m, path) => (path.endsWith('/paid') ? [200, repairWith({ amountPaid: 3000 })] : undefined) });
    const { user } = open();
    await loaded();
    const paid = () => screen.getByTestId('paid-tile');
    await user.click(within(paid()).getByRole('button', { name: 'Modifier' }));
    expect(field('paidAmount').value).toBe('2000');
    await user.click(within(paid()).getByRole('button', { name: 'Annuler' }));
    expect(field('paidAmount')).toBeNull();
    expect(actions()).toEqual([]);
    await user.click(within(paid()).getByRole('button', { name: 'Modifier' }));
    await user.clear(field('paidAmount'));
    await user.type(field('paidAmount'), '3 000');
    await user.click(within(paid()).getByRole('button', { name: 'Confirmer' }));
    await waitFor(() => expect(field('paidAmount')).toBeNull());
    expect(actions()[0]).toEqual({ method: 'POST', path: `/repairs/${ID}/paid`, body: { paid: 3000 } });
    expect(paid().textContent).toContain('3\u00A0000 DA');
  });

  it('a refused action shows the error and keeps the shown copy and the typed amount', async () => {
    serve(fixture, { answer: (m) => (m === 'POST' ? refused('PAYMENT_LOCKED') : undefined) });
    const { user, onChange } = open();
    await loaded();
    await user.type(field('paymentAmount'), '500');
    await user.click(screen.getByRole('button', { name: 'Encaisser' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Dossier entièrement payé : plus aucune modification possible.', 'err'));
    expect(tile('paid-tile')).toContain('2\u00A0000 DA');
    expect(field('paymentAmount').value).toBe('500');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('a refused edit stays in the edit form', async () => {
    serve(fixture, { answer: (m) => (m === 'PATCH' ? refused('INVALID_TECHNICIAN') : undefined) });
    const { user } = open();
    await loaded();
    await editDetails(user);
    await user.clear(field('deviceModel'));
    await user.type(field('deviceModel'), 'iPhone 15');
    await user.click(screen.getByRole('button', { name: 'Enregistrer' }));
    await waitFor(() => expect(notify).toHaveBeenCalledWith('Ce réparateur ne fait pas partie du magasin.', 'err'));
    expect(field('deviceModel').value).toBe('iPhone 15');
    expect(screen.getByTestId('drawer-model').textContent).toBe('iPhone 11');
  });

  it('deletes after the confirmation and reports the deleted id, not a change', async () => {
    const confirm = vi.fn(() => true);
    vi.stubGlobal('confirm', confirm);
    const { actions } = serve(fixture, { answer: (m) => (m === 'DELETE' ? [200, { ok: true }] : undefined) });
    const { user, onChange, onClose, onDeleted } = open();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Supprimer' }));
    expect(confirm).toHaveBeenCalledWith('Supprimer définitivement ce dossier ?');
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(actions()).toEqual([{ method: 'DELETE', path: `/repairs/${ID}`, body: undefined }]);
    expect(notify).toHaveBeenCalledWith('Dossier supprimé');
    expect(onDeleted).toHaveBeenCalledWith(ID);
    expect(onDeleted.mock.invocationCallOrder[0]).toBeLessThan(onClose.mock.invocationCallOrder[0]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it.each([
    ['declined', false, null, 0],
    ['refused', true, refused('REPAIR_NOT_FOUND'), 1],
  ])('a %s deletion keeps the drawer open and reports nothing', async (_, yes, reply, sent) => {
    vi.stubGlobal('confirm', () => yes);
    const { actions } = serve(fixture, { answer: (m) => (m === 'DELETE' ? reply : undefined) });
    const { user, onChange, onClose, onDeleted } = open();
    await loaded();
    await user.click(screen.getByRole('button', { name: 'Supprimer' }));
    await waitFor(() => expect(actions()).toHaveLength(sent));
    if (sent) await waitFor(() => expect(notify).toHaveBeenCalledWith("Ce dossier de réparation n'existe plus : il a peut-être été supprimé.", 'err'));
    expect(onChange).not.toHaveBeenCalled();
    expect(onDeleted).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('a status change from its control replaces the shown copy; the reason shows in red', async () => {
    const notRepaired = repairWith({ status: 'NOT_REPAIRED', notRepairedReason: 'Carte mère HS' });
    serve(fixture, { answer: (m, path) => (path.endsWith('/status') ? [200, notRepaired] : undefined) });
    const { user, onChange } = open();
    await loaded();
    const card = screen.getByTestId('status-card');
    expect(within(card).queryByTestId('not-repaired-reason')).toBeNull();
    await user.click(within(card).getByRole('button', { name: 'Changer le statut' }));
    await user.click(screen.getByRole('menuitem', { name: 'Non réparé' }));
    await user.type(screen.getByLabelText('Raison (facultative)'), 'Carte mère HS');
    await user.click(screen.getByRole('button', { name: 'Confirmer' }));
    await waitFor(() => expect(within(card).getByTestId('not-repaired-reason').textContent).toBe('Carte mère HS'));
    expect(within(card).getByText('Non réparé').closest('[data-status]').dataset.status).toBe('NOT_REPAIRED');
    expect(onChange).toHaveBeenCalledWith(notRepaired);
  });

  it('lists the history in the order received', async () => {
    serve(repairWith({
      history: [
        { id: 'h1', toStatus: 'DEPOSITED', createdAt: '2026-12-21T12:42:10Z' },
        { id: 'h2', toStatus: 'NOT_REPAIRED', createdAt: '2026-12-22T09:00:00Z', note: 'Carte mère HS' },
      ],
    }));
    open();
    await loaded();
    const items = within(screen.getByTestId('history-card')).getAllByRole('listitem');
    expect(items.map((li) => li.textContent)).toEqual([
      'Téléphone déposé21/12/2026 13:42',
      'Non réparé22/12/2026 10:00Carte mère HS',
    ]);
  });

  describe('edits typed in the details form', () => {
    const ways = [
      ['Escape', (user) => user.keyboard('{Escape}')],
      ['the cross', (user) => user.click(screen.getAllByRole('button', { name: 'Fermer' })[0])],
      ['a press outside', async () => { fireEvent.mouseDown(screen.getByRole('dialog').parentElement); }],
    ];

    it.each(ways)('are kept when %s is answered "keep editing", and the panel stays', async (_, act) => {
      serve(fixture);
      const { onClose, user } = open();
      await loaded();
      await editDetails(user);
      await user.clear(field('deviceModel'));
      await user.type(field('deviceModel'), 'Pixel 9');
      await act(user);
      const question = screen.getByRole('alertdialog');
      expect(question.textContent).toContain('Abandonner les modifications ?');
      await user.click(within(question).getByText('Continuer la saisie'));
      expect(field('deviceModel').value).toBe('Pixel 9');
      expect(onClose).not.toHaveBeenCalled();
      await act(user);
      await user.click(within(screen.getByRole('alertdialog')).getByText('Abandonner'));
      expect(onClose).toHaveBeenCalledTimes(1);
    });

    it.each(ways)('are not asked about by %s while the form is as it opened', async (_, act) => {
      serve(fixture);
      const { onClose, user } = open();
      await loaded();
      await editDetails(user);
      await act(user);
      expect(screen.queryByRole('alertdialog')).toBeNull();
      expect(onClose).toHaveBeenCalledTimes(1);
    });
  });
});
