// The behaviour a dialog and a drawer share: the layer (Escape, Tab, focus),
// the press outside, and the question asked before typed data is thrown away.
// Every way of closing goes through requestClose: when the overlay has unsaved
// changes (its `dirty` prop, or a form inside calling useUnsavedChanges) it
// first asks "Abandonner les modifications ?"; the answer "keep editing"
// returns to the form as it was.
import { createContext, useCallback, useContext, useEffect, useId, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useI18n } from '../lib/i18n.js';
import { pressOutside, useOverlayLayer } from './useDismiss.js';

const OverlayContext = createContext(null);

// Declares, from inside an open overlay, whether the form holds changes that
// closing would lose.
export function useUnsavedChanges(dirty) {
  const overlay = useContext(OverlayContext);
  const id = useId();
  useEffect(() => {
    if (!overlay) return undefined;
    overlay.mark(id, dirty);
    return () => overlay.mark(id, false);
  }, [overlay, id, dirty]);
}

// The guarded close of the overlay around the caller (undefined outside one).
export function useRequestClose() {
  return useContext(OverlayContext)?.requestClose;
}

// Props: open, onClose, dirty. Returns what the overlay's markup needs.
export function useOverlay({ open, onClose, dirty = false }) {
  const panelRef = useRef(null);
  const [asking, setAsking] = useState(false);
  const changed = useRef(new Set());
  const guard = useRef({ dirty, onClose });
  guard.current = { dirty, onClose };
  if (!open && asking) setAsking(false);

  const requestClose = useCallback(() => {
    if (guard.current.dirty || changed.current.size > 0) setAsking(true);
    else guard.current.onClose?.();
  }, []);
  const isTop = useOverlayLayer(open, panelRef, requestClose);
  const context = useMemo(() => ({
    requestClose,
    mark: (id, on) => { if (on) changed.current.add(id); else changed.current.delete(id); },
  }), [requestClose]);

  const wrap = (content) => <OverlayContext.Provider value={context}>{content}</OverlayContext.Provider>;
  const question = asking && createPortal(
    <DiscardQuestion
      onKeep={() => setAsking(false)}
      onDiscard={() => {
        setAsking(false);
        changed.current.clear();
        guard.current.onClose?.();
      }}
    />,
    document.body,
  );
  return { panelRef, requestClose, onBackdrop: pressOutside(requestClose, isTop), wrap, question };
}

function DiscardQuestion({ onKeep, onDiscard }) {
  const { t } = useI18n();
  const { panelRef, onBackdrop } = useOverlay({ open: true, onClose: onKeep });
  const titleId = useId();
  return (
    <div className="fixed inset-0 z-[70] flex items-center justify-center bg-slate-900/30 p-4" onMouseDown={onBackdrop}>
      <div
        ref={panelRef}
        tabIndex={-1}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-testid="discard-question"
        className="w-full max-w-sm rounded-2xl bg-white p-5 shadow-pop outline-none"
      >
        <h2 id={titleId} className="text-base font-bold text-ink">{t('common.discardTitle')}</h2>
        <p className="fs-13 mt-1.5 text-slate-600">{t('common.discardText')}</p>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" className="btn btn-ghost" autoFocus onClick={onKeep}>{t('common.keepEditing')}</button>
          <button type="button" className="btn btn-danger" onClick={onDiscard}>{t('common.discard')}</button>
        </div>
      </div>
    </div>
  );
}
