import { afterEach, describe, expect, it, vi } from 'vitest';
import { useRef, useState } from 'react';
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { PopupMenu, menuPlace } from '../../src/widgets/PopupMenu.jsx';

// A button whose box is `rect` in a window of 1000 × 800.
const anchor = (rect) => ({ getBoundingClientRect: () => ({ ...rect, right: rect.left + 40, bottom: rect.top + 30 }) });

describe('menuPlace', () => {
  it.each([
    ['ltr, from the start edge', 'ltr', 'start', { left: 100, top: 50 }, { left: 100, top: 84 }],
    ['rtl, from the start edge', 'rtl', 'start', { left: 600, top: 50 }, { right: 360, top: 84 }],
    ['ltr, from the end edge', 'ltr', 'end', { left: 600, top: 50 }, { right: 360, top: 84 }],
    ['rtl, from the end edge', 'rtl', 'end', { left: 600, top: 50 }, { left: 600, top: 84 }],
    ['kept inside the window on the far side', 'ltr', 'start', { left: 900, top: 50 }, { left: 692, top: 84 }],
    ['kept off the near edge', 'ltr', 'end', { left: 0, top: 50 }, { right: 692, top: 84 }],
    ['above the button when there is more room there', 'ltr', 'start', { left: 100, top: 700 }, { left: 100, bottom: 104 }],
  ])('%s', (_, dir, align, rect, want) => {
    vi.stubGlobal('innerWidth', 1000);
    vi.stubGlobal('innerHeight', 800);
    expect(menuPlace(anchor(rect), { dir, align, width: 300, height: 320 })).toEqual(want);
    vi.unstubAllGlobals();
  });
});

function Holder({ listKeys = false }) {
  const [open, setOpen] = useState(false);
  const [closed, setClosed] = useState([]);
  const ref = useRef(null);
  return (
    <div data-testid="page">
      <button ref={ref} type="button" onClick={() => setOpen((o) => !o)}>open</button>
      <span data-testid="closed">{closed.join(',')}</span>
      {open && (
        <PopupMenu anchorRef={ref} width={200} height={100} listKeys={listKeys}
          onClose={(refocus) => { setOpen(false); setClosed((c) => [...c, String(refocus)]); }}>
          <button type="button" role="menuitem">one</button>
          <button type="button" role="menuitem" disabled>two</button>
          <button type="button" role="menuitem">three</button>
        </PopupMenu>
      )}
    </div>
  );
}

describe('PopupMenu', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a press outside', () => fireEvent.mouseDown(screen.getByTestId('page')), 'false'],
    ['the wheel outside', () => fireEvent.wheel(document.body), 'false'],
    ['a resized window', () => fireEvent(window, new Event('resize')), 'false'],
    ['Escape, focus back to the button', () => fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' }), 'true'],
  ])('closes on %s', async (_, act, refocus) => {
    const user = userEvent.setup();
    render(<Holder />);
    await user.click(screen.getByRole('button', { name: 'open' }));
    act();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTestId('closed').textContent).toBe(refocus);
  });

  it.each([
    ['a press inside', () => fireEvent.mouseDown(screen.getByRole('menuitem', { name: 'one' }))],
    ['the wheel over it', () => fireEvent.wheel(screen.getByRole('menu'))],
    ['a scroll of the page', () => fireEvent.scroll(window)],
    ['Tab in a menu of its own controls', () => fireEvent.keyDown(screen.getByRole('menu'), { key: 'Tab' })],
  ])('stays open on %s', async (_, act) => {
    const user = userEvent.setup();
    render(<Holder />);
    await user.click(screen.getByRole('button', { name: 'open' }));
    act();
    expect(screen.getByRole('menu')).toBeTruthy();
  });

  it('as a list, focuses the first item and moves past the disabled one; Tab closes it', async () => {
    const user = userEvent.setup();
    render(<Holder listKeys />);
    await user.click(screen.getByRole('button', { name: 'open' }));
    expect(document.activeElement.textContent).toBe('one');
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement.textContent).toBe('three');
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement.textContent).toBe('one');
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Tab' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByTestId('closed').textContent).toBe('true');
  });
});
