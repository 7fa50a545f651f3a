import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { stubApi } from './support/fakeApi.js';
import { SoftwareColumn } from '../../src/settings/SoftwareColumn.jsx';
import { StatusContext } from '../../src/shared/StatusContext.js';
import { setLang } from '../../src/lib/i18n.js';
import { notify } from '../../src/widgets/notify.jsx';

vi.mock('../../src/widgets/notify.jsx', () => ({ notify: vi.fn() }));

// The fake program with a PIN set or not; `answer` gives the reply to each
// "pin/set".
function show({ pinEnabled, answer = () => [200, { ok: true }] }) {
  const calls = stubApi((method, path, body) => {
    if (path === '/status') return [200, { pinEnabled, appVersion: '1.0.0' }];
    if (path === '/pin/set') return answer(body);
    if (path === '/backup/list') return [200, { items: [] }];
    return [200, { items: [], total: 0, page: 1, pageSize: 1 }];
  });
  render(
    <StatusContext.Provider value={{ status: null, reloadStatus: () => {} }}>
      <SoftwareColumn onRestored={() => {}} />
    </StatusContext.Provider>,
  );
  const card = screen.getByTestId('pin-card');
  const sets = () => calls.filter((c) => c.path === '/pin/set').map((c) => c.body);
  return { user: userEvent.setup(), card, sets };
}

const current = (card) => card.querySelector('#pin-current');
const next = (card) => card.querySelector('#pin');
const save = (card) => within(card).getByRole('button', { name: 'Enregistrer' });
const remove = (card) => within(card).getByRole('button', { name: 'Désactiver' });

describe('the PIN card', () => {
  beforeEach(() => { setLang('fr'); notify.mockClear(); });
  afterEach(() => vi.unstubAllGlobals());

  it('without a PIN asks for none and sends the new one alone', async () => {
    const { user, card, sets } = show({ pinEnabled: false });
    await within(card).findByText('Définir un code PIN');
    expect(current(card)).toBe(null);
    await user.type(next(card), '4321');
    await user.click(save(card));
    await within(card).findByText('Nouveau code PIN');
    expect(sets()).toEqual([{ pin: '4321' }]);
    expect(notify).toHaveBeenLastCalledWith('Modifications enregistrées');
    // Now that one is set, the card asks for it.
    expect(current(card)).not.toBe(null);
  });

  it.each([
    ['a change', (card) => save(card), '987654', { pin: '987654', current: '1234' }],
    ['an empty save', (card) => save(card), '', { pin: '', current: '1234' }],
    ['the removal', (card) => remove(card), '', { pin: '', current: '1234' }],
  ])('with a PIN, %s sends the current one with it', async (_, button, typed, want) => {
    const { user, card, sets } = show({ pinEnabled: true });
    await within(card).findByText('Code PIN actuel');
    await user.type(current(card), '1234');
    if (typed) await user.type(next(card), typed);
    await user.click(button(card));
    await waitFor(() => expect(sets()).toEqual([want]));
    await waitFor(() => expect(current(card)?.value ?? '').toBe(''));
    expect(next(card).value).toBe('');
    expect(notify).toHaveBeenLastCalledWith('Modifications enregistrées');
    if (want.pin === '') await within(card).findByText('Définir un code PIN');
  });

  it('with a PIN, nothing goes without the current one', async () => {
    const { user, card, sets } = show({ pinEnabled: true });
    await within(card).findByText('Code PIN actuel');
    await user.type(next(card), '5555');
    await user.click(save(card));
    await user.click(remove(card));
    expect(sets()).toEqual([]);
    expect(notify.mock.calls).toEqual([
      ["Saisissez d'abord le code PIN actuel.", 'err'],
      ["Saisissez d'abord le code PIN actuel.", 'err'],
    ]);
    expect(next(card).value).toBe('5555');
  });

  it.each([
    ['a wrong current PIN', [403, { message: 'PIN_WRONG', statusCode: 403 }], 'Code PIN actuel incorrect.', ''],
    ['too many of them', [429, { message: 'PIN_LOCKED', retryAfter: 8, statusCode: 429 }],
      'Trop de codes PIN incorrects. Réessayez dans 8 s.', '1111'],
  ])('%s is said and the PIN stays', async (_, reply, said, currentAfter) => {
    const { user, card, sets } = show({ pinEnabled: true, answer: () => reply });
    await within(card).findByText('Code PIN actuel');
    await user.type(current(card), '1111');
    await user.click(remove(card));
    await waitFor(() => expect(notify).toHaveBeenCalledWith(said, 'err'));
    expect(sets()).toEqual([{ pin: '', current: '1111' }]);
    expect(current(card).value).toBe(currentAfter);
    expect(within(card).getByText('Nouveau code PIN')).toBeTruthy();
  });

  it('asks for the current PIN in Arabic too', async () => {
    setLang('ar');
    const { card } = show({ pinEnabled: true });
    await within(card).findByText('رمز PIN الحالي');
  });
});
