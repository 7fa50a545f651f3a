import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { WorkshopBoard } from '../../src/repairs/list/WorkshopBoard.jsx';
import { stubApi } from './support/fakeApi.js';

// Each control offers a press that hands the device back.
vi.mock('../../src/repairs/controls/StatusControl.jsx', () => ({
  StatusControl: ({ repair, onChange }) => (
    <button type="button" data-testid="status-control" onClick={() => onChange({ ...repair, status: 'PICKED_UP' })}>
      pickup
    </button>
  ),
}));

vi.mock('../../src/repairs/drawer/RepairDrawer.jsx', () => ({
  RepairDrawer: ({ id, onDeleted, onClose }) => (id ? (
    <div data-testid="drawer" data-id={id}>
      <button type="button" onClick={() => { onDeleted(id); onClose(); }}>remove</button>
    </div>
  ) : null),
}));

vi.mock('../../src/repairs/intake/IntakeDialog.jsx', () => ({ IntakeDialog: () => null }));

const repair = (id, status, extra = {}) => ({ ...fixture, id, reference: id.toUpperCase(), status, ...extra });

function stubServer(items, technicians = []) {
  const calls = [];
  stubApi((method, path) => {
    const u = new URL(path, 'http://local');
    if (u.pathname === '/store/profile') return [200, { technicians }];
    calls.push(Object.fromEntries(u.searchParams));
    return [200, { items, total: items.length, page: 1, pageSize: 200, summary: {} }];
  });
  return calls;
}

const column = (status) => screen.getAllByTestId('board-column').find((c) => c.dataset.status === status);
const count = (status) => within(column(status)).getByTestId('count').textContent;

describe('WorkshopBoard', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('shows the five board statuses in order with their counts, nothing else', async () => {
    const calls = stubServer([
      repair('a', 'DEPOSITED'), repair('b', 'DEPOSITED'), repair('c', 'IN_PROGRESS'),
      repair('d', 'COMPLETED'), repair('e', 'PICKED_UP'), repair('f', 'NOT_REPAIRED'),
    ]);
    render(<WorkshopBoard />);
    await waitFor(() => expect(screen.getAllByTestId('board-card')).toHaveLength(4));
    expect(calls[0]).toEqual({ period: 'all', pageSize: '200', sort: 'createdAt', dir: 'asc', filter: 'workshop' });
    expect(screen.getAllByTestId('board-column').map((c) => c.dataset.status))
      .toEqual(['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED']);
    expect(['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED'].map(count)).toEqual(['2', '0', '1', '0', '1']);
    expect(within(column('QUEUED')).getByText('—')).toBeTruthy();
    expect(within(column('DEPOSITED')).getAllByTestId('board-card').map((c) => c.dataset.id)).toEqual(['a', 'b']);
  });

  it('a card shows its repair and opens the drawer, its control does not', async () => {
    stubServer([repair('a', 'QUEUED'), repair('b', 'QUEUED', { price: null, customer: { id: 'b', name: null, phone: null }, technicianName: null })]);
    const user = userEvent.setup();
    render(<WorkshopBoard />);
    await waitFor(() => expect(screen.getAllByTestId('board-card')).toHaveLength(2));
    const [a, b] = screen.getAllByTestId('board-card');
    expect(a.textContent).toContain('iPhone 11');
    expect(a.textContent).toContain('Écran cassé');
    expect(a.textContent).toContain('#A');
    expect(a.textContent.replace(/\s/g, ' ')).toContain('0551 23 45 67');
    expect(a.textContent).toContain('Karim');
    expect(a.textContent.replace(/\s/g, ' ')).toContain('8 500 DA');
    expect(a.querySelector('[aria-label="Paiement partiel"]')).not.toBeNull();
    expect(b.textContent).not.toContain('Karim');
    expect(b.querySelector('a[href^="tel:"]')).toBeNull();
    await user.click(b);
    expect(screen.getByTestId('drawer').dataset.id).toBe('b');
  });

  it('a card marked picked up leaves the board at once', async () => {
    const calls = stubServer([repair('a', 'COMPLETED'), repair('b', 'COMPLETED')]);
    const user = userEvent.setup();
    render(<WorkshopBoard />);
    await waitFor(() => expect(screen.getAllByTestId('board-card')).toHaveLength(2));
    const before = calls.length;
    await user.click(within(screen.getAllByTestId('board-card')[0]).getByTestId('status-control'));
    expect(screen.getAllByTestId('board-card').map((c) => c.dataset.id)).toEqual(['b']);
    expect(count('COMPLETED')).toBe('1');
    expect(screen.queryByTestId('drawer')).toBeNull();
    expect(calls.length).toBe(before);
  });

  it('a deletion from the drawer closes it and reloads the board', async () => {
    const calls = stubServer([repair('a', 'QUEUED')]);
    const user = userEvent.setup();
    render(<WorkshopBoard />);
    await waitFor(() => expect(screen.getAllByTestId('board-card')).toHaveLength(1));
    const before = calls.length;
    await user.click(screen.getAllByTestId('board-card')[0]);
    await user.click(screen.getByText('remove'));
    expect(screen.queryByTestId('drawer')).toBeNull();
    await waitFor(() => expect(calls.length).toBe(before + 1));
  });

  it('filters by technician when the shop lists technicians', async () => {
    const calls = stubServer([repair('a', 'QUEUED')], ['Karim', 'Nadia']);
    const user = userEvent.setup();
    render(<WorkshopBoard />);
    await waitFor(() => screen.getByRole('button', { name: 'Nadia' }));
    await user.click(screen.getByRole('button', { name: 'Nadia' }));
    await waitFor(() => expect(calls.at(-1)).toMatchObject({ technician: 'Nadia', filter: 'workshop' }));
  });
});
