// What every overlay (dialog, drawer) shares: the stack of open overlays, so
// Escape, Tab and a press outside act on the newest one only, and keeping
// keyboard focus inside it.
import { useLayoutEffect, useRef } from 'react';

// Open overlays, oldest first. An overlay's place is fixed when it first
// renders open: parents render before children, so a drawer opened together
// with a dialog inside it still sits below that dialog.
const openStack = [];
let opened = 0;

const top = () => openStack.reduce((a, b) => (!a || b.order > a.order ? b : a), null);

const FOCUSABLE = [
  'a[href]', 'button:not([disabled])', 'input:not([disabled]):not([type="hidden"])', 'select:not([disabled])',
  'textarea:not([disabled])', '[tabindex]:not([tabindex="-1"])', '[contenteditable="true"]',
].join(',');

// Where Tab may land inside `root`, in document order. A browser without
// layout (the unit tests) counts every element as shown.
export function focusables(root) {
  if (!root) return [];
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.closest('[hidden], [inert]')
    && (typeof el.checkVisibility !== 'function' || el.checkVisibility({ visibilityProperty: true })));
}

function onKeyDown(e) {
  const layer = top();
  if (!layer || e.defaultPrevented || e.isComposing) return;
  if (e.key === 'Escape') {
    // An open menu takes the Escape first; the overlay holding it stays.
    if (document.querySelector('[role="menu"]')) return;
    e.preventDefault();
    layer.escape.current?.();
    return;
  }
  if (e.key !== 'Tab') return;
  const panel = layer.panel.current;
  const list = focusables(panel);
  if (!panel) return;
  if (list.length === 0) {
    e.preventDefault();
    panel.focus();
    return;
  }
  const first = list[0];
  const last = list[list.length - 1];
  const active = document.activeElement;
  const inside = panel.contains(active);
  if (e.shiftKey && (!inside || active === first || active === panel)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (!inside || active === last)) {
    e.preventDefault();
    first.focus();
  }
}

function register(layer) {
  if (openStack.length === 0) window.addEventListener('keydown', onKeyDown);
  openStack.push(layer);
}

function unregister(layer) {
  const at = openStack.indexOf(layer);
  if (at >= 0) openStack.splice(at, 1);
  if (openStack.length === 0) window.removeEventListener('keydown', onKeyDown);
}

// Makes the overlay whose panel is `panelRef` a layer while `open`: Escape
// calls onEscape when it is the newest, Tab and Shift+Tab cycle through its
// panel, focus moves in when it opens (unless a field inside took it) and
// goes back where it was when it closes. Returns isTop() for the press outside.
export function useOverlayLayer(open, panelRef, onEscape) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  const layer = useRef(null);
  if (open && !layer.current) {
    // Read while rendering: by the effects below a field inside may hold focus.
    layer.current = { order: ++opened, escape, panel: panelRef, returnTo: document.activeElement };
  }
  if (!open) layer.current = null;

  useLayoutEffect(() => {
    const me = layer.current;
    if (!open || !me) return undefined;
    register(me);
    const panel = panelRef.current;
    if (panel && !panel.contains(document.activeElement)) panel.focus({ preventScroll: true });
    return () => {
      unregister(me);
      const back = me.returnTo;
      const active = document.activeElement;
      const lost = !active || active === document.body || !active.isConnected || panel?.contains(active);
      if (back && back.isConnected && typeof back.focus === 'function' && lost) back.focus({ preventScroll: true });
    };
  }, [open, panelRef]);

  return () => top() === layer.current;
}

// A mouse press on the dimmed background itself (not inside the panel)
// closes, when the overlay is the newest.
export const pressOutside = (onClose, isTop = () => true) => (e) => {
  if (e.target === e.currentTarget && isTop()) onClose?.();
};
