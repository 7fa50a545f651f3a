import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { todayInShop } from '../../src/lib/format.js';
import { downloadCsv } from '../../src/lib/csv.js';
import { RepairList } from '../../src/repairs/list/RepairList.jsx';
import { Toaster } from '../../src/widgets/notify.jsx';
import { SCAN_GAP_MS } from '../../src/widgets/keyBurst.js';
import { stubApi } from './support/fakeApi.js';
import { passes, startClock } from './support/clock.js';

// Every repair the drawer was asked to show, in order.
const drawerIds = vi.hoisted(() => []);

vi.mock('../../src/lib/csv.js', async (importOriginal) => ({ ...(await importOriginal()), downloadCsv: vi.fn(), csvText: vi.fn() }));

// The control does not stop the press itself here: the row's actions cell must.
vi.mock('../../src/repairs/controls/StatusControl.jsx', () => ({
  StatusControl: ({ repair, onChange }) => (
    <button type="button" data-testid="status-control" onClick={() => onChange({ ...repair, status: 'COMPLETED' })}>
      next
    </button>
  ),
}));

vi.mock('../../src/repairs/drawer/RepairDrawer.jsx', () => ({
  RepairDrawer: ({ id, onChange, onDeleted }) => (id && drawerIds.at(-1) !== id && drawerIds.push(id), id ? (
    <div data-testid="drawer" data-id={id}>
      <button type="button" onClick={() => onChange({ id, price: 9900 })}>patch</button>
      <button type="button" onClick={() => onDeleted(id)}>remove</button>
    </div>
  ) : null),
}));

vi.mock('../../src/repairs/intake/IntakeDialog.jsx', () => ({
  IntakeDialog: ({ open, onCreated }) => (open ? (
    <div data-testid="intake"><button type="button" onClick={() => onCreated({ id: 'new' })}>created</button></div>
  ) : null),
}));

const summary = { count: 0, revenue: 0, collected: 0, costs: 0, partsCost: 0, margin: 0 };
const item = (i) => ({ ...fixture, id: `r${i}`, reference: `TR-${String(i).padStart(4, '0')}` });

// A server holding `total` matches; the reply cuts the asked page out of them.
// A lookup by reference is kept as its one parameter, `reference`.
const BY_REFERENCE = '/repairs/by-reference/';
function stubServer({ total = 3, technicians = ['Karim', 'Nadia'], items, replySummary = summary, fail } = {}) {
  const calls = [];
  stubApi((method, path) => {
    const u = new URL(path, 'http://local');
    if (u.pathname === '/store/profile') return [200, { technicians }];
    const reference = u.pathname.startsWith(BY_REFERENCE) ? decodeURIComponent(u.pathname.slice(BY_REFERENCE.length)) : null;
    const asked = reference === null ? u.searchParams : new URLSearchParams({ reference });
    calls.push(asked);
    if (fail?.(asked)) return [500, { statusCode: 500, message: 'ERROR' }];
    const all = items ?? Array.from({ length: total }, (_, i) => item(i + 1));
    if (reference !== null) {
      const hit = all.find((r) => r.reference.toLowerCase() === reference.toLowerCase());
      return hit ? [200, hit] : [404, { statusCode: 404, message: 'REPAIR_NOT_FOUND' }];
    }
    const page = Number(u.searchParams.get('page') ?? 1);
    const size = Number(u.searchParams.get('pageSize') ?? 25);
    return [200, {
      items: all.slice((page - 1) * size, page * size), total: all.length, page, pageSize: size, summary: replySummary,
    }];
  });
  return calls;
}

const last = (calls) => Object.fromEntries(calls.at(-1));
const spaced = (el) => el.textContent.replace(/\s+/g, ' ').trim();
const rows = () => screen.queryAllByTestId('repair-row');

// A person's keys, slower than a barcode scanner's (which opens a repair by
// itself, see the scan tests).
const byHand = { delay: SCAN_GAP_MS * 2 };

