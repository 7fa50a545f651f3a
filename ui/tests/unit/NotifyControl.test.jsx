import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import fixture from './fixtures/repair-view.json';
import { refused, stubApi } from './support/fakeApi.js';
import { NotifiedMark, NotifyControl } from '../../src/repairs/controls/NotifyControl.jsx';
import { OverdueMark } from '../../src/repairs/controls/OverdueMark.jsx';
import { notify } from '../../src/widgets/notify.jsx';
import { setLang } from '../../src/lib/i18n.js';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

const ready = { ...structuredClone(fixture), status: 'COMPLETED', customerLanguage: 'fr', notifiedAt: null };
const message = {
  text: 'Bonjour Amine',
  whatsapp: 'https://wa.me/213551234567?text=Bonjour%20Amine',
  sms: 'sms:+213551234567?body=Bonjour%20Amine',
};

// Links are followed by the system, not by the test's page.
const keepPage = (e) => { if (e.target.closest?.('a[target="_blank"]')) e.preventDefault(); };

describe('NotifyControl', () => {
  beforeEach(() => {
    setLang('fr');
    document.addEventListener('click', keepPage, true);
  });
  afterEach(() => {
    document.removeEventListener('click', keepPage, true);
    vi.unstubAllGlobals();
    vi.mocked(notify).mockClear();
  });

  it.each([
    ['no phone', { customer: { ...ready.customer, phone: null } }, 'Pas de numéro de téléphone pour ce client.'],
    ['not a phone', { customer: { ...ready.customer, phone: '12 34' } }, "Ce numéro n'est pas un numéro de téléphone valide."],
    ['nothing to tell yet', { status: 'IN_PROGRESS' }, 'Rien à annoncer : un message part quand la réparation est terminée ou non réparable.'],
  ])('%s: disabled, with the reason', async (_, changes, reason) => {
    const calls = stubApi(() => [200, message]);
    render(<NotifyControl repair={{ ...ready, ...changes }} />);
    const button = screen.getByTestId('notify-button');
    expect(button.disabled).toBe(true);
    expect(button.title).toBe(reason);
    expect(screen.getByTestId('notify-reason').textContent).toBe(reason);
    await userEvent.setup().click(button);
    expect(screen.queryByTestId('notify-menu')).toBeNull();
    expect(calls).toEqual([]);
  });

  it.each(['whatsapp', 'sms'])('%s: the link is the server\'s, and choosing it records it', async (channel) => {
    const told = { ...ready, notifiedAt: '2027-01-02T10:00:00Z' };
    const calls = stubApi((method, path) => [200, path.endsWith('/message') ? message : told]);
    const onChange = vi.fn();
    const user = userEvent.setup();
    render(<NotifyControl repair={ready} onChange={onChange} />);
    await user.click(screen.getByTestId('notify-button'));
    const menu = await screen.findByTestId('notify-menu');
    await waitFor(() => expect(within(menu).getByTestId('notify-text').textContent).toBe('Bonjour Amine'));
    const link = menu.querySelector(`a[data-channel="${channel}"]`);
    expect(link.getAttribute('href')).toBe(message[channel]);
    expect(link.getAttribute('target')).toBe('_blank');
    await user.click(link);
    await waitFor(() => expect(onChange).toHaveBeenCalledWith(told));
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['GET', `/repairs/${ready.id}/message`, undefined],
      ['POST', `/repairs/${ready.id}/notified`, { channel }],
    ]);
    expect(notify).toHaveBeenCalledWith(channel === 'sms' ? 'Client prévenu par SMS' : 'Client prévenu par WhatsApp');
    await waitFor(() => expect(screen.queryByTestId('notify-menu')).toBeNull());
  });

  it('without links from the server, both choices are disabled', async () => {
    stubApi(() => [200, { text: 'Bonjour' }]);
    const user = userEvent.setup();
    render(<NotifyControl repair={ready} />);
    await user.click(screen.getByTestId('notify-button'));
    const menu = await screen.findByTestId('notify-menu');
    await waitFor(() => expect(menu.querySelectorAll('button[data-channel]:disabled')).toHaveLength(2));
    expect(menu.querySelector('a[data-channel]')).toBeNull();
  });

  it('switching the language changes the customer\'s and asks the message again', async () => {
    let lang = 'fr';
    const calls = stubApi((method, path, body) => {
      if (method === 'PATCH') { lang = body.customerLanguage; return [200, { ...ready, customerLanguage: lang }]; }
      return [200, { ...message, text: lang === 'ar' ? 'مرحبا' : 'Bonjour' }];
    });
    const onChange = vi.fn();
    const user = userEvent.setup();
    const { rerender } = render(<NotifyControl repair={ready} onChange={onChange} />);
    await user.click(screen.getByTestId('notify-button'));
    const menu = await screen.findByTestId('notify-menu');
    await waitFor(() => expect(within(menu).getByTestId('notify-text').textContent).toBe('Bonjour'));
    await user.click(menu.querySelector('button[data-lang="ar"]'));
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    rerender(<NotifyControl repair={onChange.mock.calls[0][0]} onChange={onChange} />);
    await waitFor(() => expect(within(screen.getByTestId('notify-menu')).getByTestId('notify-text').textContent).toBe('مرحبا'));
    expect(calls.find((c) => c.method === 'PATCH').body).toEqual({ customerLanguage: 'ar' });
  });

  it('a refused record shows the error and reports nothing', async () => {
    stubApi((method, path) => (path.endsWith('/message') ? [200, message] : refused('INVALID_CHANNEL')));
    const onChange = vi.fn();
    const user = userEvent.setup();
    render(<NotifyControl repair={ready} onChange={onChange} />);
    await user.click(screen.getByTestId('notify-button'));
    const menu = await screen.findByTestId('notify-menu');
    await waitFor(() => expect(menu.querySelector('a[data-channel="sms"]')).not.toBeNull());
    await user.click(menu.querySelector('a[data-channel="sms"]'));
    await waitFor(() => expect(notify).toHaveBeenCalledWith("Moyen d'envoi inconnu.", 'err'));
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('marks', () => {
  it('"Prévenu il y a …" once told, nothing before', () => {
    const { rerender } = render(<NotifiedMark repair={ready} />);
    expect(screen.queryByTestId('notified-mark')).toBeNull();
    rerender(<NotifiedMark repair={{ ...ready, notifiedAt: new Date(Date.now() - 2 * 3600000).toISOString() }} />);
    expect(screen.getByTestId('notified-mark').textContent).toBe('Prévenu il y a 2 h');
  });

  it('reads the clock when drawn, not when first shown', () => {
    const shown = Date.parse('2026-12-21T10:00:00Z');
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(shown);
      const { rerender } = render(<NotifiedMark repair={ready} />);
      // Told later, two hours before a drawing that comes 30 s after the first.
      vi.setSystemTime(shown + 30000);
      rerender(<NotifiedMark repair={{ ...ready, notifiedAt: new Date(shown + 30000 - 2 * 3600000).toISOString() }} />);
      expect(screen.getByTestId('notified-mark').textContent).toBe('Prévenu il y a 2 h');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a ready repair not told for 3 days is marked', () => {
    const since = new Date(Date.now() - 4 * 86400000).toISOString();
    const { rerender } = render(<OverdueMark repair={{ ...ready, completedAt: since }} />);
    expect(screen.getByTestId('overdue-mark').textContent).toBe('Prêt depuis 4 j — client non prévenu');
    rerender(<OverdueMark repair={{ ...ready, completedAt: since, notifiedAt: new Date().toISOString() }} />);
    expect(screen.queryByTestId('overdue-mark')).toBeNull();
  });
});
