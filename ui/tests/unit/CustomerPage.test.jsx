import { afterEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { stubApi } from './support/fakeApi.js';
import { CustomersScreen } from '../../src/customers/CustomersScreen.jsx';
import { PREVIEW_TRACKING_CODE, TemplatesCard } from '../../src/settings/TemplatesCard.jsx';
import { setLang } from '../../src/lib/i18n.js';

const NBSP = '\u00A0';
const view = (changes) => ({ ...structuredClone(fixture), ...changes });

describe("the customer's page", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    window.location.hash = '';
  });

  it.each([
    [{ name: 'Amine', phone: '0551234567' }, '#/clients/0551234567', '/customers/0551234567/repairs'],
    [{ name: 'Sara K', phone: '' }, '#/clients/name%3ASara%20K', '/customers/name%3ASara%20K/repairs'],
  ])('a directory row (%j) opens the customer by its key', async (row, hash, route) => {
    const calls = stubApi((method, path) => {
      if (path.startsWith('/store/customers')) return [200, { items: [{ ...row, repairs: 2, last: '' }], total: 1, page: 1, pageSize: 25 }];
      return [200, {
        items: [view({ id: 'b', reference: 'TR-0002', status: 'COMPLETED', balance: 6500, customer: { name: row.name, phone: row.phone || null } }),
          view({ id: 'a', reference: 'TR-0001', status: 'NOT_REPAIRED', balance: 3000, customer: { name: row.name, phone: row.phone || null } })],
        owed: 6500,
        spent: 4000,
      }];
    });
    const user = userEvent.setup();
    render(<CustomersScreen />);
    await user.click(await screen.findByTestId('customer-row'));
    expect(window.location.hash).toBe(hash);
    const page = await screen.findByTestId('customer-page');
    await waitFor(() => expect(within(page).getAllByTestId('customer-repair')).toHaveLength(2));
    expect(calls.at(-1).path).toBe(route);
    expect(within(page).getByTestId('customer-name').textContent).toBe(row.name);
    expect(within(page).getAllByTestId('customer-repair').map((tr) => tr.dataset.id)).toEqual(['b', 'a']);
    expect(within(page).getAllByTestId('customer-repair-left').map((td) => td.textContent)).toEqual([`6${NBSP}500 DA`, '—']);
    expect(within(page).getByTestId('customer-owed').textContent).toContain(`6${NBSP}500 DA`);
    expect(within(page).getByTestId('customer-spent').textContent).toContain(`4${NBSP}000 DA`);
    expect(within(page).queryAllByTestId('customer-whatsapp')).toHaveLength(row.phone ? 1 : 0);
  });
});

describe('the message templates card', () => {
  const profile = {
    name: 'Atelier', phone: '0550', openingHours: '9h-18h', refPrefix: 'TR',
    messageTemplates: {
      COMPLETED: { fr: 'Prêt {client}', ar: 'جاهز {client}' },
      NOT_REPAIRED: { fr: 'Non {client}', ar: 'لا {client}' },
    },
  };
  afterEach(() => { vi.unstubAllGlobals(); setLang('fr'); });

  it('previews with the example, inserts placeholders, keeps unknown ones, and saves all four', async () => {
    const calls = stubApi((method, path, body) => (path === '/cloud'
      ? [200, { connected: false, address: 'https://cloud.example.dz' }]
      : [200, { ...profile, messageTemplates: body.messageTemplates }]));
    const user = userEvent.setup();
    render(<TemplatesCard profile={profile} />);
    const preview = () => screen.getByTestId('template-preview').textContent;
    expect(preview()).toBe('Prêt Amine');
    const area = screen.getByRole('textbox');
    await user.clear(area);
    await user.type(area, 'Code {{inconnu} ');
    await user.click(screen.getByRole('button', { name: '{reste}' }));
    expect(area.value).toBe('Code {inconnu} {reste}');
    expect(preview()).toBe(`Code {inconnu} 2${NBSP}500 DA`);
    await user.click(screen.getByRole('button', { name: 'Arabe' }));
    expect(preview()).toBe('جاهز Amine');
    await user.click(screen.getByRole('button', { name: 'Non réparé' }));
    expect(preview()).toBe('لا Amine');
    await user.click(screen.getByTestId('templates-save'));
    const saves = () => calls.filter((c) => c.method === 'PATCH');
    await waitFor(() => expect(saves()).toHaveLength(1));
    expect(saves()[0].body).toEqual({ messageTemplates: { ...profile.messageTemplates, COMPLETED: { ...profile.messageTemplates.COMPLETED, fr: 'Code {inconnu} {reste}' } } });
  });

  it.each([
    ['connected', { connected: true }, `Suivi : https://cloud.example.dz/s/${PREVIEW_TRACKING_CODE}`],
    ['not connected', { connected: false }, 'Suivi :'],
  ])('%s: {suivi} is offered and previews as the tracking address, or nothing', async (_, account, want) => {
    stubApi((method, path) => [200, path === '/cloud' ? { address: 'https://cloud.example.dz', ...account } : profile]);
    const user = userEvent.setup();
    render(<TemplatesCard profile={profile} />);
    const area = screen.getByRole('textbox');
    await user.clear(area);
    await user.type(area, 'Suivi : ');
    await user.click(screen.getByRole('button', { name: '{suivi}' }));
    expect(area.value).toBe('Suivi : {suivi}');
    await waitFor(() => expect(screen.getByTestId('template-preview').textContent).toBe(want));
  });

  it('a text beyond 1000 bytes cannot be saved; "default text" asks for the built-in one', async () => {
    const calls = stubApi((method, path, body) => [200, { ...profile, messageTemplates: { ...profile.messageTemplates, COMPLETED: { ...profile.messageTemplates.COMPLETED, fr: 'Défaut' } } }]);
    const user = userEvent.setup();
    render(<TemplatesCard profile={profile} />);
    const area = screen.getByRole('textbox');
    await user.click(area);
    // 501 Arabic letters are 1002 bytes.
    await user.paste('ب'.repeat(501));
    expect(screen.getByRole('alert').textContent).toBe('1000 caractères au maximum.');
    expect(screen.getByTestId('templates-save').disabled).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Texte par défaut' }));
    await waitFor(() => expect(area.value).toBe('Défaut'));
    expect(calls.find((c) => c.method === 'PATCH').body).toEqual({ messageTemplates: { COMPLETED: { fr: '' } } });
    expect(screen.getByTestId('templates-save').disabled).toBe(false);
  });
});
