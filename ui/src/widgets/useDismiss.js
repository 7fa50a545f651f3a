import { useEffect, useRef } from 'react';

// Open overlays in opening order: Escape closes only the newest, so a dialog
// opened from a drawer closes without taking the drawer with it.
const openStack = [];

export function useEscape(open, onClose) {
  const saved = useRef(onClose);
  saved.current = onClose;
  useEffect(() => {
    if (!open) return undefined;
    const me = {};
    openStack.push(me);
    const onKey = (e) => {
      if (e.key !== 'Escape' || openStack[openStack.length - 1] !== me) return;
      saved.current?.();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      openStack.splice(openStack.indexOf(me), 1);
    };
  }, [open]);
}

// A mouse press on the dimmed background itself (not inside the panel) closes.
export const pressOutside = (onClose) => (e) => {
  if (e.target === e.currentTarget) onClose?.();
};
