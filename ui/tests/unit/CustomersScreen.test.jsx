import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CustomersScreen } from '../../src/customers/CustomersScreen.jsx';
import { stubApi } from './support/fakeApi.js';
import { passes, startClock } from './support/clock.js';

const customer = (i) => ({ name: `Client ${i}`, phone: `05500000${String(i).padStart(2, '0')}`, repairs: i, last: '2026-12-21T12:42:10Z' });

// A directory of `all` rows; the reply cuts out the asked page.
function stubServer(all) {
  const calls = [];
  stubApi((method, path) => {
    const u = new URL(path, 'http://local');
    calls.push(Object.fromEntries(u.searchParams));
    const page = Number(u.searchParams.get('page') ?? 1);
    const size = Number(u.searchParams.get('pageSize') ?? 25);
    return [200, { items: all.slice((page - 1) * size, page * size), total: all.length, page, pageSize: size }];
  });
  return calls;
}

const rows = () => screen.queryAllByTestId('customer-row');
const cells = (row) => [...row.querySelectorAll('td')].map((td) => td.textContent.replace(/\s+/g, ' ').trim());

describe('CustomersScreen', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('shows a spinner, then one row per customer; a nameless one is anonymous', async () => {
    const calls = stubServer([
      { name: 'Amine', phone: '0551234567', repairs: 3, last: '2026-12-21T12:42:10Z' },
      { name: '', phone: '0660000000', repairs: 1, last: '' },
    ]);
    const { container } = render(<CustomersScreen />);
    expect(container.querySelector('[data-page="clients"]')).not.toBeNull();
    expect(screen.getByRole('progressbar')).toBeTruthy();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(calls).toEqual([{ page: '1', pageSize: '25' }]);
    expect(cells(rows()[0])).toEqual(['Amine', '0551 23 45 67', '3', '21/12/2026']);
    expect(cells(rows()[1])).toEqual(['Client anonyme', '0660 00 00 00', '1', '—']);
    expect(screen.queryByTestId('pager-text')).toBeNull();
  });

  it('an empty directory says there is no data', async () => {
    stubServer([]);
    render(<CustomersScreen />);
    await screen.findByText('Aucune donnée pour cette période');
    expect(rows()).toHaveLength(0);
  });

  it('26 customers give a pager of 2 pages', async () => {
    const calls = stubServer(Array.from({ length: 26 }, (_, i) => customer(i + 1)));
    const user = userEvent.setup();
    render(<CustomersScreen />);
    await waitFor(() => expect(rows()).toHaveLength(25));
    expect(screen.getByTestId('pager-text').textContent.replace(/\s+/g, ' ')).toBe('Page 1 sur 2 · 26');
    await user.click(screen.getByText('Suivant'));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(calls.at(-1)).toEqual({ page: '2', pageSize: '25' });
    expect(cells(rows()[0])[0]).toBe('Client 26');
  });

  it('typing goes back to page 1 at once and sends the text once, after the pause', async () => {
    startClock();
    const calls = stubServer(Array.from({ length: 26 }, (_, i) => customer(i + 1)));
    const user = userEvent.setup();
    render(<CustomersScreen />);
    await waitFor(() => expect(rows()).toHaveLength(25));
    await user.click(screen.getByText('Suivant'));
    await waitFor(() => expect(rows()).toHaveLength(1));
    const before = calls.length;

    await user.type(screen.getByRole('searchbox'), 'ami');
    // The page is reset before the search text is sent.
    await waitFor(() => expect(calls.length).toBe(before + 1));
    expect(calls.at(-1)).toEqual({ page: '1', pageSize: '25' });

    await waitFor(() => expect(calls.some((c) => c.q)).toBe(true));
    // Past the pause: a second search would be sent by now.
    await passes(400);
    expect(calls.filter((c) => c.q)).toEqual([{ q: 'ami', page: '1', pageSize: '25' }]);
    expect(calls.length).toBe(before + 2);
  });
});
