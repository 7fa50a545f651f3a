import { useEffect } from 'react';

// Closes an overlay on Escape while it is open.
export function useEscape(open, onClose) {
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (e) => { if (e.key === 'Escape') onClose?.(); };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);
}

// A mouse press on the dimmed background itself (not inside the panel) closes.
export const pressOutside = (onClose) => (e) => {
  if (e.target === e.currentTarget) onClose?.();
};
