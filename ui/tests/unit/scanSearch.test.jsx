import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import { SearchBox } from '../../src/widgets/SearchBox.jsx';
import { HeaderSearch } from '../../src/frame/HeaderSearch.jsx';
import { Toaster } from '../../src/widgets/notify.jsx';
import { stubApi } from './support/fakeApi.js';

vi.mock('../../src/repairs/drawer/RepairDrawer.jsx', () => ({
  RepairDrawer: ({ id }) => (id ? <div data-testid="drawer" data-id={id} /> : null),
}));

// Events as the browser sends them, each with the time stamp it was taken at.
function stamped(event, at) {
  Object.defineProperty(event, 'timeStamp', { value: at });
  return event;
}
const keyDown = (el, key, at, init = {}) => act(() => {
  el.dispatchEvent(stamped(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }), at));
});
const input = (el, data, at, inputType = 'insertText') => act(() => {
  el.dispatchEvent(stamped(new InputEvent('input', { data, inputType, bubbles: true }), at));
});

// Steps: ['key', k, t] a key press with its input, ['keyOnly', k, t] a press
// that types nothing, ['input', text, t, type] an input without a press (text
// typed by a program, pasted, deleted); Enter at the end.
function play(steps, enterAt, onScan) {
  const onEnter = vi.fn();
  render(<SearchBox value="" onChange={() => {}} onEnter={onEnter} onScan={onScan} />);
  const box = screen.getByRole('searchbox');
  for (const [kind, what, at, type] of steps) {
    if (kind === 'key') {
      keyDown(box, what, at);
      input(box, what, at);
    } else if (kind === 'keyOnly') {
      keyDown(box, what, at);
    } else {
      input(box, what, at, type);
    }
  }
  keyDown(box, 'Enter', enterAt);
  return onEnter;
}

const keys = (text, start, step) => [...text].map((c, i) => ['key', c, start + i * step]);
const typedIn = (text, start, step) => [...text].map((c, i) => ['input', c, start + i * step]);

describe('SearchBox and a barcode scanner', () => {
  it.each([
    ['keys 4 ms apart', keys('TR-0034', 100, 4), 130, 'TR-0034'],
    ['AZERTY characters typed by a program, with no key press', typedIn('TR)àà"\'', 100, 3), 125, 'TR)àà"\''],
    ['Shift held for the capitals', [['keyOnly', 'Shift', 99], ...keys('TR', 100, 3), ['keyOnly', 'Shift', 106], ...keys('-0034', 108, 3)], 125, 'TR-0034'],
    ['text typed by hand before the scan', [...keys('abc', 0, 200), ...keys('TR-0034', 1000, 4)], 1030, 'TR-0034'],
    ['a deletion inside the burst: only what follows it', [...keys('TR-00', 100, 4), ['keyOnly', 'Backspace', 120], ['input', null, 120, 'deleteContentBackward'], ...keys('34', 124, 4)], 135, '34'],
  ])('%s: the scanner\'s text goes to onScan', (_, steps, enterAt, want) => {
    const onScan = vi.fn(() => true);
    const onEnter = play(steps, enterAt, onScan);
    expect(onScan.mock.calls).toEqual([[want]]);
    expect(onEnter).not.toHaveBeenCalled();
  });

  it.each([
    ['keys 150 ms apart', keys('TR-0034', 100, 150), 100 + 7 * 150],
    ['a pause before Enter', keys('TR-0034', 100, 4), 500],
    ['a deletion just before Enter', [...keys('TR-0034', 100, 4), ['keyOnly', 'Backspace', 130], ['input', null, 130, 'deleteContentBackward']], 133],
    ['a paste', [['input', 'TR-0034', 100, 'insertFromPaste']], 102],
    ['a single key', keys('5', 100, 4), 103],
    // A scanner set to end with Tab: the Tab leaves the field, and ends no scan.
    ['a scan ended by Tab, then Enter', [...keys('TR-0034', 100, 4), ['keyOnly', 'Tab', 128]], 131],
  ])('%s: Enter goes to onEnter as typed', (_, steps, enterAt) => {
    const onScan = vi.fn(() => true);
    const onEnter = play(steps, enterAt, onScan);
    expect(onScan).not.toHaveBeenCalled();
    expect(onEnter).toHaveBeenCalledTimes(1);
  });

  it('text the scan handler does not take goes on to onEnter', () => {
    const onScan = vi.fn(() => false);
    const onEnter = play(keys('hello', 0, 4), 25, onScan);
    expect(onScan).toHaveBeenCalledWith('hello');
    expect(onEnter).toHaveBeenCalledTimes(1);
  });
});

describe('HeaderSearch', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['F2', { key: 'F2' }],
    ['Ctrl+K', { key: 'k', ctrlKey: true }],
    ['Ctrl+Shift+K', { key: 'K', ctrlKey: true, shiftKey: true }],
  ])('%s puts the cursor in the field from anywhere', (_, init) => {
    render(<><button type="button">elsewhere</button><HeaderSearch /></>);
    screen.getByRole('button', { name: 'elsewhere' }).focus();
    act(() => { window.dispatchEvent(new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true })); });
    expect(document.activeElement).toBe(screen.getByRole('searchbox'));
  });

  it('leaves the keyboard to an open dialog', () => {
    render(<><div role="dialog" aria-modal="true"><button type="button">inside</button></div><HeaderSearch /></>);
    screen.getByRole('button', { name: 'inside' }).focus();
    act(() => { window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F2', bubbles: true })); });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'inside' }));
  });

  it('Enter on a reference typed by hand opens it; on other text, says what the field takes', async () => {
    const asked = stubApi((method, path) => (path === '/repairs/by-reference/TR-0034'
      ? [200, { id: 'r34', reference: 'TR-0034', createdAt: '2026-12-01T10:00:00Z' }]
      : [404, { message: 'REPAIR_NOT_FOUND', statusCode: 404 }]));
    render(<><Toaster /><HeaderSearch /></>);
    const box = screen.getByRole('searchbox', { name: 'Référence ou scan (Ctrl+K)' });
    keyDown(box, 'Enter', 0);
    expect(document.body.textContent).not.toContain('Tapez ou scannez');
    box.focus();
    // React hears the typed value through its own change tracking.
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(box, 'iphone');
      box.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'iphone', inputType: 'insertText' }));
    });
    keyDown(box, 'Enter', 5000);
    await waitFor(() => expect(document.body.textContent).toContain("Tapez ou scannez la référence d'un ticket"));
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(box, 'tr-34');
      box.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'tr-34', inputType: 'insertText' }));
    });
    keyDown(box, 'Enter', 9000);
    await waitFor(() => expect(screen.getByTestId('drawer').dataset.id).toBe('r34'));
    expect(box.value).toBe('');
    expect(asked.map((c) => c.path)).toEqual(['/repairs/by-reference/TR-0034']);
  });
});