async function showList(options, props = {}, typing = {}) {
  const calls = stubServer(options);
  const user = userEvent.setup(typing);
  render(<RepairList {...props} />);
  await waitFor(() => expect(rows().length).toBeGreaterThan(0));
  return { calls, user };
}

describe('RepairList', () => {
  beforeEach(() => {
    vi.mocked(downloadCsv).mockClear();
    drawerIds.length = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('asks the first page of this week with 25 per page', async () => {
    const { calls } = await showList();
    expect(last(calls)).toEqual({ period: 'week', filter: 'all', page: '1', pageSize: '25' });
    expect(screen.getByRole('button', { name: 'Cette semaine' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('26 matches give two pages; a filter change goes back to page 1', async () => {
    const { calls, user } = await showList({ total: 26 });
    expect(rows()).toHaveLength(25);
    expect(spaced(screen.getByTestId('pager-text'))).toBe('Page 1 sur 2 · 26');
    await user.click(screen.getByRole('button', { name: 'Suivant' }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(last(calls).page).toBe('2');
    await user.click(screen.getByRole('button', { name: /Réparés/ }));
    await waitFor(() => expect(last(calls)).toMatchObject({ filter: 'repaired', page: '1' }));
    expect(calls.filter((c) => c.get('filter') === 'repaired').map((c) => c.get('page'))).toEqual(['1']);
  });

  it.each([
    ['a period chip', async (user) => user.click(screen.getByRole('button', { name: 'Ce mois' })), { period: 'month' }],
    ['a technician chip', async (user) => user.click(screen.getByRole('button', { name: 'Karim' })), { technician: 'Karim' }],
    ['the custom period', async (user) => user.click(screen.getByRole('button', { name: 'Période personnalisée' })), { period: 'custom' }],
    ['the search text', async (user) => user.type(screen.getByRole('searchbox'), 'ip'), { q: 'ip' }],
    ['going back to the first filter', async (user) => {
      await user.click(screen.getByRole('button', { name: /Réparés/ }));
      await user.click(screen.getByRole('button', { name: 'Tous' }));
    }, { filter: 'all' }],
  ])('%s on page 2 asks page 1', async (_, act, want) => {
    startClock();
    const { calls, user } = await showList({ total: 30 });
    await user.click(screen.getByRole('button', { name: 'Suivant' }));
    await waitFor(() => expect(last(calls).page).toBe('2'));
    const before = calls.length;
    await act(user);
    await waitFor(() => expect(last(calls)).toMatchObject({ ...want, page: '1' }));
    // Past the search's pause: a late request would be sent by now.
    await passes(350);
    expect(calls.slice(before).every((c) => c.get('page') === '1')).toBe(true);
  });

  it('debounces the search: one request after quick typing', async () => {
    startClock();
    const { calls, user } = await showList();
    expect(screen.getByRole('searchbox').name).toBe('q');
    expect(screen.getByRole('searchbox').placeholder).toBe('Rechercher…');
    const before = calls.length;
    await user.type(screen.getByRole('searchbox'), 'iph');
    await waitFor(() => expect(calls.length).toBe(before + 1));
    await passes(400);
    expect(calls.slice(before).map((c) => c.get('q'))).toEqual(['iph']);
  });

  it('a custom period starts on today for both days and sends them', async () => {
    const { calls, user } = await showList();
    expect(screen.queryByLabelText('from')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Période personnalisée' }));
    const today = todayInShop();
    expect(screen.getByLabelText('from').value).toBe(today);
    expect(screen.getByLabelText('to').value).toBe(today);
    expect(screen.getByLabelText('to').max).toBe(today);
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'custom', from: today, to: today }));
  });

  it('a custom range of more than 366 days is said, not sent, and cannot be exported', async () => {
    const { calls, user } = await showList();
    await user.click(screen.getByRole('button', { name: 'Période personnalisée' }));
    const today = todayInShop();
    const daysBefore = (n) => new Date(Date.parse(`${today}T00:00:00Z`) - n * 86400000).toISOString().slice(0, 10);
    fireEvent.change(screen.getByLabelText('from'), { target: { value: daysBefore(366) } });
    expect((await screen.findByTestId('period-error')).textContent).toBe('Période trop longue : 366 jours au maximum.');
    expect(screen.getByTestId('export').disabled).toBe(true);
    expect(rows()).toEqual([]);
    fireEvent.change(screen.getByLabelText('from'), { target: { value: daysBefore(365) } });
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'custom', from: daysBefore(365), to: today }));
    expect(screen.queryByTestId('period-error')).toBeNull();
    expect(screen.getByTestId('export').disabled).toBe(false);
    expect(calls.map((c) => c.get('from'))).not.toContain(daysBefore(366));
  });

  it('technician chips follow the filters, the empty choice first', async () => {
    const { calls, user } = await showList();
    await waitFor(() => screen.getByRole('button', { name: 'Karim' }));
    const chips = screen.getAllByRole('button').filter((b) => b.hasAttribute('aria-pressed')).map((b) => b.textContent);
    expect(chips.slice(-3)).toEqual(['Tous les réparateurs', 'Karim', 'Nadia']);
    expect(screen.getByRole('button', { name: 'Tous les réparateurs' }).getAttribute('aria-pressed')).toBe('true');
    await user.click(screen.getByRole('button', { name: 'Nadia' }));
    await waitFor(() => expect(last(calls).technician).toBe('Nadia'));
    expect(screen.getByRole('button', { name: 'Nadia' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('shows no technician chips when the shop lists none', async () => {
    await showList({ technicians: [] });
    expect(screen.queryByRole('button', { name: 'Tous les réparateurs' })).toBeNull();
  });

  it('fills the cells and the summary', async () => {
    const open = { ...fixture, id: 'a', margin: 4700, status: 'IN_PROGRESS' };
    const lost = {
      ...fixture, id: 'b', status: 'NOT_REPAIRED', margin: -500, customer: { id: 'b', name: null, phone: null },
      parts: null, totalCost: 0, amountPaid: 0, balance: 0, paymentStatus: 'UNPAID',
    };
    await showList({ items: [open, lost], replySummary: { ...summary, count: 2, costs: 4300, revenue: 0, margin: -500 } });
    const [a, b] = rows().map((r) => [...r.querySelectorAll('td')]);
    expect(spaced(a[0])).toBe('#TR-0001');
    expect(spaced(a[2])).toBe('0551 23 45 67');
    expect(a[2].querySelector('a[href="tel:0551234567"]')).not.toBeNull();
    expect(spaced(a[9])).toBe('2 000 DA');
    expect(a[10].querySelector('[aria-label="Paiement partiel"]')).not.toBeNull();
    expect(spaced(a[10])).toBe('6 500 DA');
    expect(a[11].querySelector('.text-slate-400').textContent.replace(/\s/g, ' ')).toBe('4 700 DA');
    expect([2, 3, 6, 8, 9, 10].map((i) => spaced(b[i]))).toEqual(['—', '—', '—', '—', '—', '—']);
    expect(b[11].querySelector('.text-red-600')).not.toBeNull();
    expect(spaced(b[12])).toBe('Non réparé');
    const strip = screen.getByTestId('summary');
    const cells = [...strip.children].map((c) => [...c.children].map(spaced));
    expect(cells).toEqual([['Téléphones', '2'], ['Coût total', '4 300 DA'], ['Revenus', '0 DA'], ['Bénéfice', '-500 DA']]);
    expect(strip.children[2].querySelector('.text-brand')).not.toBeNull();
    expect(strip.children[3].querySelector('.text-red-600')).not.toBeNull();
  });

  it('an empty result says there is no data', async () => {
    stubServer({ total: 0 });
    render(<RepairList />);
    await waitFor(() => screen.getByText('Aucune donnée pour cette période'));
    expect(screen.queryByTestId('pager-text')).toBeNull();
  });

  it('a row opens the drawer but its status control does not, and patches the row', async () => {
    const { calls, user } = await showList({ total: 2 });
    const before = calls.length;
    const row = rows()[0];
    await user.click(within(row).getByTestId('status-control'));
    expect(screen.queryByTestId('drawer')).toBeNull();
    expect(within(rows()[0]).getByText('Terminé')).toBeTruthy();
    expect(calls.length).toBe(before);
    await user.click(rows()[1]);
    expect(screen.getByTestId('drawer').dataset.id).toBe('r2');
    await user.click(screen.getByText('patch'));
    expect(spaced(rows()[1].querySelectorAll('td')[7])).toBe('9 900 DA');
    expect(calls.length).toBe(before);
    await user.click(screen.getByText('remove'));
    await waitFor(() => expect(calls.length).toBe(before + 1));
  });

  it('a new repair reloads; the button is left out when not wanted', async () => {
    const { calls, user } = await showList();
    const before = calls.length;
    await user.click(screen.getByRole('button', { name: 'Nouvelle réparation' }));
    await user.click(screen.getByText('created'));
    await waitFor(() => expect(calls.length).toBe(before + 1));
  });

  it('the dashboard form: today, no new-repair button', async () => {
    const { calls } = await showList({}, { defaultPeriod: 'today', showNewButton: false });
    expect(last(calls).period).toBe('today');
    expect(screen.queryByRole('button', { name: 'Nouvelle réparation' })).toBeNull();
  });

  const pressed = (name) => screen.getByRole('button', { name }).getAttribute('aria-pressed');
  const allPeriodsNote = () => screen.queryByTestId('search-all-periods');

  it.each([
    ['week', 'Cette semaine'],
    ['today', "Aujourd'hui"],
    ['month', 'Ce mois'],
  ])('a search from %j looks through every period, and the period comes back when the box is emptied', async (defaultPeriod, chip) => {
    const { calls, user } = await showList({}, { defaultPeriod });
    expect(pressed(chip)).toBe('true');
    expect(allPeriodsNote()).toBeNull();
    await user.type(screen.getByRole('searchbox'), 'Amine');
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'all', q: 'Amine', page: '1' }));
    expect(pressed(chip)).toBe('false');
    expect(pressed('Tout')).toBe('true');
    expect(allPeriodsNote().textContent).toBe('Recherche dans toutes les périodes');
    await user.clear(screen.getByRole('searchbox'));
    await waitFor(() => expect(last(calls)).toEqual({ period: defaultPeriod, filter: 'all', page: '1', pageSize: '25' }));
    expect(pressed(chip)).toBe('true');
    expect(pressed('Tout')).toBe('false');
    expect(allPeriodsNote()).toBeNull();
  });

  it('a period chip pressed while searching narrows that search until the box is emptied', async () => {
    const { calls, user } = await showList();
    await user.type(screen.getByRole('searchbox'), 'Amine');
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'all', q: 'Amine' }));
    await user.click(screen.getByRole('button', { name: 'Ce mois' }));
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'month', q: 'Amine' }));
    expect(pressed('Ce mois')).toBe('true');
    expect(allPeriodsNote()).toBeNull();
    await user.clear(screen.getByRole('searchbox'));
    await waitFor(() => expect(last(calls)).toEqual({ period: 'month', filter: 'all', page: '1', pageSize: '25' }));
    // The next search starts over in every period; the chosen period waits behind it.
    await user.type(screen.getByRole('searchbox'), 'Sara');
    await waitFor(() => expect(last(calls)).toMatchObject({ period: 'all', q: 'Sara' }));
    expect(allPeriodsNote()).not.toBeNull();
  });

  it('a search from a custom range hides the range inputs and sends no days', async () => {
    const { calls, user } = await showList();
    await user.click(screen.getByRole('button', { name: 'Période personnalisée' }));
    await waitFor(() => expect(last(calls).period).toBe('custom'));
    await user.type(screen.getByRole('searchbox'), 'Amine');
    await waitFor(() => expect(last(calls)).toEqual({ period: 'all', filter: 'all', q: 'Amine', page: '1', pageSize: '25' }));
    expect(screen.queryByLabelText('from')).toBeNull();
    await user.clear(screen.getByRole('searchbox'));
    await waitFor(() => expect(last(calls).period).toBe('custom'));
    expect(screen.getByLabelText('from').value).toBe(todayInShop());
  });

  it('exports a search over every period', async () => {
    const { calls, user } = await showList();
    await user.type(screen.getByRole('searchbox'), 'Amine');
    await waitFor(() => expect(last(calls).period).toBe('all'));
    await user.click(screen.getByTestId('export'));
    await waitFor(() => expect(downloadCsv).toHaveBeenCalledTimes(1));
    expect(last(calls)).toMatchObject({ period: 'all', q: 'Amine', pageSize: '200' });
    expect(vi.mocked(downloadCsv).mock.calls[0][0]).toBe(`reparations-all-${todayInShop()}.csv`);
  });

  const lookups = (calls) => calls.filter((c) => c.has('reference'));
  const listed = [item(10), item(1), item(2)].map((r) => ({ ...r, reference: r.reference.replace('TR-00', 'TR-') }));

  it.each([
    ['TR-01', 'r1'],
    ['tr-02', 'r2'],
    ['  #TR-10 ', 'r10'],
  ])('Enter on the exact reference %j opens its drawer, whatever the filters', async (typed, id) => {
    const { calls, user } = await showList({ items: listed }, {}, byHand);
    await user.click(screen.getByRole('button', { name: /Réparés/ }));
    await user.type(screen.getByRole('searchbox'), `${typed}{Enter}`);
    await waitFor(() => expect(screen.getByTestId('drawer').dataset.id).toBe(id));
    expect(drawerIds).toEqual([id]);
    expect(lookups(calls).map((c) => Object.fromEntries(c))).toEqual([{ reference: typed.trim().replace(/^#\s*/, '') }]);
  });

  it('Enter on text that is no exact reference opens nothing', async () => {
    const { calls, user } = await showList({ items: listed }, {}, byHand);
    const box = screen.getByRole('searchbox');
    await user.type(box, '{Enter}');
    expect(lookups(calls)).toHaveLength(0);
    await user.type(box, 'TR-0{Enter}');
    await waitFor(() => expect(lookups(calls)).toHaveLength(1));
    // The lookup that follows opens its repair, so the first one was answered and opened none.
    await user.clear(box);
    await user.type(box, 'TR-02{Enter}');
    await waitFor(() => expect(screen.getByTestId('drawer').dataset.id).toBe('r2'));
    expect(drawerIds).toEqual(['r2']);
  });

  it('a failed lookup says why and opens nothing', async () => {
    const { user } = await showList({ items: listed, fail: (p) => p.has('reference') }, {}, byHand);
    render(<Toaster />);
    await user.type(screen.getByRole('searchbox'), 'TR-01{Enter}');
    await waitFor(() => expect(document.body.textContent).toContain('Une erreur est survenue'));
    expect(screen.queryByTestId('drawer')).toBeNull();
  });

  it('exports the first 200 matches of the same query', async () => {
    const { calls, user } = await showList({ total: 350 });
    await user.click(screen.getByRole('button', { name: /Réparés/ }));
    await waitFor(() => expect(last(calls).filter).toBe('repaired'));
    await user.click(screen.getByTestId('export'));
    await waitFor(() => expect(downloadCsv).toHaveBeenCalledTimes(1));
    expect(last(calls)).toEqual({ period: 'week', filter: 'repaired', page: '1', pageSize: '200' });
    const [name, csvRows] = vi.mocked(downloadCsv).mock.calls[0];
    expect(name).toBe(`reparations-week-${todayInShop()}.csv`);
    expect(csvRows).toHaveLength(201);
    expect(csvRows[0][0]).toBe('Référence');
    expect(csvRows[1][0]).toBe('TR-0001');
  });

  it('a failed export downloads nothing and can be tried again', async () => {
    const { user } = await showList({ fail: (p) => p.get('pageSize') === '200' });
    await user.click(screen.getByTestId('export'));
    await waitFor(() => expect(screen.getByTestId('export').disabled).toBe(false));
    expect(downloadCsv).not.toHaveBeenCalled();
  });
});
