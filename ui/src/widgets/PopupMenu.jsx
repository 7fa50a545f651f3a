// A menu opened from a button, drawn over the page (fixed, at the body) so
// that a table with its own scrolling or a narrow card cannot clip it: under
// the button, or above it when there is more room there, from the button's
// start or end edge, kept inside the window.
//
// It closes (onClose(refocus)) on a press outside the menu and `holderRef`
// (the control that opened it; its button when not given), on the user's own
// scrolling outside the menu (wheel, finger), on a resized window and on
// Escape, which sends focus back to the button. Any other scroll, such as the
// browser bringing a half-visible button into view as it is pressed, moves
// the menu along with its button. With `listKeys`, the menu is a list of
// items: the arrows, Home and End move among its enabled [role=menuitem],
// Tab closes it, Page Up and Page Down close it and scroll the page; `focus`
// ('first' or 'last') is the item focused as it opens. Presses and keys inside
// never reach the React parents of the control that holds it.
//
// Render it only while open: its place is read from the button as it mounts.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../lib/i18n.js';

const stop = (e) => e.stopPropagation();
const GAP = 4;
const EDGE = 8;

export function menuPlace(anchor, { dir, align, width, height }) {
  const r = anchor.getBoundingClientRect();
  const room = window.innerWidth - width - EDGE;
  const fromStart = (align === 'start') === (dir !== 'rtl');
  // Measured from the window's left edge for a menu that starts at the
  // button's left, from its right edge otherwise.
  const style = fromStart
    ? { left: Math.max(EDGE, Math.min(r.left, room)) }
    : { right: Math.max(EDGE, Math.min(window.innerWidth - r.right, room)) };
  const below = window.innerHeight - r.bottom;
  if (below < height && r.top > below) style.bottom = window.innerHeight - r.top + GAP;
  else style.top = r.bottom + GAP;
  return style;
}

// Keys a list menu handles itself; the page never sees them (an arrow would
// scroll it, an Escape would close the drawer under the menu).
const MOVES = {
  ArrowDown: (i, n) => (i + 1) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  Home: () => 0,
  End: (i, n) => n - 1,
};

export function PopupMenu({
  anchorRef, holderRef = anchorRef, onClose, align = 'start', width, height, listKeys = false, focus = 'first',
  label, testId, className = '', children,
}) {
  const { dir } = useI18n();
  const menuRef = useRef(null);
  const place = () => menuPlace(anchorRef.current, { dir, align, width, height });
  const [style, setStyle] = useState(place);
  const close = useRef(onClose);
  close.current = onClose;

  const items = () => [...(menuRef.current?.querySelectorAll('[role="menuitem"]:not(:disabled)') ?? [])];
  // The menu is fixed: focusing an item must not scroll the page under it.
  const focusAt = (index) => items()[index]?.focus({ preventScroll: true });
  useLayoutEffect(() => {
    if (listKeys) focusAt(focus === 'last' ? items().length - 1 : 0);
  }, []); // once, as it opens

  useEffect(() => {
    const inMenu = (target) => target instanceof Node && menuRef.current?.contains(target);
    const onPress = (e) => {
      if (!holderRef.current?.contains(e.target) && !inMenu(e.target)) close.current(false);
    };
    const onUserScroll = (e) => { if (!inMenu(e.target)) close.current(false); };
    const onScroll = (e) => {
      if (inMenu(e.target) || !anchorRef.current) return;
      setStyle(menuPlace(anchorRef.current, { dir, align, width, height }));
    };
    const onResize = () => close.current(false);
    document.addEventListener('mousedown', onPress);
    window.addEventListener('wheel', onUserScroll, { capture: true, passive: true });
    window.addEventListener('touchmove', onUserScroll, { capture: true, passive: true });
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('wheel', onUserScroll, { capture: true });
      window.removeEventListener('touchmove', onUserScroll, { capture: true });
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', onResize);
    };
  }, [anchorRef, holderRef, dir, align, width, height]);

  const onKeyDown = (e) => {
    const list = listKeys ? items() : [];
    if (e.key === 'Escape' || (listKeys && e.key === 'Tab')) {
      close.current(true);
    } else if (MOVES[e.key] && list.length) {
      focusAt(MOVES[e.key](list.indexOf(document.activeElement), list.length));
    } else if (listKeys && (e.key === 'PageDown' || e.key === 'PageUp')) {
      // The user scrolls: the page moves, the menu goes.
      close.current(false);
      return;
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
  };

  return createPortal(
    <div onClick={stop} onMouseDown={stop}>
      <div
        ref={menuRef}
        role="menu"
        aria-label={label}
        data-testid={testId}
        style={{ ...style, width }}
        onKeyDown={onKeyDown}
        className={`fixed z-50 rounded-xl border border-slate-200 bg-white shadow-pop ${className}`}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
