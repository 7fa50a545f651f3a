import { X } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useOverlay, useRequestClose } from './Overlay.jsx';

// A full-height panel on the end side (right in French, left in Arabic).
// Forms inside declare unsaved edits with useUnsavedChanges, so closing asks.
// layer: the stacking class; a panel opened over a dialog needs one above it.
export function Drawer({ open, onClose, children, label, layer = 'z-40' }) {
  const overlay = useOverlay({ open, onClose });
  if (!open) return null;
  return overlay.wrap(
    <div className={`fixed inset-0 ${layer} flex justify-end bg-slate-900/40`} onMouseDown={overlay.onBackdrop}>
      <aside
        ref={overlay.panelRef}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="flex h-full w-full max-w-xl flex-col overflow-y-auto bg-page shadow-pop outline-none"
      >
        {children}
      </aside>
      {overlay.question}
    </div>,
  );
}

// The cross of an overlay's own header: closes through the same guard as
// Escape and a press outside.
export function CloseButton({ className = 'rounded-lg p-1.5 text-slate-400 hover:bg-slate-100' }) {
  const { t } = useI18n();
  const requestClose = useRequestClose();
  return (
    <button type="button" className={className} aria-label={t('common.close')} onClick={() => requestClose?.()}>
      <X size={18} />
    </button>
  );
}
