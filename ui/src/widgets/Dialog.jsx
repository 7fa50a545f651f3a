import { X } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useOverlay, useRequestClose } from './Overlay.jsx';

// A centred window over a dimmed background; a bottom sheet on narrow screens.
// `dirty`: typed data that closing would lose, so closing asks first.
// `footer`: kept in view under the scrolling body (a submit button there
// names its form with the `form` attribute).
export function Dialog({ open, onClose, title, subtitle, wide = false, dirty = false, footer, children }) {
  const { t } = useI18n();
  const overlay = useOverlay({ open, onClose, dirty });
  if (!open) return null;
  return overlay.wrap(
    <div
      className="fixed inset-0 z-50 flex items-end justify-center bg-slate-900/45 sm:items-center sm:p-4"
      onMouseDown={overlay.onBackdrop}
    >
      <div
        ref={overlay.panelRef}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={typeof title === 'string' ? title : undefined}
        className={`flex max-h-[92vh] w-full flex-col rounded-t-2xl bg-white shadow-pop outline-none sm:rounded-2xl ${wide ? 'sm:max-w-3xl' : 'sm:max-w-lg'}`}
      >
        <div className="flex shrink-0 items-start justify-between gap-4 border-b border-slate-100 px-6 py-4">
          <div>
            <h2 className="text-lg font-bold text-ink">{title}</h2>
            {subtitle && <p className="fs-13 mt-0.5 text-slate-500">{subtitle}</p>}
          </div>
          <button type="button" className="rounded-lg p-1.5 text-slate-400 hover:bg-slate-100" onClick={overlay.requestClose} aria-label={t('common.close')}>
            <X size={18} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 py-5" data-testid="dialog-body">{children}</div>
        {footer && (
          <div className="flex shrink-0 flex-wrap items-center justify-end gap-2 rounded-b-2xl border-t border-slate-100 bg-white px-6 py-3" data-testid="dialog-footer">
            {footer}
          </div>
        )}
      </div>
      {overlay.question}
    </div>,
  );
}

// A dialog's "Cancel": closes through the same guard as Escape.
export function CancelButton({ children, className = 'btn btn-ghost' }) {
  const requestClose = useRequestClose();
  return <button type="button" className={className} onClick={() => requestClose?.()}>{children}</button>;
}
