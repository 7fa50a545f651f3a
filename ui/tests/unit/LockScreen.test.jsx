import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { stubApi } from './support/fakeApi.js';
import { LockScreen, secondsLeft } from '../../src/frame/LockScreen.jsx';
import { setLang } from '../../src/lib/i18n.js';

const locked = (retryAfter) => [429, { message: 'PIN_LOCKED', retryAfter, statusCode: 429 }];

// The fake server answers each verify with the next reply of `replies`.
function show(replies) {
  const calls = stubApi(() => replies.shift());
  const onUnlock = vi.fn();
  render(<LockScreen onUnlock={onUnlock} />);
  const input = screen.getByLabelText('Entrez votre code PIN pour continuer');
  return { calls, onUnlock, input };
}

// Types a PIN and sends the form, then lets the reply arrive; the fake
// clock does not move.
async function send(input, pin) {
  fireEvent.change(input, { target: { value: pin } });
  await act(async () => { fireEvent.submit(screen.getByTestId('lock-screen')); });
  await act(async () => { await vi.advanceTimersByTimeAsync(0); });
}

const wait = () => screen.queryByTestId('pin-wait')?.textContent ?? null;
const unlockButton = () => screen.getByRole('button', { name: 'Déverrouiller' });

describe('secondsLeft', () => {
  it.each([
    [0, 0, 0], [1000, 0, 1], [1000, 1, 1], [1000, 999, 1], [1000, 1000, 0], [1000, 5000, 0], [300000, 0, 300],
  ])('until %d at %d: %d', (until, now, want) => {
    expect(secondsLeft(until, now)).toBe(want);
  });
});

describe('LockScreen', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.parse('2026-12-21T12:00:00Z') });
    setLang('fr');
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    setLang('fr');
  });

  it('counts the wait down once a second with the form shut, then opens it again', async () => {
    const { calls, input } = show([locked(3)]);
    await send(input, '1111');
    expect(wait()).toBe('Trop de codes PIN incorrects. Réessayez dans 3 s.');
    expect(input.disabled).toBe(true);
    expect(unlockButton().disabled).toBe(true);
    expect(input.value).toBe('');
    expect(screen.queryByText('Code PIN incorrect')).toBe(null);
    for (const [ms, shown] of [[999, 3], [1, 2], [999, 2], [1, 1]]) {
      act(() => { vi.advanceTimersByTime(ms); });
      expect(wait()).toBe(`Trop de codes PIN incorrects. Réessayez dans ${shown} s.`);
      expect(input.disabled).toBe(true);
    }
    act(() => { vi.advanceTimersByTime(1000); });
    expect(wait()).toBe(null);
    expect(input.disabled).toBe(false);
    expect(unlockButton().disabled).toBe(false);
    expect(document.activeElement).toBe(input);
    expect(calls).toEqual([{ method: 'POST', path: '/pin/verify', body: { pin: '1111' } }]);
  });

  it('sends nothing while the wait runs, then tries the PIN again', async () => {
    const { calls, input, onUnlock } = show([locked(1), [200, { ok: true }]]);
    await send(input, '2468');
    expect(wait()).not.toBe(null);
    await act(async () => { fireEvent.submit(screen.getByTestId('lock-screen')); });
    expect(calls).toHaveLength(1);
    act(() => { vi.advanceTimersByTime(1000); });
    await send(input, '2468');
    expect(calls).toHaveLength(2);
    expect(onUnlock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['no number', undefined, 1],
    ['zero', 0, 1],
    ['a text', 'x', 1],
    ['five minutes', 300, 300],
  ])('a wait of %s shows %d s', async (_, retryAfter, shown) => {
    const { input } = show([locked(retryAfter)]);
    await send(input, '1111');
    expect(wait()).toBe(`Trop de codes PIN incorrects. Réessayez dans ${shown} s.`);
  });

  it('says it in Arabic too', async () => {
    setLang('ar');
    stubApi(() => locked(42));
    render(<LockScreen onUnlock={() => {}} />);
    await send(screen.getByLabelText('أدخل رمز PIN للمتابعة'), '1111');
    expect(wait()).toBe('رموز PIN خاطئة كثيرة. أعد المحاولة بعد 42 ثانية.');
  });

  it('a wrong PIN before the limit says so and keeps the form open', async () => {
    const { input } = show([[200, { ok: false }]]);
    await send(input, '1111');
    expect(screen.getByRole('alert').textContent).toBe('Code PIN incorrect');
    expect(wait()).toBe(null);
    expect(input.disabled).toBe(false);
  });
});
